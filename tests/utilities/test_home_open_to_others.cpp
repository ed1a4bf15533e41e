// A home whose folders the family's group may write: each folder made so in
// turn (tmp/ and run/ also given to another account), every program that uses it refuses to start (exit 1) with the line
// that names the folder, its owner, its mode and the fix (a desktop program
// shows it in a box too, which waits for its OK), zlsetup refuses
// the home, and the links planted there keep their target's bytes and mode.
// The same home owner-only, its spool and log folders moved to another
// folder of the service's own and linked back, works: the mail server files
// both copies through the links, answers 250 and writes its log there.
#include "support/FixtureModes.h"
#include "support/RefusedDesktopStart.h"
#include "support/TrustedFolder.h"
#include "support/Wait.h"
#include "support/ZlTest.h"
#include "support/ports/TestPorts.h"

#include "shared/text/mdlZLCommonScramble.h"

#include <QDir>
#include <QFile>
#include <QProcess>

#include <memory>
#include <vector>

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

class HomeOpenToOthers : public ZlTest {
protected:
    // A fresh home prepared by zlsetup itself, as an operator makes one.
    QProcessEnvironment prepared(const QString& home)
    {
        QProcessEnvironment env = environment();
        env.insert(QStringLiteral("ZEPHLINK_HOME"), home);
        const Ran r = runIn(env, QStringLiteral("zlsetup"));
        EXPECT_EQ(r.code, 0) << r.said.toStdString();
        return env;
    }
    struct Ran {
        int code = -1;
        QString said;
    };
    static Ran runIn(const QProcessEnvironment& env, const QString& name, const QStringList& args = {})
    {
        QProcess p;
        p.setProcessEnvironment(env);
        p.start(program(name), args);
        Ran r;
        if (!p.waitForFinished(60000)) {
            p.kill();
            p.waitForFinished(5000);
            r.said = QStringLiteral("still running at its deadline");
            return r;
        }
        r.code = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
        r.said = QString::fromLocal8Bit(p.readAllStandardOutput() + p.readAllStandardError());
        return r;
    }
    static mode_t modeOf(const QString& p)
    {
        struct stat st {};
        return ::lstat(QFile::encodeName(p).constData(), &st) == 0 ? st.st_mode & 07777 : 0;
    }
    static QString nameOf(uid_t uid)
    {
        const passwd* pw = ::getpwuid(uid);
        return pw ? QString::fromLocal8Bit(pw->pw_name) : QString::number(uid);
    }
    static QString me() { return nameOf(::geteuid()); }
};

struct Loosened {
    const char* folder;    // relative to the home, ending with "/" ("" the home)
    QStringList programs;  // those that use it
    bool foreign = false;  // another account's instead (needs root)
};

