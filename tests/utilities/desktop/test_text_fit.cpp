// Every visible window of the utilities walked for texts that need more room
// than they have, each with its screenshot: the version viewer and its
// details, the setup launcher, the tray program's window and the token
// window. (zlrestart, zldbmonitor and zlverify show no window of their own.)
#include "support/ScriptedPrompt.h"
#include "support/TextFitWalk.h"
#include "support/ZlTest.h"

#include "utilities/tokenfetch/frmO365Token.h"
#include "utilities/verpeek/frmDetails.h"
#include "utilities/verpeek/frmMain.h"
#include "utilities/zlsetuplauncher/frmZLSetup.h"
#include "utilities/zlstray/frmZLSTray.h"

#include <gtest/gtest.h>

namespace {

class UtilitiesTextFit : public ZlTest {};

TEST_F(UtilitiesTextFit, EveryWindowShowsItsTextsWhole)
{
    ScriptedPrompt prompt;
    const QList<WindowOpener> openers = {
        {QStringLiteral("verpeek_frmMain"), [] { return static_cast<QWidget*>(new frmMain); }, {}},
        {QStringLiteral("verpeek_frmDetails"), [] { return static_cast<QWidget*>(new frmDetails); }, {}},
        {QStringLiteral("zlsetuplauncher_frmZLSetup"), [] { return static_cast<QWidget*>(new frmZLSetup); }, {}},
        {QStringLiteral("zlstray_frmZLSTray"), [] { return static_cast<QWidget*>(new frmZLSTray); }, {}},
        {QStringLiteral("tokenfetch_frmO365Token"), [] { return static_cast<QWidget*>(new frmO365Token); }, {}},
    };
    EXPECT_EQ(WalkTextFit(QStringLiteral("utilities"), openers).size(), openers.size());
    EXPECT_TRUE(prompt.drained());
}

}  // namespace
