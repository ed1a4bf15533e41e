// The registry store between processes: the editor's writes reach a running
// reader at its next read, concurrent editors lose nothing, and the editor
// refuses bad input with a message.
#include "shared/process/ProcessContext.h"
#include "shared/registry/Registry.h"
#include "shared/registry/mdlZLRegistry.h"

#include "support/OtherAccount.h"
#include "support/ZlTest.h"

#include <QEventLoop>
#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QTimer>

#include <memory>
#include <tuple>
#include <vector>

#include <grp.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Permission bits of the file with links followed, or 0 when stat fails, which matches no mode
// expected here.
unsigned modeOf(const QString& file)
{
    struct stat st{};
    return ::stat(QFile::encodeName(file).constData(), &st) == 0 ? unsigned(st.st_mode & 07777) : 0u;
}

// Spelled with its root, as the editor takes it on the command line. Calls made within this
// process name the root separately and use the path without HKLM.
const QString kMonitor = QStringLiteral("HKLM\\SOFTWARE\\Tessarin\\Zephlink\\Monitor");

class RegistryProcesses : public ZlTest {};

}  // namespace

TEST_F(RegistryProcesses, AReaderSeesAnotherProcesssWriteAtItsNextRead)
{
    // The write happens in a process of its own, so this process can learn of it only through the
    // file.
    RunResult r = run(QStringLiteral("zlreg"), {QStringLiteral("set"), kMonitor, QStringLiteral("ZLM_Enabled"),
                                                QStringLiteral("REG_SZ"), QStringLiteral("True")});
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    const QString file = path(QStringLiteral("registry/machine.reg"));
    EXPECT_EQ(modeOf(file), 0640);
    mdlZLRegistry::LoadMonitorSettings();
    EXPECT_TRUE(ctx().ZLM_Enabled);

    // Writes of the same size in quick succession: the reader must not take
    // a changed file for the one it already holds.
    for (int i = 0; i < 20; ++i) {
        // 20000 to 20019 all have five digits, so the file keeps its size from one write to the
        // next and a reader that compared sizes alone would go on answering with the old port.
        const QString port = QStringLiteral("%1").arg(20000 + i);
        r = run(QStringLiteral("zlreg"), {QStringLiteral("set"), kMonitor, QStringLiteral("ZLM_Port"), QStringLiteral("REG_SZ"), port});
        ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
        EXPECT_EQ(mdlZLRegistry::QueryValueLM(mdlZLRegistry::MonitorKey, QStringLiteral("ZLM_Port")), port);
    }
    r = run(QStringLiteral("zlreg"), {QStringLiteral("delete"), kMonitor, QStringLiteral("zlm_port")});
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    // With the value gone the setting falls back to its default text "0" and not to the last port
    // read. The delete above spelled the name in lower case and still found it.
    EXPECT_EQ(mdlZLRegistry::GetSetting(QStringLiteral("zlmonitor_port")).toText(), QStringLiteral("0"));
}

