// The windows' local sockets in the home's run/: run/ is judged by the
// home's rule (and made so when missing) before a socket is bound in it;
// every socket is bound, reached and removed inside run/ as opened, so a
// link or a foreign folder at run/, or a link, a file or another account's
// socket at a window's name, never takes a window or carries a message
// elsewhere. Real sockets, real links; planting another account's takes
// root (CI runs as root).
#include "support/ZlTest.h"

#include "shared/forms/WindowMessages.h"
#include "shared/process/ProcessContext.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocalServer>

#include <functional>
#include <memory>

#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr uid_t kOther = 4242;

QByteArray native(const QString& p) { return QFile::encodeName(p); }

class WindowSockets : public ZlTest {
protected:
    void SetUp() override
    {
        ZlTest::SetUp();
        ctx().ModuleName = QStringLiteral("ZLWindows");
        ctx().log_to_disk = true;
        ctx().Log_Dir = path(QStringLiteral("Logs/"));
    }
    void TearDown() override
    {
        ::umask(saved_);
        ZlTest::TearDown();
    }

public:
    QString run() const { return path(QStringLiteral("run")); }
    QString elsewhere() const { return path(QStringLiteral("elsewhere")); }
    QByteArray log() const { return readFile(path(QStringLiteral("Logs/ZLWindows.log"))); }

protected:
    static struct stat look(const QString& p)
    {
        struct stat st {};
        st.st_mode = 0;
        ::lstat(native(p).constData(), &st);
        return st;
    }
    static std::unique_ptr<WindowEndpoint> window(const QString& caption)
    {
        return std::make_unique<WindowEndpoint>(caption, [](quint32, quint32, const QByteArray&) { return 7u; });
    }
    mode_t saved_ = ::umask(022);
};

// run/ as the window finds it: made 0750 when missing, before its socket is
// bound with its own mode whatever the umask; anything the home's rule
// refuses at run/ keeps every window out, with its line, and nothing is
// bound where it leads.
TEST_F(WindowSockets, RunIsJudgedBeforeAnySocketIsBound)
{
    struct Case {
        const char* what;
        std::function<bool(const WindowSockets&)> plant;  // nullptr: run/ missing
        const char* why;                                  // nullptr: the window listens
    } cases[] = {
        {"run/ missing", nullptr, nullptr},
        {"run/ of ours", [](const WindowSockets& t) { return QDir().mkdir(t.run()) && ::chmod(native(t.run()).constData(), 0750) == 0; },
         nullptr},
        {"another account's link at run/",
         [](const WindowSockets& t) {
             return ::symlink(native(t.elsewhere()).constData(), native(t.run()).constData()) == 0 &&
                    ::lchown(native(t.run()).constData(), kOther, kOther) == 0;
         },
         "is a link"},
        {"run/ its group may write",
         [](const WindowSockets& t) { return QDir().mkdir(t.run()) && ::chmod(native(t.run()).constData(), 0770) == 0; },
         "is writable by its group"},
        {"another account's run/",
         [](const WindowSockets& t) {
             return QDir().mkdir(t.run()) && ::chmod(native(t.run()).constData(), 0750) == 0 &&
                    ::chown(native(t.run()).constData(), kOther, kOther) == 0;
         },
         "is not owned by the service"},
    };
    for (const mode_t mask : {mode_t(002), mode_t(022)}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(QStringLiteral("%1 under umask %2").arg(QLatin1String(c.what)).arg(mask, 3, 8, QLatin1Char('0')).toStdString());
            if (c.why && ::geteuid() != 0)
                continue;  // planting another account's entry takes root
            ASSERT_TRUE(QDir().mkpath(elsewhere()));
            ASSERT_EQ(::chmod(native(elsewhere()).constData(), 0750), 0);
            if (c.plant) {
                ASSERT_TRUE(c.plant(*this));
            }
            ::umask(mask);
            auto w = window(QStringLiteral("ZL Test"));
            const bool listening = w->listen();
            ::umask(022);
            EXPECT_EQ(listening, c.why == nullptr);
            EXPECT_FALSE(QFileInfo::exists(elsewhere() + QStringLiteral("/ZL Test")));
            if (!c.why) {
                EXPECT_EQ(look(run()).st_mode & 07777, 0750u);
                const struct stat socket = look(WindowMessages::SocketPath(QStringLiteral("ZL Test")));
                EXPECT_TRUE(S_ISSOCK(socket.st_mode));
                EXPECT_EQ(socket.st_mode & 07777, 0600u);
            } else {
                const QString line = QStringLiteral("Folder ") + QLatin1String(c.why) + QStringLiteral(" - not used: ") + run();
                EXPECT_TRUE(QString::fromLatin1(log()).contains(line)) << log().toStdString();
            }
            w.reset();
            EXPECT_FALSE(QFileInfo::exists(WindowMessages::SocketPath(QStringLiteral("ZL Test"))));
            ::unlink(native(run()).constData());
            QDir(run()).removeRecursively();
            QDir(elsewhere()).removeRecursively();
            QFile::remove(path(QStringLiteral("Logs/ZLWindows.log")));
        }
    }
}

