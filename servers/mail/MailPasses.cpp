#include "servers/mail/MailPasses.h"

namespace MailPassSet {

::MailPasses Standard(TZLMailService& service)
{
    (void)service;
    return ::MailPasses();
}

}  // namespace MailPassSet
