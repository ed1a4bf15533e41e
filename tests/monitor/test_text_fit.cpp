// Every window of the monitor walked for texts that need more room than they
// have: the board, each module's and connector's log window (every item of
// the View menu), the settings window, the about box and the warning popup;
// each gets its screenshot.
#include "MonitorFixture.h"

#include "support/TextFitWalk.h"

#include "monitor/ModuleLogWindow.h"
#include "monitor/frmSettings.h"
#include "monitor/frmWarningPopup.h"
#include "shared/widgets/ZlComboBox.h"

#include <QAction>
#include <QApplication>

namespace {

using namespace zlmonitor;

class MonitorTextFit : public MonitorTest {
protected:
    static void Report(const QString& name, const QStringList& cuts)
    {
        for (const QString& cut : cuts)
            ADD_FAILURE() << name.toStdString() << ": " << cut.toStdString();
    }
};

TEST_F(MonitorTextFit, EveryWindowShowsItsTextsWhole)
{
    Start();
    Report(QStringLiteral("status_monitor"), CheckTextFit(board.get(), QStringLiteral("monitor"), QStringLiteral("status_monitor")));

    int logWindows = 0;
    for (QAction* action : board->findChildren<QAction*>()) {
        if (!action->objectName().startsWith(QLatin1String("view_")) || action->isChecked())
            continue;
        action->trigger();
        for (QWidget* window : QApplication::topLevelWidgets()) {
            auto* log = qobject_cast<ModuleLogWindow*>(window);
            if (!log || !log->isVisible() || log->property("walked").toBool())
                continue;
            log->setProperty("walked", true);
            ++logWindows;
            Report(log->windowTitle(), CheckTextFit(log, QStringLiteral("monitor"), QStringLiteral("log_") + action->objectName()));
        }
    }
    EXPECT_GE(logWindows, 16);

    prompt.onWindow(QStringLiteral("frmSettings"), [&](QWidget& w) {
        auto& s = static_cast<frmSettings&>(w);
        waitFor([&] { return s.cmbRecipients->Text() != QLatin1String("Loading..."); });
        Report(QStringLiteral("frmSettings"), CheckTextFit(&s, QStringLiteral("monitor"), QStringLiteral("walk_frmSettings")));
    });
    board->settings_Click();
    prompt.onWindow(QStringLiteral("about_form"), [&](QWidget& w) {
        Report(QStringLiteral("about_form"), CheckTextFit(&w, QStringLiteral("monitor"), QStringLiteral("walk_about_form")));
    });
    board->about_Click();

    frmWarningPopup::ShowWarning(QStringLiteral("Connector3 has not reported for 10 minutes"));
    ASSERT_NE(frmWarningPopup::Current(), nullptr);
    Report(QStringLiteral("frmWarningPopup"),
           CheckTextFit(frmWarningPopup::Current(), QStringLiteral("monitor"), QStringLiteral("frmWarningPopup")));
    frmWarningPopup::Current()->btnOk_Click();
    EXPECT_TRUE(prompt.drained());
}

}  // namespace
