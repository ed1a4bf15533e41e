#include "servers/mail/MailPasses.h"

#include "servers/mail/SmtpDelivery.h"

#include <memory>

namespace MailPassSet {

::MailPasses Standard(TZLMailService& service)
{
    // The queue lives on the main thread, beside the timer that runs it.
    auto queue = std::make_shared<SmtpDelivery::DeliveryQueue>();
    ::MailPasses p;
    TZLMailService* svc = &service;
    p.SMTPQueue = [queue, svc] { queue->SMTPQueue(svc->Settings, svc->Now()); };
    p.StartSMTPThreads = [queue, svc] { queue->StartSMTPThreads(svc->Settings); };
    return p;
}

}  // namespace MailPassSet
