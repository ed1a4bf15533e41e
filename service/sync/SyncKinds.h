// The kinds of the import pass, in the order a pass runs them, each made
// for one pass (it keeps its own lists and reads the pass's).
#pragma once

#include "service/sync/SyncPass.h"

#include <memory>

namespace zlsync {

std::unique_ptr<ImportKind> CarriersKind(ImportPass& pass);
std::unique_ptr<ImportKind> CarrierTemplatesKind(ImportPass& pass);
std::unique_ptr<ImportKind> RecipientsKind(ImportPass& pass);
std::unique_ptr<ImportKind> RecipientTemplatesKind(ImportPass& pass);
std::unique_ptr<ImportKind> GroupHeadersKind(ImportPass& pass);
std::unique_ptr<ImportKind> GroupMembersKind(ImportPass& pass);
std::unique_ptr<ImportKind> MailboxesKind(ImportPass& pass);
std::unique_ptr<ImportKind> OnCallKind(ImportPass& pass);
std::unique_ptr<ImportKind> AhmKind(ImportPass& pass);
std::unique_ptr<ImportKind> SecurityKind(ImportPass& pass);

}  // namespace zlsync
