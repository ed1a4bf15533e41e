// The one acceptance core of the ASCII interface's readers: the pass's template settings, the raw
// and interface filters, the recipient words, the checks against `users`, the queue rows, and
// rejections with their notices and copies in `process` and `bad`; what differs between drop
// files, pattern records, registry entries and window messages is the reader's ReaderKind.
// Database and file errors go to the program's handler under the reader's procedure and the step
// runs again; errors inside a filter are logged and the text kept.
#pragma once

#include "inputs/ascii/RizEdaviState.h"
#include "shared/db/TemplateSettings.h"
#include "shared/input/InputFilters.h"
#include "shared/input/InputQueueRow.h"
#include "shared/input/InputText.h"

#include <QHash>
#include <QString>

#include <optional>

#include <sys/stat.h>

namespace RizEdavi {

enum class ReaderKind { DropFile, Pattern, Registry, Socket };

// The message under work, one at a time.
// raw_text, source_path (the file copied into process/ and bad/; empty: no
// copies), held_source (a source removed once handled, as read: its copies
// are that file, shared where safe, never one put under its name since),
// aborted and filter_error are the filter stage's.
struct MessageUnderWork : InputFilters::FilterWork {
    QString source_name;  // ascii_file and the copies' name; the entry name / "WM" in the log lines
    QString recipients_line;
    QString sender;
    QString text;
    qint32 transaction = 0;
    bool accepted = false;
    // The folder source_path lies in as its reader opened it (a watched
    // folder), when it did: the copies are made from its entry there.
    const OwnFolder* source_folder = nullptr;
    // Set by the drop-file reader: the queue rows are held here and
    // committed together once the message is through, not one by one.
    QList<InputQueueRow::QueueRow>* heldRows = nullptr;
};

// One users row as the checks see it.
struct UserFlags {
    // The key as the users row stores it (the cache's rows only): a word
    // matched by its lower case is queued under it, so that the engine's
    // own comparison in the routing finds the row (SQLite's NOCASE folds
    // A-Z alone).
    QString user;
    bool ad_hoc = false;
    bool multi_page = false;
    bool ascii_service = false;
    bool local = false;
    QString carrier;
};

// The drop-file pass's recipient cache: every users row but display groups,
// names compared without regard to case; filled on first need.
struct RecipientCache {
    bool filled = false;
    QHash<QString, UserFlags> rows;  // key: RecipientKeys::LookupKey(user)
    std::optional<UserFlags> find(const QString& user) const;
};
void FillRecipientCache(RizEdaviState& state, RecipientCache& cache, const char* procedure);

// Step 1: defaults, then the interface template (10, "rizedavi"), then the
// global one; the first that sets a key decides it.
TemplateSettings PassSetUp(RizEdaviState& state, const char* procedure);

// Step 2 of drop files: the raw filter on the source file or its text.
inline void RawFilterDropFile(RizEdaviState& state, const TemplateSettings& pass, MessageUnderWork& msg)
{
    InputFilters::RawFilterDropFile(state.temp_folder, pass, msg);
}

// The filter on an exchange text (the interface filter of every reader, and
// the raw filter of pattern records and the hand-over): true when a filter
// ran and `text` holds its result (or, after a filter error, the input);
// msg.aborted when the filter deleted the message. raw selects the raw keys
// and log texts.
inline bool ExchangeFilter(RizEdaviState& state, const TemplateSettings& pass, bool raw, QString& text,
                           MessageUnderWork& msg)
{
    return InputFilters::ExchangeFilter(state.temp_folder, pass, raw, text, msg);
}

// Steps 8 to 16: words, checks, rows, acceptances and rejections. The cache
// serves drop files only; the other readers query per word.
void AcceptRecipients(RizEdaviState& state, MessageUnderWork& msg, ReaderKind kind, RecipientCache* cache,
                      const char* procedure);

// The message-level rejection of an empty text ("Incomplete data file") and
// of the two pattern-record cases.
void RejectIncomplete(RizEdaviState& state, MessageUnderWork& msg, const char* procedure);
void RejectRecordMissing(RizEdaviState& state, MessageUnderWork& msg, bool recipientMissing, const char* procedure);

// Step 13: one queue row, station 1, due at once (InputQueueRow's insert).
void InsertQueueRow(RizEdaviState& state, const MessageUnderWork& msg, const QString& user, const QString& pin,
                    const QString& carrier, const QString& originalRecipient, const char* procedure);

// The failure notice of the scheduler's notice writer: one mail per address
// of failurenotifylist.txt from failure.mtp, into <DB_Dir>MailOut/; nothing
// when notices are off or the list or template is missing.
void DefaultSendNotifications(RizEdaviState& state, const QString& message, const QString& sender,
                              const QString& recipient, bool failed, const QString& reason);

// The log call of these readers: event kind "general".
void Log(const QString& level, const QString& destinations, const QString& text);
// Monitor state "good" / "bad".
void MonitorState(const QString& state);

// The shared text helpers of the input interfaces; the word split takes at
// most 1,000 words plus one remainder.
using InputText::BytesOfChars;
using InputText::DecodeInput;
using InputText::SeparatorsToBlanks;
using InputText::TrimBlanks;
inline QStringList SplitWords(const QString& text, int cut) { return InputText::SplitWords(text, cut, 1000); }

// A message text as it is queued: at most 16,000 characters. A longer text
// is cut, and the cut is logged (detail) so that the sender's loss shows.
QString CutMessageText(const QString& text);

}  // namespace RizEdavi