// What stands at a window's name: a socket left by a program that died is
// taken over; a link (to a live socket elsewhere), a file, or another
// account's socket is never connected to, never taken, and stays as it is.
TEST_F(WindowSockets, OnlyTheFamilysOwnSocketAtAWindowsNameIsAWindow)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "planting another account's socket takes root";
    const QString caption = QStringLiteral("ZL Planted");
    ASSERT_TRUE(QDir().mkpath(elsewhere()));
    ASSERT_TRUE(QDir().mkdir(run()));
    ASSERT_EQ(::chmod(native(run()).constData(), 0750), 0);
    const QString name = WindowMessages::SocketPath(caption);
    // A server elsewhere that counts who reaches it.
    QLocalServer peer;
    ASSERT_TRUE(peer.listen(elsewhere() + QStringLiteral("/peer")));
    struct Case {
        const char* what;
        std::function<bool()> plant;
        bool window;  // a window of ours may be made at the name
        const char* line;  // the refusal's line up to the name's owner
    } cases[] = {
        {"a link to a live socket elsewhere",
         [&] { return ::symlink(native(peer.fullServerName()).constData(), native(name).constData()) == 0; }, false,
         "Socket is a link - not used: "},
        {"another account's link to a live socket elsewhere",
         [&] {
             return ::symlink(native(peer.fullServerName()).constData(), native(name).constData()) == 0 &&
                    ::lchown(native(name).constData(), kOther, kOther) == 0;
         },
         false, "Socket is a link - not used: "},
        {"a file", [&] { writeFile(name, "not a window"); return true; }, false, "Socket is no socket - not used: "},
        {"a FIFO", [&] { return ::mkfifo(native(name).constData(), 0600) == 0; }, false, "Socket is a FIFO - not used: "},
        {"another account's live socket",
         [&] {
             auto* theirs = new QLocalServer(&peer);
             return theirs->listen(name) && ::lchown(native(name).constData(), kOther, kOther) == 0;
         },
         false, "Socket is not owned by root or the service - not used: "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(c.plant());
        const struct stat before = look(name);
        EXPECT_FALSE(WindowMessages::FindWindow(caption));
        EXPECT_FALSE(WindowMessages::SendMessage(caption, WindowMessages::WM_CLOSE, 0, {}).has_value());
        EXPECT_FALSE(WindowMessages::PostMessage(caption, WindowMessages::WM_CLOSE, 0));
        auto w = window(caption);
        EXPECT_EQ(w->listen(), c.window);
        w.reset();
        // The window that could not open says what stands at its name and
        // what to do, in its log; the look before a start says the same.
        const QByteArray line = c.line + native(name) + " (owner ";
        EXPECT_TRUE(log().contains(line)) << log().toStdString();
        EXPECT_TRUE(log().contains("; fix: remove it)")) << log().toStdString();
        EXPECT_TRUE(WindowMessages::NameTakenLine(caption).startsWith(QString::fromLocal8Bit(line)))
            << WindowMessages::NameTakenLine(caption).toStdString();
        // Nothing reached the server a link leads to, and what was planted
        // is still there, as it was.
        EXPECT_FALSE(peer.waitForNewConnection(200));
        const struct stat after = look(name);
        EXPECT_EQ(after.st_ino, before.st_ino);
        EXPECT_EQ(after.st_mode, before.st_mode);
        for (QLocalServer* s : peer.findChildren<QLocalServer*>())
            delete s;
        ::unlink(native(name).constData());
    }

    // A socket left by a program that died is no window: taken over, and
    // then a window that answers.
    {
        QLocalServer dead;
        ASSERT_TRUE(dead.listen(name));
        // Closed without its file removed, as a killed program leaves it.
        ASSERT_EQ(::link(native(name).constData(), native(name + QStringLiteral(".kept")).constData()), 0);
        dead.close();
        ASSERT_EQ(::rename(native(name + QStringLiteral(".kept")).constData(), native(name).constData()), 0);
    }
    ASSERT_TRUE(S_ISSOCK(look(name).st_mode));
    auto w = window(caption);
    ASSERT_TRUE(w->listen());
    EXPECT_TRUE(WindowMessages::FindWindow(caption));

    // The window removes only the socket it bound: one bound at the name
    // since by another program stays.
    ASSERT_EQ(::unlink(native(name).constData()), 0);
    QLocalServer next;
    ASSERT_TRUE(next.listen(name));
    const ino_t nextIno = look(name).st_ino;
    w.reset();
    EXPECT_EQ(look(name).st_ino, nextIno);
    EXPECT_TRUE(S_ISSOCK(look(name).st_mode));
}

}  // namespace
