// formdock-old run as a web server runs it, under a clean environment: the
// counter and the file, the list forms and the recipient check, the pages,
// and what client text may not do (move DOCUMENT_ROOT, open a file by path,
// add a line, inject markup).
#include "servers/cgi/CgiRunner.h"
#include "support/FixtureModes.h"
#include "support/ZlTest.h"

#include "servers/cgi/formdock-old/FormDockOld.h"

#include <QDir>
#include <QFileInfo>
#include <QFile>

namespace {

class FormDockOldTest : public ZlTest {
protected:
    CgiResult post(const QByteArray& body, QMap<QString, QByteArray> env = {}) const
    {
        QMap<QString, QByteArray> all = PostEnv(body);
        for (auto it = env.begin(); it != env.end(); ++it)
            all[it.key()] = it.value();
        return RunCgi(program("formdock-old"), home(), all, body);
    }
    // The field lines after the last banner.
    QByteArray fields(const QString& name = "tmp1.msg") const
    {
        const QByteArray file = readFile(path(name));
        return file.mid(file.lastIndexOf("####\r\n") + 6);
    }
    QStringList files() const { return QDir(home()).entryList({"tmp*"}, QDir::Files, QDir::Name); }
};

TEST(FormDockOldDecode, ItemsDecodeInPlace)
{
    struct Case {
        QByteArray in, out;
    } cases[] = {{"MSG=a+b%2Bc", "MSG=a b+c"}, {"MSG=a%0D%0Ab", "MSG=a\nb"}, {"MSG=%z1b", "MSG=\x01" "b"}, {"MSG=%zz1", "MSG="},
                 {"MSG=a%00b", "MSG=a"},     {"MSG=a%4", "MSG=a@"}};
    for (const Case& c : cases)
        EXPECT_EQ(FormDockOld::DecodeItem(c.in), c.out) << c.in.constData();
}

TEST_F(FormDockOldTest, CompleteSubmissionUnderACleanEnvironment)
{
    const CgiResult r = post("USER=alice&FRM=Bob&MSG=Hi");
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_TRUE(r.out.startsWith("Content-type: text/html\r\n\r\n<HTML><TITLE>MESSAGE ACCEPTED</TITLE>"));
    EXPECT_TRUE(r.out.contains("<BR><a href=\"http://h/form.htm\">Back to message FORM</a><BR>"));
    EXPECT_EQ(files(), QStringList{"tmp1.msg"});
    EXPECT_EQ(fields(), "USER=alice\r\nFRM=Bob\r\nVALIDATE_USER=TRUE\r\nMSG=Hi\r\n");
    EXPECT_TRUE(readFile(path("tmp1.msg")).startsWith("#### File Opened ####\r\n"));
    EXPECT_EQ(readFile(path("unique.ndx")), "00001\r\n");

    writeFile(path("unique.ndx"), "99999\r\n");
    post("USER=alice&FRM=Bob&MSG=Hi");
    EXPECT_TRUE(QFile::exists(path("tmp100000.msg")));
    EXPECT_EQ(readFile(path("unique.ndx")), "00000\r\n");
}

// The sender's field keeps 511 characters as the reader of the file counts
// them ("FRM=" included): a UTF-8 letter at the cut goes whole or stays
// whole, so the file stays UTF-8 and the message keeps its letters.
TEST_F(FormDockOldTest, ALongSenderIsCutByWholeCharacters)
{
    struct Case {
        int xs;
        QByteArray field;
    } cases[] = {
        {506, "FRM=" + QByteArray(506, 'x') + "\xc3\xa9"},
        {507, "FRM=" + QByteArray(507, 'x')},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.xs);
        for (const QString& f : files())
            QFile::remove(path(f));
        post("USER=alice&FRM=" + QByteArray(c.xs, 'x') + "%C3%A9&MSG=Gr%C3%BC%C3%9Fe");
        ASSERT_EQ(files().size(), 1);
        EXPECT_EQ(fields(files().first()), "USER=alice\r\n" + c.field + "\r\nVALIDATE_USER=TRUE\r\nMSG=Gr\xc3\xbc\xc3\x9f" "e\r\n");
    }
}

