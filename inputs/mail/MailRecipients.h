// Who receives one read mail: the mailbox's `mailboxes` row names its owner, a recipient or group
// (one queue row), an ad-hoc owner (ids from the address or subject), a multi-page owner
// (recipients in the subject) or an e-mail-only owner (forwarded through MailOut); a mailbox
// without a row may be an id in an `ahm` range. Each row is a station-2 queue row with a claimed
// ".pro" copy in MailIn; a mail that makes rows is taken first (TakenMail), its copies made from
// the taken file and its rows inserted in one transaction before the taken file goes. Refusals use
// the pass's reject procedure; database errors are retried under "check_for_messages".
#pragma once

#include "inputs/mail/MailPass.h"

namespace ZLGMail {

void ResolveRecipients(GMailState& state, MailWork& w);

// True when a file's whole mailbox text is a name the family stored: a local
// mailbox of that name (the folders' rule), or a recipient's key. Such a
// name holding "@" ("kim@corp", a key "jsmith@corp" the collection files
// under) is no ad-hoc "id@owner" address: it is read whole, so that it pages
// its own owner and never the owner of the text after its "@".
bool IsStoredName(GMailState& state, const QString& name);

// Message text rule: subject + delimiter + body, or either alone; "" when
// both are empty.
QString MessageText(const QString& subject, const QString& body, const QString& delimiter, bool* subjectOnly = nullptr);
// The `ahm` match of one id against a range (length and value both within,
// values compared as digit strings).
bool InAhmRange(const QString& id, const QString& firstId, const QString& lastId);
// The list split of the ad-hoc and multi-page owners: ",", ";" -> blanks,
// at most 100 words plus one remainder, each cut to limit.
QStringList SplitList(const QString& list, int limit);

}  // namespace ZLGMail
