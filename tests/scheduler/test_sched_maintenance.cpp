// The start-up maintenance's three waits on both engines, with a fake
// process list: which module counts as still running (its program when it is
// switched on here, else its state flag), the ignore switches, a wait that
// ends when a module stops, and the 30 checks before "Timeout...
// continuing"; and the compaction skipped while another connection holds the
// database.
#include "SchedFormTest.h"

namespace {

class FakeProcesses : public ProcessSource {
public:
    QStringList names;
    QStringList ProcessNames() override { return names; }
    QList<qint32> ServiceStates(const QStringList& s) override { return QList<qint32>(s.size(), -1); }
};

class MaintenanceWaitTest : public SchedFormTest {
protected:
    void SetUp() override
    {
        SchedFormTest::SetUp();
        SetProcessSource(&procs);
        // Long enough that the trimming keeps every line of the maintenance.
        rawExec(QStringLiteral("UPDATE \"settings\" SET \"log_length\" = 1000000, \"archivelogs\" = FALSE"));
        mdlZLRegistry::CreateKey(mdlZLRegistry::ServicesKey, HKEY_LOCAL_MACHINE);
        rawExec(QStringLiteral("UPDATE \"dialers\" SET \"state\" = FALSE"));
        rawExec(QStringLiteral("UPDATE \"control\" SET \"zephlink_state\" = FALSE, \"rizedavi_state\" = FALSE, "
                               "\"roverid_state\" = FALSE, \"zovera_state\" = FALSE, \"vedezo_state\" = FALSE, "
                               "\"dazazuzaz_state\" = FALSE"));
        onPause = [this] {
            if (lastPause == 1.0)
                ++waitPauses;
            if (clearAfter > 0 && waitPauses == clearAfter && !clearSql.isEmpty())
                rawExec(clearSql);
        };
        ctx().pauseHook = [this](double s) {
            lastPause = s;
            ms += qint64(s * 1000);
            ++pauses;
            onPause();
        };
    }
    void TearDown() override
    {
        SetProcessSource(nullptr);
        SchedFormTest::TearDown();
    }
    // Back to a freshly started scheduler over stopped modules.
    void reset()
    {
        makeForm();
        procs.names.clear();
        waitPauses = 0;
        clearAfter = 0;
        clearSql.clear();
        for (const char* n : {"RizEdavi_Run", "RovErid_Run", "VedEzo_Run", "Connector3_Run"})
            services(QLatin1String(n), QStringLiteral("false"));
        for (const char* n : {"VedEzo_Ignore_Restart", "DazAzuzaz_Ignore_Restart"})
            setRegistry(QLatin1String(n), QStringLiteral("false"));
        rawExec(QStringLiteral("UPDATE \"dialers\" SET \"state\" = FALSE"));
        rawExec(QStringLiteral("UPDATE \"control\" SET \"sched_run\" = TRUE, \"zephlink_state\" = FALSE, "
                               "\"rizedavi_state\" = FALSE, \"roverid_state\" = FALSE, \"zovera_state\" = FALSE, "
                               "\"vedezo_state\" = FALSE, \"dazazuzaz_state\" = FALSE"));
        mdlZLErrorLogging::OwnLogQueue().clear();
        QFile::remove(path(QStringLiteral("Logs/ZLSched.log")));
    }
    static void services(const QString& name, const QString& value)
    {
        mdlZLRegistry::SetValue(mdlZLRegistry::ServicesKey, name, VbValue(value), 1);
    }
    // The lines the log flush put on disk (the maintenance flushes before
    // it trims), then those still queued.
    QStringList allLines()
    {
        QStringList out;
        for (const QString& l : diskLog(QStringLiteral("ZLSched.log")).split(QStringLiteral("\r\n"), Qt::SkipEmptyParts))
            out << l.mid(l.indexOf(QStringLiteral("  ")) + 2);
        return out + ownLinesWithoutWarnings();
    }
    // The line logged after the wait that begins with `waiting`.
    QString outcomeOf(const QString& waiting)
    {
        const QStringList lines = allLines();
        const int at = int(lines.indexOf(waiting));
        return at >= 0 && at + 1 < lines.size() ? lines[at + 1] : QStringLiteral("<none>");
    }

