/*
 * Holds the one warning window and gathers the ways to end the program. WarningWindow() makes the
 * window whenever there is none, so ShowWarning calls it first and may then use g_warning freely.
 * EndAfterBox and a refused AskGoOnOrEnd both finish in EndProgram, and the boxes and the log
 * flush run inside SkipFailure so that their failure does not hold up the end.
 */
#include "shared/widgets/ZlHaltRoad.h"

#include "shared/log/ErrorGuard.h"
#include "shared/log/frmWarning.h"
#include "shared/log/mdlZLErrorLogging.h"
#include "shared/process/ProcessContext.h"
#include "shared/process/mdlZLCommonProcess.h"
#include "shared/widgets/ZlPrompt.h"

#include <QPointer>

namespace ZlHaltRoad {

namespace {

// Becomes null by itself once the closed window is deleted, which is why the others test it first.
QPointer<frmWarning> g_warning;

}  // namespace

QWidget* WarningWindow()
{
    if (!g_warning) {
        g_warning = new frmWarning;  // a top-level window; deletes itself when it closes
        g_warning->setAttribute(Qt::WA_DeleteOnClose);
    }
    return g_warning;
}

void ShowWarning(const QString& caption, const QString& text, QWidget* over, bool autoHide, bool keepPlace)
{
    WarningWindow();
    g_warning->setWindowTitle(caption);
    g_warning->message.setText(text);
    if (keepPlace)
        ;
    else if (over)
        mdlZLCommon::center_on_form(g_warning, over);
    else
        mdlZLCommon::CenterForm(g_warning);
    g_warning->show();
    if (autoHide)
        g_warning->visible_timer.start();
    else
        g_warning->visible_timer.stop();
}

void HideWarning()
{
    if (g_warning)
        g_warning->close();
}

QString WarningShown() { return g_warning && g_warning->isVisible() ? g_warning->message.text() : QString(); }

void EndProgram(int code)
{
    SkipFailure([] { mdlZLErrorLogging::FlushLogQueuesAtExit(); });
    ZlTerminateProcess(code);
}

void EndAfterBox(const QString& text, const QString& title)
{
    SkipFailure([&] { MsgBox(text, ZlButtons::OK, title); });
    EndProgram(1);
}

bool AskGoOnOrEnd(const QString& question, const QString& title)
{
    // Starts as Cancel, so a box that fails before it is answered ends the program.
    ZlAnswer answer = ZlAnswer::Cancel;
    SkipFailure([&] { answer = MsgBox(question, ZlButtons::OKCancel, title); });
    if (answer != ZlAnswer::OK)
        EndProgram(1);
    return true;
}

}  // namespace ZlHaltRoad
