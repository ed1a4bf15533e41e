// Connector assignment on both engines: waiting rows counted and reported,
// claimed and resting carriers held back, dedicated lists, line codes,
// search order, extra connectors by threshold, rotation, the priority sort
// with its tie order, missing dialers rows, and a write-back that never
// restores what a connector cleared.
#include "RoutingFixture.h"

namespace {

class AssignmentTest : public RoutingTest {
protected:
    void SetUp() override
    {
        RoutingTest::SetUp();
        exec(QStringLiteral("UPDATE \"dialers\" SET \"run\" = FALSE, \"state\" = FALSE, \"carrier\" = '', \"port\" = 0,"
                            " \"dedicated\" = FALSE"));
        routing().dialer_threshold = 10;
    }
    void carrier(const QString& name, const QString& dialType, const QStringList& extra = {})
    {
        QStringList cols{QStringLiteral("\"carrier\""), QStringLiteral("\"dial_type\"")};
        QStringList vals{QStringLiteral("?"), QStringLiteral("?")};
        for (const QString& e : extra) {
            cols << QLatin1Char('"') + e.section(QLatin1Char('='), 0, 0) + QLatin1Char('"');
            vals << e.section(QLatin1Char('='), 1);
        }
        exec(QStringLiteral("INSERT INTO \"carriers\" (%1) VALUES (%2)").arg(cols.join(", "), vals.join(", ")),
             {name, dialType});
    }
    void waiting(const QString& carrierName, int n, const QString& extra = QStringLiteral("TRUE"))
    {
        for (int i = 0; i < n; ++i)
            exec(QStringLiteral("INSERT INTO \"messages\" (\"user\", \"carrier\", \"scheduled\", \"sent\", \"lock\","
                                " \"priority\") VALUES ('u', ?, %1, FALSE, FALSE, 100)")
                     .arg(extra),
                 {carrierName});
    }
    void slot(int num, int port = 0, const QString& carrierText = QStringLiteral(""), bool dedicated = false, bool run = true)
    {
        exec(QStringLiteral("UPDATE \"dialers\" SET \"run\" = ?, \"state\" = TRUE, \"port\" = ?, \"carrier\" = ?,"
                            " \"dedicated\" = ? WHERE \"num\" = ?"),
             {run, port, carrierText, dedicated, num});
    }
    QString at(int num)
    {
        return value(QStringLiteral("SELECT \"carrier\" FROM \"dialers\" WHERE \"num\" = ?"), {num}).toText();
    }
    QStringList all()
    {
        QStringList out;
        for (int i = 1; i <= 16; ++i)
            out << at(i);
        return out;
    }
    void clearSlots() { exec(QStringLiteral("UPDATE \"dialers\" SET \"carrier\" = '' WHERE \"dedicated\" = FALSE")); }
};

TEST_P(AssignmentTest, NoWaitingRowsReportsZeroAndWritesNothing)
{
    UdpCatcher monitor;
    ctx().ZLM_Enabled = true;
    ctx().ZLM_Port = QString::number(monitor.port());
    slot(1);
    carrier(QStringLiteral("C1"), QStringLiteral("eml"));
    waiting(QStringLiteral("C1"), 2, QStringLiteral("FALSE"));  // not routed yet
    EXPECT_EQ(routing().schedule_dialers(), 0);
    EXPECT_EQ(at(1), QString());
    const auto got = monitor.take(1);
    ASSERT_EQ(got.size(), 1);
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^ZLSched\\|[^|]+\\|pending\\|0\\r$"))
                    .match(QString::fromLatin1(got[0])).hasMatch())
        << got[0].toStdString();
}

