// Log archiving by the real zlsched program on the day of 17 May 2024
// (faketime; the monotonic clock left alone): every line before today's
// first line goes into yesterday's folder, into its logs.zip when the zip
// switch is on, else as loose files; today's lines stay.
#include "SchedDbTest.h"
#include "support/Wait.h"

#include "shared/registry/Registry.h"
#include "shared/registry/mdlZLRegistry.h"
#include "support/InstallRegistry.h"

#include <QDir>
#include <QProcess>

#include <zip.h>

namespace {

// Both tests work on what the program leaves on disk: SetUp seeds two logs, runScheduler lets
// zlsched run until it reports itself resumed, and the test then compares the folder, the zip and
// the remaining log byte for byte.
class ZlSchedArchive : public SchedDbTest {
protected:
    void SetUp() override
    {
        SchedDbTest::SetUp();
        using namespace mdlZLRegistry;
        RegisterAppInstall({dbDir(), path(QStringLiteral("Logs/"))});
        rawExec(QStringLiteral("UPDATE \"settings\" SET \"log_level\" = 3, \"log_to_disk\" = TRUE, \"archivelogs\" = TRUE"));
        rawExec(QStringLiteral("UPDATE \"control\" SET \"sched_run\" = TRUE, \"zephlink_state\" = FALSE, "
                               "\"rizedavi_state\" = FALSE, \"roverid_state\" = FALSE, \"zovera_state\" = FALSE, "
                               "\"vedezo_state\" = FALSE, \"dazazuzaz_state\" = FALSE"));
        rawExec(QStringLiteral("UPDATE \"dialers\" SET \"state\" = FALSE"));
        // The two logs cover both cases. ZLSched.log holds three lines of 16 May and two of 17
        // May, so it is split; ZLConnector2.log holds only lines of 15 May, so the whole log goes.
        // Its lines still land in Y2024M05D16, because the folder is named for yesterday and not
        // for the date of the lines.
        writeFile(path(QStringLiteral("Logs/ZLSched.log")), kSched16 + kSched17);
        writeFile(path(QStringLiteral("Logs/ZLConnector2.log")), kConnector15);
    }
    void runScheduler()
    {
        // The test lets go of the database before the child process opens it.
        db->CloseDb();
        closeRaw();
        QProcess p;
        QProcessEnvironment env = environment();
        // libfaketime preloaded into zlsched itself rather than through the
        // faketime wrapper: killing the wrapper would orphan the scheduler.
        env.insert(QStringLiteral("FAKETIME_DONT_FAKE_MONOTONIC"), QStringLiteral("1"));
        // The leading @ makes the faked clock start at this moment and run on instead of standing
        // still. 08:00:00 lies after the last seeded line (07:59:00), so no seeded line is in the
        // scheduler's future.
        env.insert(QStringLiteral("FAKETIME"), QStringLiteral("@2024-05-17 08:00:00"));
        env.insert(QStringLiteral("LD_PRELOAD"), QStringLiteral("/usr/lib/x86_64-linux-gnu/faketime/libfaketime.so.1"));
        p.setProcessEnvironment(env);
        p.setStandardOutputFile(QProcess::nullDevice());
        p.setStandardErrorFile(QProcess::nullDevice());
        p.start(program(QStringLiteral("zlsched")), {});
        ASSERT_TRUE(p.waitForStarted(5000));
        // The tests count on the archiving being done by the time this line is in the log. The
        // result of the wait is not used here: the assertion after the kill decides.
        waitFor([&] { return readFile(path(QStringLiteral("Logs/ZLSched.log"))).contains("  Module Resumed\r\n"); },
                20000);
        // A kill runs no shutdown code, so the log ends with whatever was written up to here.
        p.kill();
        p.waitForFinished(5000);
        ASSERT_TRUE(readFile(path(QStringLiteral("Logs/ZLSched.log"))).contains("  Module Resumed\r\n"));
    }
    // The entries of a zip archive and their contents, in order.
    static QList<QPair<QString, QByteArray>> zipEntries(const QString& file)
    {
        QList<QPair<QString, QByteArray>> out;
        int err = 0;
        zip_t* za = zip_open(QFile::encodeName(file).constData(), ZIP_RDONLY, &err);
        // An archive that is absent or unreadable gives an empty list, which the caller's check of
        // the size reports.
        if (!za)
            return out;
        for (zip_int64_t i = 0; i < zip_get_num_entries(za, 0); ++i) {
            zip_stat_t st;
            zip_stat_index(za, i, 0, &st);
            // The buffer has the uncompressed size. If the entry cannot be opened it stays all NUL
            // bytes and so cannot equal the expected log text.
            QByteArray data(qsizetype(st.size), '\0');
            if (zip_file_t* f = zip_fopen_index(za, i, 0)) {
                zip_fread(f, data.data(), st.size);
                zip_fclose(f);
            }
            out << qMakePair(QString::fromUtf8(st.name), data);
        }
        zip_close(za);
        return out;
    }

