// The domain mailbox distribution: each ".dpc" file the collection left in MailIn goes to the
// local recipients its To, Cc, Resent-To and Apparently-To headers name (a MailIn file each, and a
// copy in the recipient's mailbox or the one its "alias" names); mail for nobody local goes to the
// log folder's "badmsg". The collection has taken the message off the remote account (deleted, or
// its UID kept), so the file stays until every copy it owes is made: a recipient whose copy failed
// (a line names it and the folder) is kept in the file's record ("<name>.owed" beside it), and a
// later pass makes only the copies still owed, so that nobody is paged twice and nobody is left
// out. A file that cannot be opened is set aside (".bad", with its record) after its one line; a
// name with no folder gets one log line and no file. Owed copies are tried again at their own pace,
// whatever the collection does. Every file is opened inside MailIn and the mailbox folders as the home's folder rule opens
// them, never through a link. Runs on the main thread; nothing raises.
#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

struct MailLists;
struct MailSettings;

namespace DomainMail {

// Continuation lines (a leading blank or tab) joined to the line before.
void UnfoldHeaders(QList<QByteArray>& lines);
// The comma-separated items of a header value (commas inside "<...>" are
// dropped), trimmed, appended to list.
void SplitAddressList(const QString& value, QStringList& list);

// Which files a pass takes: the new ones alone, or also those that still
// owe copies.
enum class Pass { NewFiles, WithOwedCopies };

// When the main timer's tick tries the owed copies again: at its first tick
// and then once a minute, and after every collection round. A fault the
// operator mended is tried again within the minute even while the domain
// mailbox is not collected (its collection switched off, the account
// refused), and a lasting one costs a line a minute, not one a tick.
class OwedPace {
public:
    static constexpr qint64 kEveryMs = 60000;
    // The pass of a tick at nowMs on a monotonic clock.
    Pass Tick(qint64 nowMs);
    // A collection round has run at nowMs; its pass tries the owed copies.
    Pass AfterCollection(qint64 nowMs);

private:
    std::optional<qint64> lastOwed_;
};

// Handles every domain mailbox file present; the pause is the wait after the
// search when a new file is there (1000 ms in the server).
void DistributeDomainMail(const MailSettings& s, const MailLists& lists, int pauseMs = 1000,
                          Pass pass = Pass::WithOwedCopies);

}  // namespace DomainMail
