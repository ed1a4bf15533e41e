// The client's error routine: how many errors of each class pass quietly,
// warn, ask or end the program, and the texts of its boxes and warnings.
#include "support/ScriptedPrompt.h"
#include "support/ZlTest.h"

#include "client/core/QCNet.h"
#include "shared/log/ZlError.h"
#include "shared/widgets/ZlHaltRoad.h"

namespace {

// The exit hook throws this in place of ending the process, so a test can see both that the
// program would have ended and at which error. The fixture hooks the exit and pause and scripts
// the message boxes; pass then feeds errors to QCNet::HandleError one at a time and turns what
// comes back into counts the tests compare.
struct Ended {
    int code;
};

class ClientErrorRoutine : public ZlTest {
protected:
    void SetUp() override
    {
        ZlTest::SetUp();
        ctx().exitHook = [](int code) { throw Ended{code}; };
        ctx().pauseHook = [](double) {};
        QCNet::ProgramName = QStringLiteral("ZephlinkClient");
        // Both counters are globals that outlive a test. Left over from an earlier one, they would
        // shift each threshold counted here.
        QCNet::ErrorCount = QCNet::ErrorSeries = 0;
        prompt = std::make_unique<ScriptedPrompt>();
    }
    void TearDown() override
    {
        ZlHaltRoad::HideWarning();
        prompt.reset();
        ZlTest::TearDown();
    }

    // Passes the error n times; the warnings seen (by error count) and the
    // count at which the program ended (0: it did not).
    int pass(int number, int times, QList<int>* warnedAt = nullptr)
    {
        for (int i = 1; i <= times; ++i) {
            try {
                QCNet::HandleError(ZlError(number, QStringLiteral("what went wrong")), QStringLiteral("Procedure: step"));
            } catch (const Ended&) {
                return i;
            }
            // The warning is read and then hidden after each error, so a warning still standing
            // from an earlier error is not counted twice. An error that ends the program returns
            // above and adds nothing to the list.
            if (warnedAt && !ZlHaltRoad::WarningShown().isEmpty()) {
                warnedAt->append(i);
                lastWarning = ZlHaltRoad::WarningShown();
                ZlHaltRoad::HideWarning();
            }
        }
        return 0;
    }

    std::unique_ptr<ScriptedPrompt> prompt;
    QString lastWarning;
};

TEST_F(ClientErrorRoutine, AListedLockErrorWarnsAtTheSixthAndTwelfthAndEndsAtTheEighteenth)
{
    prompt->answer(QStringLiteral("ZephlinkClient Fatal Error"), ZlAnswer::OK);
    QList<int> warned;
    // Thirty is only an upper bound. A result of 18 shows that the program ended there, while 0
    // would mean that all thirty errors passed.
    EXPECT_EQ(pass(3260, 30, &warned), 18);
    EXPECT_EQ(warned, (QList<int>{6, 12}));
    EXPECT_EQ(lastWarning, QStringLiteral("Warning: Unable to access database in Procedure: step : 3260"));
    ASSERT_EQ(prompt->boxes.size(), 1);
    EXPECT_EQ(prompt->boxes.first().text,
              QStringLiteral("Fatal database error: 3260 what went wrong in Procedure: stepProgram Halted"));
}

TEST_F(ClientErrorRoutine, AnyOtherErrorEndsTheProgramAtOnce)
{
    struct {
        int number;
        const char* text;
    } cases[] = {
        {3075, "Fatal database error: 3075 what went wrong in Procedure: stepProgram Halted"},
        {3800, "Error #3800 what went wrong in Procedure: step"},
        {5, "Error #5 what went wrong in Procedure: step"},
        {8021, "Error #8021 what went wrong in Procedure: step"},
    };
    for (const auto& c : cases) {
        // The pass before this one ran up the counters, so each case starts again from zero.
        QCNet::ErrorCount = QCNet::ErrorSeries = 0;
        prompt->answer(QStringLiteral("ZephlinkClient Fatal Error"), ZlAnswer::OK);
        EXPECT_EQ(pass(c.number, 1), 1) << c.number;
        EXPECT_EQ(prompt->boxes.last().text, QString::fromLatin1(c.text));
    }
}

TEST_F(ClientErrorRoutine, FileAndModemErrorsWarnInSeriesThenAskWhetherToGoOn)
{
    struct {
        int number;
        int asksAt;
        const char* warning;
    } cases[] = {{52, 55, "Excessive file retries in Procedure: step : 52"},
                 {8000, 121, "Excessive modem errors Procedure: step : 8000"}};
    for (const auto& c : cases) {
        QCNet::ErrorCount = QCNet::ErrorSeries = 0;
        // OK goes on and the warnings start over; Cancel then ends.
        prompt->answer(QStringLiteral("ZephlinkClient Fatal Error"), ZlAnswer::OK);
        prompt->answer(QStringLiteral("ZephlinkClient Fatal Error"), ZlAnswer::Cancel);
        QList<int> warned;
        // The first series asks at asksAt and OK lets it go on; the second asks at twice that
        // count and Cancel ends it. For error 52 that is 110, for error 8000 it is 242, both below
        // the bound of three series.
        EXPECT_EQ(pass(c.number, 3 * c.asksAt, &warned), 2 * c.asksAt) << c.number;
        EXPECT_EQ(warned.first(), 11);
        // A warning comes at every eleventh error except the one that asks. With asksAt 55 a
        // series warns at 11, 22, 33 and 44, which is 55 / 11 - 1 = 4, so two series give 8; with
        // 121 they give 20.
        EXPECT_EQ(warned.size(), 2 * (c.asksAt / 11 - 1));
        EXPECT_EQ(lastWarning, QString::fromLatin1(c.warning));
        EXPECT_TRUE(prompt->boxes.last().text.endsWith(QStringLiteral("\r\n\r\n'OK' to continue or 'Cancel' to stop")));
        EXPECT_EQ(prompt->boxes.last().buttons, ZlButtons::OKCancel);
    }
}

}  // namespace
