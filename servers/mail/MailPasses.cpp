#include "servers/mail/MailPasses.h"

#include "servers/mail/DomainMail.h"
#include "servers/mail/MailFilters.h"
#include "servers/mail/PopCollection.h"
#include "servers/mail/SmtpDelivery.h"

#include <chrono>
#include <memory>

namespace MailPassSet {

::MailPasses Standard(TZLMailService& service)
{
    // The queues live on the main thread, beside the timer that runs them.
    auto queue = std::make_shared<SmtpDelivery::DeliveryQueue>();
    auto collection = std::make_shared<PopCollection::CollectionPasses>();
    ::MailPasses p;
    TZLMailService* svc = &service;
    const auto distribute = [svc](DomainMail::Pass pass) {
        DomainMail::DistributeDomainMail(svc->Settings, *MailFilters::Current(), 1000, pass);
    };
    auto owed = std::make_shared<DomainMail::OwedPace>();
    const auto nowMs = [] {
        return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
            .count();
    };
    p.SMTPQueue = [queue, svc] { queue->SMTPQueue(svc->Settings, svc->Now()); };
    p.StartSMTPThreads = [queue, svc] { queue->StartSMTPThreads(svc->Settings); };
    p.POPQueue = [collection, svc] {
        if (DBObject* db = svc->Database())
            collection->POPQueue(*db, svc->Settings, svc->Now());
    };
    p.StartPOPThreads = [collection, svc] { collection->StartPOPThreads(svc->Settings); };
    p.FinishPOPMailboxes = [collection, svc, distribute, owed, nowMs] {
        if (collection->FinishPOPMailboxes(svc->Database()))
            distribute(owed->AfterCollection(nowMs()));
    };
    p.DistributeDomainMail = [distribute, owed, nowMs] { distribute(owed->Tick(nowMs())); };
    p.FreeCollectionQueue = [collection] { collection->FreeQueue(); };
    return p;
}

}  // namespace MailPassSet
