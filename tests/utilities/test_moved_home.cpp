// A home copied (cp -a) to another path, its registry still naming the
// folders of its former place: zlsetup on the copy points them at the
// copy's own, saying old and new, and the copy's service then runs on its
// own database and logs, with the original there and with it gone; a copy
// that lacks its database is refused with the line that says how, and no
// database is opened or made at the former place.
#include "support/FixtureModes.h"
#include "support/Wait.h"
#include "support/ZlTest.h"

#include <QDir>
#include <QFile>
#include <QProcess>

namespace {

// Runs zlsetup, zlreg, sqlite3 and zephlink as child processes, with ZEPHLINK_HOME choosing which
// home each one works on. The test loops over four cases. In each it builds an original and copies
// it, then removes the copied database or the original as the case asks, and runs zlsetup on the
// copy. Where the database is missing the case ends with the refusal. Otherwise it goes on to the
// stored folders, a start and stop of the service, and a second zlsetup. The domain written into
// the original's settings table is the mark by which later queries recognise its database.
class MovedHome : public ZlTest {
protected:
    void TearDown() override
    {
        // A failed ASSERT leaves the test body at once, perhaps with the service still running, so
        // it is ended here before the base class cleans up.
        if (zephlink_.state() != QProcess::NotRunning) {
            zephlink_.kill();
            zephlink_.waitForFinished(5000);
        }
        ZlTest::TearDown();
    }
    static QProcessEnvironment envOf(const QString& home)
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // Replaces any ZEPHLINK_HOME inherited from the caller's session.
        env.insert(QStringLiteral("ZEPHLINK_HOME"), home);
        return env;
    }
    struct Ran {
        // Stays -1 when the program did not start, ran out of time or crashed, so it equals
        // neither the 0 nor the 1 the tests expect.
        int code = -1;
        QString out, err;
    };
    static Ran runIn(const QString& home, const QString& name, const QStringList& args)
    {
        QProcess p;
        p.setProcessEnvironment(envOf(home));
        // A name with a leading slash, such as /usr/bin/sqlite3, is run as given; others go
        // through program().
        p.start(name.startsWith(QLatin1Char('/')) ? name : program(name), args);
        Ran r;
        if (!p.waitForFinished(60000)) {
            p.kill();
            p.waitForFinished(5000);
            return r;
        }
        r.code = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
        r.out = QString::fromLocal8Bit(p.readAllStandardOutput());
        r.err = QString::fromLocal8Bit(p.readAllStandardError());
        return r;
    }
    static QString sql(const QString& home, const QString& statement)
    {
        // The exit code is dropped: a failed statement shows up as missing output, which the
        // comparisons with "original.test" then catch.
        return runIn(home, QStringLiteral("/usr/bin/sqlite3"), {home + QStringLiteral("/Database/zephlink.mdb"), statement}).out.trimmed();
    }
    static QString value(const QString& home, const char* name)
    {
        return runIn(home, QStringLiteral("zlreg"),
                     {QStringLiteral("get"), QStringLiteral("HKLM\\SOFTWARE\\Tessarin\\Zephlink"), QLatin1String(name)})
            .out.trimmed();
    }
    // The original: a home zlsetup made, its service alone switched on, a
    // mark in its database.
    void original(const QString& home)
    {
        // ASSERT_EQ needs a function returning void and leaves only this helper, so the caller has
        // to check HasFatalFailure() before going on.
        ASSERT_EQ(runIn(home, QStringLiteral("zlsetup"), {}).code, 0);
        QStringList off{QStringLiteral("Sched_Run"), QStringLiteral("RizEdavi_Run")};
        for (int n = 1; n <= 16; ++n)
            off << QStringLiteral("Connector%1_Run").arg(n);
        for (const QString& name : std::as_const(off))
            ASSERT_EQ(runIn(home, QStringLiteral("zlreg"),
                            {QStringLiteral("set"), QStringLiteral("HKLM\\SOFTWARE\\Tessarin\\Zephlink\\Services"), name,
                             QStringLiteral("REG_SZ"), QStringLiteral("false")})
                          .code,
                      0);
        // A newly made database would not hold this domain, so finding it later proves that the
        // original's data was kept.
        sql(home, QStringLiteral("UPDATE \"settings\" SET \"domain\" = 'original.test'"));
    }
    // A member, so that TearDown can reach it; the cases that start the service share it one after
    // another.
    QProcess zephlink_;
};

