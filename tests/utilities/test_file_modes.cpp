// The modes of what the programs create in a fresh home, with the widest
// umask a careless start could give them (0): zlsetup's folders, registry,
// database and flag; the scheduler's start-up maintenance (logs, lock
// files, the compaction's backup, which holds every carrier password); the
// ASCII interface's rejection of a drop file (its bad/ copy and log lines).
// Every file is at most 0640 and every folder 0750.
#include "support/Wait.h"
#include "support/ZlTest.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSqlDatabase>
#include <QSqlQuery>

#include <sys/stat.h>

namespace {

class FileModes : public ZlTest {
protected:
    void SetUp() override
    {
        ZlTest::SetUp();
        h = path(QStringLiteral("h"));
        env = environment();
        env.insert(QStringLiteral("ZEPHLINK_HOME"), h);
    }
    void TearDown() override
    {
        for (QProcess* p : {&sched, &ascii})
            if (p->state() != QProcess::NotRunning) {
                p->kill();
                p->waitForFinished(5000);
            }
        ZlTest::TearDown();
    }
    // Started with umask 0: only the program's own mask can narrow the modes.
    void start(QProcess& p, const QString& name)
    {
        p.setProcessEnvironment(env);
        p.setStandardOutputFile(QProcess::nullDevice());
        p.setStandardErrorFile(QProcess::nullDevice());
        p.setChildProcessModifier([] { ::umask(0); });
        p.start(program(name), {});
        ASSERT_TRUE(p.waitForStarted(5000));
    }
    // The test's own writes use the programs' mask, so that a file the test
    // happens to create first (the database's journal) does not count.
    void sql(const QStringList& statements)
    {
        const mode_t old = ::umask(027);
        {
            QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("modes"));
            db.setDatabaseName(h + QStringLiteral("/Database/zephlink.mdb"));
            ASSERT_TRUE(db.open());
            QSqlQuery q(db);
            for (const QString& s : statements)
                EXPECT_TRUE(q.exec(s)) << s.toStdString();
            q.finish();
            db.close();
        }
        QSqlDatabase::removeDatabase(QStringLiteral("modes"));
        ::umask(old);
    }
    QString logOf(const QString& name) const
    {
        return QString::fromLatin1(readFile(h + QStringLiteral("/Logs/") + name));
    }

    QString h;
    QProcessEnvironment env;
    QProcess sched;
    QProcess ascii;
};

TEST_F(FileModes, WhatTheProgramsCreateIsForOwnerAndGroupOnly)
{
    QProcess setup;
    setup.setProcessEnvironment(env);
    setup.setChildProcessModifier([] { ::umask(0); });
    setup.start(program(QStringLiteral("zlsetup")), {});
    ASSERT_TRUE(setup.waitForFinished(60000));
    ASSERT_EQ(setup.exitCode(), 0) << setup.readAllStandardError().constData();

    sql({QStringLiteral("UPDATE \"settings\" SET \"log_level\" = 3, \"log_to_disk\" = TRUE, \"rizedavi_poll\" = 1, "
                        "\"rizedavi_reg_int\" = FALSE, \"archivelogs\" = FALSE"),
         QStringLiteral("UPDATE \"control\" SET \"sched_run\" = TRUE, \"sched_state\" = FALSE, \"zephlink_state\" = FALSE, "
                        "\"rizedavi_state\" = FALSE, \"roverid_state\" = FALSE, \"zovera_state\" = FALSE, "
                        "\"vedezo_state\" = FALSE, \"dazazuzaz_state\" = FALSE"),
         QStringLiteral("UPDATE \"dialers\" SET \"state\" = FALSE, \"run\" = FALSE")});
    start(sched, QStringLiteral("zlsched"));
    ASSERT_TRUE(waitFor([&] { return logOf(QStringLiteral("ZLSched.log")).contains(QStringLiteral("Module Resumed")); },
                        60000))
        << logOf(QStringLiteral("ZLSched.log")).toStdString();
    EXPECT_TRUE(QFileInfo::exists(h + QStringLiteral("/Database/zledbbak.mdb")));
    sched.kill();
    sched.waitForFinished(5000);

    sql({QStringLiteral("UPDATE \"control\" SET \"rizedavi_run\" = TRUE, \"rizedavi_pause\" = FALSE, "
                        "\"rizedavi_state\" = TRUE, \"sched_state\" = FALSE")});
    const QString drop = h + QStringLiteral("/Ascii/");
    {
        // Written as any outside writer would, readable by all: the copy in
        // bad/ must still be the program's own 0640.
        const mode_t old = ::umask(0);
        writeFile(drop + QStringLiteral("x.tmp"), "nobody\r\nops\r\nhello");
        ::umask(old);
        ASSERT_TRUE(QFile::rename(drop + QStringLiteral("x.tmp"), drop + QStringLiteral("x.asc")));
    }
    start(ascii, QStringLiteral("zlgascii"));
    ASSERT_TRUE(waitFor([&] { return !QDir(drop + QStringLiteral("bad")).isEmpty(QDir::Files); }, 60000))
        << logOf(QStringLiteral("ZLGAscii.log")).toStdString();
    ascii.kill();
    ascii.waitForFinished(5000);

    QStringList wide;
    int files = 0;
    QDirIterator it(h, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    struct stat st {};
    ASSERT_EQ(::lstat(QFile::encodeName(h).constData(), &st), 0);
    if ((st.st_mode & 07777) != 0750)
        wide << QStringLiteral("%1 %2").arg(st.st_mode & 07777, 4, 8, QLatin1Char('0')).arg(h);
    while (it.hasNext()) {
        const QString p = it.next();
        ASSERT_EQ(::lstat(QFile::encodeName(p).constData(), &st), 0) << p.toStdString();
        const mode_t mode = st.st_mode & 07777;
        if (S_ISDIR(st.st_mode) ? mode != 0750 : S_ISREG(st.st_mode) && (mode & ~mode_t(0640)) != 0)
            wide << QStringLiteral("%1 %2").arg(mode, 4, 8, QLatin1Char('0')).arg(p);
        files += S_ISREG(st.st_mode) ? 1 : 0;
    }
    EXPECT_TRUE(wide.isEmpty()) << wide.join(QLatin1Char('\n')).toStdString();
    // What the run should have made, so that the walk saw it.
    for (const char* f : {"Database/zephlink.mdb", "Database/zledbbak.mdb",
                          "registry/machine.reg", "Logs/ZLSched.log", "Logs/ZLGAscii.log"})
        EXPECT_TRUE(QFileInfo::exists(h + QLatin1Char('/') + QLatin1String(f))) << f;
    EXPECT_GT(files, 8);
}

}  // namespace