    FakeProcesses procs;
    double lastPause = 0;
    int waitPauses = 0;
    int clearAfter = 0;
    QString clearSql;
};

const QString kInterfaces = QStringLiteral("Waiting for interfaces to pause");
const QString kConnectors = QStringLiteral("Waiting for connectors to pause");
const QString kService = QStringLiteral("Waiting for server module to pause");

TEST_P(MaintenanceWaitTest, WhoCountsAsRunning)
{
    struct Case {
        const char* name;
        std::function<void()> setup;
        QString wait;
        bool timeout;
        int pausesOfOneSecond;
    };
    const Case cases[] = {
        {"everything stopped", [] {}, kInterfaces, false, 0},
        {"ASCII state set, not switched on here",
         [this] { rawExec(QStringLiteral("UPDATE \"control\" SET \"rizedavi_state\" = TRUE")); },
         kInterfaces, true, 30},
        {"ASCII switched on here: its program, not its state",
         [this] {
             services(QStringLiteral("RizEdavi_Run"), QStringLiteral("TRUE"));
             rawExec(QStringLiteral("UPDATE \"control\" SET \"rizedavi_state\" = TRUE"));
         },
         kInterfaces, false, 0},
        {"mail switched on, the mail server still runs",
         [this] {
             services(QStringLiteral("RovErid_Run"), QStringLiteral("true"));
             procs.names = {QStringLiteral("zlmailserver")};
         },
         kInterfaces, true, 30},
        {"TAP runs but is ignored",
         [this] {
             services(QStringLiteral("VedEzo_Run"), QStringLiteral("true"));
             setRegistry(QStringLiteral("VedEzo_Ignore_Restart"), QStringLiteral("TRUE"));
             procs.names = {QStringLiteral("zlgtap")};
             rawExec(QStringLiteral("UPDATE \"control\" SET \"dazazuzaz_state\" = TRUE"));
             setRegistry(QStringLiteral("DazAzuzaz_Ignore_Restart"), QStringLiteral("true"));
         },
         kInterfaces, false, 0},
        {"web state cleared after three checks",
         [this] {
             rawExec(QStringLiteral("UPDATE \"control\" SET \"zovera_state\" = TRUE"));
             clearAfter = 3;
             clearSql = QStringLiteral("UPDATE \"control\" SET \"zovera_state\" = FALSE");
         },
         kInterfaces, false, 3},
        {"connector switched off here with its state set",
         [this] { rawExec(QStringLiteral("UPDATE \"dialers\" SET \"state\" = TRUE WHERE \"num\" = 3")); },
         kConnectors, true, 30},
        {"connector switched on here, its program gone",
         [this] {
             services(QStringLiteral("Connector3_Run"), QStringLiteral("true"));
             procs.names = {QStringLiteral("zlconnector4")};
             rawExec(QStringLiteral("UPDATE \"dialers\" SET \"state\" = TRUE WHERE \"num\" = 3"));
         },
         kConnectors, false, 0},
        {"connector switched on here, its program still runs",
         [this] {
             services(QStringLiteral("Connector3_Run"), QStringLiteral("true"));
             procs.names = {QStringLiteral("zlconnector3")};
             rawExec(QStringLiteral("UPDATE \"dialers\" SET \"state\" = TRUE WHERE \"num\" = 3"));
         },
         kConnectors, true, 30},
        {"service program still running",
         [this] { rawExec(QStringLiteral("UPDATE \"control\" SET \"zephlink_state\" = TRUE")); },
         kService, true, 30},
    };
    for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    reset();
    c.setup();
    ASSERT_FALSE(tickAt(10000));
    EXPECT_EQ(waitPauses, c.pausesOfOneSecond);
    if (c.wait == kInterfaces) {
        EXPECT_EQ(outcomeOf(kInterfaces).toStdString(), c.timeout ? "Timeout... continuing" : "Interfaces paused") << allLines().join('\n').toStdString();
    }
    if (c.wait == kConnectors) {
        EXPECT_EQ(outcomeOf(kConnectors).toStdString(), c.timeout ? "Timeout... continuing" : "Connectors paused");
    }
    if (c.wait == kService) {
        EXPECT_EQ(outcomeOf(kService).toStdString(), c.timeout ? "Timeout... continuing" : "Server module paused");
    }
    // Whatever the waits gave, the maintenance goes on to its end.
    EXPECT_TRUE(allLines().contains(QStringLiteral("Module Resumed")));
    EXPECT_EQ(readFile(dbDir() + QStringLiteral("connect.flg")), QByteArray("flag\r\n"));
    EXPECT_FALSE(form->FirstPass);
    }
}