TEST_F(MovedHome, ACopyRunsOnItsOwnFoldersOrIsRefusedWithItsLine)
{
    const struct {
        bool originalThere;
        bool databaseCopied;
    } cases[] = {{true, true}, {false, true}, {true, false}, {false, false}};
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.originalThere ? "original there" : "original gone") +
                     (c.databaseCopied ? ", database copied" : ", no database"));
        // Each case gets its own pair, from1 and to1, then from2 and to2, so nothing is left over
        // from the case before. The target must not exist yet, or cp would put the copy inside it.
        const QString from = path(QStringLiteral("from%1").arg(++n));
        const QString to = path(QStringLiteral("to%1").arg(n));
        original(from);
        ASSERT_FALSE(HasFatalFailure());
        ASSERT_EQ(QProcess::execute(QStringLiteral("cp"), {QStringLiteral("-a"), from, to}), 0);
        if (!c.databaseCopied) {
            ASSERT_TRUE(QDir(to + QStringLiteral("/Database")).removeRecursively());
        }
        // Removed only after the copy is made, which leaves the copy's registry naming folders
        // that no longer exist.
        if (!c.originalThere) {
            ASSERT_TRUE(QDir(from).removeRecursively());
        }

        const Ran setup = runIn(to, QStringLiteral("zlsetup"), {});
        if (!c.databaseCopied) {
            EXPECT_EQ(setup.code, 1);
            // For the third case %1 is from3, %2 is "another home" and %3 is to3; the fourth case
            // says "gone" instead.
            const QString line = QStringLiteral("zlsetup: DB_Dir names the database of the home %1/ (%2), not one of this home %3/: "
                                                "put that home's Database/ into %3/, or set DB_Dir in %3/registry/machine.reg")
                                     .arg(from, c.originalThere ? QStringLiteral("another home") : QStringLiteral("gone"), to);
            EXPECT_TRUE(setup.err.contains(line)) << setup.err.toStdString();
            EXPECT_FALSE(QFileInfo::exists(to + QStringLiteral("/Database")));
            EXPECT_EQ(QFileInfo::exists(from), c.originalThere) << "nothing made at the former place";
            if (c.originalThere) {
                EXPECT_EQ(sql(from, QStringLiteral("SELECT \"domain\" FROM \"settings\"")), QStringLiteral("original.test"));
            }
            // A refused copy has no database to run on, so the service is not started for it.
            continue;
        }
        ASSERT_EQ(setup.code, 0) << setup.out.toStdString() << setup.err.toStdString();
        for (const auto& [name, folder] : {std::pair{"DB_Dir", "Database/"}, {"Log_Dir", "Logs/"}, {"Archive_Dir", "Archive/"},
                                          {"Backup_Dir", "Database/Backup/"}}) {
            // %3 stands in both paths because the folder below the home stays the same: in the
            // first case Backup_Dir goes from from1/Database/Backup/ to to1/Database/Backup/.
            const QString line = QStringLiteral("set SOFTWARE\\Tessarin\\Zephlink\\%1 = %2/%3 (was %4/%3: this home's former place)")
                                     .arg(QLatin1String(name), to, QLatin1String(folder), from);
            EXPECT_TRUE(setup.out.contains(line)) << setup.out.toStdString();
            EXPECT_EQ(value(to, name), to + QLatin1Char('/') + QLatin1String(folder));
        }
        // This path is kept in the database's settings table, not in the registry, so it is
        // checked apart from the four above.
        EXPECT_TRUE(setup.out.contains(QStringLiteral("set settings.rizedavi_path = %1/Ascii/ (was %2/Ascii/").arg(to, from)))
            << setup.out.toStdString();
        // The copied database has to be taken as it is; a "created " line would mean that
        // something was made anew.
        EXPECT_FALSE(setup.out.contains(QStringLiteral("created "))) << setup.out.toStdString();
        EXPECT_EQ(QFileInfo::exists(from), c.originalThere) << "nothing made at the former place";
        // The copy's own database, the restored one.
        EXPECT_EQ(sql(to, QStringLiteral("SELECT \"domain\" FROM \"settings\"")), QStringLiteral("original.test"));

        // Its service logs into its own folder and marks its own database.
        const QString fromLog = from + QStringLiteral("/Logs/Zephlink.log");
        // Read before the start, to be compared once the service has ended and can write no more.
        const QByteArray fromLogBefore = readFile(fromLog);
        zephlink_.setProcessEnvironment(envOf(to));
        zephlink_.setStandardOutputFile(QProcess::nullDevice());
        zephlink_.setStandardErrorFile(QProcess::nullDevice());
        zephlink_.start(program(QStringLiteral("zephlink")), {});
        ASSERT_TRUE(zephlink_.waitForStarted(5000));
        // The original's service was never started, so the copied log brings no start of it along.
        EXPECT_TRUE(waitFor([&] { return readFile(to + QStringLiteral("/Logs/Zephlink.log")).contains("Module Started"); }, 60000));
        zephlink_.terminate();
        // The process must have ended before the next case, as a QProcess that is still running
        // cannot be started again.
        if (!zephlink_.waitForFinished(60000))
            zephlink_.kill();
        zephlink_.waitForFinished(5000);
        EXPECT_EQ(readFile(fromLog), fromLogBefore) << "nothing in the original's log";
        if (c.originalThere) {
            EXPECT_EQ(sql(from, QStringLiteral("SELECT \"domain\" FROM \"settings\"")), QStringLiteral("original.test"));
        }
        // zlsetup again: nothing left to move.
        const Ran again = runIn(to, QStringLiteral("zlsetup"), {});
        EXPECT_EQ(again.code, 0);
        EXPECT_FALSE(again.out.contains(QStringLiteral("former place"))) << again.out.toStdString();
    }
}

}  // namespace
