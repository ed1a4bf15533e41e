// What the family runs because a file says so, on every road of that kind:
// the log triggers' file and the command it names, the database creation's
// script and the upgrade's, the copies of a CGI program and of a sender for
// the web server and the polled folder, a drop folder's batch file the
// shell runs, and a program that is a "#!" script. Each road meets another account's file, one its group may write
// and another account's link: nothing of it runs, and each refusal is the
// rule's line; the sound file runs. Both engines, since two roads run SQL.
#include "support/OldVersionDb.h"
#include "support/TrustedFolder.h"
#include "support/Wait.h"

#include "admin/interfaces/InterfacePages.h"
#include "database/DatabaseCatalogue.h"
#include "database/DatabaseCreation.h"
#include "database/DatabaseVersions.h"
#include "database/upgrade/Upgrade1000.h"
#include "shared/db/DbSchema.h"
#include "shared/log/ErrorGuard.h"
#include "shared/log/mdlZLErrorLogging.h"
#include "shared/process/ProgramStart.h"
#include "shared/process/mdlZLCommonFilterProgram.h"

#include <QFileInfo>
#include <QScopeGuard>

#include <functional>

#include <pwd.h>
#include <unistd.h>

namespace {

using DatabaseCatalogue::Engine;

constexpr uid_t kOther = 4242;

enum class Fault { Foreign, GroupMayWrite, ForeignLink, None };

QString nameOf(uid_t uid)
{
    const passwd* pw = ::getpwuid(uid);
    return pw ? QString::fromLocal8Bit(pw->pw_name) : QString::number(uid);
}

QString replaceFix(const QString& file)
{
    return QStringLiteral("replace %1 from the build (install, or reinstall): another account may have changed it")
        .arg(file);
}

// A failing step ends the road at once, as zlsetup's reporter does.
class Ending : public ErrorReporter {
public:
    void HandleError(const ZlError& e, const QString&) override { throw e; }
};

class RunFromFiles : public OldVersionDb {
protected:
    void SetUp() override
    {
        OldVersionDb::SetUp();
        mdlZLErrorLogging::ResetModuleState();
        ctx().ModuleName = QStringLiteral("ZLSched");
        ctx().Log_Dir = path(QStringLiteral("Logs/"));
        ctx().log_to_disk = true;
        mdlZLErrorLogging::InitLogQueues();
        SetErrorReporter(&ending);
    }
    void TearDown() override
    {
        SetErrorReporter(nullptr);
        OldVersionDb::TearDown();
    }

    // file as the fault has it: content, the sound mode, then another
    // account's, open to the group, or another account's link to a sound
    // copy beside it.
    void plant(const QString& file, const QByteArray& content, mode_t mode, Fault fault)
    {
        QFile::remove(file);
        QFile::remove(file + QStringLiteral(".real"));
        const QString real = fault == Fault::ForeignLink ? file + QStringLiteral(".real") : file;
        writeFile(real, content);
        ASSERT_EQ(::chmod(QFile::encodeName(real).constData(), fault == Fault::GroupMayWrite ? mode | 020 : mode), 0);
        if (fault == Fault::Foreign) {
            ASSERT_EQ(::chown(QFile::encodeName(file).constData(), kOther, kOther), 0);
        }
        if (fault == Fault::ForeignLink) {
            ASSERT_TRUE(TrustedFolder::Link(real, file));
            ASSERT_EQ(::lchown(QFile::encodeName(file).constData(), kOther, kOther), 0);
        }
    }
    // A sound program that notes its first argument's file.
    QString markProgram()
    {
        const QString mark = ctx().Prog_Dir + QStringLiteral("mark");
        if (!QFileInfo::exists(mark))
            plant(mark, "#!/bin/sh\necho ran > \"$1\"\n", 0755, Fault::None);
        return mark;
    }
    // The database gone, for a creation that starts from nothing.
    void noDatabase()
    {
        db.reset();
        if (pg()) {
            rawExec(QStringLiteral("DROP SCHEMA public CASCADE"));
            rawExec(QStringLiteral("CREATE SCHEMA public"));
            closeRaw();
        } else {
            for (const char* f : {"zephlink.mdb", "zephlink.mdb-wal", "zephlink.mdb-shm"})
                QFile::remove(dbDir() + QLatin1String(f));
        }
    }
    bool tableExists(const QString& table)
    {
        auto check = openDb();
        return DbSchema(*check).TableExists(table);
    }
    bool logged(const QString& line) const
    {
        for (const QString& l : mdlZLErrorLogging::OwnLogQueue())
            if (l.endsWith(line))
                return true;
        return false;
    }

