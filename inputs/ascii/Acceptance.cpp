/*
 * Turns a message taken in by a reader into queue rows, one per accepted recipient word, or into
 * logged and notified rejections. AcceptRecipients is the centre: the first word decides whether
 * the others are PINs or a list of recipients, and each word is then queued and reported or
 * refused alone. Recipients are looked up in a RecipientCache for drop files that have one, and by
 * a query otherwise. Rejections are collected in a Rejection record and carried out by reject,
 * which keeps the order of log lines, notice and file copy in one place.
 */
#include "inputs/ascii/Acceptance.h"
#include "inputs/ascii/WatchedCopies.h"

#include "shared/db/DBObject.h"
#include "shared/input/InputQueueRow.h"
#include "shared/log/ErrorGuard.h"
#include "shared/notices/NoticeFile.h"
#include "shared/process/ProcessContext.h"
#include "shared/db/QueryObject.h"
#include "shared/db/RecordSet.h"
#include "shared/db/mdlDatabase.h"
#include "shared/db/mdlDatabaseTemplates.h"
#include "shared/files/HeldFile.h"
#include "shared/files/OwnFolder.h"
#include "shared/files/FolderMaker.h"
#include "shared/files/mdlZLCommonFiles.h"
#include "shared/process/mdlZLCommonFilter.h"
#include "shared/process/mdlZLCommonFilterProgram.h"
#include "shared/process/mdlZLCommonProcess.h"
#include "shared/text/mdlZLCommonText.h"
#include "shared/log/mdlZLErrorLogging.h"

#include "shared/text/Cp1252.h"
#include "shared/text/RecipientKeys.h"
#include "shared/text/ZlText.h"

#include <QFile>
#include <QStringDecoder>

