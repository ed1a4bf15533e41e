/*
 * Merges the archived recipient, group and message files into the archive database. Each import
 * returns at once when no file has its prefix; otherwise it hands readArchiveFiles a header test
 * and a function that turns a row into one SQL statement, and readArchiveFiles runs those
 * statements in batches through ExchangeDb(). Recipients and group headers share usersStatement,
 * as both are rows of the users table. The key lists grow while statements are built, so a list a
 * pass adds to must also be handed to readArchiveFiles. Group headers go before group members,
 * because a member row needs its group among the keys.
 */
#include "admin/exchange/ArchivedPeople.h"

#include "admin/exchange/ArchiveFiles.h"
#include "admin/exchange/ExchangeFrame.h"
#include "admin/groups/MembershipRow.h"
#include "database/AdminShell.h"
#include "shared/db/DBObject.h"
#include "shared/db/QueryObject.h"
#include "shared/db/mdlDatabase.h"
#include "shared/exchange/ExchangeFileReader.h"
#include "shared/exchange/PeopleColumns.h"
#include "shared/log/ErrorGuard.h"
#include "shared/text/mdlZLCommonRegional.h"
#include "shared/text/mdlZLCommonText.h"

#include <QCoreApplication>

#include <functional>
#include <optional>

namespace zladmin {

using namespace exchange;

namespace {

// Lets the windows redraw during a long import. User input is held back, so no click or key can
// start another command in the middle of a file.
void repaint() { QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents); }

// A row's statement, or "" to pass it over.
using RowStatement = std::function<QString(const QStringList& fields, int fileNumber, int row)>;

// Every file of prefix through rowStatement, each in one transaction; the
// key lists the caller keeps are marked before and dropped back on refusal.
void readArchiveFiles(const QString& folder, const QString& prefix, int fields, int stopField,
                      const std::function<bool(const QStringList&)>& isHeader, const RowStatement& statement,
                      const QList<KnownKeys*>& lists)
{
    // The callback's result says whether the file was read whole. Only ReadRow stands inside the
    // try, so an error from Execute is not taken for a file cut short.
    ImportArchiveFiles(ArchiveFiles(folder, prefix), lists, [&](ExchangeFileReader& reader, int fileNumber) {
        QStringList batch, row;
        // Counts the data rows of one file for the progress text: it starts again with each file,
        // leaves headers out, and includes rows that yield no statement.
        int number = 0;
        while (!reader.AtEnd()) {
            try {
                reader.ReadRow(fields, row);
            } catch (const ZlError&) {
                return false;  // cut short
            }
            // A last field still holding kNotReadIn means the row has too few fields. Either this
            // or an empty stop field gives up the whole file, not just the row.
            if (row.value(fields - 1) == ExchangeFileReader::kNotReadIn || row.value(stopField).isEmpty())
                return false;
            if (isHeader(row))
                continue;
            const QString s = statement(row, fileNumber, ++number);
            if (!s.isEmpty())
                batch << s;
            // With 250 statements, two batches of 100 run here and the last 50 run after the loop.
            // Emptying the batch keeps a statement from running twice.
            if (batch.size() >= 100) {
                for (const QString& q : batch)
                    ExchangeDb().Execute(q, 30);
                batch.clear();
                repaint();
            }
        }
        for (const QString& q : batch)
            ExchangeDb().Execute(q, 30);
        return true;
    });
}

// A date field: Null when empty, nothing when unreadable (its column is
// left out).
std::optional<VbValue> dateField(const QString& field, bool timeOfDayOnly)
{
    const QString t = field.trimmed();
    if (t.isEmpty())
        return VbValue::Null();
    const QDateTime when = mdlZLCommon::ParseLocalDateTime(t);
    if (!when.isValid())
        return std::nullopt;
    // With timeOfDayOnly the field's own date is dropped: a value of 3 May 08:15 read on 10 June
    // becomes 10 June 08:15.
    return VbValue(timeOfDayOnly ? QDateTime(mdlDatabase::NowCorrected().date(), when.time()) : when);
}

// A number, date or yes/no field added to the statement as its column's
// kind reads it (a date of the day's time when timeOfDayOnly); texts are
// the caller's. Refused: a number that is no number passes the row over.
enum class KindAdded { Added, None, Refused };
// None tells the caller that nothing was added and that it must decode the field as text itself.
// On Refused, q already holds the columns before this one, so the caller has to drop the whole
// statement.
KindAdded addByKind(QueryObject& q, const Column& column, const QString& field, bool timeOfDayOnly)
{
    switch (column.kind) {
    case FieldKind::Number: {
        const std::optional<VbValue> n = ArchiveNumberField(field);
        if (!n)
            return KindAdded::Refused;
        q.Add(column.column, *n);
        return KindAdded::Added;
    }
    // An empty field is still added, as Null, while an unreadable one leaves the stored value
    // alone on an update. Both count as Added, so the caller does not try the field again as text.
    case FieldKind::RawText: {
        // An unreadable date leaves its column out.
        if (const std::optional<VbValue> d = dateField(field, timeOfDayOnly))
            q.Add(column.column, *d, 7);
        return KindAdded::Added;
    }
    case FieldKind::YesNo:
        q.Add(column.column, VbValue(DecodeYesNo(field)));
        return KindAdded::Added;
    default:
        return KindAdded::None;
    }
}

// Why a row whose number field is no number is passed over.
QString noNumberText(const Column& column)
{
    return QStringLiteral("its ") + column.column + QStringLiteral(" is no number");
}

// The users statement of a recipients or group-headers row (what: "Recipient"
// or "Group"): insert, or the stored key's update; "" when a number is no
// number, which the log says.
QString usersStatement(const QStringList& f, KnownKeys& keys, bool lowerFailover, const QString& what)
{
    const ColumnTable& c = UserColumns();
    const QString key = c.Decode(f, kUserKey).toText().toLower();
    // Find gives the key's place in the list, or 0 when it is not there. The number serves twice:
    // it chooses update (0) or insert (1) here, and fetches the stored spelling for the Where
    // below.
    const qint32 known = keys.Find(key);
    QueryObject q;
    q.Clear();
    q.TableName = QStringLiteral("users");
    q.QueryType = known ? 0 : 1;
    // The key is written on an insert only, so an update keeps the spelling the table already has.
    if (!known)
        q.Add(QStringLiteral("user"), key);
    // Starts at 1 because field 0, the user key, is dealt with above.
    for (int i = 1; i < c.Size(); ++i) {
        const Column& column = c.At(i);
        const KindAdded added = addByKind(q, column, f.value(i), true);
        // Leaves before keys.Add, so the key of a refused new row stays unknown and a later good
        // row with the same key is still an insert.
        if (added == KindAdded::Refused) {
            LogRowRefused(what, key, noNumberText(column));
            return QString();
        }
        if (added == KindAdded::None) {
            // The template column is only unescaped; the other text columns go through the
            // treatment the column table gives them.
            QString v = column.column == QLatin1String("template") ? mdlZLCommon::UnescapeText(f.value(i))
                                                                   : c.Decode(f, i).toText();
            // A failover "JSmith" becomes "jsmith" in a recipients row and stays "JSmith" in a
            // group header, where lowerFailover is false.
            if (i == kUserFailover && lowerFailover)
                v = v.toLower();
            q.Add(column.column, v);
        }
    }
    // A new key is added as soon as its insert is built. If "ann" comes twice, in one file or in
    // two, the first row inserts her and the second finds her and updates.
    if (known)
        q.Where = QStringLiteral("[user] =") + mdlDatabase::SqlText(keys.List().GetNameByIndex(known));
    else
        keys.Add(key);
    return q.Build();
}

// Either heading is enough. The test is put to every row, so a heading repeated further down is
// passed over as well.
bool usersHeader(const QStringList& f)
{
    return f.value(0).trimmed().toLower() == QLatin1String("user") ||
           f.value(1).trimmed().toLower() == QLatin1String("full_name");
}

}  // namespace

