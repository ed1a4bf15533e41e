/*
 * Turns a refused web form into its traces: a monitor state, two log lines, the notices and a copy
 * of the file. RejectWebFile runs that sequence, logging through Log and MonitorState, and
 * SendNotifications joins the settings held in WebState to the notice text. The copy's path
 * arrives with the message, so the log line and the copy name the same file.
 */
#include "inputs/web/WebReject.h"

#include "shared/files/OutsideFiles.h"
#include "shared/db/mdlDatabase.h"
#include "shared/files/mdlZLCommonFiles.h"
#include "shared/log/mdlZLErrorLogging.h"
#include "shared/input/InputNotices.h"
#include "shared/process/ProcessContext.h"
#include "shared/process/mdlZLCommonProcess.h"
#include "shared/text/ZlText.h"

namespace ZLGWeb {

void Log(const QString& level, const QString& destinations, const QString& text)
{
    mdlZLErrorLogging::LogEvent(level, destinations, QStringLiteral("general"), text);
}

// The state travels as the event itself with an empty text, whereas Log fixes the event and varies
// the text.
void MonitorState(const QString& state)
{
    mdlZLErrorLogging::LogEvent(QStringLiteral("general"), QStringLiteral("monitor"), state, QString());
}

QString BadCopyPath() { return ctx().Log_Dir + QStringLiteral("badmsg/") + mdlZLCommon::UniqueName() + QStringLiteral(".web"); }

void SendNotifications(WebState& state, const QString& message, const QString& sender, const QString& recipient,
                       bool failed, const QString& errorMessage)
{
    InputNotices::SendNotifications(state.db, {state.RoveridEnabled, state.Postmaster, state.Domain, state.MailOutDir},
                                    message, sender, recipient, failed, errorMessage);
}

void RejectWebFile(WebState& state, const WebFormMessage& m, const RejectTexts& t)
{
    MonitorState(QStringLiteral("bad"));
    Log(QStringLiteral("general"), QStringLiteral("monitor/disk/message"),
        QStringLiteral("Message rejected. Recipient: ") + ZlText::CutForLog(t.shownRecipient) +
            QStringLiteral(" Sender: ") + ZlText::CutForLog(m.logSender) +
            QStringLiteral(" Source: ") + m.badCopyPath);
    Log(t.reasonGeneral ? QStringLiteral("general") : QStringLiteral("detail"), QStringLiteral("monitor/disk"), t.reason);
    SendNotifications(state, mdlZLErrorLogging::MaskMessage(m.message), m.logSender, t.noticeRecipient, true,
                      t.noticeReason);
    // The check comes first, so a path that is no file skips the copy attempts and goes straight
    // to the copyFailure line.
    if (!mdlZLCommon::isfile(m.path) || !OutsideFiles::CopyRetry(m.path, m.badCopyPath, 3, 0.5))
        Log(QStringLiteral("detail"), QStringLiteral("monitor/disk"), t.copyFailure);
}

}  // namespace ZLGWeb