TEST_F(FormDockOldTest, ListsAndTheRecipientCheck)
{
    struct Case {
        QByteArray body;
        QByteArray list;  // formdock.usr, "-" for none
        QByteArray page, fieldsStart;
    } cases[] = {
        {"USER=a&USER=b&FRM=Bob&MSG=Hi", "-", "MESSAGE ACCEPTED!", "USER=a,b\r\n"},
        {"USER=a%3Bb+c&FRM=Bob&MSG=Hi", "-", "MESSAGE ACCEPTED!", "USER=a,b,c\r\n"},
        {"USER=Full+Name+(alice)&USER=other&FRM=Bob&MSG=Hi", "-", "MESSAGE ACCEPTED!", "USER=alice\r\n"},
        {"USER=alice,zed&FRM=Bob&MSG=Hi", "#alice\r\n", "not accepted for processing because they are invalid:<BR><CENTER>zed",
         "USER=alice,zed\r\n"},
        {"USER=zed&FRM=Bob&MSG=Hi", "alice\r\n", "No valid users specified.", "USER=zed\r\n"},
        {"USER=alice&FRM=Bob&MSG=Hi+there&MSG=x", "-", "MESSAGE ACCEPTED!", "USER=alice\r\n"},
        // List words are cut at 63 characters: a longer name never matches.
        {"USER=" + QByteArray(63, 'a') + "&FRM=Bob&MSG=Hi", QByteArray(70, 'a'), "MESSAGE ACCEPTED!", "USER=aaa"},
        {"USER=" + QByteArray(70, 'a') + "&FRM=Bob&MSG=Hi", QByteArray(70, 'a'), "No valid users specified.", "USER=aaa"},
    };
    for (const Case& c : cases) {
        for (const QString& f : files())
            QFile::remove(path(f));
        QFile::remove(path("unique.ndx"));
        QFile::remove(path("formdock.usr"));
        if (c.list != "-")
            writeFile(path("formdock.usr"), c.list);
        const CgiResult r = post(c.body);
        EXPECT_TRUE(r.out.contains(c.page)) << c.body.constData() << "\n" << r.out.constData();
        EXPECT_TRUE(fields().startsWith(c.fieldsStart)) << c.body.constData() << "\n" << fields().constData();
    }
    for (const QString& f : files())
        QFile::remove(path(f));
    QFile::remove(path("unique.ndx"));
    writeFile(path("formdock.usr"), "alice\r\n");
    post("USER=alice&FRM=Bob&MSG=Hi+there&MSG=x");
    EXPECT_TRUE(fields("tmp1.msg").endsWith("MSG=x\r\n"));  // a later MSG replaces
    post("USER=alice,zed&FRM=Bob&MSG=Hi");
    EXPECT_TRUE(fields("tmp2.msg").contains("VALIDLIST_FILE=formdock.usr\r\nBAD_USERS=zed\r\nMSG=Hi\r\n"));
}

// A list or response file that is a link is none: the web server's folder is
// no place to follow one from, so neither its names nor its page are used.
TEST_F(FormDockOldTest, AListOrResponseThatIsALinkIsNone)
{
    writeFile(path("other/list"), "alice\r\n");
    writeFile(path("other/page"), "<p>planted</p>\r\n");
    ASSERT_TRUE(QFile::link(path("other/list"), path("formdock.usr")));
    ASSERT_TRUE(QFile::link(path("other/page"), path("formdock.rsp")));
    const CgiResult r = post("USER=zed&FRM=Bob&MSG=Hi");
    EXPECT_TRUE(r.out.contains("MESSAGE ACCEPTED!")) << r.out.constData();  // no list: nobody is refused
    EXPECT_FALSE(r.out.contains("planted"));
    EXPECT_TRUE(fields().startsWith("USER=zed\r\n")) << fields().constData();
    EXPECT_FALSE(fields().contains("VALIDLIST_FILE=formdock.usr"));
}

TEST_F(FormDockOldTest, IncompleteOrOversizedSubmissionsLeaveNoFile)
{
    struct Case {
        QByteArray body, page;
    } cases[] = {
        {"USER=alice&MSG=Hi", "    FROM field is empty<BR>"},
        {"USER=alice&FRM=Bob&MSG=Hi there&X=1", ""},  // a raw blank ends the reading: complete
        {"FRM=Bob&MSG=Hi", "ERROR.  Your browser is not supported.<BR>\r\n<BR><BR>Please contact <A HREF=\"mailto:ops@h\">"},
        {"USER=alice&FRM=Bob&MSG=" + QByteArray(10300, 'x'), "INPUT TOO LARGE!!!!"},
    };
    for (const Case& c : cases) {
        for (const QString& f : files())
            QFile::remove(path(f));
        QFile::remove(path("unique.ndx"));
        const CgiResult r = post(c.body, {{"SERVER_ADMIN", "ops@h"}, {"HTTP_REFERER", ""}});
        EXPECT_EQ(r.exitCode, 0);
        EXPECT_TRUE(r.out.contains(c.page)) << r.out.left(600).constData();
        if (c.page.isEmpty())
            EXPECT_EQ(fields(), "USER=alice\r\nFRM=Bob\r\nVALIDATE_USER=TRUE\r\nMSG=Hi\r\n");
        else
            EXPECT_TRUE(files().isEmpty()) << files().join(' ').toStdString();
    }
    // The referer's folder names the recipient when the form gives none.
    post("FRM=Bob&MSG=Hi", {{"HTTP_REFERER", "http://h/alice/page.htm"}});
    ASSERT_EQ(files().size(), 1);
    EXPECT_TRUE(fields(files().first()).startsWith("USER=alice\r\n"));
}