TEST_F(HomeOpenToOthers, EveryProgramThatUsesAFolderItsGroupMayWriteRefusesToStart)
{
    const QStringList every = {"zephlink", "zlsched",  "zlconnector1", "zlgascii", "zlgmail", "zlgserial", "zlgtap",
                               "zlgweb",   "zlmailserver", "zlsnpp", "zltapip",  "zltcp",   "zludp"};
    const QStringList inputs = {"zlgascii", "zlgmail", "zlgserial", "zlgtap", "zlgweb"};
    // The programs that read the home's registry and use no other folder
    // of it at their start: the restart program and the desktop programs.
    const QStringList settingsReaders = {"zlrestart", "zladmin", "zlc", "zlmonitor", "zlstray"};
    const QStringList desktop = {"zladmin", "zlc", "zlmonitor", "zlstray"};
    const Loosened cases[] = {
        {"", every + settingsReaders},
        {"registry/", every + settingsReaders},
        // The administration program opens the database of its folder:
        // one refused holds nothing for it to open, set up or mend.
        {"Database/", every + QStringList{"zladmin"}},
        {"Logs/", every},
        {"run/", every},
        {"Database/MailIn/", {"zlsched", "zlgmail", "zlmailserver"}},
        {"Database/MailOut/", QStringList{"zlsched", "zlconnector1", "zlmailserver"} + inputs},
        {"Database/MailBoxes/", {"zlsched", "zlmailserver"}},
        {"Database/Filters/", {"zlgmail", "zlmailserver"}},
        {"tmp/", QStringList{"zephlink"} + inputs},
        {"Database/Backup/", {}},
        {"ssh/", {"zlconnector1"}},
        {"tmp/", QStringList{"zephlink"} + inputs, true},
        {"run/", every, true},
    };
    // What a planted link would have the programs write over: a private
    // file of the service's account.
    const QString secret = path(QStringLiteral("secret"));
    writeFile(secret, "private");
    ASSERT_EQ(::chmod(QFile::encodeName(secret).constData(), 0600), 0);
    // The names the programs write in these folders: their logs, locks and
    // the mail server's first work file.
    const QStringList planted = {"Zephlink.log", "ZLSched.log", "ZLConnector1.log", "ZLGMail.log", "ZLMailServer.log",
                                 "ZLGAscii.lock", "ZLSched.lock", "Zephlink.lock", "1.tmp", "machine.reg.lock"};
    int n = 0;
    for (const Loosened& c : cases) {
        SCOPED_TRACE(c.folder + std::string(c.foreign ? " (another account's)" : ""));
        if (c.foreign && ::geteuid() != 0)
            continue;
        const QString home = path(QStringLiteral("home%1").arg(++n));
        const QProcessEnvironment env = prepared(home);
        const QString folder = home + QLatin1Char('/') + QLatin1String(c.folder);
        ASSERT_TRUE(FixtureModes::Folder(folder, 0750));
        for (const QString& name : planted)
            TrustedFolder::Link(secret, folder + name);
        QString line;
        if (c.foreign) {
            ASSERT_TRUE(TrustedFolder::Foreign(folder));
            line = QStringLiteral("Folder is not owned by the service - not used: %1 (owner %2, mode 0750; fix: chown %3 %1)")
                       .arg(folder, nameOf(TrustedFolder::kNobody), me());
        } else {
            ASSERT_EQ(::chmod(QFile::encodeName(folder).constData(), 0775), 0);
            line = QStringLiteral("Folder is writable by its group - not used: %1 (owner %2, mode 0775; fix: chmod g-w,o-w %1, then remove the entries another account put in it)")
                       .arg(folder, me());
        }

        // All at once: a program that does not check runs on to its deadline.
        std::vector<std::unique_ptr<QProcess>> runs;
        for (const QString& name : c.programs) {
            auto p = std::make_unique<QProcess>();
            p->setProcessEnvironment(env);
            p->start(program(name), {});
            runs.push_back(std::move(p));
        }
        for (size_t i = 0; i < runs.size(); ++i) {
            QProcess& p = *runs[i];
            SCOPED_TRACE(c.programs.at(int(i)).toStdString());
            if (desktop.contains(c.programs.at(int(i)))) {
                // A desktop program shows its line in a box too, and waits
                // there for its OK; the line on standard error comes first.
                const RefusedDesktopStart r = ReadRefusedDesktopStart(p, QStringLiteral(": ") + line);
                EXPECT_TRUE(r.err.contains(QStringLiteral(": ") + line)) << r.err.toStdString();
                EXPECT_TRUE(r.waitedAtItsBox);
                continue;
            }
            const bool ended = p.waitForFinished(30000);
            if (!ended) {
                p.kill();
                p.waitForFinished(5000);
            }
            EXPECT_TRUE(ended) << "still running at its deadline";
            EXPECT_EQ(p.exitCode(), 1);
            const QString err = QString::fromLocal8Bit(p.readAllStandardError());
            EXPECT_TRUE(err.contains(QStringLiteral(": ") + line)) << err.toStdString();
        }
        // The registry editor reads the machine's keys only from a sound home
        // and registry/.
        if (QByteArray(c.folder).isEmpty() || QByteArray(c.folder) == "registry/") {
            const Ran reg = runIn(env, QStringLiteral("zlreg"),
                                  {QStringLiteral("get"), QStringLiteral("HKLM\\SOFTWARE\\Tessarin\\Zephlink"),
                                   QStringLiteral("Prog_Dir")});
            EXPECT_EQ(reg.code, 1);
            EXPECT_TRUE(reg.said.contains(QStringLiteral(": ") + line)) << reg.said.toStdString();
        }
        const Ran setup = runIn(env, QStringLiteral("zlsetup"));
        EXPECT_EQ(setup.code, 1);
        EXPECT_TRUE(setup.said.contains(line)) << setup.said.toStdString();

        EXPECT_EQ(readFile(secret), "private");
        EXPECT_EQ(modeOf(secret), 0600u);
    }
}

