#include "inputs/mail/MailRecipients.h"

#include "shared/db/DBObject.h"
#include "shared/db/MailboxNames.h"
#include "shared/db/RecordSet.h"
#include "shared/db/mdlDatabase.h"
#include "shared/files/OwnFolder.h"
#include "shared/files/FolderMaker.h"
#include "shared/files/mdlZLCommonFiles.h"
#include "shared/input/InputQueueRow.h"
#include "shared/input/InputText.h"
#include "shared/log/ErrorGuard.h"
#include "shared/log/mdlZLErrorLogging.h"
#include "shared/notices/ForwardFile.h"
#include "shared/process/mdlZLCommonProcess.h"
#include "shared/text/RecipientKeys.h"
#include "shared/text/mdlZLCommonText.h"
#include "inputs/mail/MailNotices.h"
#include "inputs/mail/MailTake.h"
#include "shared/text/ZlText.h"

#include <QVariantList>

#include <optional>

namespace ZLGMail {

namespace {

constexpr const char* kProc = "check_for_messages";
constexpr int kMaxMessageChars = 16000;

bool flagOf(const RecordSet& rs, const char* name)
{
    return rs.Fields(QLatin1String(name)).toCBool().value_or(false);
}
QString textOf(const RecordSet& rs, const char* name) { return mdlDatabase::NzText(rs.Fields(QLatin1String(name))); }

// The first row of a query with bound values, as column -> value.
template <class Take>
auto firstRow(GMailState& state, const QString& sql, const QVariantList& params, Take take)
    -> std::optional<decltype(take(std::declval<const RecordSet&>()))>
{
    return Guarded(kProc, [&]() -> std::optional<decltype(take(std::declval<const RecordSet&>()))> {
        auto rs = state.db->OpenRecordset(sql, 8, true, true, -1, params);
        if (rs->Eof())
            return std::nullopt;
        return take(*rs);
    });
}

bool exists(GMailState& state, const QString& sql, const QVariantList& params)
{
    return firstRow(state, sql, params, [](const RecordSet&) { return true; }).has_value();
}

struct Owner {
    QString key;  // as the users row stores it
    bool ad_hoc = false;
    bool multi_page = false;
};

QString nextCopyName(const MailWork& w)
{
    return w.stem + QLatin1Char('.') + QString::number(mdlZLCommon::NextSequence() % 1000) + QStringLiteral(".pro");
}

InputQueueRow::QueueRow makeRow(const GMailState& state, const MailWork& w, const QString& user, const QString& pin,
                                const QString& carrier, const QString& original, const QString& text,
                                const QString& mailFile)
{
    InputQueueRow::QueueRow row;
    row.station = 2;
    row.creator_name = state.CreatorName;
    row.creator_machine = state.CreatorMachine;
    row.retry_interval = state.RetryInterval;
    row.user = user;
    row.pin = pin;
    row.message = ZlText::CutChars(text, kMaxMessageChars);
    row.carrier = carrier;
    row.frm = w.sender;
    row.original_recipient = original;
    row.mail_file = mailFile;
    row.transaction = w.transaction;
    return row;
}

// The rows of one mail as they are made, each with the recipient its
// accepted line names.
struct MailRows {
    QList<InputQueueRow::QueueRow> rows;
    QStringList shown;
    void add(InputQueueRow::QueueRow row, const QString& who)
    {
        rows.append(std::move(row));
        shown.append(who);
    }
};

void accepted(const MailWork& w, const QString& shown)
{
    MonitorState(QStringLiteral("good"));
    Log(kGeneral, kMD, QStringLiteral("Message accepted. Recipient: ") + shown + QStringLiteral(" Sender: ") + w.senderText);
}

// All the rows of one taken mail in one transaction, and only then the taken
// file removed: a run killed on the way leaves all of them or none, and the
// next run's first pass finishes or undoes the take.
void queueRows(GMailState& state, const MailWork& w, TakenMail& taken, const MailRows& made)
{
    InputQueueRow::InsertQueueRows(*state.db, made.rows, kProc);
    taken.Queued();
    for (const QString& who : made.shown)
        accepted(w, who);
}

// Rule T with its log line; false (and the file rejected) when there is no text.
bool buildText(GMailState& state, MailWork& w, const QString& subject, QString& text)
{
    bool subjectOnly = false;
    text = MessageText(subject, w.body, w.delimiter, &subjectOnly);
    if (text.isEmpty()) {
        RejectFile(state, w, QStringLiteral("Unable to read any text from message"));
        return false;
    }
    if (subjectOnly)
        Log(kDetail, kMD, QStringLiteral("No body found - using subject only"));
    return true;
}

// One row with the file's own claimed copy, made from the taken file.
void singleRow(GMailState& state, MailWork& w, const QString& user, const QString& pin, const QString& original,
               const QString& text, const QString& shown)
{
    TakenMail taken(state, w);
    if (!taken.IsTaken())
        return;
    MailRows made;
    made.add(makeRow(state, w, user, pin, QString(), original, text, taken.Copy(w.stem + QStringLiteral(".pro"))), shown);
    queueRows(state, w, taken, made);
}

// The list text and what is left of the subject (steps 6.1 and 7.1).
void listFromSubject(const MailWork& w, QString& list, QString& subject)
{
    const qsizetype d = w.subject.indexOf(w.delimiter);
    if (d >= 0 && d != w.subject.size() - 1) {
        list = w.subject.left(d);
        subject = w.subject.mid(d + 1);
    } else {
        list = w.subject;
        subject.clear();
    }
}

// A list's mail is taken before its entries make rows; a list without
// entries takes nothing (it is refused as it stands). False when the mail
// could not be taken: nothing is queued, the file stays with its line.
bool takeForList(GMailState& state, MailWork& w, const QStringList& entries, std::optional<TakenMail>& taken)
{
    if (entries.isEmpty())
        return true;
    taken.emplace(state, w);
    return taken->IsTaken();
}

void adHocList(GMailState& state, MailWork& w, const QString& owner)
{
    QString list = w.localPart;
    QString subject = w.subject;
    if (list.isEmpty())
        listFromSubject(w, list, subject);
    QString text;
    if (!buildText(state, w, subject, text))
        return;
    const QStringList entries = SplitList(list, 80);
    std::optional<TakenMail> taken;
    if (!takeForList(state, w, entries, taken))
        return;
    MailRows made;
    for (const QString& entry : entries) {
        struct Entry {
            bool mail_service;
            bool local;
            QString carrier;
        };
        const auto found = firstRow(
            state, QStringLiteral("SELECT \"mail_service\", \"local\", \"carrier\" FROM \"users\" WHERE \"user\" = ? LIMIT 1"),
            {entry}, [](const RecordSet& rs) {
                return Entry{flagOf(rs, "mail_service"), flagOf(rs, "local"), textOf(rs, "carrier")};
            });
        if (found && found->mail_service) {
            // A local recipient is paged through its own carrier.
            made.add(makeRow(state, w, entry, QString(), found->local ? found->carrier : QString(), entry, text,
                             taken->Copy(nextCopyName(w))),
                     entry);
        } else if (found) {
            Log(kGeneral, kMD, QStringLiteral("Ad-hoc PIN/ID is a recipient w/o the email service enabled: ") + entry);
            SendNotifications(state, mdlZLErrorLogging::MaskMessage(text), w.senderText, entry, true,
                              QStringLiteral("Ad-hoc PIN/ID is a recipient w/o the mail service enabled"));
        } else {
            const QString shown = owner + QLatin1Char('-') + entry;
            made.add(makeRow(state, w, owner, entry, QString(), shown, text, taken->Copy(nextCopyName(w))), shown);
        }
    }
    if (!made.rows.isEmpty()) {
        queueRows(state, w, *taken, made);
        return;
    }
    // Every entry refused: back under its name, then refused as any mail;
    // one that cannot go back waits for the next run's first pass.
    if (taken && !taken->GiveBack())
        return;
    RejectTexts t;
    t.rejectedLine = [owner](const MailWork& m) { return RejectedLine(m, owner); };
    t.detailLine = QStringLiteral("No valid pin numbers in message");
    t.noticeError = QStringLiteral("There were no valid ID/PIN numbers in the subject line of the ad-hoc message");
    RejectFile(state, w, t);
}

void multiPageList(GMailState& state, MailWork& w)
{
    QString list, subject;
    listFromSubject(w, list, subject);
    QString text;
    if (!buildText(state, w, subject, text))
        return;
    const QStringList entries = SplitList(list, 40);
    std::optional<TakenMail> taken;
    if (!takeForList(state, w, entries, taken))
        return;
    MailRows made;
    for (int i = 0; i < entries.size(); ++i) {
        const QString entry = entries[i].toLower();
        const bool ok = exists(state,
                               QStringLiteral("SELECT \"user\" FROM \"users\" WHERE \"user\" = ? AND \"mail_service\" = TRUE "
                                              "AND \"multi_page\" = FALSE AND \"display_group\" = FALSE LIMIT 1"),
                               {entry});
        if (!ok) {
            Log(kDetail, kMD, QStringLiteral("Bad recipient '") + entry + QStringLiteral("' in subject line of message"));
            SendNotifications(state, mdlZLErrorLogging::MaskMessage(w.subjectAsRead + QStringLiteral(" : ") + w.body),
                              w.senderText, w.recipientText, true,
                              entry + QStringLiteral(" is not a valid Zephlink recipient"));
            continue;
        }
        made.add(makeRow(state, w, entry, QString(), QString(), entry, text, taken->Copy(nextCopyName(w))), entry);
        taken->Copy(w.fileName + QString::number(i + 1) + QStringLiteral(".pro"));
    }
    if (!made.rows.isEmpty()) {
        queueRows(state, w, *taken, made);
        return;
    }
    // Every entry refused: back under its name, then refused as any mail;
    // one that cannot go back waits for the next run's first pass.
    if (taken && !taken->GiveBack())
        return;
    RejectTexts t;
    t.rejectedLine = [](const MailWork& m) {
        return QStringLiteral("No valid recipients on subject line. from ") + m.senderText + QStringLiteral(" Source: ") +
               BadFilePath(m);
    };
    t.detailLine = QStringLiteral("No valid recipients in message");
    t.noticeError = QStringLiteral("There were no valid recipients in the subject line of the multi-page message");
    RejectFile(state, w, t);
}

void forward(GMailState& state, MailWork& w, const QString& address)
{
    if (!address.trimmed().isEmpty()) {
        // Made when missing, inside the folders on its way as the home's rule
        // opens them (never through a link, nor into a folder others may write).
        OwnFolder(state.MailOutDir, OwnFolder::Rule::Owned, FolderMaker::kMode);
        const QString out = state.MailOutDir + nextCopyName(w).chopped(4) + QStringLiteral(".msg");
        Guarded(kProc, [&] {
            QString refusal;
            const bool resent = ForwardFile::WriteResentCopy(w.path, out, address, state.Postmaster, &refusal);
            if (!refusal.isEmpty())
                Log(kGeneral, kMDM, refusal);
            if (!resent)
                ForwardFile::WriteNewMail(state.MailOutDir, address, w.sender, state.Postmaster, state.Domain,
                                          MessageText(w.subject, w.body, w.delimiter));
        });
    }
    RemoveMailFile(w.path);
}

// No mailbox row: an ad-hoc id inside a range, or a refusal.
void noMailbox(GMailState& state, MailWork& w, const QString& mailbox)
{
    const QString notValid = mailbox + (w.altPass ? QStringLiteral(" is not a valid Zephlink recipient")
                                                  : QStringLiteral(" is not a valid Zephlink Mailbox, Recipient or Pin"));
    if (!state.AdHocMail) {
        RejectFile(state, w, mailbox + (w.altPass ? QStringLiteral(" is not a valid Zephlink recipient")
                                                  : QStringLiteral(" is not a valid Zephlink Mailbox")));
        return;
    }
    const bool force = !w.altPass && state.MailSettings.ForceAdhocEmail.Value;
    if (!force && exists(state, QStringLiteral("SELECT \"user\" FROM \"users\" WHERE \"user\" = ? AND \"mail_service\" = FALSE LIMIT 1"),
                         {mailbox})) {
        RejectFile(state, w, notValid);
        return;
    }
    if (!w.bodyReason.isEmpty()) {
        RejectFile(state, w, w.bodyReason);
        return;
    }
    const QString id = mailbox;
    const auto range = Guarded(kProc, [&]() -> std::optional<QString> {
        auto rs = state.db->OpenRecordset(
            QStringLiteral("SELECT \"first_id\", \"last_id\", \"recipient\" FROM \"ahm\" ORDER BY \"record_id\""));
        for (; !rs->Eof(); rs->MoveNext())
            if (InAhmRange(id, textOf(*rs, "first_id"), textOf(*rs, "last_id")))
                return textOf(*rs, "recipient");
        return std::nullopt;
    });
    if (!range) {
        RejectFile(state, w, notValid);
        return;
    }
    QString text;
    if (!buildText(state, w, w.subject, text))
        return;
    const auto recipient = firstRow(state, QStringLiteral("SELECT \"user\" FROM \"users\" WHERE \"user\" = ? LIMIT 1"),
                                    {*range}, [](const RecordSet& rs) { return textOf(rs, "user"); });
    if (!recipient) {
        RejectFile(state, w, notValid);
        return;
    }
    singleRow(state, w, *range, id, *range + QLatin1Char('-') + id, text, *range + QLatin1Char('-') + id);
}

// The leading number of a text, as digits without leading zeros.
QString leadingDigits(const QString& t)
{
    qsizetype n = 0;
    while (n < t.size() && t.at(n).isDigit() && t.at(n).unicode() < 128)
        ++n;
    QString d = t.left(n);
    while (d.size() > 1 && d.startsWith(QLatin1Char('0')))
        d.remove(0, 1);
    return d.isEmpty() ? QStringLiteral("0") : d;
}

// Digit strings without leading zeros compare by length, then text.
int compareNumbers(const QString& a, const QString& b)
{
    if (a.size() != b.size())
        return a.size() < b.size() ? -1 : 1;
    return QString::compare(a, b);
}

}  // namespace

QString MessageText(const QString& subject, const QString& body, const QString& delimiter, bool* subjectOnly)
{
    if (subjectOnly)
        *subjectOnly = false;
    if (!subject.isEmpty() && !body.isEmpty())
        return subject + delimiter + body;
    if (subject.isEmpty())
        return body;
    if (subjectOnly)
        *subjectOnly = true;
    return subject;
}

bool InAhmRange(const QString& id, const QString& firstId, const QString& lastId)
{
    const QString m = id.trimmed();
    const QString f = firstId.trimmed();
    const QString l = lastId.trimmed();
    if (m.size() < f.size() || m.size() > l.size())
        return false;
    const QString v = leadingDigits(m);
    return compareNumbers(v, leadingDigits(f)) >= 0 && compareNumbers(v, leadingDigits(l)) <= 0;
}

QStringList SplitList(const QString& list, int limit)
{
    QString t = list;
    t.replace(QLatin1Char(','), QLatin1Char(' '));
    t.replace(QLatin1Char(';'), QLatin1Char(' '));
    mdlZLCommon::CollapseSpaces(t);
    t = t.trimmed();
    return InputText::SplitWords(t, limit, 100);
}

bool IsStoredName(GMailState& state, const QString& name)
{
    if (Guarded(kProc, [&] { return MailboxNames::LocalOwner(*state.db, name); }))
        return true;
    return exists(state, QStringLiteral("SELECT \"user\" FROM \"users\" WHERE \"user\" = ? LIMIT 1"),
                  {RecipientKeys::LookupKey(name)});
}

void ResolveRecipients(GMailState& state, MailWork& w)
{
    const QString mailbox = w.altPass ? w.mailbox : w.mailbox.toLower();
    // Matched by the mailbox folders' rule, as the pages store the name.
    const auto ownerKey = Guarded(kProc, [&] { return MailboxNames::LocalOwner(*state.db, mailbox); });
    if (!ownerKey) {
        noMailbox(state, w, mailbox);
        return;
    }
    // The owner is asked for by its key as the mailbox row stores it, and
    // its rows carry the key as its users row stores it: lower-cased, a key
    // with a capital outside A-Z would find no owner on SQLite (its NOCASE
    // folds A-Z alone), nor would the scheduler find the queue row's owner.
    const QString stored = *ownerKey;
    const auto found = firstRow(state,
                                QStringLiteral("SELECT \"user\", \"ad_hoc\", \"multi_page\" FROM \"users\" WHERE \"user\" = ? AND "
                                               "\"mail_service\" = TRUE AND \"email_only\" = FALSE LIMIT 1"),
                                {stored}, [](const RecordSet& rs) {
                                    return Owner{textOf(rs, "user"), flagOf(rs, "ad_hoc"), flagOf(rs, "multi_page")};
                                });
    if (!found) {
        const auto fwd = firstRow(state,
                                  QStringLiteral("SELECT \"forward\" FROM \"users\" WHERE \"user\" = ? AND \"email_only\" = TRUE LIMIT 1"),
                                  {stored}, [](const RecordSet& rs) { return textOf(rs, "forward"); });
        if (!fwd) {
            RejectFile(state, w, stored.toLower() + QStringLiteral(" is not a valid Zephlink recipient"));
            return;
        }
        forward(state, w, *fwd);
        return;
    }
    const QString& owner = found->key;
    if (!w.bodyReason.isEmpty()) {
        RejectFile(state, w, w.bodyReason);
        return;
    }
    if (found->ad_hoc) {
        adHocList(state, w, owner);
    } else if (found->multi_page) {
        multiPageList(state, w);
    } else {
        QString text;
        if (!buildText(state, w, w.subject, text))
            return;
        singleRow(state, w, owner, QString(), owner, text, owner);
    }
}

}  // namespace ZLGMail
