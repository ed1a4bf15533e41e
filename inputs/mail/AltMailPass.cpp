#include "inputs/mail/AltMailPass.h"

#include "inputs/mail/MailPass.h"

namespace ZLGMail {

bool check_for_messages2(GMailState& state) { return check_for_messages(state); }

}  // namespace ZLGMail