// The program folder the registry names, and each program the service
// starts from it, keep the rule: a folder or program its group or another
// account may change, or a program linked into a folder others may write,
// starts nothing, and the line says which and how to mend it; zlsetup
// refuses such a folder too. A sound one starts its programs.
TEST_F(HomeOpenToOthers, AProgramFolderOrProgramOthersMayChangeStartsNothing)
{
    const QString home = path(QStringLiteral("home"));
    const QProcessEnvironment env = prepared(home);
    ASSERT_FALSE(HasFailure());
    const QString prog = path(QStringLiteral("prog/"));
    const QString open = path(QStringLiteral("open/"));
    const QString marker = path(QStringLiteral("started"));
    ASSERT_TRUE(FixtureModes::Folder(prog, 0755));
    ASSERT_TRUE(FixtureModes::Folder(open, 0755));
    ASSERT_EQ(::chmod(QFile::encodeName(open).constData(), 0777), 0);
    ASSERT_TRUE(QFile::copy(program(QStringLiteral("zephlink")), prog + QStringLiteral("zephlink")));
    ASSERT_EQ(::chmod(QFile::encodeName(prog + QStringLiteral("zephlink")).constData(), 0755), 0);
    // What the service starts first: the database monitor, then the
    // scheduler and the connectors zlsetup switched on.
    QStringList names{QStringLiteral("zldbmonitor"), QStringLiteral("zlsched")};
    for (int n = 1; n <= 16; ++n)
        names << QStringLiteral("zlconnector%1").arg(n);
    const QByteArray script = "#!/bin/sh\necho \"$0\" >> " + QFile::encodeName(marker) + "\n";
    const auto plant = [&](const QString& file, mode_t mode) {
        QFile::remove(file);
        writeFile(file, script);
        return ::chmod(QFile::encodeName(file).constData(), mode) == 0;
    };
    const QString key = QStringLiteral("HKLM\\SOFTWARE\\Tessarin\\Zephlink");
    ASSERT_EQ(runIn(env, QStringLiteral("zlreg"), {QStringLiteral("set"), key, QStringLiteral("Prog_Dir"),
                                                    QStringLiteral("REG_SZ"), prog})
                  .code,
              0);

    enum class Loose { None, Folder, ForeignFolder, Programs, LinkedIntoOpen };
    struct Case {
        const char* what;
        Loose loose;
        QString line;  // "" when the programs start
        bool refusedAtStart = false;
    };
    const QString first = prog + QStringLiteral("zldbmonitor");
    const Case cases[] = {
        {"a sound folder", Loose::None, QString()},
        {"a folder its group may write", Loose::Folder,
         QStringLiteral("Folder is writable by its group - not used: %1 (owner %2, mode 0775; fix: chmod g-w,o-w %1, then remove the entries another account put in it)")
             .arg(prog, me()),
         true},
        {"another account's folder", Loose::ForeignFolder,
         QStringLiteral("Folder is not owned by root or the service - not used: %1 (owner %2, mode 0755; fix: chown %3 %1)")
             .arg(prog, nameOf(TrustedFolder::kNobody), me()),
         true},
        {"programs their group may write", Loose::Programs,
         QStringLiteral("Program is writable by its group - not used: %1 (owner %2, mode 0775; fix: replace %1 from the build (install, or reinstall): another account may have changed it)")
             .arg(first, me())},
        {"programs linked into a folder others may write", Loose::LinkedIntoOpen,
         QStringLiteral("Folder is writable by others - not used: %1 (owner %2, mode 0777; fix: chmod g-w,o-w %1, then remove the entries another account put in it)")
             .arg(open, me())},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.loose == Loose::ForeignFolder && ::geteuid() != 0)
            continue;
        QFile::remove(marker);
        ASSERT_EQ(::chown(QFile::encodeName(prog).constData(), ::geteuid(), ::getegid()), 0);
        ASSERT_EQ(::chmod(QFile::encodeName(prog).constData(), 0755), 0);
        for (const QString& name : names) {
            QFile::remove(prog + name);
            if (c.loose == Loose::LinkedIntoOpen) {
                ASSERT_TRUE(plant(open + name, 0755));
                ASSERT_TRUE(TrustedFolder::Link(open + name, prog + name));
            } else {
                ASSERT_TRUE(plant(prog + name, c.loose == Loose::Programs ? 0775 : 0755));
            }
        }
        if (c.loose == Loose::Folder) {
            ASSERT_EQ(::chmod(QFile::encodeName(prog).constData(), 0775), 0);
        }
        if (c.loose == Loose::ForeignFolder) {
            ASSERT_TRUE(TrustedFolder::Foreign(prog));
        }

        QProcess zephlink;
        zephlink.setProcessEnvironment(env);
        zephlink.setProcessChannelMode(QProcess::MergedChannels);
        zephlink.start(prog + QStringLiteral("zephlink"), {});
        ASSERT_TRUE(zephlink.waitForStarted(10000));
        QString said;
        if (c.refusedAtStart) {
            EXPECT_TRUE(zephlink.waitForFinished(30000));
            EXPECT_EQ(zephlink.exitCode(), 1);
            said = QString::fromLocal8Bit(zephlink.readAll());
            EXPECT_TRUE(said.contains(QStringLiteral("Zephlink: ") + c.line)) << said.toStdString();
            const Ran setup = runIn(env, QStringLiteral("zlsetup"));
            EXPECT_EQ(setup.code, 1);
            EXPECT_TRUE(setup.said.contains(c.line)) << setup.said.toStdString();
        } else {
            // Up once the scheduler's turn has come: started, or its line said.
            const QString sched = c.line.isEmpty() ? QString() : QString(c.line).replace(QStringLiteral("zldbmonitor"), QStringLiteral("zlsched"));
            const bool reached = waitFor(
                [&] {
                    said += QString::fromLocal8Bit(zephlink.readAll());
                    if (c.line.isEmpty())
                        return readFile(marker).contains("zlsched");
                    return said.contains(sched) || zephlink.state() == QProcess::NotRunning;
                },
                60000);
            EXPECT_TRUE(reached) << said.toStdString();
            if (!c.line.isEmpty()) {
                EXPECT_TRUE(said.contains(QStringLiteral("Zephlink: ") + c.line)) << said.toStdString();
                // Each refusal once, however often the watch comes round.
                EXPECT_EQ(said.count(c.line), 1) << said.toStdString();
                EXPECT_TRUE(readFile(home + QStringLiteral("/Logs/Zephlink.log")).contains(c.line.toLocal8Bit()));
            }
            zephlink.terminate();
            if (!zephlink.waitForFinished(60000)) {
                zephlink.kill();
                zephlink.waitForFinished(5000);
            }
        }
        if (c.line.isEmpty()) {
            EXPECT_TRUE(readFile(marker).contains("zldbmonitor"));
        } else {
            EXPECT_FALSE(QFileInfo::exists(marker)) << readFile(marker).toStdString();
        }
    }
}