// The wait for the connectors ends "Timeout... continuing" on connector 3,
// still sending: the reset of claims leaves its row claimed, so no other
// connector sends it again and its outcome finds its row; the rows of a
// connector switched on here whose program is gone (4) and of one switched
// off here (5) are freed as before, and so is a row claimed by nobody.
TEST_P(MaintenanceWaitTest, ARowClaimedByAConnectorStillRunningStaysClaimed)
{
    reset();
    services(QStringLiteral("Connector3_Run"), QStringLiteral("true"));
    services(QStringLiteral("Connector4_Run"), QStringLiteral("true"));
    procs.names = {QStringLiteral("zlconnector3")};
    rawExec(QStringLiteral("UPDATE \"dialers\" SET \"state\" = TRUE WHERE \"num\" = 3"));
    for (int dialer : {3, 4, 5, 0})
        rawExec(QStringLiteral("INSERT INTO \"messages\" (\"message\", \"sent\", \"lock\", \"dialer\") "
                               "VALUES ('by%1', FALSE, TRUE, %1)")
                    .arg(dialer));
    ASSERT_FALSE(tickAt(10000));
    ASSERT_EQ(outcomeOf(kConnectors).toStdString(), "Timeout... continuing");
    ASSERT_TRUE(allLines().contains(QStringLiteral("Module Resumed")));
    const auto claim = [&](int dialer) {
        return rawValue(QStringLiteral("SELECT \"dialer\" FROM \"messages\" WHERE \"message\" = 'by%1'").arg(dialer));
    };
    EXPECT_EQ(claim(3), QStringLiteral("3"));
    EXPECT_EQ(rawValue(QStringLiteral("SELECT COUNT(*) FROM \"messages\" WHERE \"lock\" = TRUE")), QStringLiteral("1"));
    for (int dialer : {4, 5, 0})
        EXPECT_EQ(claim(dialer), QStringLiteral("0")) << dialer;
}

TEST_P(MaintenanceWaitTest, CompactionSkippedWhileTheDatabaseIsHeld)
{
    ASSERT_FALSE(tickAt(10000));
    const QStringList lines = allLines();
    if (pg()) {
        EXPECT_FALSE(lines.contains(QStringLiteral("Attempting to compact database")));
        EXPECT_FALSE(lines.contains(QStringLiteral("Unable to remove database lock file - database in use")));
    } else {
        // The fixture's own connection holds the lock file.
        EXPECT_TRUE(lines.contains(QStringLiteral("Unable to remove database lock file - database in use")));
        EXPECT_FALSE(lines.contains(QStringLiteral("Attempting to compact database")));
    }
    EXPECT_GT(lines.indexOf(QStringLiteral("Resetting database flags")), lines.indexOf(QStringLiteral("Trimming log files")));
    // sched_state stays false after the maintenance.
    const QString state = rawValue(QStringLiteral("SELECT \"sched_state\" FROM \"control\""));
    EXPECT_TRUE(state == QLatin1String("0") || state == QLatin1String("false")) << state.toStdString();
}

ZL_DB_ENGINES(MaintenanceWaitTest);

}  // namespace