namespace RizEdavi {

namespace {

const QString kGeneral = QStringLiteral("general");
const QString kDetail = QStringLiteral("detail");
const QString kDebug = QStringLiteral("debug");
const QString kMD = QStringLiteral("monitor/disk");
const QString kMDM = QStringLiteral("monitor/disk/message");

struct LogLine {
    QString level;
    QString destinations;
    QString text;
};

// Says whether the source is copied to bad before or after the notice, or not at all; None is what
// the Registry and Socket readers keep.
enum class CopyOrder { None, BeforeNotice, AfterNotice };

// One rejection: its lines, its notice and the copy of the source to bad/.
struct Rejection {
    QList<LogLine> lines;
    QString noticeText;
    QString noticeSender;
    QString noticeRecipient;
    QString noticeReason;
    CopyOrder copy = CopyOrder::None;
    LogLine failedCopy;
};

bool boolField(const RecordSet& rs, const char* name)
{
    return rs.Fields(QLatin1String(name)).toCBool().value_or(false);
}

void notify(RizEdaviState& state, const QString& text, const QString& sender, const QString& recipient,
            const QString& reason)
{
    if (state.SendNotifications)
        state.SendNotifications(text, sender, recipient, true, reason);
    else
        DefaultSendNotifications(state, text, sender, recipient, true, reason);
}

// Copies the source under source_name into a subfolder by one of three ways: from a handle already
// open, from the watched folder, or by path. An open handle wins over the folder, since it stays
// with the opened file whatever happens to the name. A message without a source path has nothing
// to copy. Failure is logged with the caller's line and not returned.
void copyTo(RizEdaviState& state, const MessageUnderWork& msg, const QString& folder, const LogLine& failed)
{
    if (msg.source_path.isEmpty())
        return;
    // Written inside the folder as opened, never through a link put in its
    // place; a source that stays (a watched file) is copied anew each time.
    const OwnFolder to = OpenSubfolder(state, folder);
    const HeldFile* held = msg.held_source && msg.held_source->IsOpen() ? msg.held_source : nullptr;
    const QString entry = OwnFolder::SplitPath(msg.source_path).second;
    if (msg.source_folder && !held) {
        // A watched file stays and is copied anew for every record: one
        // that does not fit is said once and waits, and is not copied (nor
        // its failure said) record after record.
        if (!to.IsOpen()) {
            Log(failed.level, failed.destinations, failed.text);
            return;
        }
        const WatchedCopies::CopyEnd end = WatchedCopies::Copy(
            state, *msg.source_folder, entry, to.Fd(), to.Path(), 3,
            [&] { return to.CopyFrom(*msg.source_folder, entry, msg.source_name); });
        if (end == WatchedCopies::CopyEnd::NoRoom || end == WatchedCopies::CopyEnd::Failed)
            Log(failed.level, failed.destinations, failed.text);
        return;
    }
    // A folder that did not open skips the tries and goes straight to the failure line.
    const bool copied = to.IsOpen() && mdlZLCommon::RetryStep(3, 0.5, [&] {
        if (held)
            return to.LinkOrCopyHeld(*held, msg.source_name);
        return msg.source_folder ? to.CopyFrom(*msg.source_folder, entry, msg.source_name)
                                 : to.CopyFromPath(msg.source_path, msg.source_name);
    });
    if (!copied)
        Log(failed.level, failed.destinations, failed.text);
}

// Carries out a rejection in a fixed order: monitor state, log lines, early copy, notice, late
// copy. The two copy tests exclude each other, so one call copies the file once at most.
void reject(RizEdaviState& state, const MessageUnderWork& msg, const Rejection& r)
{
    MonitorState(QStringLiteral("bad"));
    for (const LogLine& l : r.lines)
        Log(l.level, l.destinations, l.text);
    if (r.copy == CopyOrder::BeforeNotice)
        copyTo(state, msg, QStringLiteral("bad"), r.failedCopy);
    notify(state, r.noticeText, r.noticeSender, r.noticeRecipient, r.noticeReason);
    if (r.copy == CopyOrder::AfterNotice)
        copyTo(state, msg, QStringLiteral("bad"), r.failedCopy);
}

QString maskedText(const MessageUnderWork& msg) { return mdlZLErrorLogging::MaskMessage(msg.text); }

QString sourceOf(const MessageUnderWork& msg) { return QStringLiteral(" Source: ") + msg.source_name; }

QString rejectedLine(const QString& recipient, const MessageUnderWork& msg)
{
    return QStringLiteral("Message rejected. Recipient: ") + recipient + QStringLiteral(" Sender: ") + msg.sender +
           sourceOf(msg);
}

const LogLine kCopyFailedDetail{kDetail, kMD, QStringLiteral("Unable to copy ascii file to bad folder.")};
const LogLine kCopyFailedGeneral{kGeneral, kMD, QStringLiteral("Unable to copy ascii file to bad folder")};

// Why a whole message fails: its first word is unknown, its first word is known but lacks the
// ascii service, or no word was left or accepted in an ad-hoc message or in a list.
enum class MessageCase { FirstUnknown, FirstNoAscii, AdhocNone, ListNone };

// The common form of a message's rejection: "Message rejected. Recipient: "
// with the recipient shown, the detail line, and the notice's reason and
// recipient.
void rejectedAs(Rejection& r, const MessageUnderWork& msg, const QString& shown, const QString& detail,
                const QString& reason, const QString& recipient)
{
    r.lines = {{kGeneral, kMDM, rejectedLine(shown, msg)}, {kDetail, kMD, detail}};
    r.noticeReason = reason;
    r.noticeRecipient = recipient;
}

// Chooses the wording, the notice's recipient and the copy order by reader and case, because the
// readers differ in them. For an ad-hoc failure, DropFile logs the whole recipients line and
// addresses the notice with the first word, while Registry and Socket do the reverse. Merging
// branches that look alike would change logs and notices. Registry and Socket set no copy.
void rejectMessage(RizEdaviState& state, const MessageUnderWork& msg, ReaderKind kind, MessageCase c,
                   const QString& firstWord)
{
    Rejection r;
    r.noticeText = maskedText(msg);
    r.noticeSender = msg.sender;
    switch (kind) {
    case ReaderKind::DropFile:
        r.copy = CopyOrder::AfterNotice;
        r.failedCopy = kCopyFailedDetail;
        switch (c) {
        case MessageCase::FirstUnknown:
            rejectedAs(r, msg, msg.recipients_line, QStringLiteral("Not a valid recipient"),
                       QStringLiteral("Not a valid Zephlink recipient"), msg.recipients_line);
            break;
        case MessageCase::FirstNoAscii:
            rejectedAs(r, msg, firstWord, QStringLiteral("Ascii Service not enabled for Recipient"),
                       QStringLiteral("Ascii Service not enabled for Recipient"), firstWord);
            break;
        case MessageCase::AdhocNone:
            rejectedAs(r, msg, msg.recipients_line, QStringLiteral("No valid ad-hoc pin numbers in message"),
                       QStringLiteral("No valid ad-hoc pin numbers in message"), firstWord);
            break;
        case MessageCase::ListNone:
            rejectedAs(r, msg, msg.recipients_line, QStringLiteral("No valid Recipients in message"),
                       QStringLiteral("No valid Recipients in message"), msg.recipients_line);
            break;
        }
        break;
    case ReaderKind::Pattern:
        switch (c) {
        case MessageCase::FirstUnknown:
        case MessageCase::FirstNoAscii:
            rejectedAs(r, msg, firstWord, QStringLiteral("Not a valid recipient"),
                       QStringLiteral("Not a valid Zephlink recipient"), msg.recipients_line);
            r.copy = CopyOrder::BeforeNotice;
            r.failedCopy = kCopyFailedGeneral;
            break;
        case MessageCase::AdhocNone:
        case MessageCase::ListNone: {
            const QString reason = c == MessageCase::AdhocNone ? QStringLiteral("No valid ad-hoc pin numbers in message")
                                                               : QStringLiteral("No valid Recipients in message");
            r.lines = {{kGeneral, kMDM, QStringLiteral("Message rejected. Sender: ") + msg.sender + sourceOf(msg)},
                       {kDetail, kMD, reason}};
            r.noticeReason = reason;
            r.noticeRecipient = firstWord;
            r.copy = CopyOrder::AfterNotice;
            r.failedCopy = kCopyFailedDetail;
            break;
        }
        }
        break;
    case ReaderKind::Registry:
    case ReaderKind::Socket:
        switch (c) {
        case MessageCase::FirstUnknown:
        case MessageCase::FirstNoAscii:
            rejectedAs(r, msg, firstWord, QStringLiteral("Not a valid recipient"),
                       QStringLiteral("Not a valid Zephlink recipient"), firstWord);
            break;
        case MessageCase::AdhocNone:
            rejectedAs(r, msg, firstWord, QStringLiteral("No valid ad-hoc pin numbers in message"),
                       QStringLiteral("No valid ad-hoc pin numbers in message"), msg.recipients_line);
            break;
        case MessageCase::ListNone:
            r.lines = {{kGeneral, kMD, QStringLiteral("Message rejected: No valid recipients in message")},
                       {kDebug, kMDM,
                        QStringLiteral("No valid recipients in message. Sender: ") + msg.sender + sourceOf(msg)}};
            r.noticeReason = QStringLiteral("No valid recipients in message");
            r.noticeRecipient = msg.recipients_line;
            break;
        }
        break;
    }
    reject(state, msg, r);
}

// Rejection of one word (step 15, and step 11 item 3 for an ad-hoc word that
// names a recipient without the ascii service).
void rejectWord(RizEdaviState& state, const MessageUnderWork& msg, ReaderKind kind, const QString& word,
                const LogLine& reasonLine, const QString& noticeReason, bool adhocWord)
{
    // Called once per refused word, so two refused words mean two sets of log lines, two notices
    // and, for DropFile and Pattern, two copy attempts. If no word of the message is accepted, the
    // caller adds a rejection of the whole message on top.
    Rejection r;
    r.lines = {{kGeneral, kMDM, rejectedLine(word, msg)}, reasonLine};
    r.noticeText = maskedText(msg);
    r.noticeSender = msg.sender;
    r.noticeRecipient = word;
    r.noticeReason = noticeReason;
    if (kind == ReaderKind::DropFile) {
        r.copy = CopyOrder::AfterNotice;
        r.failedCopy = adhocWord ? kCopyFailedGeneral : kCopyFailedDetail;
    } else if (kind == ReaderKind::Pattern) {
        r.copy = CopyOrder::BeforeNotice;
        r.failedCopy = kCopyFailedGeneral;
    }
    reject(state, msg, r);
}

// Runs once per row, after InsertQueueRow, so a message for three recipients reports good three
// times and, for DropFile and Pattern, tries the copy to process three times. A failed copy is
// only logged; the row stays as it is.
void acceptRow(RizEdaviState& state, const MessageUnderWork& msg, ReaderKind kind, const QString& shown)
{
    MonitorState(QStringLiteral("good"));
    Log(kGeneral, kMD, QStringLiteral("Message accepted. Recipient: ") + shown + QStringLiteral(" Sender: ") + msg.sender);
    if (kind == ReaderKind::DropFile || kind == ReaderKind::Pattern)
        copyTo(state, msg, QStringLiteral("process"),
               {kGeneral, kMD, QStringLiteral("Unable to copy ascii file to process folder")});
}

// The per-word queries of the readers without a cache.
std::optional<UserFlags> queryUser(RizEdaviState& state, const char* procedure, const QString& sql, const QString& user)
{
    // Serves three queries that select different columns, hence the HasField tests; a column not
    // selected leaves its flag at the initial value. The user field is not filled, so callers must
    // queue the word they searched for.
    return Guarded(procedure, [&]() -> std::optional<UserFlags> {
        auto rs = state.db->OpenRecordset(sql, 8, true, true, -1, {user});
        if (rs->Eof())
            return std::nullopt;
        UserFlags f;
        if (rs->HasField(QStringLiteral("ad_hoc")))
            f.ad_hoc = boolField(*rs, "ad_hoc");
        if (rs->HasField(QStringLiteral("multi_page")))
            f.multi_page = boolField(*rs, "multi_page");
        if (rs->HasField(QStringLiteral("ascii_service")))
            f.ascii_service = boolField(*rs, "ascii_service");
        else
            f.ascii_service = true;  // the query asked for it
        if (rs->HasField(QStringLiteral("local")))
            f.local = boolField(*rs, "local");
        if (rs->HasField(QStringLiteral("carrier")))
            f.carrier = mdlDatabase::NzText(rs->Fields(QStringLiteral("carrier")));
        return f;
    });
}

// A recipient without the ascii service gives no row here, so to the readers that query, it looks
// the same as an unknown name.
const QString kFirstWordSql = QStringLiteral(
    "SELECT \"ad_hoc\", \"multi_page\", \"carrier\" FROM \"users\" WHERE \"ascii_service\" = TRUE AND "
    "\"display_group\" = FALSE AND \"user\" = ? LIMIT 1");
// The service is selected rather than made a condition, because an ad-hoc word with a row but no
// service is refused, while a word without a row is taken as a PIN.
const QString kPinSql =
    QStringLiteral("SELECT \"ascii_service\", \"local\" FROM \"users\" WHERE \"user\" = ? LIMIT 1");
// These conditions match what the cache path tests for a list word: ascii service on, neither
// multi_page nor ad_hoc, and no display group, which FillRecipientCache leaves out. A change to
// one side must be made on the other.
const QString kListWordSql = QStringLiteral(
    "SELECT \"user\" FROM \"users\" WHERE \"ascii_service\" = TRUE AND \"multi_page\" = FALSE AND \"ad_hoc\" = FALSE "
    "AND \"display_group\" = FALSE AND \"user\" = ? LIMIT 1");

}  // namespace

void Log(const QString& level, const QString& destinations, const QString& text)
{
    mdlZLErrorLogging::LogEvent(level, destinations, QStringLiteral("general"), text);
}

void MonitorState(const QString& state)
{
    mdlZLErrorLogging::LogEvent(QStringLiteral("general"), QStringLiteral("monitor"), state, QString());
}

// Limits a text to 16000 characters as ZlText counts them, which need not equal the QString's
// size. A text of 16000 passes unchanged; one of 16001 is cut and leaves a log line with both
// figures.
QString CutMessageText(const QString& text)
{
    constexpr int kMaxChars = 16000;
    const qsizetype chars = ZlText::CharCount(text);
    if (chars <= kMaxChars)
        return text;
    Log(kDetail, kMD, QStringLiteral("Message cut to %1 characters (it had %2)").arg(kMaxChars).arg(chars));
    return ZlText::CutChars(text, kMaxChars);
}

// Must use the same LookupKey as FillRecipientCache, or rows would be stored under keys that are
// not asked for. No result means an unknown user or a display group, since those are not stored.
std::optional<UserFlags> RecipientCache::find(const QString& user) const
{
    auto it = rows.constFind(RecipientKeys::LookupKey(user));
    if (it == rows.constEnd())
        return std::nullopt;
    return *it;
}

void FillRecipientCache(RizEdaviState& state, RecipientCache& cache, const char* procedure)
{
    // A cache that came out empty is read again at the next call. One with rows is reused as it
    // stands, so later changes to the users table are not seen through it.
    if (cache.filled && !cache.rows.isEmpty())
        return;
    Guarded(procedure, [&] {
        cache.rows.clear();
        auto rs = state.db->OpenRecordset(
            QStringLiteral("SELECT \"user\", \"ad_hoc\", \"multi_page\", \"ascii_service\", \"local\", "
                           "\"display_group\", \"carrier\" FROM \"users\""),
            8, true, true);
        for (; !rs->Eof(); rs->MoveNext()) {
            if (boolField(*rs, "display_group"))
                continue;
            UserFlags f;
            f.ad_hoc = boolField(*rs, "ad_hoc");
            f.multi_page = boolField(*rs, "multi_page");
            f.ascii_service = boolField(*rs, "ascii_service");
            f.local = boolField(*rs, "local");
            f.carrier = mdlDatabase::NzText(rs->Fields(QStringLiteral("carrier")));
            f.user = mdlDatabase::NzText(rs->Fields(QStringLiteral("user")));
            // By the key's lower case, as the engines find a word by its
            // query: a wider fold would page "sam" for a word "ſam".
            const QString key = RecipientKeys::LookupKey(f.user);
            // The first row of a name wins, as a look-up by name finds it.
            if (!cache.rows.contains(key))
                cache.rows.insert(key, f);
        }
    });
    cache.filled = true;
}

// Starts from the default settings, then merges the interface's record and after it the global
// one; keep that order when adding a source. The two records are declared outside the guarded step
// because the merges after it read them.
TemplateSettings PassSetUp(RizEdaviState& state, const char* procedure)
{
    TemplateSettings pass;
    mdlDatabase::DefaultTemplateSettings(pass);
    TemplateSettings interfaceRec;
    TemplateSettings globalRec;
    Guarded(procedure, [&] {
        mdlDatabase::DefaultTemplateSettings(interfaceRec);
        mdlDatabase::DefaultTemplateSettings(globalRec);
        mdlDatabase::LoadInterfaceAndGlobalTemplates(1, *state.db, interfaceRec, globalRec);
    });
    mdlDatabase::MergeTemplateSettings(pass, interfaceRec);
    mdlDatabase::MergeTemplateSettings(pass, globalRec);
    return pass;
}

// Builds one row from the shared fields of state and message and the caller's recipient fields.
// When msg.heldRows is set, the row is only appended there and nothing is written to the database,
// so whoever supplied the list has to store it. ascii_file stays empty for a message without a
// source path.
void InsertQueueRow(RizEdaviState& state, const MessageUnderWork& msg, const QString& user, const QString& pin,
                    const QString& carrier, const QString& originalRecipient, const char* procedure)
{
    InputQueueRow::QueueRow row;
    row.station = 1;
    row.creator_name = state.creator_name;
    row.creator_machine = state.creator_machine;
    row.retry_interval = state.retry_interval;
    row.user = user;
    row.pin = pin;
    row.message = msg.text;
    row.carrier = carrier;
    row.frm = msg.sender;
    row.original_recipient = originalRecipient;
    row.ascii_file = msg.source_path.isEmpty() ? QString() : msg.source_name;
    row.transaction = msg.transaction;
    if (msg.heldRows)
        msg.heldRows->append(row);
    else
        InputQueueRow::InsertQueueRow(*state.db, row, procedure);
}

// Queues msg for each valid word of its recipients line and records the outcome in msg.accepted.
// The first word rules: an unknown one ends the message, an ad_hoc one makes the others PINs, a
// multi_page one introduces a list without being queued itself, and any other is the first
// recipient of a plain list. The cache may be null, and only a DropFile uses it; the other kinds
// query.
void AcceptRecipients(RizEdaviState& state, MessageUnderWork& msg, ReaderKind kind, RecipientCache* cache,
                      const char* procedure)
{
    const bool useCache = kind == ReaderKind::DropFile && cache;
    // Step 8: the words of the recipients line.
    QString line = msg.recipients_line;
    // An apostrophe splits as well: O'Brien from these two readers becomes the words O and Brien.
    if (kind == ReaderKind::Registry || kind == ReaderKind::Socket) {
        // Quotes separate words as commas do.
        line.replace(QLatin1Char('"'), QLatin1Char(','));
        line.replace(QLatin1Char('\''), QLatin1Char(','));
    }
    line = SeparatorsToBlanks(line);
    // For "smith jones lee", first is "smith" and rest is "jones lee"; without a blank, rest is
    // empty. The cut to 40 characters below touches the first word alone.
    const int blank = line.indexOf(QLatin1Char(' '));
    QString first = blank < 0 ? line : line.left(blank);
    const QString rest = blank < 0 ? QString() : line.mid(blank + 1);
    first = mdlZLCommon::TrimWhitespace(ZlText::CutChars(first, 40));
    mdlZLCommon::WaitMs(0);

    // Step 10: the first word. A word the cache matched is queued under the
    // key its users row stores; one a query found, as written (the routing
    // compares as the query did).
    UserFlags firstFlags;
    QString firstKey = first;
    const auto queuedKey = [&](const std::optional<UserFlags>& f, const QString& word) {
        return useCache && f ? f->user : word;
    };
    if (useCache) {
        FillRecipientCache(state, *cache, procedure);
        const auto f = cache->find(first);
        if (!f) {
            rejectMessage(state, msg, kind, MessageCase::FirstUnknown, first);
            return;
        }
        if (!f->ascii_service) {
            rejectMessage(state, msg, kind, MessageCase::FirstNoAscii, first);
            return;
        }
        firstFlags = *f;
        firstKey = f->user;
    } else {
        const auto f = queryUser(state, procedure, kFirstWordSql, first);
        if (!f) {
            rejectMessage(state, msg, kind, MessageCase::FirstUnknown, first);
            return;
        }
        firstFlags = *f;
    }
    // The number is written only by the rows' durable commit, which makes
    // its count durable too: the draw itself needs no sync.
    msg.transaction = Guarded(procedure, [&] { return mdlDatabase::GetUniqueId(*state.db, DBObject::Commit::Lazy); });
    msg.accepted = false;

    if (firstFlags.ad_hoc) {
        // Step 11: the other words are PINs paged through the first word.
        if (rest.isEmpty()) {
            rejectMessage(state, msg, kind, MessageCase::AdhocNone, first);
            return;
        }
        const QString pins = (kind == ReaderKind::Registry || kind == ReaderKind::Socket) ? rest : SeparatorsToBlanks(rest);
        for (const QString& word : SplitWords(pins, 80)) {
            // There are three outcomes: a recipient with the service gets a row of its own, a
            // recipient without it is refused, and a word that is no recipient is taken as a PIN.
            // A mistyped name is therefore queued as a PIN, not refused.
            std::optional<UserFlags> f = useCache ? cache->find(word) : queryUser(state, procedure, kPinSql, word);
            if (f && f->ascii_service) {
                const QString key = queuedKey(f, word);
                // The row goes to the named recipient without a PIN; the ad-hoc word lends its
                // carrier only when that recipient is local.
                InsertQueueRow(state, msg, key, QString(), f->local ? firstFlags.carrier : QString(), key, procedure);
                msg.accepted = true;
                acceptRow(state, msg, kind, word);
            } else if (f) {
                const QString reason = useCache
                    ? QStringLiteral("Ad-hoc PIN/ID is a recipient with the ascii service disabled: ") + word
                    : QStringLiteral("Ad-hoc PIN/ID is a recipient w/o the ascii service enabled");
                rejectWord(state, msg, kind, word, {kGeneral, kMD, reason}, reason, true);
            } else {
                const QString shown = first + QLatin1Char('-') + word;
                // For first word "pager" and word "5551234", the row has user "pager", pin
                // "5551234" and original recipient "pager-5551234". The log shows the first word
                // as written, the row its queued key.
                InsertQueueRow(state, msg, firstKey, word, QString(), firstKey + QLatin1Char('-') + word, procedure);
                msg.accepted = true;
                acceptRow(state, msg, kind, shown);
            }
            mdlZLCommon::WaitMs(0);
        }
        // Reached with no row made for any word. Word rejections have already gone out by now, and
        // this adds one for the message as a whole.
        if (!msg.accepted)
            rejectMessage(state, msg, kind, MessageCase::AdhocNone, first);
        return;
    }

    // Step 12: a list of recipients and groups.
    QString list = firstFlags.multi_page ? rest : first + QLatin1Char(' ') + rest;
    list = list.trimmed();
    if (list.isEmpty()) {
        rejectMessage(state, msg, kind, MessageCase::ListNone, first);
        return;
    }
    const QStringList words = SplitWords(list, 40);
    for (int i = 0; i < words.size(); ++i) {
        const QString& word = words[i];
        bool ok = false;
        QString key = word;
        QString reasonLine;
        QString noticeReason;
        if (useCache) {
            const auto f = cache->find(word);
            // A list takes plain recipients only, so an ad_hoc or multi_page name inside it is
            // refused. The test of f comes first because the flags can be read only when an entry
            // was found.
            ok = f && f->ascii_service && !f->ad_hoc && !f->multi_page;
            key = queuedKey(f, word);
            reasonLine = f ? QStringLiteral("Not a valid recipient") : QStringLiteral("Recipient not found");
            noticeReason = reasonLine;
        } else {
            // The first word of a plain list was found by its own query.
            ok = (i == 0 && !firstFlags.multi_page) || queryUser(state, procedure, kListWordSql, word).has_value();
            reasonLine = QStringLiteral("Not a valid recipient");
            noticeReason = QStringLiteral("Not a valid Zephlink recipient");
        }
        if (ok) {
            InsertQueueRow(state, msg, key, QString(), QString(), key, procedure);
            msg.accepted = true;
            acceptRow(state, msg, kind, word);
        } else {
            rejectWord(state, msg, kind, word, {kDetail, kMD, reasonLine}, noticeReason, false);
        }
        mdlZLCommon::WaitMs(0);
    }
    if (!msg.accepted)
        rejectMessage(state, msg, kind, MessageCase::ListNone, first);
}

// The notice carries the masked text and the reason, with sender and recipient left empty; the log
// line names the source only.
void RejectIncomplete(RizEdaviState& state, MessageUnderWork& msg, const char*)
{
    Rejection r;
    r.lines = {{kGeneral, kMDM, QStringLiteral("Message rejected.") + sourceOf(msg)},
               {kDetail, kMD, QStringLiteral("Incomplete data file")}};
    r.noticeText = maskedText(msg);
    r.noticeReason = QStringLiteral("Incomplete data file");
    r.copy = CopyOrder::AfterNotice;
    r.failedCopy = kCopyFailedDetail;
    reject(state, msg, r);
}

// Rejects a record in which the recipient or the message was not found, as recipientMissing tells.
// The copy to bad is made before the notice here, whereas RejectIncomplete makes it afterwards.
void RejectRecordMissing(RizEdaviState& state, MessageUnderWork& msg, bool recipientMissing, const char*)
{
    Rejection r;
    if (recipientMissing) {
        r.lines = {{kGeneral, kMDM, QStringLiteral("Message rejected. Recipient: ") + msg.recipients_line + sourceOf(msg)},
                   {kDetail, kMD, QStringLiteral("Recipient not Found in text")}};
        r.noticeReason = QStringLiteral("Recipient not found in text");
    } else {
        r.lines = {{kGeneral, kMDM, rejectedLine(msg.recipients_line, msg)},
                   {kDetail, kMD, QStringLiteral("Message not found in text")}};
        r.noticeReason = QStringLiteral("Message not found in text");
    }
    r.copy = CopyOrder::BeforeNotice;
    r.failedCopy = kCopyFailedGeneral;
    reject(state, msg, r);
}

// Used by notify when the state has no sender of its own. Without a database it returns and no
// notice is written. The pick-up folder is prepared before the write, and only when
// roverid_enabled is set.
void DefaultSendNotifications(RizEdaviState& state, const QString& message, const QString& sender,
                              const QString& recipient, bool failed, const QString& reason)
{
    // The scheduler's notice writer, shared: its template, placeholders,
    // address checks and file layout.
    if (!state.db)
        return;
    NoticeFile::SchedulerNoticeSettings s;
    s.roverid_enabled = state.roverid_enabled;
    s.Postmaster = state.postmaster;
    s.Domain = state.domain;
    // The mail server's pick-up folder may not exist yet on a new
    // installation; the notice would otherwise halt the program.
    if (s.roverid_enabled)
        // Made when missing, inside the folders on its way as the home's rule
        // opens them (never through a link, nor into a folder others may write).
        OwnFolder(ctx().DB_Dir + QStringLiteral("MailOut/"), OwnFolder::Rule::Owned, FolderMaker::kMode);
    NoticeFile::WriteSchedulerNotices(*state.db, s, message, sender, recipient, failed, reason,
                                      mdlDatabase::NowCorrected());
}

}  // namespace RizEdavi