    Ending ending;
};

// What a road did: whether what the file says ran, and the refusal line it
// gave (empty when none).
struct Outcome {
    bool ran = false;
    QString line;
};

// Where a road says its refusal: the line it gives back, or the program's log.
enum class Said { Returned, Logged };

TEST_P(RunFromFiles, NothingAnotherAccountCouldHaveWrittenRunsOnAnyRoad)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "planting another account's file needs root";
    const QString me = nameOf(::geteuid());
    const QString other = nameOf(kOther);
    const QString prog = ctx().Prog_Dir;
    const Engine engine = pg() ? DatabaseCatalogue::Engine::Postgres : DatabaseCatalogue::Engine::Sqlite;

    // The line the program rule gives a file of the program folder (what:
    // "Program", "Script", "File") for the fault.
    const auto programLine = [&](const QString& what, const QString& file, mode_t mode, Fault f) {
        switch (f) {
        case Fault::Foreign:
            return QStringLiteral("%1 is not owned by root or the service - not used: %2 (owner %3, mode 0%4; fix: %5)")
                .arg(what, file, other, QString::number(mode, 8), replaceFix(file));
        case Fault::GroupMayWrite:
            return QStringLiteral("%1 is writable by its group - not used: %2 (owner %3, mode 0%4; fix: %5)")
                .arg(what, file, me, QString::number(mode | 020, 8), replaceFix(file));
        case Fault::ForeignLink:
            return QStringLiteral("%1 is a link - not used: %2 (owner %3, a link; fix: %4)")
                .arg(what, file, other, replaceFix(file));
        case Fault::None:
            break;
        }
        return QString();
    };

    // A script follows the operator's link as a program does: another
    // account's is refused as a link is where a program is started.
    const auto scriptLine = [&](const QString& file, Fault f) {
        if (f == Fault::ForeignLink)
            return QStringLiteral("Script is a link of another account - not used: %1 (owner %2, a link; fix: "
                                  "remove the link %1; a link the operator makes is root's)")
                .arg(file, other);
        return programLine(QStringLiteral("Script"), file, 0644, f);
    };

