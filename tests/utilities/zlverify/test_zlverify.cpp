// The service-account verifier: its command-line splits as a table; the
// built program's install under a local account (User=, Type=notify, the
// password in no file), an unknown account that installs nothing, the
// uninstall, an invalid word; the service run under systemd's variables,
// whose READY=1 comes half a second after the start, the second instance
// that ends at once, and SIGTERM; "debug" starting without systemd; the
// invalid-option box through the prompt, and a TERM that ends a run whose
// box nobody closes.
#include "utilities/zlverify/mdlVerify.h"

#include "support/ScriptedPrompt.h"
#include "support/TestSignal.h"
#include "support/Wait.h"
#include "support/ZlTest.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QElapsedTimer>
#include <QProcess>

#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>

namespace {

using mdlVerify::Command;

TEST(VerifyCommandLine, WordsSplitAsTheAdministrationProgramPassesThem)
{
    const struct {
        QStringList args;
        Command command;
        const char* account;
        const char* password;
    } rows[] = {
        {{"install", "zltest", "p", "w"}, Command::Install, ".\\zltest", "p w"},
        {{"install", "DOM\\zltest", "secret"}, Command::Install, "DOM\\zltest", "secret"},
        {{"install"}, Command::Install, "", ""},
        {{"  install  ", "zltest"}, Command::Install, ".\\zltest", ""},
        {{"uninstall", "x"}, Command::Uninstall, ".\\x", ""},
        {{"uninstall"}, Command::Uninstall, "", ""},
        {{"debug"}, Command::Debug, "", ""},
        {{}, Command::Run, "", ""},
        {{"Install", "zltest"}, Command::Invalid, ".\\zltest", ""},
        {{"--help"}, Command::Invalid, "", ""},
    };
    for (const auto& r : rows) {
        const mdlVerify::Line l = mdlVerify::ReadCommandLine(r.args);
        EXPECT_EQ(l.command, r.command) << r.args.join(' ').toStdString();
        EXPECT_EQ(l.words.account, QString::fromLatin1(r.account)) << r.args.join(' ').toStdString();
        EXPECT_EQ(l.words.password, QString::fromLatin1(r.password)) << r.args.join(' ').toStdString();
    }
    EXPECT_TRUE(mdlVerify::IsLocalAccount(QStringLiteral(".\\nobody")));
    EXPECT_FALSE(mdlVerify::IsLocalAccount(QStringLiteral(".\\zl-no-such-user")));
    EXPECT_FALSE(mdlVerify::IsLocalAccount(QStringLiteral(".\\bad name")));
}

// A datagram socket standing in for systemd's notify socket.
class NotifySocket {
public:
    explicit NotifySocket(const QString& path) : path_(path.toLocal8Bit())
    {
        fd_ = ::socket(AF_UNIX, SOCK_DGRAM, 0);
        sockaddr_un a{};
        a.sun_family = AF_UNIX;
        std::memcpy(a.sun_path, path_.constData(), size_t(path_.size()));
        ok_ = fd_ >= 0 && ::bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
    }
    ~NotifySocket()
    {
        ::close(fd_);
        ::unlink(path_.constData());
    }
    bool ok() const { return ok_; }
    // The next datagram, or "" at the deadline.
    QByteArray next(int ms)
    {
        pollfd p{fd_, POLLIN, 0};
        if (::poll(&p, 1, ms) <= 0)
            return QByteArray();
        char buf[256];
        const ssize_t n = ::recv(fd_, buf, sizeof buf, 0);
        return n > 0 ? QByteArray(buf, int(n)) : QByteArray();
    }

private:
    QByteArray path_;
    int fd_ = -1;
    bool ok_ = false;
};

class VerifyProgram : public ZlTest {
protected:
    QProcessEnvironment env() const
    {
        QProcessEnvironment e = environment();
        e.insert(QStringLiteral("ZEPHLINK_UNIT_DIR"), path("units"));
        e.insert(QStringLiteral("ZEPHLINK_SYSTEMCTL"), QStringLiteral("/bin/true"));
        for (const char* v : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM", "INVOCATION_ID", "NOTIFY_SOCKET"})
            e.remove(QString::fromLatin1(v));
        return e;
    }
    struct Run {
        int code = -1;
        QByteArray err;
        QByteArray out;
    };
    Run verify(const QStringList& args)
    {
        QProcess p;
        p.setProcessEnvironment(env());
        p.start(program(QStringLiteral("zlverify")), args);
        Run r;
        if (p.waitForFinished(30000) && p.exitStatus() == QProcess::NormalExit)
            r.code = p.exitCode();
        r.err = p.readAllStandardError();
        r.out = p.readAllStandardOutput();
        return r;
    }
    QString unit() const { return path("units/zlverify.service"); }
};

TEST_F(VerifyProgram, InstallUnderAnAccountAndUninstall)
{
    EXPECT_EQ(verify({"install", "nobody", "p w"}).code, 0);
    const QByteArray text = readFile(unit());
    EXPECT_TRUE(text.contains("User=nobody\n")) << text.toStdString();
    EXPECT_TRUE(text.contains("Type=notify\n"));
    EXPECT_TRUE(text.contains("Description=Zephlink Verify"));
    EXPECT_FALSE(text.contains("p w"));
    EXPECT_EQ(verify({"uninstall"}).code, 0);
    EXPECT_FALSE(QFile::exists(unit()));

    // An account that is no user here installs nothing: the start then fails.
    EXPECT_EQ(verify({"install", "zl-no-such-user", "pw"}).code, 0);
    EXPECT_FALSE(QFile::exists(unit()));
    const Run bad = verify({"Install", "nobody"});
    EXPECT_EQ(bad.code, 1);
    EXPECT_TRUE(bad.err.contains("Invalid Commandline Option")) << bad.err.toStdString();
    EXPECT_FALSE(QFile::exists(unit()));
}

// --help says what the program is for and what each word does; a word it
// does not take ends with the status the administration program reads as
// a failure, after the usage on standard error.
TEST_F(VerifyProgram, HelpTellsWhatItProvesAndABadWordEndsWithOne)
{
    const Run help = verify({"--help"});
    EXPECT_EQ(help.code, 0);
    for (const char* part : {"usage: zlverify", "an account can run the family's services", "install", "uninstall",
                             "debug", "runs the start without systemd"})
        EXPECT_TRUE(help.out.contains(part)) << part << "\n" << help.out.toStdString();
    EXPECT_FALSE(help.out.contains("keep running"));
    for (const QStringList& words : {QStringList{"--bogus"}, QStringList{"status"}}) {
        const Run bad = verify(words);
        EXPECT_EQ(bad.code, 1) << words.join(' ').toStdString();
        EXPECT_TRUE(bad.err.contains("Invalid Commandline Option")) << bad.err.toStdString();
        EXPECT_TRUE(bad.err.contains("usage: zlverify"));
    }
    EXPECT_FALSE(QFile::exists(unit()));
}

TEST_F(VerifyProgram, TheServiceReportsReadyAfterHalfASecondAndStopsAtOnce)
{
    NotifySocket notify(path("notify.sock"));
    ASSERT_TRUE(notify.ok());
    QProcess service;
    QProcessEnvironment e = env();
    e.insert(QStringLiteral("INVOCATION_ID"), QStringLiteral("test"));
    e.insert(QStringLiteral("NOTIFY_SOCKET"), path("notify.sock"));
    service.setProcessEnvironment(e);
    QElapsedTimer clock;
    clock.start();
    service.start(program(QStringLiteral("zlverify")), {});
    ASSERT_TRUE(service.waitForStarted(10000));
    EXPECT_EQ(notify.next(15000), QByteArray("READY=1"));
    EXPECT_GE(clock.elapsed(), 500);

    // A second instance ends at once, without a start of its own.
    QProcess second;
    second.setProcessEnvironment(e);
    second.start(program(QStringLiteral("zlverify")), {});
    ASSERT_TRUE(second.waitForFinished(10000));
    EXPECT_EQ(second.exitCode(), 0);
    EXPECT_EQ(notify.next(1000), QByteArray());

    TestSignal::Send(service, SIGTERM);
    ASSERT_TRUE(service.waitForFinished(10000));
    EXPECT_EQ(service.exitCode(), 0);
}

TEST_F(VerifyProgram, DebugStartsWithoutSystemdAndAPlainRunDoesNot)
{
    NotifySocket notify(path("notify.sock"));
    ASSERT_TRUE(notify.ok());
    QProcessEnvironment e = env();
    e.insert(QStringLiteral("NOTIFY_SOCKET"), path("notify.sock"));
    QProcess plain;
    plain.setProcessEnvironment(e);
    plain.start(program(QStringLiteral("zlverify")), {});
    ASSERT_TRUE(plain.waitForFinished(10000));
    EXPECT_EQ(plain.exitCode(), 1);
    QProcess debug;
    debug.setProcessEnvironment(e);
    debug.start(program(QStringLiteral("zlverify")), {QStringLiteral("debug")});
    ASSERT_TRUE(debug.waitForStarted(10000));
    EXPECT_EQ(notify.next(15000), QByteArray("READY=1"));
    TestSignal::Send(debug, SIGTERM);
    ASSERT_TRUE(debug.waitForFinished(10000));
    EXPECT_EQ(debug.exitCode(), 0);
}

// With a display the refusal is the box "Invalid Commandline Option" (OK
// only, titled "ZLVerify"), after the usage on standard error.
TEST(VerifyRefusal, TheBoxGoesThroughThePrompt)
{
    ScriptedPrompt prompt;
    prompt.answer(QStringLiteral("ZLVerify"), ZlAnswer::OK);
    EXPECT_EQ(mdlVerify::InvalidOption(true), 1);
    ASSERT_EQ(prompt.boxes.size(), 1);
    EXPECT_EQ(prompt.boxes[0].text, QStringLiteral("Invalid Commandline Option"));
    EXPECT_EQ(prompt.boxes[0].buttons, ZlButtons::OK);
    EXPECT_TRUE(prompt.drained());
    // Without one, no box: the message goes to standard error.
    EXPECT_EQ(mdlVerify::InvalidOption(false), 1);
    EXPECT_EQ(prompt.boxes.size(), 1);
}

// A mistyped word on an offscreen display shows the box to nobody: a TERM
// ends the run, with the refusal's status.
TEST_F(VerifyProgram, ATermEndsTheRefusalBoxThatNobodyCloses)
{
    QProcess p;
    QProcessEnvironment e = env();
    e.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    p.setProcessEnvironment(e);
    p.start(program(QStringLiteral("zlverify")), {QStringLiteral("instal"), QStringLiteral("nobody")});
    ASSERT_TRUE(p.waitForStarted(10000));
    // The usage comes just before the box.
    QByteArray err;
    ASSERT_TRUE(waitFor([&] {
        p.waitForReadyRead(200);
        err += p.readAllStandardError();
        return err.contains("usage: zlverify") || p.state() != QProcess::Running;
    }, 15000)) << err.toStdString();
    EXPECT_TRUE(err.contains("unknown option \"instal nobody\"")) << err.toStdString();
    ASSERT_EQ(p.state(), QProcess::Running) << "the box should wait for its OK";
    TestSignal::Send(p, SIGTERM);
    ASSERT_TRUE(p.waitForFinished(10000)) << "a TERM should end the box";
    EXPECT_EQ(p.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(p.exitCode(), 1);
    EXPECT_FALSE(QFile::exists(unit()));
}

}  // namespace