void ImportArchivedRecipients(QString& folder)
{
    if (ArchiveFiles(folder, QStringLiteral("recipients")).isEmpty())
        return;
    KnownKeys keys;
    // A failed load does not stop the import: the rows are then matched against whatever the list
    // holds.
    SkipFailure([&] { keys.Load(ExchangeDb(), QStringLiteral("SELECT [user] FROM [users] ORDER BY [user]"), true); });
    ExchangeProgress progress;
    readArchiveFiles(
        folder, QStringLiteral("recipients"), UserColumns().Size(), kUserKey, usersHeader,
        [&](const QStringList& f, int file, int row) {
            progress.Show(QStringLiteral("Importing Recipients (file/recipient): %1/%2").arg(file).arg(row));
            // Every key the service archived is taken back, whatever the add
            // page would say to it typed.
            return usersStatement(f, keys, true, QStringLiteral("Recipient"));
        },
        {&keys});
    progress.Flush();
    CurrentAdminShell().HideWait();
}

void ImportArchivedGroups(QString& folder)
{
    if (ArchiveFiles(folder, QStringLiteral("group-headers")).isEmpty())
        return;
    // keys holds the user names and pairs the group and member couples. Each pass below hands over
    // only the list it adds to; the member pass merely reads keys.
    KnownKeys keys, pairs;
    SkipFailure([&] {
        keys.Load(ExchangeDb(), QStringLiteral("SELECT [user] FROM [users] ORDER BY [user]"), true);
        pairs.Load(ExchangeDb(), QStringLiteral("SELECT [group], [user] FROM [groups] ORDER BY [group], [user]"), true);
    });
    ExchangeProgress progress;
    readArchiveFiles(
        folder, QStringLiteral("group-headers"), UserColumns().Size(), kUserKey, usersHeader,
        [&](const QStringList& f, int file, int row) {
            progress.Show(QStringLiteral("Importing Groups (file/group): %1/%2").arg(file).arg(row));
            return usersStatement(f, keys, false, QStringLiteral("Group"));
        },
        {&keys});
    // Two fields to a row, with the group as the stop field: a row without a group gives up its
    // file.
    readArchiveFiles(
        folder, QStringLiteral("group-members"), 2, 0,
        [](const QStringList& f) {
            return f.value(0).trimmed().toLower() == QLatin1String("group") ||
                   f.value(1).trimmed().toLower() == QLatin1String("user");
        },
        [&](const QStringList& f, int file, int row) {
            progress.Show(QStringLiteral("Importing Group Members (file/member): %1/%2").arg(file).arg(row));
            const QString group = mdlZLCommon::TrimBlanks(mdlZLCommon::UnescapeText(f[0])).toLower();
            const QString member = mdlZLCommon::TrimBlanks(mdlZLCommon::UnescapeText(f[1])).toLower();
            // The keys include the groups the header pass has just added, so a group and its
            // members can arrive in the same run.
            if (keys.Find(group) == 0) {
                LogRowRefused(QStringLiteral("Group member"), member + QStringLiteral("\" of \"") + group,
                              QStringLiteral("no such group"));
                return QString();
            }
            // A membership has nothing to update, so a known pair yields no statement. Adding the
            // pair below makes a repeat within the files count as known too.
            if (pairs.FindPair(group, member) != 0)
                return QString();
            pairs.Add(group, VbValue(member));
            return groups::MembershipInsert(group, member);
        },
        {&pairs});
    progress.Flush();
    CurrentAdminShell().HideWait();
}

