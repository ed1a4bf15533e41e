// The failure and success notices of the mail interface: the scheduler's
// notice writer (failurenotifylist.txt / failure.mtp of the program folder,
// one mail per address into MailOut, written as ".tmp" and renamed) with the
// window's settings copies; nothing when notices are off or a list or
// template is missing. Errors go to the handler under "SendNotifications".
#pragma once

#include "inputs/mail/GMailState.h"

namespace ZLGMail {

void SendNotifications(GMailState& state, const QString& message, const QString& sender, const QString& recipient,
                       bool failed, const QString& errorMessage);

}  // namespace ZLGMail
