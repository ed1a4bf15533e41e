// formdock run as a web server runs it: in its CGI folder, with a clean
// environment. The decoding table, the pages and their exact lengths, the
// web-form file the reader gets (one line per field before MSG=), the
// failures, and 24 copies at once.
#include "support/ZlTest.h"
#include "servers/cgi/CgiRunner.h"

#include "servers/cgi/formdock/FormDock.h"

#include <QDir>
#include <QFile>
#include <QSet>

#include <memory>
#include <vector>

namespace {

class FormDockTest : public ZlTest {
protected:
    void SetUp() override
    {
        ZlTest::SetUp();
        writeFile(path("formdock.usr"), "alice\r\n  Bob \r\n");
    }
    CgiResult post(const QByteArray& body, const QByteArray& referer = "http://h/form.htm") const
    {
        return RunCgi(program("formdock"), home(), PostEnv(body, referer), body);
    }
    QStringList webFormFiles() const { return QDir(home()).entryList({"*.msg", "*.tmp"}, QDir::Files, QDir::Name); }
};

TEST(FormDockDecode, ValuesDecodeAsTheFormRuleSays)
{
    struct Case {
        QByteArray in, out;
    } cases[] = {{"Call+me+at+%2B1+555", "Call me at +1 555"}, {"a%0D%0Ab", "a\r\nb"}, {"%41%62", "Ab"},
                 {"ab%", "ab"},  {"ab%4", "ab"},  {"a%zzb", "a%zzb"}, {"a%\r\nb", "ab"}, {"a%\n\rb", "ab"},
                 {"a%\n\nb", "a\nb"}, {"%ff", "\xff"}};
    for (const Case& c : cases)
        EXPECT_EQ(FormDock::DecodeValue(c.in), c.out) << c.in.constData();
    EXPECT_EQ(FormDock::FieldValue("frm=x&Msg=a=b&MSG=second", "MSG"), "a=b");
    EXPECT_EQ(FormDock::FieldValue("USERX=1", "USER"), "");
}

TEST_F(FormDockTest, AcceptedFormWritesTheWebFormFileAndAnExactPage)
{
    const CgiResult r = post("USER=Alice%2Czed&FRM=Bob&MSG=Call+me+at+%2B1+555%0D%0Anow");
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_TRUE(r.header().startsWith("content-type: text/html\r\ncontent-length: "));
    EXPECT_TRUE(r.header().contains("content-length: " + QByteArray::number(r.page().size()) + "\r\n"));
    EXPECT_TRUE(r.page().contains("MESSAGE ACCEPTED!"));
    EXPECT_TRUE(r.page().contains("<a href=\"http://h/form.htm\">Back to message form</a>"));
    EXPECT_EQ(webFormFiles(), QStringList{"1.msg"});
    const QByteArray file = readFile(path("1.msg"));
    EXPECT_TRUE(file.startsWith("# REMOTE_ADDR=127.0.0.1\r\n# REMOTE_USER=\r\n# REQUEST_METHOD=POST\r\n"));
    EXPECT_TRUE(file.endsWith("\r\n\r\nUSER=Alice,zed\r\nSUBJECT=\r\nFRM=Bob\r\nMSG=Call me at +1 555\r\nnow\r\n"));
}

// The list is written in Windows-1252; a page's form posts in the page's
// encoding, UTF-8 for the build's own templates. A name matches its line in
// either encoding and either letter case.
TEST_F(FormDockTest, ListNamesMatchInEitherEncoding)
{
    writeFile(path("formdock.usr"), "Zo\xeb\r\nChlo\xc3\xa9\r\n");
    const struct {
        QByteArray user;
        bool accepted;
    } cases[] = {
        {"Zo%C3%AB", true},  {"zo%EB", true},    {"ZO%C3%8B", true},  {"chlo%E9", true},
        {"CHLO%C3%89", true}, {"Zoe", false},     {"Zo%C3", false},    {"Zo%EB%EB", false},
    };
    for (const auto& c : cases) {
        const CgiResult r = post("USER=" + c.user + "&FRM=Bob&MSG=hi");
        EXPECT_TRUE(r.page().contains(c.accepted ? "MESSAGE ACCEPTED!" : "MESSAGE NOT ACCEPTED!"))
            << c.user.constData() << "\n" << r.out.constData();
    }
}

// A browser that read a UTF-8 page as Windows-1252 posts the hidden
// recipient in the page's own bytes and what was typed in Windows-1252. Each
// field is read by itself, the recipient is checked as the page wrote it,
// and the file holds every field in UTF-8 as typed, so the interface queues
// the recipient formdock accepted.
TEST_F(FormDockTest, EachFieldReadsInItsOwnCodePageAndTheFileIsUtf8)
{
    writeFile(path("formdock.usr"), "\xc5\x82ukasz\r\njos\xe9\r\n");
    const struct {
        const char* name;
        QByteArray body;
        const char* lines;  // the file's lines from USER= on
    } cases[] = {
        {"recipient in UTF-8, text in Windows-1252", "USER=%C5%82ukasz&FRM=P%E9ter&MSG=Gr%FC%DFe+%96+Pumpe%0D%0A2",
         "USER=łukasz\r\nSUBJECT=\r\nFRM=Péter\r\nMSG=Grüße – Pumpe\r\n2\r\n"},
        {"all in Windows-1252", "USER=jos%E9&SUBJECT=%E9lise,jos%E9,&FRM=desk&MSG=Ol%E9",
         "USER=josé\r\nSUBJECT=élise,josé\r\nFRM=desk\r\nMSG=Olé\r\n"},
        {"all in UTF-8", "USER=jos%C3%A9%2C%C5%81UKASZ&FRM=desk&MSG=%C5%81%C3%B3d%C5%BA",
         "USER=josé,ŁUKASZ\r\nSUBJECT=\r\nFRM=desk\r\nMSG=Łódź\r\n"},
    };
    for (const auto& c : cases) {
        for (const QString& f : webFormFiles())
            QFile::remove(path(f));
        const CgiResult r = post(c.body, "http://h/\xc5\x82ukasz/");
        EXPECT_TRUE(r.page().contains("MESSAGE ACCEPTED!")) << c.name << "\n" << r.out.constData();
        const QByteArray file = readFile(path("1.msg"));
        EXPECT_TRUE(file.endsWith("\r\n\r\n" + QByteArray(c.lines))) << c.name << "\n" << file.constData();
        EXPECT_TRUE(file.contains("# HTTP_REFERER=http://h/\xc5\x82ukasz/\r\n")) << c.name;
        EXPECT_TRUE(file.contains("# CONTENT=" + c.body + "\r\n")) << c.name;
    }
}

TEST_F(FormDockTest, RepliesFollowTheChoiceTable)
{
    struct Case {
        QByteArray body, heading;
        bool written;
    } cases[] = {
        {"", "No sender", false},
        {"FRM=Bob&MSG=hi", "No recipient", false},
        {"USER=alice&FRM=Bob", "No message text", false},
        {"USER=zed&FRM=Bob&MSG=hi", "No valid recipient", false},
        {"USER=zed&FRM=Bob&MSG=hi&VALIDATE_USER=false", "No valid recipient", false},
        {"USER=zed&FRM=Bob&MSG=hi&VALIDATE_USER=FALSE", "The message has been submitted", true},
        {"USER=alice&FRM=Bob&MSG=hi&VALIDATE_SUBJ=TRUE", "No valid recipient", false},
        {"USER=zed&SUBJECT=+BOB+&FRM=Bob&MSG=hi&VALIDATE_SUBJ=TRUE", "The message has been submitted", true},
    };
    for (const Case& c : cases) {
        for (const QString& f : webFormFiles())
            QFile::remove(path(f));
        const CgiResult r = post(c.body);
        EXPECT_TRUE(r.page().contains(c.heading)) << c.body.constData() << "\n" << r.out.constData();
        EXPECT_EQ(webFormFiles().size(), c.written ? 1 : 0) << c.body.constData();
        EXPECT_TRUE(r.header().contains("content-length: " + QByteArray::number(r.page().size()) + "\r\n"));
    }
}

TEST_F(FormDockTest, GetTakesTheQueryStringAndNumbersFollowTheFreeNames)
{
    writeFile(path("1.msg"), "x");
    writeFile(path("2.msg"), "x");
    const QByteArray query = "USER=alice&SUBJECT=pager1,pager2,&FRM=Bob&MSG=hi";
    const CgiResult r = RunCgi(program("formdock"), home(), {{"REQUEST_METHOD", "GET"}, {"QUERY_STRING", query}});
    EXPECT_TRUE(r.page().contains("MESSAGE ACCEPTED!"));
    const QByteArray file = readFile(path("3.msg"));
    EXPECT_TRUE(file.contains("# CONTENT_LENGTH=" + QByteArray::number(query.size()) + "\r\n# CONTENT=" + query));
    EXPECT_TRUE(file.contains("\r\nSUBJECT=pager1,pager2\r\n"));
    EXPECT_FALSE(QFile::exists(path("3.msg.tmp")));
}

// Client text can neither add a line that the reader takes before MSG=, nor
// put markup or a script link into the page.
TEST_F(FormDockTest, ClientTextStaysInItsPlace)
{
    CgiResult r = post("USER=alice,x%0D%0Asubject=everyone&FRM=Bob%0AUSER=all&MSG=hi", "http://h/\"><script>");
    const QByteArray file = readFile(path("1.msg"));
    for (const QByteArray& line : file.split('\n')) {
        EXPECT_FALSE(line.toLower().startsWith("subject=everyone")) << file.constData();
        EXPECT_FALSE(line.startsWith("USER=all")) << file.constData();
    }
    EXPECT_TRUE(file.contains("\r\nUSER=alice,x  subject=everyone\r\n"));
    EXPECT_TRUE(r.page().contains("href=\"http://h/&quot;&gt;&lt;script&gt;\""));
    EXPECT_FALSE(r.page().contains("<script>"));

    r = post("USER=alice&FRM=Bob&MSG=hi", "javascript:alert(1)");
    EXPECT_TRUE(r.page().contains("MESSAGE ACCEPTED!"));
    EXPECT_FALSE(r.page().contains("href="));
}

TEST_F(FormDockTest, PageFilesAreSentAsTheyStand)
{
    writeFile(path("Success.htm"), "Location: /thanks.htm\r\n");
    CgiResult r = post("USER=alice&FRM=Bob&MSG=hi");
    EXPECT_EQ(r.out, "Location: /thanks.htm\r\n\r\n");
    writeFile(path("NoSender.htm"), "<p>who?</p>\r\n");
    r = post("USER=alice&MSG=hi");
    EXPECT_EQ(r.out, "content-type: text/html\r\ncontent-length: 15\r\n\r\n<p>who?</p>\r\n\r\n");
}

TEST_F(FormDockTest, FailuresGiveTheUnexpectedErrorPage)
{
    struct Case {
        QMap<QString, QByteArray> env;
        QByteArray input, message;
    } cases[] = {
        {{{"REQUEST_METHOD", "POST"}, {"CONTENT_LENGTH", "12x"}}, "", "&#39;12x&#39; is not a valid integer value"},
        {{{"REQUEST_METHOD", "POST"}, {"CONTENT_LENGTH", "50"}}, "USER=alice", "Unable to read the request body"},
        {{{"REQUEST_METHOD", "POST"}, {"CONTENT_LENGTH", "1048577"}}, QByteArray(1048577, 'a'), "Request too large"},
    };
    for (const Case& c : cases) {
        const CgiResult r = RunCgi(program("formdock"), home(), c.env, c.input);
        EXPECT_EQ(r.exitCode, 0);
        EXPECT_TRUE(r.page().contains("<title>Unexpected Error</Title>")) << r.out.constData();
        EXPECT_TRUE(r.page().contains("Error Message: " + c.message)) << r.out.constData();
        EXPECT_TRUE(r.header().contains("content-length: " + QByteArray::number(r.page().size()) + "\r\n"));
    }
    QFile::remove(path("formdock.usr"));
    const CgiResult r = post("FRM=&MSG=");  // the list is read before the reply is chosen
    EXPECT_TRUE(r.page().contains("Error Message: Cannot open file formdock.usr: ")) << r.out.constData();
    EXPECT_TRUE(webFormFiles().isEmpty());
}

// The web server's folder is no place to follow a link from: a list or page
// file that is a link (to a list of someone else's choosing, say) is read as
// a missing one.
TEST_F(FormDockTest, AListOrPageThatIsALinkIsNotRead)
{
    writeFile(path("other/list.usr"), "mallory\r\n");
    QFile::remove(path("formdock.usr"));
    ASSERT_TRUE(QFile::link(path("other/list.usr"), path("formdock.usr")));
    CgiResult r = post("USER=mallory&FRM=Bob&MSG=hi");
    EXPECT_TRUE(r.page().contains("Error Message: Cannot open file formdock.usr: is a link")) << r.out.constData();
    EXPECT_TRUE(webFormFiles().isEmpty());

    QFile::remove(path("formdock.usr"));
    writeFile(path("formdock.usr"), "alice\r\n");
    writeFile(path("other/page.htm"), "Location: /elsewhere.htm\r\n");
    ASSERT_TRUE(QFile::link(path("other/page.htm"), path("Success.htm")));
    r = post("USER=alice&FRM=Bob&MSG=hi");
    EXPECT_TRUE(r.page().contains("MESSAGE ACCEPTED!")) << r.out.constData();  // the built-in page
    EXPECT_FALSE(r.out.contains("elsewhere"));
}

TEST_F(FormDockTest, CopiesAtOnceGetNumbersOfTheirOwn)
{
    constexpr int kCopies = 24;
    std::vector<std::unique_ptr<QProcess>> copies;
    for (int i = 0; i < kCopies; ++i) {
        const QByteArray body = "USER=alice&FRM=Bob&MSG=copy+" + QByteArray::number(i);
        QProcessEnvironment e;
        for (auto [k, v] : PostEnv(body).asKeyValueRange())
            e.insert(k, QString::fromUtf8(v));
        auto& p = copies.emplace_back(std::make_unique<QProcess>());
        p->setProcessEnvironment(e);
        p->setWorkingDirectory(home());
        p->start(program("formdock"), {});
        ASSERT_TRUE(p->waitForStarted(30000));
        p->write(body);
        p->closeWriteChannel();
    }
    for (auto& p : copies) {
        ASSERT_TRUE(p->waitForFinished(60000));
        EXPECT_TRUE(p->readAllStandardOutput().contains("MESSAGE ACCEPTED!"));
    }
    const QStringList files = webFormFiles();
    ASSERT_EQ(files.size(), kCopies) << files.join(' ').toStdString();
    QSet<QByteArray> texts;
    for (int n = 1; n <= kCopies; ++n) {
        const QByteArray file = readFile(path(QString::number(n) + ".msg"));
        texts.insert(file.mid(file.indexOf("MSG=")));
    }
    EXPECT_EQ(texts.size(), kCopies);
}

}  // namespace
