// The domain mailbox distribution: each ".dpc" file the collection left in MailIn goes to the
// local recipients its To, Cc, Resent-To and Apparently-To headers name (a MailIn file each, and a
// copy in the recipient's mailbox or the one its "alias" names); mail for nobody local goes to the
// log folder's "badmsg". The collection has taken the message off the remote account (deleted, or
// its UID kept), so the file stays until every copy it owes is made: a recipient whose copy failed
// (a line names it and the folder) is kept in the file's record ("<name>.owed" beside it), and a
// later pass makes only the copies still owed, so that nobody is paged twice and nobody is left
// out. An unreadable file stays for the next tick; a name with no folder gets one log line and no
// file. Every file is opened inside MailIn and the mailbox folders as the home's folder rule opens
// them, never through a link. Runs on the main thread; nothing raises.
#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

struct MailLists;
struct MailSettings;

namespace DomainMail {

// Continuation lines (a leading blank or tab) joined to the line before.
void UnfoldHeaders(QList<QByteArray>& lines);
// The comma-separated items of a header value (commas inside "<...>" are
// dropped), trimmed, appended to list.
void SplitAddressList(const QString& value, QStringList& list);

// Which files a pass takes: the new ones alone (the main timer's tick), or
// also those that still owe copies (after a collection round: a fault the
// operator mended is tried again at the pace mail comes in).
enum class Pass { NewFiles, WithOwedCopies };

// Handles every domain mailbox file present; the pause is the wait after the
// search when a new file is there (1000 ms in the server).
void DistributeDomainMail(const MailSettings& s, const MailLists& lists, int pauseMs = 1000,
                          Pass pass = Pass::WithOwedCopies);

}  // namespace DomainMail