TEST_F(RegistryProcesses, EightConcurrentEditorsLoseNothing)
{
    constexpr int kWorkers = 8;
    constexpr int kValues = 50;
    const QString key = QStringLiteral("HKLM\\SOFTWARE\\Tessarin\\Zephlink\\Load");
    // One line of editors: each worker runs a single process at a time, and next counts those it
    // has started. The contention comes from eight such lines working on the same file.
    struct Worker {
        std::unique_ptr<QProcess> proc;
        int next = 0;
    };
    std::vector<Worker> workers(kWorkers);
    QEventLoop loop;
    int running = 0;
    int failures = 0;
    // Calls itself again through the timer below, so it is a std::function held by reference; it
    // has to outlive loop.exec(), as do the counters it changes. Everything runs on this one
    // thread, so the counters need no lock.
    std::function<void(int)> startNext = [&](int w) {
        Worker& wk = workers[size_t(w)];
        if (wk.next == kValues) {
            // A worker that has started all its values drops out here, and the last one to do so
            // ends the loop.
            if (--running == 0)
                loop.quit();
            return;
        }
        const int i = wk.next++;
        wk.proc = std::make_unique<QProcess>();
        wk.proc->setProcessEnvironment(environment());
        QObject::connect(wk.proc.get(), &QProcess::finished, &loop, [&, w](int code, QProcess::ExitStatus st) {
            if (code != 0 || st != QProcess::NormalExit)
                ++failures;
            // startNext replaces wk.proc and so destroys the QProcess whose finished signal is
            // being handled right now. The zero timer puts that off until the signal has returned.
            QTimer::singleShot(0, &loop, [&, w] { startNext(w); });
        });
        // Value name and number are different for each write, so no editor covers another's work:
        // worker 3 with i = 7 writes W3_V7 as 3007, and the check at the end can recompute it.
        wk.proc->start(program(QStringLiteral("zlreg")),
                       {QStringLiteral("set"), key, QStringLiteral("W%1_V%2").arg(w).arg(i), QStringLiteral("REG_DWORD"),
                        QString::number(w * 1000 + i)});
    };
    for (int w = 0; w < kWorkers; ++w) {
        ++running;
        startNext(w);
    }
    QTimer::singleShot(120000, &loop, &QEventLoop::quit);  // a hung child must not hang the suite
    loop.exec();
    // Above 0 when the loop was ended by the two-minute timer and not by the last worker. That is
    // also what a program that could not be started leads to, as QProcess then sends no finished
    // signal.
    EXPECT_EQ(running, 0);
    EXPECT_EQ(failures, 0);

    const QList<RegValue> values = Registry::ForRoot(HKEY_LOCAL_MACHINE)->Values(QStringLiteral("SOFTWARE\\Tessarin\\Zephlink\\Load"));
    // 8 times 50 makes 400. If two editors had read the same state and both written it back, one
    // value would be lost and the count would fall short.
    EXPECT_EQ(values.size(), kWorkers * kValues);
    for (int w = 0; w < kWorkers; ++w)
        for (int i = 0; i < kValues; ++i)
            EXPECT_EQ(mdlZLRegistry::QueryValueLM(QStringLiteral("SOFTWARE\\Tessarin\\Zephlink\\Load"),
                                                  QStringLiteral("w%1_v%2").arg(w).arg(i)),
                      QString::number(w * 1000 + i));
}

