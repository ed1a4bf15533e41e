// The mail interface's window in one process on both engines: the cadence
// of database ticks and passes for roverid_poll 5 and 0, the 500-ms re-run
// while passes find mail, the pause at start and while running, the
// cleared run flag (the schema keeps it from being null), and the
// postmaster check of the first database tick.
#include "inputs/InputFormTest.h"

#include "inputs/mail/frmZLGMail.h"
#include "shared/db/mdlDatabase.h"
#include "shared/log/mdlZLErrorLogging.h"
#include "support/FixtureModes.h"

#include <QDir>
#include <QFile>

namespace {

class GMailFormTest : public InputFormTest<frmZLGMail> {
protected:
    GMailFormTest() : InputFormTest(QStringLiteral("ZLGMail"), std::nullopt, false) {}
    void SetUp() override
    {
        InputFormTest::SetUp();
        for (const char* sub : {"Logs/badmsg", "Database/MailIn", "Database/MailOut"})
            FixtureModes::Folder(path(QLatin1String(sub)));
        rawExec(QStringLiteral("UPDATE \"settings\" SET \"log_level\" = 2, \"log_to_disk\" = TRUE, \"roverid_poll\" = 1, "
                               "\"domain\" = 'example.com', \"roverid_enabled\" = TRUE"));
        rawExec(QStringLiteral("UPDATE \"control\" SET \"roverid_run\" = TRUE, \"roverid_pause\" = FALSE, "
                               "\"roverid_state\" = TRUE, \"sched_state\" = FALSE"));
        rawExec(QStringLiteral("INSERT INTO \"users\" (\"user\", \"mail_service\") VALUES ('jsmith', TRUE)"));
        rawExec(QStringLiteral("INSERT INTO \"mailboxes\" (\"zluser\", \"mailuser\", \"server\") VALUES ('jsmith', 'ops-desk', '')"));
        openWindow(QStringLiteral("frmZLGMail"));
    }
    bool yes(const QString& sql)
    {
        const QString v = rawValue(sql).toLower();
        return v == QLatin1String("1") || v == QLatin1String("true");
    }
    bool state() { return yes(QStringLiteral("SELECT \"roverid_state\" FROM \"control\"")); }
    void drop(int n)
    {
        const QString f = dbDir() + QStringLiteral("MailIn/ops-desk$example.com$%1").arg(n);
        writeFile(f + QStringLiteral(".tmp"), "Subject: s\r\n\r\nx");
        QFile::rename(f + QStringLiteral(".tmp"), f + QStringLiteral(".msg"));
    }
    int rowCount() { return rawValue(QStringLiteral("SELECT COUNT(*) FROM \"messages\"")).toInt(); }
    // The ticks (of `count`) on which a pass ran: a pass pauses half a second.
    QList<int> passTicks(int count)
    {
        QList<int> out;
        for (int i = 1; i <= count; ++i) {
            paused = 0;
            EXPECT_FALSE(tick());
            if (paused >= 0.5)
                out << i;
        }
        return out;
    }
};

TEST_P(GMailFormTest, CadenceOfPassesAndTheQuickReRun)
{
    rawExec(QStringLiteral("UPDATE \"settings\" SET \"roverid_poll\" = 5"));
    // A database tick on the third second, a pass on the fifth.
    EXPECT_EQ(passTicks(11), (QList<int>{5, 10}));
    rawExec(QStringLiteral("UPDATE \"settings\" SET \"roverid_poll\" = 0"));
    EXPECT_EQ(passTicks(4), (QList<int>{2, 3, 4}));  // tick 1 still counts to the old 5

    // A pass that finds mail: the next tick follows after 500 ms and runs a
    // pass again; then back to 1000 ms.
    rawExec(QStringLiteral("UPDATE \"settings\" SET \"roverid_poll\" = 5"));
    passTicks(5);
    drop(1);
    EXPECT_EQ(passTicks(5), (QList<int>{5}));
    EXPECT_EQ(form->repeat_timer.interval(), 500);
    EXPECT_EQ(rowCount(), 1);
    EXPECT_EQ(passTicks(1), (QList<int>{1}));
    EXPECT_EQ(form->repeat_timer.interval(), 1000);
}

TEST_P(GMailFormTest, PauseAtStartThenWhileRunning)
{
    rawExec(QStringLiteral("UPDATE \"control\" SET \"roverid_pause\" = TRUE"));
    drop(1);
    int waits = 0;
    bool stateDuringPause = true;
    onPause = [&] {
        if (++waits == 3) {
            stateDuringPause = state();
            EXPECT_EQ(rowCount(), 0);
            rawExec(QStringLiteral("UPDATE \"control\" SET \"roverid_pause\" = FALSE"));
        }
    };
    ASSERT_FALSE(tick());
    EXPECT_FALSE(stateDuringPause);
    EXPECT_TRUE(state());
    EXPECT_TRUE(lines().contains(QStringLiteral("Module resumed")));
    EXPECT_EQ(rowCount(), 1);
    onPause = nullptr;
    rawExec(QStringLiteral("UPDATE \"control\" SET \"roverid_pause\" = TRUE"));
    EXPECT_TRUE(tick());
    EXPECT_TRUE(lines().contains(QStringLiteral("Running cleanup routine")));
    EXPECT_FALSE(state());
}

TEST_P(GMailFormTest, ClearedRunFlagEndsTheProgramAtItsNextDatabaseTick)
{
    drop(1);
    EXPECT_FALSE(tick());
    EXPECT_EQ(rowCount(), 1);
    rawExec(QStringLiteral("UPDATE \"control\" SET \"roverid_run\" = FALSE"));
    EXPECT_TRUE(tick());
    EXPECT_FALSE(state());
    EXPECT_TRUE(lines().contains(QStringLiteral("Module Stopped")));
}

TEST_P(GMailFormTest, PostmasterCheckOfTheFirstDatabaseTick)
{
    struct Case {
        const char* postmaster;
        const char* after;
    };
    const Case cases[] = {
        {"jsmith@example.com", "jsmith@example.com"},   // names a recipient
        {"nobody@example.com", ""},                      // own domain, no recipient
        {"admin@elsewhere.example", "admin@elsewhere.example"},
        {"not an address", ""},
    };
    for (const Case& c : cases) {
        rawExec(QStringLiteral("UPDATE \"settings\" SET \"postmaster\" = '%1'").arg(QLatin1String(c.postmaster)));
        form->tick.first_pass = true;
        ASSERT_FALSE(tick());
        EXPECT_EQ(rawValue(QStringLiteral("SELECT \"postmaster\" FROM \"settings\"")), QLatin1String(c.after)) << c.postmaster;
        // Later ticks leave it alone.
        rawExec(QStringLiteral("UPDATE \"settings\" SET \"postmaster\" = 'x y'"));
        ASSERT_FALSE(tick());
        ASSERT_FALSE(tick());
        ASSERT_FALSE(tick());
        EXPECT_EQ(rawValue(QStringLiteral("SELECT \"postmaster\" FROM \"settings\"")), QStringLiteral("x y"));
    }
}

ZL_DB_ENGINES(GMailFormTest);

}  // namespace