TEST_P(AssignmentTest, ClaimedOrRestingCarriersAreCountedButNotAssigned)
{
    UdpCatcher monitor;
    ctx().ZLM_Enabled = true;
    ctx().ZLM_Port = QString::number(monitor.port());
    slot(1);
    carrier(QStringLiteral("CL"), QStringLiteral("eml"));
    waiting(QStringLiteral("CL"), 2);
    exec(QStringLiteral("UPDATE \"messages\" SET \"lock\" = TRUE"));
    carrier(QStringLiteral("RS"), QStringLiteral("eml"),
            {QStringLiteral("retries=1"), QStringLiteral("last_try='%1'").arg(dt(clock_.corrected().addSecs(-5)))});
    waiting(QStringLiteral("RS"), 3);
    EXPECT_EQ(routing().schedule_dialers(), 5);
    EXPECT_EQ(at(1), QString());
    EXPECT_TRUE(monitor.take(1).value(0).contains("|pending|5\r"));
    // The rest is over after retry_interval seconds.
    clock_.local = clock_.local.addSecs(6);
    EXPECT_EQ(routing().schedule_dialers(), 5);
    EXPECT_EQ(at(1), QStringLiteral("RS"));
}

TEST_P(AssignmentTest, NoFreeSlotWritesNothing)
{
    slot(1, 0, QStringLiteral("BUSY"));
    slot(2, 0, QString(), false, false);
    carrier(QStringLiteral("C1"), QStringLiteral("eml"));
    waiting(QStringLiteral("C1"), 1);
    EXPECT_EQ(routing().schedule_dialers(), 1);
    EXPECT_EQ(at(1), QStringLiteral("BUSY"));
    EXPECT_EQ(at(2), QString());
}

TEST_P(AssignmentTest, DedicatedListKeepsItsCarriersExactly)
{
    slot(1);
    slot(2);
    slot(3, 0, QStringLiteral(" c1 |C2"), true);
    slot(4);
    carrier(QStringLiteral("C1"), QStringLiteral("eml"));
    carrier(QStringLiteral("C2"), QStringLiteral("eml"));
    waiting(QStringLiteral("C1"), 30);
    waiting(QStringLiteral("C2"), 30);
    routing().dialer_threshold = 0;
    routing().schedule_dialers();
    const QStringList got = all();
    EXPECT_FALSE(got.contains(QStringLiteral("C2")));
    // "c1" is not C1: C1 is free to take every free slot.
    EXPECT_EQ(got.mid(0, 4), (QStringList{"C1", "C1", " c1 |C2", "C1"}));
}

TEST_P(AssignmentTest, LineCodesAreExact)
{
    struct Case {
        const char* dialType;
        bool line;
    };
    for (const Case c : {Case{"gsm", true}, Case{"tap", true}, Case{"ucp", true}, Case{"fax", true},
                         Case{"ser", true}, Case{"GSM", false}, Case{"gsm2", false}, Case{"eml", false},
                         Case{"", false}}) {
        SCOPED_TRACE(c.dialType);
        exec(QStringLiteral("DELETE FROM \"carriers\""));
        exec(QStringLiteral("DELETE FROM \"messages\""));
        clearSlots();
        slot(1, 0);
        slot(2, 1);
        carrier(QStringLiteral("X"), QString::fromLatin1(c.dialType));
        waiting(QStringLiteral("X"), 1);
        routing().schedule_dialers();
        EXPECT_EQ(at(c.line ? 2 : 1), QStringLiteral("X"));
        EXPECT_EQ(at(c.line ? 1 : 2), QString());
    }
}

TEST_P(AssignmentTest, SearchOrderStartsAfterTheLastConnector)
{
    struct Case {
        int lastDialer;
        QList<int> free;
        int expected;
    };
    const Case cases[] = {{0, {1, 2, 16}, 1}, {16, {1, 2, 16}, 1}, {5, {1, 5, 6, 16}, 6}, {5, {1, 5}, 1},
                          {5, {5}, 5},        {15, {1, 16}, 16}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.lastDialer);
        exec(QStringLiteral("DELETE FROM \"carriers\""));
        exec(QStringLiteral("UPDATE \"dialers\" SET \"run\" = FALSE, \"carrier\" = ''"));
        for (int s : c.free)
            slot(s);
        carrier(QStringLiteral("X"), QStringLiteral("eml"), {QStringLiteral("last_dialer=%1").arg(c.lastDialer)});
        if (count() == 0)
            waiting(QStringLiteral("X"), 1);
        routing().schedule_dialers();
        for (int s = 1; s <= 16; ++s)
            EXPECT_EQ(at(s), s == c.expected ? QStringLiteral("X") : QString()) << s;
    }
}