TEST_F(RegistryProcesses, EditorRoundTripAndBadInput)
{
    const QString key = QStringLiteral("HKEY_CURRENT_USER\\SOFTWARE\\Tessarin\\Zephlink\\Window");
    struct Set {
        const char* type;
        QStringList data;
        QByteArray printed;  // what get prints
    };
    // What is printed is not always what was typed: 0x1e comes back as decimal 30, -5 keeps its
    // sign although it is stored in 32 bits, and bytes lose their commas and capitals. The last
    // row also gives the type name in lower case.
    const Set sets[] = {
        {"REG_SZ", {QStringLiteral("a \"b\" \\c")}, "a \"b\" \\c\n"},
        {"REG_EXPAND_SZ", {QStringLiteral("%HOME%/x")}, "%HOME%/x\n"},
        {"REG_MULTI_SZ", {QStringLiteral("one"), QStringLiteral("two")}, "one\ntwo\n"},
        {"REG_DWORD", {QStringLiteral("0x1e")}, "30\n"},
        {"REG_DWORD", {QStringLiteral("-5")}, "-5\n"},
        {"reg_binary", {QStringLiteral("0a,1B,2c")}, "0a1b2c\n"},
    };
    // Each row writes the same value V, so a set must replace the type together with the data. The
    // last row's REG_BINARY is what the listing further down shows.
    for (const Set& s : sets) {
        QStringList args{QStringLiteral("set"), key, QStringLiteral("V"), QLatin1String(s.type)};
        RunResult r = run(QStringLiteral("zlreg"), args + s.data);
        ASSERT_EQ(r.exitCode, 0) << s.type << r.err.toStdString();
        // Reads through the short root name and an all lower case path, while set used the long
        // root name and capitals.
        r = run(QStringLiteral("zlreg"), {QStringLiteral("get"), QStringLiteral("hkcu\\software\\tessarin\\zephlink\\window"), QStringLiteral("v")});
        EXPECT_EQ(r.exitCode, 0) << s.type;
        EXPECT_EQ(r.out, s.printed) << s.type;
    }
    RunResult r = run(QStringLiteral("zlreg"), {QStringLiteral("list"), QStringLiteral("HKCU\\SOFTWARE\\Tessarin")});
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_EQ(r.out, QByteArray("[Zephlink]\n"));
    r = run(QStringLiteral("zlreg"), {QStringLiteral("list"), key});
    EXPECT_EQ(r.out, QByteArray("V\tREG_BINARY\t0a1b2c\n"));

    struct Bad {
        QStringList args;
        int code;
        const char* message;
    };
    // 4294967296 is 2 to the power of 32, one more than a REG_DWORD holds, and "abc" has an odd
    // number of digits and so makes no whole bytes. Code 1 answers a well-formed request for
    // something that is not there; the other refusals in the table end with 2.
    const Bad bads[] = {
        {{}, 2, "usage"},
        {{"frob", key}, 2, "unknown command"},
        {{"get", "HKXY\\SOFTWARE", "x"}, 2, "unknown root"},
        {{"get", key}, 2, "wrong number"},
        {{"set", key, "N", "REG_QWORD", "1"}, 2, "unknown type"},
        {{"set", key, "N", "REG_DWORD", "4294967296"}, 2, "REG_DWORD"},
        {{"set", key, "N", "REG_DWORD", "ten"}, 2, "REG_DWORD"},
        {{"set", key, "N", "REG_BINARY", "abc"}, 2, "REG_BINARY"},
        {{"set", key, "N", "REG_SZ", "a", "b"}, 2, "one data argument"},
        {{"set", "HKLM", "N", "REG_SZ", "a"}, 2, "not the root"},
        {{"get", key, "missing"}, 1, "not found"},
        {{"list", "HKLM\\No\\Such"}, 1, "not found"},
        {{"delete", "HKCU\\SOFTWARE\\Tessarin"}, 2, "has subkeys"},
    };
    for (const Bad& b : bads) {
        r = run(QStringLiteral("zlreg"), b.args);
        EXPECT_EQ(r.exitCode, b.code) << b.args.join(u' ').toStdString();
        EXPECT_TRUE(r.err.contains(b.message)) << b.args.join(u' ').toStdString() << ": " << r.err.toStdString();
    }

    r = run(QStringLiteral("zlreg"), {QStringLiteral("delete"), key, QStringLiteral("V")});
    EXPECT_EQ(r.exitCode, 0);
    // Without a value name the command deletes the key itself, which works here because Window has
    // no subkeys.
    r = run(QStringLiteral("zlreg"), {QStringLiteral("delete"), key});
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_EQ(Registry::ForRoot(HKEY_CURRENT_USER)->OpenKey(QStringLiteral("SOFTWARE\\Tessarin\\Zephlink\\Window")), ERROR_FILE_NOT_FOUND);
    r = run(QStringLiteral("zlreg"), {QStringLiteral("create"), QStringLiteral("HKLM\\A\\B")});
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_EQ(Registry::ForRoot(HKEY_LOCAL_MACHINE)->OpenKey(QStringLiteral("a\\b")), 0);
}