// The server's values come only from the environment, files only by bare
// names inside the site, and client text goes back escaped.
TEST_F(FormDockOldTest, ClientTextCannotReachFilesLinesOrMarkup)
{
    FixtureModes::Folder(path("www/forms"));
    writeFile(path("www/forms/formdock.rsp"), "<p>forms page</p>\r\n");
    writeFile(path("www/forms/mine.htm"), "<p>mine</p>\r\n");
    writeFile(path("outside.rsp"), "<p>outside</p>\r\n");
    const QMap<QString, QByteArray> site{{"DOCUMENT_ROOT", path("www").toUtf8()}, {"HTTP_HOST", "site.example"},
                                         {"HTTP_REFERER", "http://site.example/forms/a.htm"}, {"USER", "root"}};
    struct Case {
        QByteArray body;
        QMap<QString, QByteArray> env;
        QByteArray wanted, unwanted;
    } cases[] = {
        {"USER=alice&FRM=Bob&MSG=Hi", site, "<p>forms page</p>", "MESSAGE ACCEPTED!"},
        {"USER=alice&FRM=Bob&MSG=Hi&RESPONSE_FILE=~/mine.htm", site, "<p>mine</p>", "forms page"},
        {"USER=alice&FRM=Bob&MSG=Hi&RESPONSE_FILE=/etc/passwd&DOCUMENT_ROOT=/", site, "<p>forms page</p>", "root:"},
        {"USER=alice&FRM=Bob&MSG=Hi&RESPONSE_FILE=~/../../outside.rsp", site, "<p>forms page</p>", "outside"},
        {"USER=alice&FRM=Bob&MSG=Hi&RESPONSE_FILE=/etc/passwd&DOCUMENT_ROOT=/", {}, "MESSAGE ACCEPTED!", "root:"},
        {"USER=alice&FRM=Bob&MSG=Hi", {{"DOCUMENT_ROOT", path("www").toUtf8()}, {"HTTP_HOST", "site.example"},
                                       {"HTTP_REFERER", "http://site.example/../../"}}, "MESSAGE ACCEPTED!", "outside"},
        {"USER=alice&FRM=Bob&MSG=Hi&BACK_REF=javascript:alert(1)", {}, "MESSAGE ACCEPTED!", "href"},
        {"USER=alice&FRM=Bob&MSG=Hi", {{"HTTP_REFERER", "http://h/\"><script>"}}, "href=\"http://h/&quot;&gt;&lt;script&gt;\"",
         "<script>"},
        {"FRM=Bob&MSG=Hi", {{"USER", "root"}, {"HTTP_REFERER", ""}}, "Required Information missing", "ACCEPTED"},
    };
    for (const Case& c : cases) {
        const CgiResult r = post(c.body, c.env);
        EXPECT_TRUE(r.out.contains(c.wanted)) << c.body.constData() << "\n" << r.out.constData();
        EXPECT_FALSE(r.out.contains(c.unwanted)) << c.body.constData() << "\n" << r.out.constData();
    }
    post("USER=alice,x%0D%0ASUBJECT%3Deveryone&FRM=Bob&MSG=Hi");
    const QByteArray last = readFile(path(files().last()));
    for (const QByteArray& line : last.split('\n'))
        EXPECT_FALSE(line.startsWith("SUBJECT=everyone")) << last.constData();
}

// The submission's file is made afresh: a file already at its name (put
// there by another account of the web server's folder) is neither truncated
// nor written, and the request fails with the create error's number.
TEST_F(FormDockOldTest, AFileAlreadyAtTheSubmissionsNameIsNotWritten)
{
    writeFile(path("tmp1.new"), "planted\r\n");
    const CgiResult r = post("USER=alice&FRM=Bob&MSG=Hi");
    EXPECT_EQ(r.exitCode, 1001 & 0xff);  // the status as the system passes it on
    EXPECT_TRUE(r.out.contains("Internal Error #1001<BR>")) << r.out.constData();
    EXPECT_EQ(readFile(path("tmp1.new")), QByteArray("planted\r\n"));
    EXPECT_FALSE(QFileInfo::exists(path("tmp1.msg")));
}

TEST_F(FormDockOldTest, InternalErrorsAnswerWithTheirNumber)
{
    FixtureModes::Folder(path("unique.ndx/x"));  // a folder where the counter should be
    const CgiResult r = post("USER=alice&FRM=Bob&MSG=Hi", {{"SERVER_ADMIN", "ops@h"}});
    EXPECT_EQ(r.exitCode, EISDIR);
    EXPECT_TRUE(r.out.startsWith("Content-type: text/html\r\n\r\n"));
    EXPECT_TRUE(r.out.contains("Internal Error #" + QByteArray::number(EISDIR) + "<BR>"));
    EXPECT_TRUE(r.out.contains("mailto:ops@h"));
}

}  // namespace
