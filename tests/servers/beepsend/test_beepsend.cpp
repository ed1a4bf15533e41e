// beepsend32 run as a script runs it, under a clean environment: the
// command-line table (folders by precedence, usage errors and their
// statuses), the drop file and the counter, the failures as one-byte exit
// statuses, and a taken name that is never replaced.
#include "servers/cgi/CgiRunner.h"
#include "support/FixtureModes.h"
#include "support/ZlTest.h"

#include <QDir>
#include <QFile>

namespace {

class BeepSendTest : public ZlTest {
protected:
    void SetUp() override
    {
        ZlTest::SetUp();
        FixtureModes::Folder(path("P"));
        FixtureModes::Folder(path("D"));
    }
    CgiResult send(const QStringList& args, const QMap<QString, QByteArray>& env = {}) const
    {
        return RunCgi(program("beepsend32"), home(), env, {}, args);
    }
    QMap<QString, QByteArray> polled() const { return {{"SNDZLDIR", path("P").toUtf8()}}; }
};

TEST_F(BeepSendTest, CommandLinesAndWhereTheyDrop)
{
    struct Case {
        QStringList args;
        bool sndzldir;
        int status;
        QByteArray printed;  // start of the output
        QString file;        // relative to the home; empty for none
        QByteArray content;
    } cases[] = {
        {{"alice", "Bob", "Call", "the", "office"}, true, 0, "", "P/tmp1.asc", "alice\r\nBob\r\nCall the office\r\n"},
        {{"-DIR=" + QString("D"), "alice", "Bob", "hi"}, true, 0, "", "D/tmp1.asc", "alice\r\nBob\r\nhi\r\n"},
        {{"alice", "Bob", "-x", "y"}, true, 0, "", "P/tmp2.asc", "alice\r\nBob\r\n-x y\r\n"},
        {{"alice", "Bob"}, false, 255, "Too few parameters\n\a\nusage: beepsend [-dir=dest] to from message\n", {}, {}},
        {{"alice", "Bob"}, true, 255, "Missing required info.\n\a\nusage: beepsend", {}, {}},
        {{"-x", "alice", "Bob", "hi"}, true, 255, "Unknown option -x \n\a\nusage: beepsend", {}, {}},
    };
    for (const Case& c : cases) {
        const CgiResult r = send(c.args, c.sndzldir ? polled() : QMap<QString, QByteArray>{});
        const QString line = c.args.join(' ');
        EXPECT_EQ(r.exitCode, c.status) << line.toStdString();
        EXPECT_TRUE(r.out.startsWith(c.printed)) << line.toStdString() << "\n" << r.out.constData();
        if (!c.file.isEmpty()) {
            EXPECT_EQ(readFile(path(c.file)), c.content) << line.toStdString();
        }
    }
    EXPECT_EQ(readFile(path("P/unique.ndx")), "00002\r\n");
    EXPECT_TRUE(QDir(path("P")).entryList({"*.new"}, QDir::Files).isEmpty());
}

TEST_F(BeepSendTest, WithoutAFolderItDropsBesideItselfAsInvoked)
{
    FixtureModes::Folder(path("bin"));
    ASSERT_TRUE(QFile::copy(program("beepsend32"), path("bin/beepsend32")));
    CgiResult r = RunCgi(path("bin/beepsend32"), home(), {}, {}, {"alice", "Bob", "hi"});
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_EQ(readFile(path("bin/tmp1.asc")), "alice\r\nBob\r\nhi\r\n");
    r = RunCgi(QStringLiteral("bin/beepsend32"), home(), {}, {}, {"alice", "Bob", "again"});
    EXPECT_EQ(readFile(path("bin/tmp2.asc")), "alice\r\nBob\r\nagain\r\n");
}

TEST_F(BeepSendTest, CounterWrapsAndFailuresExitWithTheirNumbers)
{
    writeFile(path("P/unique.ndx"), "99999\r\n");
    EXPECT_EQ(send({"alice", "Bob", "hi"}, polled()).exitCode, 0);
    EXPECT_TRUE(QFile::exists(path("P/tmp100000.asc")));
    EXPECT_EQ(readFile(path("P/unique.ndx")), "00000\r\n");

    // A waiting drop file keeps its message: the run fails with EEXIST.
    writeFile(path("P/tmp1.asc"), "waiting");
    EXPECT_EQ(send({"alice", "Bob", "hi"}, polled()).exitCode, EEXIST);
    EXPECT_EQ(readFile(path("P/tmp1.asc")), "waiting");

    FixtureModes::Folder(path("P/tmp2.new"));  // the temporary name cannot be created
    EXPECT_EQ(send({"alice", "Bob", "hi"}, polled()).exitCode, 1001 & 0xff);

    EXPECT_EQ(send({"-dir=" + path("missing"), "alice", "Bob", "hi"}).exitCode, 1004 & 0xff);
}

// The arguments are bytes, passed through as they are.
// The sender is kept to 511 characters as the ASCII input will read the
// file: a UTF-8 sender loses whole characters only, so the file stays UTF-8
// and the message keeps its letters; a Windows-1252 one keeps 511 bytes.
TEST_F(BeepSendTest, ALongSenderIsCutByWholeCharacters)
{
    const QByteArray e = "\xc3\xa9";       // é in UTF-8
    const QByteArray pager = "\xf0\x9f\x93\x9f";  // one character of four bytes
    struct Case {
        QByteArray sender, kept;
    } cases[] = {
        {QByteArray(510, 'x') + e, QByteArray(510, 'x') + e},
        {QByteArray(511, 'x') + e, QByteArray(511, 'x')},
        {QByteArray(510, 'x') + pager + "y", QByteArray(510, 'x') + pager},
        {QByteArray(600, 'x') + "\xe9", QByteArray(511, 'x')},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.sender.right(6).toHex().toStdString());
        QProcess p;
        QProcessEnvironment env;
        env.insert("SNDZLDIR", path("P"));
        env.insert("BS", program("beepsend32"));
        // The sender's bytes as they are, not as this process would encode them.
        writeFile(path("from"), c.sender);
        env.insert("FROM", path("from"));
        p.setProcessEnvironment(env);
        p.start("/bin/bash", {"-c", "exec \"$BS\" alice \"$(cat \"$FROM\")\" \"Gr\xc3\xbc\xc3\x9f" "e\""});
        ASSERT_TRUE(p.waitForFinished(30000));
        EXPECT_EQ(p.exitCode(), 0) << p.readAllStandardOutput().constData();
        const QByteArray file = readFile(path(QStringLiteral("P/tmp%1.asc").arg(++n)));
        EXPECT_EQ(file, "alice\r\n" + c.kept + "\r\nGr\xc3\xbc\xc3\x9f" "e\r\n");
    }
}

TEST_F(BeepSendTest, BytesPassThrough)
{
    QProcess p;
    QProcessEnvironment e;
    e.insert("SNDZLDIR", path("P"));
    e.insert("BS", program("beepsend32"));
    p.setProcessEnvironment(e);
    p.start("/bin/bash", {"-c", "exec \"$BS\" alice \"$(printf 'B\\xe9b')\" \"$(printf 'caf\\xe9 \\xc3\\xa9')\""});
    ASSERT_TRUE(p.waitForFinished(30000));
    EXPECT_EQ(p.exitCode(), 0);
    EXPECT_EQ(readFile(path("P/tmp1.asc")), "alice\r\nB\xe9" "b\r\ncaf\xe9 \xc3\xa9\r\n");
}

}  // namespace