// The machine's keys are read from the home of the family: an editor run
// with ZEPHLINK_HOME pointing nowhere, or unset without the default home,
// makes no home of its own where no program would look; every command on
// the machine's root names the missing home and ends 1. The user's root is
// no home's and works there as anywhere.
TEST_F(RegistryProcesses, TheEditorRefusesAHomeThatIsNotThere)
{
    struct Case {
        const char* what;
        QString home;  // "" unsets ZEPHLINK_HOME
    };
    QList<Case> cases = {{"a home that is not there", path(QStringLiteral("no-such-home"))}};
    // On a machine where the default home exists this row is left out: the commands would find it
    // and change the settings of the real installation.
    if (!QFileInfo::exists(QStringLiteral("/var/lib/zephlink")))
        cases.append({"no home set and no default home", QString()});
    const QList<QStringList> commands = {
        {QStringLiteral("set"), kMonitor, QStringLiteral("ZLM_Enabled"), QStringLiteral("REG_SZ"), QStringLiteral("True")},
        {QStringLiteral("create"), kMonitor},
        {QStringLiteral("delete"), kMonitor, QStringLiteral("ZLM_Enabled")},
        {QStringLiteral("get"), kMonitor, QStringLiteral("ZLM_Enabled")},
        {QStringLiteral("list"), kMonitor},
    };
    for (const Case& c : cases) {
        const QString named = c.home.isEmpty() ? QStringLiteral("/var/lib/zephlink") : c.home;
        QProcessEnvironment env = environment();
        if (c.home.isEmpty())
            env.remove(QStringLiteral("ZEPHLINK_HOME"));
        else
            env.insert(QStringLiteral("ZEPHLINK_HOME"), c.home);
        // Starts the program itself because its environment differs from the fixture's. A crash is
        // returned as -1, so it cannot pass for the exit code 1 expected below.
        auto zlreg = [&](const QStringList& args) {
            QProcess p;
            p.setProcessEnvironment(env);
            p.start(program(QStringLiteral("zlreg")), args);
            EXPECT_TRUE(p.waitForFinished(30000));
            return std::make_pair(p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1,
                                  QString::fromLocal8Bit(p.readAllStandardError()));
        };
        for (const QStringList& args : commands) {
            SCOPED_TRACE(std::string(c.what) + ": " + args.join(QLatin1Char(' ')).toStdString());
            const auto [code, err] = zlreg(args);
            EXPECT_EQ(code, 1);
            EXPECT_TRUE(err.contains(QStringLiteral("home folder not found (") + named)) << err.toStdString();
            // Looked at after each command, so a command that made the folder is named by the
            // trace, and the commands after it would no longer be tested against an absent home.
            EXPECT_FALSE(QFileInfo::exists(named));
        }
        const auto [code, err] = zlreg({QStringLiteral("set"), QStringLiteral("HKCU\\SOFTWARE\\Tessarin\\Zephlink"),
                                        QStringLiteral("Station"), QStringLiteral("REG_SZ"), QStringLiteral("7")});
        EXPECT_EQ(code, 0) << c.what << ": " << err.toStdString();
    }
}