TEST_P(AssignmentTest, ThresholdAddsExtraConnectors)
{
    for (int s = 1; s <= 5; ++s)
        slot(s, 1);
    carrier(QStringLiteral("L"), QStringLiteral("tap"));
    waiting(QStringLiteral("L"), 2);
    routing().dialer_threshold = 1;
    routing().schedule_dialers();
    EXPECT_EQ(all().count(QStringLiteral("L")), 3);  // one, then open rows 2 and 1
}

TEST_P(AssignmentTest, ThresholdZeroGivesTheFirstCandidateEverySlot)
{
    for (int s = 1; s <= 5; ++s)
        slot(s);
    carrier(QStringLiteral("A"), QStringLiteral("eml"));
    carrier(QStringLiteral("B"), QStringLiteral("eml"));
    waiting(QStringLiteral("A"), 1);
    waiting(QStringLiteral("B"), 1);
    routing().dialer_threshold = 0;
    routing().schedule_dialers();
    EXPECT_EQ(all().count(QStringLiteral("A")), 4);
    EXPECT_EQ(all().count(QStringLiteral("B")), 1);
}

TEST_P(AssignmentTest, RotationMovesTheStartEachCall)
{
    slot(1);
    for (const QString& c : {QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("C")}) {
        carrier(c, QStringLiteral("eml"));
        waiting(c, 1);
    }
    QStringList order;
    for (int call = 0; call < 4; ++call) {
        clearSlots();
        routing().schedule_dialers();
        order << at(1);
    }
    EXPECT_EQ(order, (QStringList{"A", "B", "C", "A"}));
    EXPECT_EQ(routing().RotationOffset(), 4);

    qint32 offset = 1000;
    SchedRouting other(db(), clock_.clock(), &offset);
    other.dialer_threshold = 10;
    clearSlots();
    other.schedule_dialers();
    EXPECT_EQ(at(1), QStringLiteral("B"));  // 1000 mod 3
    EXPECT_EQ(offset, 0);
}

TEST_P(AssignmentTest, PrioritySortIgnoresLinesAndPorts)
{
    slot(1, 0);
    slot(2, 1);
    carrier(QStringLiteral("A"), QStringLiteral("eml"), {QStringLiteral("priority=9")});
    carrier(QStringLiteral("B"), QStringLiteral("tap"), {QStringLiteral("priority=1")});
    carrier(QStringLiteral("C"), QStringLiteral("eml"), {QStringLiteral("priority=5")});
    for (const QString& c : {QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("C")})
        waiting(c, 1);
    routing().schedule_dialers();
    // B first (the line carrier takes the port-0 slot), then C.
    EXPECT_EQ(at(1), QStringLiteral("B"));
    EXPECT_EQ(at(2), QStringLiteral("C"));
}

TEST_P(AssignmentTest, EqualPrioritiesEndInTheQuickSortsOrder)
{
    slot(1);
    for (const QString& c : {QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("C")}) {
        carrier(c, QStringLiteral("eml"), {QStringLiteral("priority=50")});
        waiting(c, 1);
    }
    routing().schedule_dialers();
    EXPECT_EQ(at(1), QStringLiteral("C"));  // A,B,C sorts to C,B,A
}

