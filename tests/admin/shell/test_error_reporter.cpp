// The common error reporter's rules, counted failure by failure with a fake
// pause, and its repair of a damaged SQLite file.
#include "AdminFixture.h"

#include "admin/shell/AdminErrorReporter.h"
#include "shared/log/ZlError.h"

namespace {

using namespace mdlZLAdmin;

// Failures are passed to HandleError one at a time, and the installed reporter either returns,
// meaning the caller may try again, or ends the program, which arrives here as an Ended exception.
// The reporter counts in ErrorTries and ErrorCycles, which outlive a single call, so tests that
// need a fresh count set them to 0 themselves. Pauses are only recorded, so long runs of failures
// take no real time.
class ErrorReporterRules : public AdminFixture {
protected:
    void SetUp() override
    {
        AdminFixture::SetUp();
        ctx().pauseHook = [this](double s) { pauses << s; };
        ctx().Run_Type = QStringLiteral("Application");
        InstallErrorReporter();
    }
    // Reports error n until the reporter ends the program or count is
    // reached; the failures reported, and whether it ended.
    std::pair<int, bool> report(int n, int count, const QString& procedure = QStringLiteral("Procedure: probe"))
    {
        for (int i = 1; i <= count; ++i) {
            try {
                HandleError(ZlError(n, QStringLiteral("Probe failure")), procedure);
            } catch (const Ended&) {
                // The number of the failure that ended it, counted from 1.
                return {i, true};
            }
        }
        return {count, false};
    }
    QList<double> pauses;
};

TEST_P(ErrorReporterRules, DatabaseRetriesWarnAtSixAndHaltAtTwelve)
{
    prompt->answer(QStringLiteral("ZL Admin Fatal Error"), ZlAnswer::OK);
    QStringList warnings;
    for (int i = 1; i <= 11; ++i) {
        report(3260, 1);
        if (!WarningShown().isEmpty()) {
            warnings << QStringLiteral("%1:%2").arg(i).arg(WarningShown());
            // Hidden at once, so that a warning left standing is not listed again for failures 7
            // to 11.
            HideWarning();
        }
    }
    EXPECT_EQ(warnings, QStringList{QStringLiteral("6:Excessive database retries in Procedure: probe : 3260")});
    EXPECT_EQ(report(3260, 1), std::make_pair(1, true));
    ASSERT_EQ(prompt->boxes.size(), 1);
    EXPECT_EQ(prompt->boxes[0].text,
              QStringLiteral("Excessive database errors: 3260 Probe failure in Procedure: probe Program Halted"));
    // Each of the first eleven failures pauses before the retry; the twelfth halts without one.
    EXPECT_EQ(pauses.size(), 11);
    for (double p : pauses)
        EXPECT_TRUE(p >= 0.0 && p < 1.0) << p;
}

TEST_P(ErrorReporterRules, ClassesByNumber)
{
    struct Case {
        int number;
        int failuresToEnd;  // 0: does not end within the count below
        QString boxStart;
    };
    // 3021 gets the database wording of 3260 but ends at its first failure, without retries.
    const QList<Case> cases = {
        {3021, 1, QStringLiteral("Excessive database errors: 3021")},
        {91, 1, QStringLiteral("Error #91 Probe failure in Procedure: probe")},
        {3000, 1, QStringLiteral("Error #3000")},
        {3800, 1, QStringLiteral("Error #3800")},
        {53, 55, QStringLiteral("Excessive file errors: 53 Probe failure in Procedure: probe\r\n\r\n'OK' to continue")},
        {8012, 121, QStringLiteral("Excessive modem errors: 8012")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.number);
        ErrorTries = ErrorCycles = 0;
        // Dropped first, because the assignment alone would build the new prompt while the old one
        // still stood.
        prompt.reset();
        prompt = std::make_unique<ScriptedPrompt>();
        // The questions are answered Cancel, which ends the program.
        prompt->answer(QStringLiteral("ZL Admin Fatal Error"), c.number == 53 || c.number == 8012 ? ZlAnswer::Cancel : ZlAnswer::OK);
        // 200 lies above the largest limit, 121, so a run that stops does so by the reporter and
        // not by the loop.
        EXPECT_EQ(report(c.number, 200), std::make_pair(c.failuresToEnd, true));
        ASSERT_EQ(prompt->boxes.size(), 1);
        EXPECT_TRUE(prompt->boxes[0].text.startsWith(c.boxStart)) << prompt->boxes[0].text.toStdString();
    }
}

TEST_P(ErrorReporterRules, OkToAFileQuestionStartsTheCyclesAgainAndWarningsOnlyInApplicationMode)
{
    prompt->answer(QStringLiteral("ZL Admin Fatal Error"), ZlAnswer::OK);
    EXPECT_EQ(report(53, 55), std::make_pair(55, false));
    EXPECT_EQ(ErrorCycles, 0);
    EXPECT_TRUE(WarningShown().isEmpty());  // hidden by the OK
    prompt->answer(QStringLiteral("ZL Admin Fatal Error"), ZlAnswer::Cancel);
    // The same 55 failures are needed again, so the OK left nothing of the first count behind.
    EXPECT_EQ(report(53, 100), std::make_pair(55, true));

    HideWarning();
    ctx().Run_Type = QStringLiteral("NTService");
    ErrorTries = ErrorCycles = 0;
    // Six failures are what brings up the warning in Application mode.
    report(3260, 6);
    EXPECT_TRUE(WarningShown().isEmpty());
}

TEST_P(ErrorReporterRules, ADamagedFileIsCompactedAndCountsOneRetry)
{
    installRegistry();
    createDatabase();
    AdminDb = std::make_unique<DBObject>();
    AdminDb->OpenDb(1, false);
    // Starting from 2 shows that the repair adds one try, giving 3, and neither clears the count
    // nor starts a new cycle.
    ErrorTries = 2;
    ErrorCycles = 0;
    report(3049, 1);
    EXPECT_EQ(ErrorTries, 3);
    EXPECT_EQ(ErrorCycles, 0);
    EXPECT_FALSE(AdminDb->IsOpen());
    // Only the SQLite repair leaves this file in the database folder; the count and the closed
    // connection are the same on both engines.
    EXPECT_EQ(QFileInfo::exists(dbDir() + QStringLiteral("zledbbak.mdb")), !pg());
    // The next operation opens it again.
    EXPECT_EQ(AdminDb->OpenRecordset(QStringLiteral("SELECT \"dbversion\" FROM \"settings\""))->Fields(0).toText(),
              QStringLiteral("1000"));
}

ZL_DB_ENGINES(ErrorReporterRules);

}  // namespace
