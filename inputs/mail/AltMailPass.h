// The mail interface's alternative pass (template key AltParser): the same
// job as check_for_messages, but each mail is read by GMime (GMimeMailObject)
// instead of the interface's own decoding: its first From address, subject,
// plain or HTML body, attached messages and other attachments. Files are
// taken in listing order; a file GMime cannot load goes to badmsg/. Errors
// go to the handler under "Procedure: check_for_messages2".
#pragma once

#include "inputs/mail/GMailState.h"

namespace ZLGMail {

bool check_for_messages2(GMailState& state);

}  // namespace ZLGMail
