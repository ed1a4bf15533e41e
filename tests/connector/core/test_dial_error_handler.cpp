// The connector's error handler (frmDial.errorsub) on the real form: the
// class of every boundary number, the call on which each class warns and
// halts, the data layer's 100/100, the halt road's extra steps (database
// halt flag, carrier given back by a non-dedicated connector only) and the
// closing sequence that follows the halt line; a failure that escapes the
// module start of the Start event.
#include "connector/DialFormDb.h"

namespace {

class DialHandler : public DialFormDb {
protected:
    struct Schedule {
        std::vector<int> warnings;
        int haltCall = 0;
    };
    int lines() const { return int(ownLog().count(QStringLiteral("\r\n"))); }
    Schedule run(int number, int limit, const QString& text = QStringLiteral("failure"))
    {
        Schedule s;
        for (int call = 1; call <= limit; ++call) {
            const QString before = ownLog();
            try {
                form->errorsub.HandleError(ZlError(number, text), QStringLiteral("Procedure: Send"));
            } catch (const Halted&) {
                s.haltCall = call;
                break;
            }
            if (ownLog().mid(before.size()).contains(QStringLiteral("Warning.")))
                s.warnings.push_back(call);
        }
        return s;
    }
    std::vector<double> pauses;
    void reset()
    {
        pauses.clear();
        ctx().pauseHook = [this](double s) { pauses.push_back(s); };
        QFile::remove(path("Logs/ZLConnector3.log"));
        ctx().ErrorCount = 0;
        ctx().ErrorStage = 0;
        ctx().DatabaseHalted = false;
    }
};
ZL_DB_ENGINES(DialHandler);

TEST_P(DialHandler, ClassBoundariesAndSchedules)
{
    ctx().Run_Type = QStringLiteral("ZLService");
    struct Row {
        int number;
        std::vector<int> warnings;
        int haltCall;
        const char* prefix;
    } rows[] = {
        {3260, {6}, 12, "Program Halted. Database error: "},  {3002, {6}, 12, "Program Halted. Database error: "},
        {3734, {6}, 12, "Program Halted. Database error: "},  {3000, {}, 1, "Program Halted. Database error: "},
        {3001, {}, 1, "Program Halted. Database error: "},    {3799, {}, 1, "Program Halted. Database error: "},
        {2999, {}, 1, "Program Halted. Error# "},             {3800, {}, 1, "Program Halted. Error# "},
        {52, {11, 22, 33, 44}, 55, "Program Halted. File/Directory error: "},
        {76, {11, 22, 33, 44}, 55, "Program Halted. File/Directory error: "},
        {51, {}, 1, "Program Halted. Error# "},               {77, {}, 1, "Program Halted. Error# "},
        {8000, {4, 8, 12}, 16, "Program Halted. Modem error: "}, {8020, {4, 8, 12}, 16, "Program Halted. Modem error: "},
        {7999, {}, 1, "Program Halted. Error# "},             {8021, {}, 1, "Program Halted. Error# "},
        {35758, {2}, 4, "Program Halted. Internet error: "},  {30000, {}, 1, "Program Halted. XMPP error: "},
        {39999, {}, 1, "Program Halted. XMPP error: "},       {29999, {}, 1, "Program Halted. Error# "},
        {40000, {}, 1, "Program Halted. Error# "},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.number);
        reset();
        const Schedule s = run(r.number, 70);
        EXPECT_EQ(s.warnings, r.warnings);
        EXPECT_EQ(s.haltCall, r.haltCall);
        // One pause of 1 to 2 seconds before every return; none at the halt.
        ASSERT_EQ(int(pauses.size()), r.haltCall - 1);
        for (double p : pauses) {
            EXPECT_GE(p, 1.0);
            EXPECT_LT(p, 2.0);
        }
        const QString own = ownLog();
        const QString halt = QLatin1String(r.prefix) + QString::number(r.number) + QStringLiteral(" failure in Procedure: Send");
        EXPECT_TRUE(own.contains(halt)) << own.toStdString();
        // The closing sequence runs after the halt line.
        EXPECT_GT(own.indexOf(QStringLiteral("Module Stopped")), own.indexOf(halt));
        EXPECT_EQ(ctx().DatabaseHalted, QByteArray(r.prefix).contains("Database")) << "db_halted";
        if (!r.warnings.empty()) {
            EXPECT_TRUE(own.contains(QStringLiteral("Procedure: Send. Retrying...")));
        }
    }
}

TEST_P(DialHandler, TheDataLayersHundredHaltsAtTheFirstCall)
{
    ctx().Run_Type = QStringLiteral("ZLService");
    for (int number : {3260, 53, 8001, 35758}) {
        SCOPED_TRACE(number);
        reset();
        ctx().ErrorCount = 100;
        ctx().ErrorStage = 100;
        EXPECT_EQ(run(number, 3).haltCall, 1);
    }
}

TEST_P(DialHandler, ModemHaltGivesTheCarrierBackOnlyWhenNotDedicated)
{
    ctx().Run_Type = QStringLiteral("ZLService");
    for (bool dedicated : {false, true}) {
        SCOPED_TRACE(dedicated);
        reset();
        db->Execute("UPDATE \"dialers\" SET \"carrier\" = 'C1|C2', \"dedicated\" = ? WHERE \"num\" = 3", -1, {dedicated});
        form->Dedicated = dedicated;
        form->MainDb = std::make_unique<DBObject>();
        EXPECT_EQ(run(8005, 20).haltCall, 16);
        EXPECT_EQ(value("SELECT \"carrier\" FROM \"dialers\" WHERE \"num\" = 3"), dedicated ? "C1|C2" : "");
    }
}

TEST_P(DialHandler, EngineTextsAreCleanedInTheLogLine)
{
    ctx().Run_Type = QStringLiteral("ZLService");
    reset();
    run(3001, 1, QStringLiteral("bad\r\nthing|here"));
    const QString own = ownLog();
    const int at = own.indexOf(QStringLiteral("Program Halted. Database error: 3001 "));
    ASSERT_GE(at, 0);
    const QString line = own.mid(at, own.indexOf(QStringLiteral("\r\n"), at) - at);
    EXPECT_TRUE(line.endsWith(QStringLiteral(" in Procedure: Send"))) << line.toStdString();
    EXPECT_FALSE(line.contains(QLatin1Char('|')));
    EXPECT_TRUE(line.contains(QStringLiteral("thing"))) << line.toStdString();
}

TEST_P(DialHandler, AFailureEscapingTheStartEventIsLoggedAndEndsTheProgram)
{
    // The shared start ends the process itself on every failure it meets;
    // only a failure while it ends the process gets past it (here the end
    // raises twice: once inside the start, once in its own error line).
    db->Execute(QStringLiteral("UPDATE \"settings\" SET \"dbversion\" = 999"));
    int ends = 0;
    ctx().exitHook = [&](int code) {
        if (++ends <= 2)
            throw ZlError(91, QStringLiteral("Object variable not set"));
        throw Halted{code};
    };
    try {
        form->NTService1_Start();
        ADD_FAILURE() << "the program did not end";
    } catch (const Halted& h) {
        EXPECT_EQ(h.code, 1);
    }
    EXPECT_TRUE(ownLog().contains(QStringLiteral("  Startup error in Service Start: 91 Object variable not set... "
                                                 "exiting\r\n")))
        << ownLog().toStdString();
}

}  // namespace