TEST_P(AssignmentTest, MissingDialersRowIsNoFreeSlot)
{
    exec(QStringLiteral("DELETE FROM \"dialers\" WHERE \"num\" <> 7"));
    slot(7);
    carrier(QStringLiteral("X"), QStringLiteral("eml"), {QStringLiteral("last_dialer=2")});
    waiting(QStringLiteral("X"), 1);
    EXPECT_EQ(routing().schedule_dialers(), 1);
    EXPECT_EQ(at(7), QStringLiteral("X"));
    EXPECT_EQ(value(QStringLiteral("SELECT COUNT(*) FROM \"dialers\"")).toCLng(), 1);
}

TEST_P(AssignmentTest, WriteBackNeverRestoresAClearedSlot)
{
    slot(1);
    slot(2, 0, QStringLiteral("OLD"));
    carrier(QStringLiteral("X"), QStringLiteral("eml"));
    waiting(QStringLiteral("X"), 1);
    // The connector of slot 2 clears its field while the call writes slot 1.
    if (pg()) {
        rawExec(QStringLiteral("CREATE FUNCTION clear2() RETURNS trigger AS $$ BEGIN UPDATE \"dialers\" SET \"carrier\" = ''"
                            " WHERE \"num\" = 2; RETURN NULL; END; $$ LANGUAGE plpgsql"));
        rawExec(QStringLiteral("CREATE TRIGGER t1 AFTER UPDATE ON \"dialers\" FOR EACH ROW WHEN (NEW.\"num\" = 1)"
                            " EXECUTE FUNCTION clear2()"));
    } else {
        exec(QStringLiteral("CREATE TRIGGER t1 AFTER UPDATE ON \"dialers\" WHEN NEW.\"num\" = 1 BEGIN"
                            " UPDATE \"dialers\" SET \"carrier\" = '' WHERE \"num\" = 2; END"));
    }
    routing().schedule_dialers();
    EXPECT_EQ(at(1), QStringLiteral("X"));
    EXPECT_EQ(at(2), QString());
}

TEST_P(AssignmentTest, ScenarioLinesGeneralAndDedicated)
{
    slot(1, 0);
    slot(2, 1);
    slot(3, 0, QStringLiteral("gsm1|tap9"), true);
    carrier(QStringLiteral("gsm1"), QStringLiteral("gsm"));
    carrier(QStringLiteral("tap2"), QStringLiteral("tap"));
    carrier(QStringLiteral("eml1"), QStringLiteral("eml"));
    waiting(QStringLiteral("gsm1"), 2);
    waiting(QStringLiteral("tap2"), 1);
    waiting(QStringLiteral("eml1"), 3);
    EXPECT_EQ(routing().schedule_dialers(), 6);
    EXPECT_EQ(at(1), QStringLiteral("eml1"));
    EXPECT_EQ(at(2), QStringLiteral("tap2"));
    EXPECT_EQ(at(3), QStringLiteral("gsm1|tap9"));
    EXPECT_FALSE(all().contains(QStringLiteral("gsm1")));
}

TEST(ArrayQuickSort, SortsWholeRowsByTheKeyColumn)
{
    SchedTable t(2);
    const QList<int> keys{5, 3, 9, 1, 3, 7};
    for (int i = 0; i < keys.size(); ++i) {
        t[0].push_back(VbValue(QString(QChar(u'a' + i))));
        t[1].push_back(VbValue(qint32(keys[i])));
    }
    SchedRouting::ArrayQuickSort(t, 2, 1, 0, 0);
    QList<int> sorted;
    QString names;
    for (int i = 0; i < keys.size(); ++i) {
        sorted << t[1][i].toCLng().value_or(-1);
        names += t[0][i].toText();
    }
    EXPECT_EQ(sorted, (QList<int>{1, 3, 3, 5, 7, 9}));
    // Rows move whole: each name still stands by its own key.
    for (int i = 0; i < keys.size(); ++i)
        EXPECT_EQ(keys[names.at(i).unicode() - u'a'], sorted[i]);
}

ZL_DB_ENGINES(AssignmentTest);

}  // namespace
