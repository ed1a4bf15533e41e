// README's block-list steps as a desktop user runs them (umask 002) on a
// home zlsetup made: the folder and the list they make are taken by the
// mail server, which comes up, reads the list and refuses the blocked
// sender while it takes another.
#include "support/FixtureModes.h"
#include "support/ReadmeBlock.h"
#include "support/Wait.h"
#include "support/ZlTest.h"
#include "support/ports/TestPorts.h"

#include <QFile>
#include <QProcess>

#include <sys/stat.h>
#include <unistd.h>

namespace {

// Drives the installed programs as child processes sharing one environment, whose ZEPHLINK_HOME
// points at a fresh home. Setup runs first, then the port and database settings, then README's
// shell steps, and only then the mail server, so it starts with everything in place; swaks
// dialogues then check its answers. The server is a member because a failed ASSERT leaves the test
// body at once, and TearDown must still stop the process before the base class tears down.
class ReadmeBlockLists : public ZlTest {
protected:
    void TearDown() override
    {
        if (server_.state() != QProcess::NotRunning) {
            server_.kill();
            server_.waitForFinished(5000);
        }
        ZlTest::TearDown();
    }
    // Takes an absolute path as it stands and resolves a bare name through program(). A failed
    // start, a run over 60 seconds and a crash all give -1, so comparing with 0 covers them; said
    // is filled only if the process finished.
    int runIn(const QProcessEnvironment& env, const QString& name, const QStringList& args, QByteArray* said = nullptr)
    {
        QProcess p;
        p.setProcessEnvironment(env);
        p.setProcessChannelMode(QProcess::MergedChannels);
        p.start(name.startsWith(QLatin1Char('/')) ? name : program(name), args);
        if (!p.waitForFinished(60000)) {
            p.kill();
            p.waitForFinished(5000);
            return -1;
        }
        if (said)
            *said = p.readAll();
        return p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    }
    QProcess server_;
};

TEST_F(ReadmeBlockLists, TheStepsUnderADesktopUmaskMakeWhatTheMailServerTakes)
{
    const QStringList step = readmeBlock(QStringLiteral("block lists"));
    ASSERT_FALSE(step.isEmpty()) << "no block-list block between README's marker comments";
    const QString home = path(QStringLiteral("home"));
    QProcessEnvironment env = environment();
    env.insert(QStringLiteral("ZEPHLINK_HOME"), home);
    ASSERT_EQ(runIn(env, QStringLiteral("zlsetup"), {}), 0);
    const quint16 smtp = ZlTestPorts::FreePort();
    const QString key = QStringLiteral("HKLM\\SOFTWARE\\Tessarin\\Zephlink");
    // The first element spells out std::pair to fix the list's type; the braced ones after it
    // convert to that.
    for (const auto& [name, value] : {std::pair{"SMTP_Port", QString::number(smtp)},
                                      {"POP_Port", QString::number(ZlTestPorts::FreePort())},
                                      {"SMTP_Delivery_Port", QStringLiteral("0")},
                                      {"POP_Collection_Port", QStringLiteral("0")}})
        ASSERT_EQ(runIn(env, QStringLiteral("zlreg"),
                        {QStringLiteral("set"), key, QLatin1String(name), QStringLiteral("REG_DWORD"), value}),
                  0)
            << name;
    QByteArray said;
    ASSERT_EQ(runIn(env, QStringLiteral("/usr/bin/sqlite3"),
                    {home + QStringLiteral("/Database/zephlink.mdb"),
                     QStringLiteral("UPDATE \"settings\" SET \"domain\" = 'example.test', \"postmaster\" = '', "
                                    "\"dns1\" = '0.0.0.0', \"dns2\" = '0.0.0.0';"
                                    "UPDATE \"control\" SET \"roverid_run\" = 1, \"roverid_pause\" = 0;")},
                    &said),
              0)
        << said.toStdString();

    QProcess bash;
    bash.setProcessEnvironment(env);
    // Runs in the child before bash starts, so the test's own umask stays unchanged. Under 002 a
    // plain mkdir gives 0775 and a new file 0664.
    bash.setChildProcessModifier([] { ::umask(002); });
    // Joined into one script, so a variable or cd carries over to later lines; -e turns a failing
    // step into a non-zero exit.
    bash.start(QStringLiteral("/bin/bash"), {QStringLiteral("-euc"), step.join(QLatin1Char('\n'))});
    ASSERT_TRUE(bash.waitForFinished(30000) && bash.exitCode() == 0) << bash.readAllStandardError().toStdString();

    server_.setProcessEnvironment(env);
    server_.setStandardOutputFile(QProcess::nullDevice());
    server_.start(program(QStringLiteral("zlmailserver")), {});
    ASSERT_TRUE(server_.waitForStarted(5000));
    // The wait also ends when the server exits, which saves the full 30 seconds; the second state
    // check then counts that as not up.
    const bool up = waitFor([&] { return ZlTestPorts::Listening(smtp) || server_.state() == QProcess::NotRunning; }, 30000) &&
                    server_.state() == QProcess::Running;
    ASSERT_TRUE(up) << server_.readAllStandardError().toStdString();

    const struct {
        const char* from;
        const char* reply;
    } senders[] = {{"spam@example.test", "553 Sender Blocked"}, {"alice@example.test", "250"}};
    ASSERT_TRUE(FixtureModes::Folder(home + QStringLiteral("/Database/MailBoxes/user"), 0750));
    for (const auto& c : senders) {
        SCOPED_TRACE(c.from);
        QByteArray dialogue;
        // The exit code is ignored because swaks also reports a refused recipient as failure.
        // After a timeout dialogue stays empty and the search for RCPT fails the test.
        runIn(env, QStringLiteral("/usr/bin/swaks"),
              {QStringLiteral("--server"), QStringLiteral("127.0.0.1:%1").arg(smtp), QStringLiteral("--from"),
               QLatin1String(c.from), QStringLiteral("--to"), QStringLiteral("user@example.test"), QStringLiteral("--quit-after"),
               QStringLiteral("RCPT")},
              &dialogue);
        // The answer to RCPT, the list's judgement.
        const qsizetype rcpt = dialogue.indexOf("RCPT TO:");
        ASSERT_GE(rcpt, 0) << dialogue.toStdString();
        // Element 0 is the RCPT command itself, element 1 the reply below it; value() gives an
        // empty array if no reply came.
        const QByteArray answer = dialogue.mid(rcpt).split('\n').value(1);
        EXPECT_TRUE(answer.contains(c.reply)) << dialogue.toStdString();
    }
}

}  // namespace
