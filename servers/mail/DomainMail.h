// The domain mailbox distribution: each ".dpc" file the collection left in MailIn goes to the
// local recipients its To, Cc, Resent-To and Apparently-To headers name (a MailIn file each, and a
// copy in the recipient's mailbox or the one its "alias" names); mail for nobody local goes to the
// log folder's "badmsg". An unreadable file stays for the next tick; a name with no folder gets one
// log line and no file. Runs on the main thread; nothing raises.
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

// Handles every domain mailbox file present; the pause is the wait after the
// search (1000 ms in the server).
void DistributeDomainMail(const MailSettings& s, const MailLists& lists, int pauseMs = 1000);

}  // namespace DomainMail
