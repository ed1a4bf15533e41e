// Forward mail files as the routing and the input programs write them: the
// sender line's three rules, header values kept on one line, the kept mail
// re-headed byte for byte without the X-TSTo fields it came with, and
// nothing under a temporary name left behind.
#include "support/FixtureModes.h"
#include "support/ZlTest.h"

#include "shared/notices/ForwardFile.h"
#include "shared/notices/NoticeFile.h"
#include "shared/process/ProcessContext.h"
#include "shared/log/ZlError.h"

#include <QFileInfo>

#include <QDir>

#include <functional>

#include <sys/stat.h>

namespace {

class ForwardFileTest : public ZlTest {
protected:
    void SetUp() override
    {
        ZlTest::SetUp();
        ctx().ModuleName = QStringLiteral("ZLSched");
        FixtureModes::Folder(path(QStringLiteral("out")));
    }
    QStringList out() const { return QDir(path(QStringLiteral("out"))).entryList(QDir::Files, QDir::Name); }
};

TEST_F(ForwardFileTest, FromAddressRules)
{
    EXPECT_EQ(ForwardFile::FromAddress("", "pm@d.test", "d.test"), "pm@d.test");
    EXPECT_EQ(ForwardFile::FromAddress("ops", "pm@d.test", "d.test"), "ops@d.test");
    EXPECT_EQ(ForwardFile::FromAddress("a@b.test", "pm@d.test", "d.test"), "a@b.test");
}

TEST_F(ForwardFileTest, NewMailKeepsHeaderValuesOnOneLine)
{
    const QString p = ForwardFile::WriteNewMail(path(QStringLiteral("out/")), "x@y.test\r\nBcc: z@evil.test", "bob",
                                                "pm@d.test", "d.test", "text\r\nmore");
    EXPECT_EQ(out(), QStringList{QFileInfo(p).fileName()});
    const QByteArray f = readFile(p);
    EXPECT_TRUE(f.contains("\r\nX-TSTo: <x@y.test Bcc: z@evil.test>\r\nTo: <x@y.test Bcc: z@evil.test>\r\n"));
    EXPECT_FALSE(f.contains("\r\nBcc:"));
    EXPECT_TRUE(f.endsWith("\r\n\r\ntext\r\nmore\r\n"));
}

TEST_F(ForwardFileTest, ResentCopyKeepsEveryByte)
{
    const QByteArray mail = "From: a\r\nSubject: caf\xe9\r\nto: <x@y>\r\n\r\nbody \xff\r\nlast";
    writeFile(path(QStringLiteral("in.pro")), mail);
    ASSERT_TRUE(ForwardFile::WriteResentCopy(path(QStringLiteral("in.pro")), path(QStringLiteral("out/in.msg")),
                                             "f@w.test", "pm@d.test"));
    EXPECT_EQ(readFile(path(QStringLiteral("out/in.msg"))),
              QByteArray("From: a\r\nSubject: caf\xe9\r\nX-TSTo: <f@w.test>\r\nResent-To: <f@w.test>\r\n"
                         "Resent-From: <pm@d.test>\r\nto: <x@y>\r\n\r\nbody \xff\r\nlast\r\n"));
    EXPECT_EQ(out(), QStringList{"in.msg"});
    // A file with neither a "to:" line nor an end of headers is not re-headed.
    writeFile(path(QStringLiteral("flat.pro")), "just one line");
    EXPECT_FALSE(ForwardFile::WriteResentCopy(path(QStringLiteral("flat.pro")), path(QStringLiteral("out/flat.msg")),
                                              "f@w.test", "pm@d.test"));
    EXPECT_EQ(out(), QStringList{"in.msg"});
}

TEST_F(ForwardFileTest, AHostileMailCannotNameARecipientOfItsOwn)
{
    // Every spelling a mail server might take for the relay header, one of
    // them folded over two lines, above and below "To:"; the body's own
    // line is text and stays.
    const QByteArray mail = "Received: from evil\r\nX-TSTo: <first@evil.test>\r\nFrom: a\r\n"
                            "x-tsto:<second@evil.test>\r\nX-TSTO : <third@evil.test>,\r\n <fourth@evil.test>\r\n"
                            "\t<fifth@evil.test>\r\nTo: <x@y>\r\nX-TsTo:\t<sixth@evil.test>\r\n"
                            "X-TSToo: kept\r\nSubject: hi\r\n\r\nX-TSTo: <body@text.test>\r\nbye";
    writeFile(path(QStringLiteral("evil.pro")), mail);
    ASSERT_TRUE(ForwardFile::WriteResentCopy(path(QStringLiteral("evil.pro")), path(QStringLiteral("out/evil.msg")),
                                             "f@w.test", "pm@d.test"));
    EXPECT_EQ(readFile(path(QStringLiteral("out/evil.msg"))),
              QByteArray("Received: from evil\r\nFrom: a\r\nX-TSTo: <f@w.test>\r\nResent-To: <f@w.test>\r\n"
                         "Resent-From: <pm@d.test>\r\nTo: <x@y>\r\nX-TSToo: kept\r\nSubject: hi\r\n\r\n"
                         "X-TSTo: <body@text.test>\r\nbye\r\n"));
}

TEST_F(ForwardFileTest, MissingFolderFailsWithoutLeavingAFile)
{
    EXPECT_THROW(ForwardFile::WriteNewMail(path(QStringLiteral("nope/")), "x@y.test", "", "pm", "d", "t"), ZlError);
    EXPECT_FALSE(QDir(path(QStringLiteral("nope"))).exists());
}

// Both writers of MailOut meet its folder alike: missing, or a plain file at
// its name, is "Path not found"; a folder the rule refuses fails with the
// refusal's line.
TEST_F(ForwardFileTest, BothMailOutWritersFailAlikeAndARefusalHasItsLine)
{
    const QString folder = path(QStringLiteral("MailOut/"));
    const QString at = path(QStringLiteral("MailOut"));
    struct Case {
        const char* name;
        std::function<void()> lay;
        int number;
        QString line;  // "" none looked for
    };
    const QList<Case> cases = {
        {"missing", [] {}, 76, {}},
        {"a plain file", [&] { writeFile(at, "a plain file\r\n"); }, 76, {}},
        {"open to others",
         [&] {
             FixtureModes::Folder(folder);
             ::chmod(QFile::encodeName(at).constData(), 0777);
         },
         75, QStringLiteral("Folder is writable by others - not used: ") + folder},
    };
    const QList<std::pair<const char*, std::function<void()>>> writers = {
        {"notice", [&] { NoticeFile::Write(folder, "a@x.test", "b@x.test", "x.test", "t"); }},
        {"forward", [&] { ForwardFile::WriteNewMail(folder, "x@y.test", "", "pm", "d", "t"); }},
    };
    for (const Case& c : cases) {
        c.lay();
        for (const auto& [who, write] : writers) {
            SCOPED_TRACE(std::string(c.name) + ", " + who);
            try {
                write();
                ADD_FAILURE() << "no error";
            } catch (const ZlError& e) {
                EXPECT_EQ(e.number, c.number) << e.description.toStdString();
                if (!c.line.isEmpty()) {
                    EXPECT_TRUE(e.description.contains(c.line)) << e.description.toStdString();
                }
            }
        }
        QDir(at).removeRecursively();
        QFile::remove(at);
    }
}

}  // namespace
