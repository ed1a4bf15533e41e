// Connector 1's line guard on both engines: refused while dial-up networking
// holds the coordinated line (nothing written), held for the run and given
// back at its end, given back by the closing when the run halts, and never
// touched by another connector.
#include "connector/DialFormDb.h"

#include "connector/core/Dialer1Line.h"
#include "shared/db/DBObject.h"
#include "shared/log/ZlError.h"

namespace {

class Dialer1LineTest : public DialFormDb {
protected:
    void SetUp() override
    {
        DialFormDb::SetUp();
        if (HasFatalFailure())
            return;
        form->MainDb = std::make_unique<DBObject>();
    }
    bool lineFlag() { return flagOf(QStringLiteral("SELECT \"dialer1_in_use\" FROM \"control\"")); }
    void setLineFlag(bool v)
    {
        db->Execute(QStringLiteral("UPDATE \"control\" SET \"dialer1_in_use\" = ?"), -1, {v});
        form->Dialer1InUse = v;
    }
};
ZL_DB_ENGINES(Dialer1LineTest);

TEST_P(Dialer1LineTest, HeldForTheRunRefusedWhenCoordinatedAndInUse)
{
    struct Case {
        int connector;
        bool inUse, useDun, coordinate;
        bool refused, flagDuring, flagAfter;
    } cases[] = {
        {1, true, true, true, true, true, true},      // dial-up networking has it
        {1, true, true, false, false, true, false},   // not coordinated: taken
        {1, false, true, true, false, true, false},
        {3, false, true, true, false, false, false},  // others never touch it
        {3, true, true, true, false, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.connector << c.inUse << c.useDun << c.coordinate);
        mdlDial::ConnectorNumber = c.connector;
        setLineFlag(c.inUse);
        form->UseDun = c.useDun;
        form->CoordinateDun = c.coordinate;
        {
            Dialer1Line guard(*form, "SendGSM");
            EXPECT_EQ(guard.Refused(), c.refused);
            EXPECT_EQ(lineFlag(), c.flagDuring);
        }
        EXPECT_EQ(lineFlag(), c.flagAfter);
        EXPECT_EQ(form->Dialer1InUse, c.flagAfter);
    }
}

TEST_P(Dialer1LineTest, AHaltInsideTheRunGivesTheLineBack)
{
    mdlDial::ConnectorNumber = 1;
    setLineFlag(false);
    bool halted = false;
    try {
        Dialer1Line guard(*form, "SendGSM");
        ASSERT_TRUE(lineFlag());
        // An error of no retried class halts the connector at once.
        Guarded("SendGSM", [] { throw ZlError(5, QStringLiteral("Invalid procedure call"), QStringLiteral("test")); });
    } catch (const Halted&) {
        halted = true;
    }
    EXPECT_TRUE(halted);
    EXPECT_FALSE(lineFlag());
}

}  // namespace