// A desktop user's store under user private groups: a ~/.config that
// another program of the session made 0775 under umask 002, its group the
// user's private group, whose one member is the user, lets nobody else
// write, and the user's settings are kept there and read back. A group
// that holds another account (by its member list, or as that account's
// primary group) lets that account write: the store beneath is refused
// with the folder's line, as before, and nothing is kept.
TEST_F(RegistryProcesses, AUsersStoreUnderTheirPrivateGroupIsUsedAndUnderASharedGroupRefused)
{
    if (!ThrowAwayAccounts::Possible())
        GTEST_SKIP() << "throw-away accounts need root, useradd, groupadd and setpriv";
    // The test's folder is root's 0700: the accounts need to pass it.
    ASSERT_EQ(::chmod(QFile::encodeName(home()).constData(), 0711), 0);
    const QString key = QStringLiteral("HKCU\\SOFTWARE\\Tessarin\\QuillcastNet");
    enum class Group { Private, ListsAnother, AnothersPrimary };
    const struct Case {
        const char* what;
        Group group;
    } cases[] = {
        {"its private group", Group::Private},
        {"a group that lists another account", Group::ListsAnother},
        {"its private group, another account's primary group too", Group::AnothersPrimary},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Accounts and home are new in each row, so no store or membership of an earlier row can
        // decide the outcome.
        ThrowAwayAccounts accounts;
        const QString user = accounts.AddUser(QStringLiteral("u"));
        ASSERT_FALSE(user.isEmpty());
        // Starts as the user's private group, which bears the user's own name. Only the row with a
        // listed other account replaces it with a shared group.
        QString groupName = user;
        if (c.group == Group::ListsAnother) {
            const QString other = accounts.AddUser(QStringLiteral("o"));
            ASSERT_FALSE(other.isEmpty());
            groupName = accounts.AddGroup(QStringLiteral("g"), {user, other});
            ASSERT_FALSE(groupName.isEmpty());
        }
        if (c.group == Group::AnothersPrimary) {
            // Here the group keeps its name and gets a second account through that account's
            // primary group. A check that looked only at the group's member list would not notice
            // it.
            ASSERT_FALSE(accounts.AddUser(QStringLiteral("o"), user).isEmpty());
        }
        // getpwnam and getgrnam return storage of the C library that a later lookup may overwrite,
        // so both are asked after the accounts are made and their fields used before the next row.
        const passwd* pw = ::getpwnam(user.toLocal8Bit().constData());
        const struct group* gr = ::getgrnam(groupName.toLocal8Bit().constData());
        ASSERT_TRUE(pw != nullptr && gr != nullptr);
        // The user's home and the session's ~/.config, as umask 002 leaves it.
        const QString userHome = path(QStringLiteral("home-") + user);
        const QString config = userHome + QStringLiteral("/.config");
        ASSERT_TRUE(QDir().mkpath(config));
        // Only the group of .config changes between the rows. The home above it stays 0750 with
        // the user's own group, so a refusal can be due to .config alone.
        for (const auto& [folder, mode, gid] : {std::tuple{userHome, 0750, pw->pw_gid}, std::tuple{config, 0775, gr->gr_gid}}) {
            const QByteArray native = QFile::encodeName(folder);
            ASSERT_EQ(::chown(native.constData(), pw->pw_uid, gid), 0);
            ASSERT_EQ(::chmod(native.constData(), mode_t(mode)), 0);
        }
        QProcessEnvironment env = environment();
        env.insert(QStringLiteral("HOME"), userHome);
        const ThrowAwayAccounts::Step set = ThrowAwayAccounts::RunAs(
            user, env, program(QStringLiteral("zlreg")),
            {QStringLiteral("set"), key, QStringLiteral("Sender"), QStringLiteral("REG_SZ"), QStringLiteral("desk 4")});
        // Run even when the set was refused: the read must not turn up the value from some other
        // place either.
        const ThrowAwayAccounts::Step get =
            ThrowAwayAccounts::RunAs(user, env, program(QStringLiteral("zlreg")), {QStringLiteral("get"), key, QStringLiteral("Sender")});
        if (c.group == Group::Private) {
            EXPECT_EQ(set.exitCode, 0) << set.err.toStdString();
            EXPECT_EQ(get.exitCode, 0) << get.err.toStdString();
            EXPECT_EQ(get.out.trimmed().toStdString(), "desk 4") << get.err.toStdString();
            EXPECT_TRUE(QFileInfo::exists(config + QStringLiteral("/zephlink/user.reg")));
        } else {
            const QByteArray line = "Folder is reached through a folder its group may write: " + QFile::encodeName(config) + "/ - not used";
            EXPECT_NE(set.exitCode, 0);
            EXPECT_TRUE(set.err.contains(line)) << set.err.toStdString();
            EXPECT_NE(get.out.trimmed().toStdString(), "desk 4");
            // The refusal comes before anything is made, so not even an empty zephlink folder is
            // left under .config.
            EXPECT_FALSE(QFileInfo::exists(config + QStringLiteral("/zephlink")));
        }
    }
}
