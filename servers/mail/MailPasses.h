// The passes the mail server's main timer runs besides its listeners, bound
// to the service: the outgoing delivery of MailOut, the collection from
// remote mailboxes and the domain mailbox distribution.
#pragma once

#include "servers/mail/TZLMailService.h"

namespace MailPassSet {

::MailPasses Standard(TZLMailService& service);

}  // namespace MailPassSet