    // The seeds end each line with CR LF, as the comparisons are exact. 23:59:59 here and 00:00:01
    // in kSched17 put the split right at midnight.
    const QByteArray kSched16 = "2024-05-16 09:00:00  one\r\n2024-05-16 12:00:00  two\r\n2024-05-16 23:59:59  three\r\n";
    const QByteArray kSched17 = "2024-05-17 00:00:01  four\r\n2024-05-17 07:59:00  five\r\n";
    const QByteArray kConnector15 = "2024-05-15 10:00:00  old\r\n2024-05-15 11:00:00  older still\r\n";
};
INSTANTIATE_TEST_SUITE_P(Embedded, ZlSchedArchive, ::testing::Values(SqlEngine::Sqlite),
                         [](const ::testing::TestParamInfo<SqlEngine>&) { return "SQLite"; });

TEST_P(ZlSchedArchive, YesterdaysFolderWithTheZip)
{
    runScheduler();
    const QString folder = path(QStringLiteral("Logs/Y2024M05D16/"));
    const auto entries = zipEntries(folder + QStringLiteral("logs.zip"));
    // Fatal on purpose, since the lines below index both entries. Their order is checked too:
    // ZLSched.log was packed first.
    ASSERT_EQ(entries.size(), 2);
    EXPECT_EQ(entries[0].first, QStringLiteral("ZLSched.log"));
    EXPECT_EQ(entries[0].second, kSched16);
    EXPECT_EQ(entries[1].first, QStringLiteral("ZLConnector2.log"));
    EXPECT_EQ(entries[1].second, kConnector15);
    EXPECT_EQ(QDir(folder).entryList(QDir::Files), QStringList{QStringLiteral("logs.zip")});
    // Only the start is compared, because the running scheduler appends its own lines after
    // today's seeded ones.
    EXPECT_TRUE(readFile(path(QStringLiteral("Logs/ZLSched.log"))).startsWith(kSched17));
    EXPECT_FALSE(QFile::exists(path(QStringLiteral("Logs/ZLConnector2.log"))));
}

TEST_P(ZlSchedArchive, LooseFilesWithTheZipSwitchedOff)
{
    // Set after SetUp has registered the install and before the child starts, so the program finds
    // the switch off from its first read. The other test leaves the value alone and gets a zip.
    mdlZLRegistry::SetValue(mdlZLRegistry::ProductKey, QStringLiteral("Zip_Log_Archive"), VbValue(QStringLiteral("False")), 1);
    runScheduler();
    const QString folder = path(QStringLiteral("Logs/Y2024M05D16/"));
    EXPECT_FALSE(QFile::exists(folder + QStringLiteral("logs.zip")));
    EXPECT_EQ(readFile(folder + QStringLiteral("ZLSched.log")), kSched16);
    EXPECT_EQ(readFile(folder + QStringLiteral("ZLConnector2.log")), kConnector15);
    EXPECT_TRUE(readFile(path(QStringLiteral("Logs/ZLSched.log"))).startsWith(kSched17));
}

}  // namespace