void ImportArchivedMessages(QString& folder)
{
    if (ArchiveFiles(folder, QStringLiteral("messages")).isEmpty())
        return;
    ExchangeProgress progress;
    const ColumnTable& c = MessageColumns();
    // Every message row is an insert that is checked against no stored key, hence the empty list
    // of key lists at the end of the call.
    readArchiveFiles(
        folder, QStringLiteral("messages"), c.Size(), 0,
        [](const QStringList& f) {
            return f.value(0).trimmed().toLower() == QLatin1String("user") ||
                   f.value(1).trimmed().toLower() == QLatin1String("pin");
        },
        [&](const QStringList& f, int file, int row) {
            progress.Show(QStringLiteral("Importing Messages (file/message): %1/%2").arg(file).arg(row));
            QueryObject q;
            q.Clear();
            q.QueryType = 1;
            q.TableName = QStringLiteral("messages");
            for (int i = 0; i < c.Size(); ++i) {
                const Column& column = c.At(i);
                if (column.column == QLatin1String("message_id"))
                    continue;  // the archive numbers its own rows
                // Messages keep their full date and time, unlike the users columns, which keep
                // only the time of day.
                const KindAdded added = addByKind(q, column, f.value(i), false);
                if (added == KindAdded::Refused) {
                    LogRowRefused(QStringLiteral("Message for"), mdlZLCommon::UnescapeText(f.value(0)).toLower(),
                                  noNumberText(column));
                    return QString();
                }
                if (added == KindAdded::None) {
                    QString v = mdlZLCommon::UnescapeText(f.value(i));
                    // Field 0 is the user, put in lower case as usersStatement does with its keys.
                    if (i == 0)
                        v = v.toLower();
                    q.Add(column.column, v);
                }
                // lock and retries start at false and 0. Each rides on another column, so taking
                // mail_file or station out of the column table would also drop its companion from
                // the insert.
                if (column.column == QLatin1String("mail_file"))
                    q.Add(QStringLiteral("lock"), false);
                if (column.column == QLatin1String("station"))
                    q.Add(QStringLiteral("retries"), qint32(0));
            }
            return q.Build();
        },
        {});
    progress.Flush();
    CurrentAdminShell().HideWait();
}

}  // namespace zladmin
