// The rejection step of the web-form interface, for a whole file or one of
// its recipients: the "bad" event, the "Message rejected." line, the
// reason, a failure notice through the scheduler's notice writer (only
// while notices are on) and a copy of the file at its bad-copy path,
// replacing an older copy. A copy that cannot be made is logged with the
// caller's text; nothing here stops the file's handling.
#pragma once

#include "inputs/web/WebFormMessage.h"
#include "inputs/web/WebState.h"

namespace ZLGWeb {

struct RejectTexts {
    QString shownRecipient;
    QString reason;
    QString noticeRecipient;
    QString noticeReason;
    QString copyFailure;
    bool reasonGeneral = false;  // the reason at the general level, not detail
};

void RejectWebFile(WebState& state, const WebFormMessage& m, const RejectTexts& t);
// The failure notices of one rejection (nothing while notices are off).
void SendNotifications(WebState& state, const QString& message, const QString& sender, const QString& recipient,
                       bool failed, const QString& errorMessage);
// Log_Dir + "badmsg/" + a name unique in the run + ".web".
QString BadCopyPath();

// The interface's log call with event "general", and its monitor states.
void Log(const QString& level, const QString& destinations, const QString& text);
void MonitorState(const QString& state);

}  // namespace ZLGWeb