TEST_F(HomeOpenToOthers, ASpoolAndLogsLinkedToAnotherFolderOfTheServiceWork)
{
    // The links are followed only on a way nobody else may write: not under
    // /tmp, where the test's own home lies.
    const std::unique_ptr<QTemporaryDir> trusted = TrustedFolder::Make();
    if (!trusted)
        GTEST_SKIP() << "no folder whose way only root and this account may write";
    const QString t = trusted->path() + QLatin1Char('/');
    const QString home = t + QStringLiteral("home");
    const QString disk = t + QStringLiteral("disk/");
    for (const char* f : {"home/Database", "disk/MailIn", "disk/MailOut", "disk/Logs"})
        ASSERT_TRUE(FixtureModes::Folder(t + QLatin1String(f), 0750)) << f;
    ASSERT_TRUE(TrustedFolder::Link(disk + QStringLiteral("MailIn"), home + QStringLiteral("/Database/MailIn")));
    ASSERT_TRUE(TrustedFolder::Link(disk + QStringLiteral("MailOut"), home + QStringLiteral("/Database/MailOut")));
    ASSERT_TRUE(TrustedFolder::Link(disk + QStringLiteral("Logs"), home + QStringLiteral("/Logs")));
    const QProcessEnvironment env = prepared(home);
    ASSERT_FALSE(HasFailure());

    const quint16 smtp = ZlTestPorts::FreePort();
    const quint16 pop = ZlTestPorts::FreePort();
    const QString key = QStringLiteral("HKLM\\SOFTWARE\\Tessarin\\Zephlink");
    for (const auto& [name, value] : {std::pair{"SMTP_Port", QString::number(smtp)}, {"POP_Port", QString::number(pop)},
                                      {"SMTP_Delivery_Port", QStringLiteral("0")},
                                      {"POP_Collection_Port", QStringLiteral("0")}})
        ASSERT_EQ(runIn(env, QStringLiteral("zlreg"), {QStringLiteral("set"), key, QLatin1String(name),
                                                        QStringLiteral("REG_DWORD"), value})
                      .code,
                  0)
            << name;
    QProcess sql;
    sql.start(QStringLiteral("sqlite3"),
              {home + QStringLiteral("/Database/zephlink.mdb"),
               QStringLiteral("UPDATE \"settings\" SET \"domain\" = 'example.test', \"log_level\" = 3, "
                              "\"log_to_disk\" = 1, \"postmaster\" = '', \"dns1\" = '0.0.0.0', \"dns2\" = '0.0.0.0';"
                              "UPDATE \"control\" SET \"roverid_run\" = 1, \"roverid_pause\" = 0;")});
    ASSERT_TRUE(sql.waitForFinished(30000));
    ASSERT_EQ(sql.exitCode(), 0) << sql.readAllStandardError().toStdString();
    ASSERT_TRUE(FixtureModes::Folder(home + QStringLiteral("/Database/MailBoxes/user"), 0750));
    // The mailbox's login lets the client relay, so the relayed copy goes
    // through MailOut.
    writeFile(home + QStringLiteral("/Database/MailBoxes/user/password"),
              mdlZLCommon::Scramble(QStringLiteral("secret")).toLatin1() + "\r\n");

    QProcess server;
    server.setProcessEnvironment(env);
    server.setStandardOutputFile(QProcess::nullDevice());
    server.setStandardErrorFile(t + QStringLiteral("stderr.txt"));
    server.start(program(QStringLiteral("zlmailserver")), {});
    ASSERT_TRUE(server.waitForStarted(5000));
    const bool up = waitFor([&] { return ZlTestPorts::Listening(smtp); }, 30000);
    QProcess swaks;
    if (up) {
        swaks.setProcessChannelMode(QProcess::MergedChannels);
        swaks.start(QStringLiteral("swaks"), {QStringLiteral("--server"), QStringLiteral("127.0.0.1:%1").arg(smtp),
                                              QStringLiteral("--from"), QStringLiteral("alice@ext.test"),
                                              QStringLiteral("--to"), QStringLiteral("user@example.test,far@other.test"),
                                              QStringLiteral("--auth"), QStringLiteral("LOGIN"),
                                              QStringLiteral("--auth-user"), QStringLiteral("user"),
                                              QStringLiteral("--auth-password"), QStringLiteral("secret"),
                                              QStringLiteral("--body"), QStringLiteral("Page me please")});
        swaks.waitForFinished(60000);
    }
    server.kill();
    server.waitForFinished(5000);
    ASSERT_TRUE(up) << readFile(t + QStringLiteral("stderr.txt")).toStdString();
    const QString said = QString::fromLocal8Bit(swaks.readAll());
    EXPECT_TRUE(said.contains(QStringLiteral("250 Message Accepted"))) << said.toStdString();
    const QStringList in = QDir(disk + QStringLiteral("MailIn")).entryList({QStringLiteral("*.msg")}, QDir::Files);
    ASSERT_EQ(in.size(), 1) << in.join(QLatin1Char(' ')).toStdString();
    EXPECT_TRUE(in.first().startsWith(QStringLiteral("user$example.test$")));
    EXPECT_TRUE(readFile(disk + QStringLiteral("MailIn/") + in.first()).contains("Page me please"));
    EXPECT_EQ(QDir(home + QStringLiteral("/Database/MailBoxes/user")).entryList({QStringLiteral("*.msg")}, QDir::Files).size(), 1);
    const QStringList out = QDir(disk + QStringLiteral("MailOut")).entryList(QDir::Files);
    ASSERT_EQ(out.size(), 1) << out.join(QLatin1Char(' ')).toStdString();
    EXPECT_TRUE(readFile(disk + QStringLiteral("MailOut/") + out.first()).startsWith("X-TSTo: <far@other.test>\r\n"));
    // The work file went where the spool is, and is gone.
    EXPECT_TRUE(QDir(disk + QStringLiteral("MailIn")).entryList({QStringLiteral("*.tmp")}, QDir::Files).isEmpty());
    const QStringList logs = QDir(disk + QStringLiteral("Logs")).entryList({QStringLiteral("*.log")}, QDir::Files);
    EXPECT_FALSE(logs.isEmpty());
    for (const char* link : {"Database/MailIn", "Database/MailOut", "Logs"})
        EXPECT_TRUE(QFileInfo(home + QLatin1Char('/') + QLatin1String(link)).isSymLink()) << link;
}

}  // namespace