    struct Road {
        const char* name;
        // For a road that starts what the file names and returns before it
        // ends, the outcome is the mark the started program leaves (ran is
        // not set): one mark for each fault, all looked at once the sound
        // run's mark is there.
        std::function<Outcome(Fault)> run;
        std::function<QString(Fault)> line;
        Said said;
        bool detached = false;
    };
    const auto markOf = [&](Fault f) { return path(QStringLiteral("ran-%1").arg(int(f))); };
    const QString triggers = dbDir() + QStringLiteral("LogMonitorInfo.txt");
    const QList<Road> roads = {
        {"the log triggers' file",
         [&](Fault f) {
             plant(triggers, QStringLiteral("ZLSched,go,%1 %2,True\n").arg(markProgram(), markOf(f)).toUtf8(), 0644,
                   f);
             mdlZLErrorLogging::ResetLogTriggers();
             mdlZLErrorLogging::LogEvent(QStringLiteral("general"), QStringLiteral("disk"), QStringLiteral("general"),
                                         QStringLiteral("go"));
             return Outcome{};
         },
         [&](Fault f) {
             switch (f) {
             case Fault::Foreign:
                 return QStringLiteral("File is not owned by root or the service - passed over: %1 (owner %2, mode "
                                       "0644; fix: remove it)")
                     .arg(triggers, other);
             case Fault::GroupMayWrite:
                 return QStringLiteral("File is writable by its group - passed over: %1 (owner %2, mode 0664; fix: "
                                       "remove it, or check what it holds and chmod g-w,o-w %1)")
                     .arg(triggers, me);
             case Fault::ForeignLink:
                 return QStringLiteral("File is a link - passed over: %1 (owner %2, a link; fix: remove it)")
                     .arg(triggers, other);
             case Fault::None:
                 break;
             }
             return QString();
         },
         Said::Logged, true},
        {"the command a trigger names",
         [&](Fault f) {
             const QString command = prog + QStringLiteral("alarm");
             plant(command, "#!/bin/sh\necho ran > \"$1\"\n", 0755, f);
             plant(triggers, QStringLiteral("ZLSched,go,%1 %2,True\n").arg(command, markOf(f)).toUtf8(), 0644,
                   Fault::None);
             mdlZLErrorLogging::ResetLogTriggers();
             mdlZLErrorLogging::LogEvent(QStringLiteral("general"), QStringLiteral("disk"), QStringLiteral("general"),
                                         QStringLiteral("go"));
             return Outcome{};
         },
         [&](Fault f) {
             const QString command = prog + QStringLiteral("alarm");
             if (f == Fault::ForeignLink)
                 return QStringLiteral("Program is a link of another account - not used: %1 (owner %2, a link; fix: "
                                       "remove the link %1; a link the operator makes is root's)")
                     .arg(command, other);
             return programLine(QStringLiteral("Program"), command, 0755, f);
         },
         Said::Logged, true},
        {"the creation script",
         [&](Fault f) {
             const QString script = prog + DatabaseCatalogue::ScriptName(engine);
             plant(script, readFile(binDir() + QLatin1Char('/') + DatabaseCatalogue::ScriptName(engine)) +
                               "CREATE TABLE \"planted\" (\"c\" INTEGER);\n",
                   0644, f);
             noDatabase();
             Outcome o;
             try {
                 DBObject creating;
                 CreateNewDatabase(creating);
                 creating.CloseDb();
             } catch (const ZlError& e) {
                 o.line = e.description;
             }
             o.ran = tableExists(QStringLiteral("planted"));
             return o;
         },
         [&](Fault f) { return scriptLine(prog + DatabaseCatalogue::ScriptName(engine), f); }, Said::Returned},
        {"the upgrade script",
         [&](Fault f) {
             const QString script = prog + DatabaseVersions::UpgradeScriptName(engine);
             plant(script, "CREATE TABLE \"planted\" (\"c\" INTEGER);\n", 0644, f);
             noDatabase();
             make(800);
             Outcome o;
             db->BeginHeld(600);
             try {
                 mdlZLAdmin::convert800to1000(*db);
                 db->CommitHeld();
             } catch (const ZlError& e) {
                 o.line = e.description;
                 db->RollbackHeld();
             }
             for (const auto& step : mdlZLAdmin::AfterCommitActions())
                 step();
             mdlZLAdmin::AfterCommitActions().clear();
             o.ran = tableExists(QStringLiteral("planted"));
             return o;
         },
         [&](Fault f) { return scriptLine(prog + DatabaseVersions::UpgradeScriptName(engine), f); },
         Said::Returned},
        {"the CGI program's copy",
         [&](Fault f) {
             plant(dbDir() + QStringLiteral("formdock"), "#!/bin/sh\n", 0755, f);
             const QString cgi = path(QStringLiteral("cgi/"));
             FixtureModes::Folder(cgi);
             QFile::remove(cgi + QStringLiteral("formdock"));
             Outcome o;
             o.ran = zladmin::InstallFile(QStringLiteral("formdock"), cgi, &o.line);
             EXPECT_EQ(QFileInfo::exists(cgi + QStringLiteral("formdock")), o.ran);
             return o;
         },
         [&](Fault f) { return programLine(QStringLiteral("Program"), dbDir() + QStringLiteral("formdock"), 0755, f); },
         Said::Returned},
        {"the sender's copy",
         [&](Fault f) {
             QFile::remove(dbDir() + QStringLiteral("beepsend"));
             plant(prog + QStringLiteral("beepsend"), "#!/bin/sh\n", 0755, f);
             const QString polled = path(QStringLiteral("polled/"));
             FixtureModes::Folder(polled);
             QFile::remove(polled + QStringLiteral("beepsend"));
             Outcome o;
             o.ran = zladmin::InstallFile(QStringLiteral("beepsend"), polled, &o.line);
             EXPECT_EQ(QFileInfo::exists(polled + QStringLiteral("beepsend")), o.ran);
             return o;
         },
         [&](Fault f) { return programLine(QStringLiteral("Program"), prog + QStringLiteral("beepsend"), 0755, f); },
         Said::Returned},
        {"a drop folder's batch file",
         [&](Fault f) {
             const QString drop = path(QStringLiteral("drop/"));
             FixtureModes::Folder(drop);
             plant(drop + QStringLiteral("preproc.bat"), "echo ran > \"$1\"\n", 0644, f);
             // The batch file runs to its end before the call returns.
             mdlZLCommon::RunBatchFile(drop + QStringLiteral("preproc.bat"), markOf(f));
             return Outcome{QFileInfo::exists(markOf(f)), {}};
         },
         [&](Fault f) {
             const QString batch = path(QStringLiteral("drop/preproc.bat"));
             const QString fix = QStringLiteral("remove %1 and write it anew as root or the service, mode 0644 (no write "
                                                "for its group or others): another account may have changed it")
                                     .arg(batch);
             switch (f) {
             case Fault::Foreign:
                 return QStringLiteral("Program is not owned by root or the service - not used: %1 (owner %2, mode "
                                       "0644; fix: %3)")
                     .arg(batch, other, fix);
             case Fault::GroupMayWrite:
                 return QStringLiteral("Program is writable by its group - not used: %1 (owner %2, mode 0664; fix: %3)")
                     .arg(batch, me, fix);
             case Fault::ForeignLink:
                 return QStringLiteral("Program is a link of another account - not used: %1 (owner %2, a link; fix: "
                                       "remove the link %1; a link the operator makes is root's)")
                     .arg(batch, other);
             case Fault::None:
                 break;
             }
             return QString();
         },
         Said::Logged},
        {"a program that is a \"#!\" script",
         [&](Fault f) {
             // The interpreter a copy of the shell, planted as the fault has it.
             const QString shell = prog + QStringLiteral("interp");
             plant(shell, readFile(QStringLiteral("/bin/dash")), 0755, f);
             const QString script = prog + QStringLiteral("job");
             plant(script, QStringLiteral("#!%1\necho ran > \"$1\"\n").arg(shell).toUtf8(), 0755, Fault::None);
             const ProgramStart::Result r = ProgramStart::StartOrLoad({.file = script, .args = {markOf(f)}});
             return Outcome{false, r.refusal};
         },
         [&](Fault f) {
             if (f == Fault::None)
                 return QString();
             return QStringLiteral("Program names an interpreter that is refused: %1 - not used: %2 (owner %3, mode "
                                   "0755; fix: name in its first line an interpreter of root's by its full path "
                                   "that neither group nor others may write, nor a folder above it)")
                 .arg(prog + QStringLiteral("interp"), prog + QStringLiteral("job"), me);
         },
         Said::Returned, true},
    };
    // The sound run comes last: once its mark is there, a faulty run that
    // had started anything would have left its own.
    const Fault faults[] = {Fault::Foreign, Fault::GroupMayWrite, Fault::ForeignLink, Fault::None};
    for (const Road& road : roads) {
        for (const Fault f : faults)
            QFile::remove(markOf(f));
        for (const Fault f : faults) {
            SCOPED_TRACE(std::string(road.name) + ", fault " + std::to_string(int(f)));
            mdlZLErrorLogging::OwnLogQueue().clear();
            const Outcome o = road.run(f);
            if (HasFatalFailure())
                return;
            const QString line = road.line(f);
            if (!road.detached) {
                EXPECT_EQ(o.ran, f == Fault::None);
            }
            if (road.said == Said::Returned) {
                EXPECT_EQ(o.line, line);
            } else {
                EXPECT_EQ(o.line, QString());
                if (!line.isEmpty()) {
                    EXPECT_TRUE(logged(line))
                        << line.toStdString()
                        << "\nlogged: " << mdlZLErrorLogging::OwnLogQueue().join(QLatin1Char('\n')).toStdString();
                }
            }
        }
        if (road.detached) {
            SCOPED_TRACE(road.name);
            EXPECT_TRUE(::waitFor([&] { return QFileInfo::exists(markOf(Fault::None)); }, 20000));
            for (const Fault f : faults)
                if (f != Fault::None) {
                    EXPECT_FALSE(QFileInfo::exists(markOf(f))) << int(f);
                }
        }
    }
}

ZL_DB_ENGINES(RunFromFiles);

}  // namespace
