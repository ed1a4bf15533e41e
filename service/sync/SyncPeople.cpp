// The people kinds: recipients and group headers (one 50-column layout of a
// users row), group members, with the page step of an imported recipient or
// group and the removal, with their cascades, of those a file no longer holds.
#include "service/sync/SyncExport.h"
#include "service/sync/SyncExporters.h"
#include "service/sync/SyncItems.h"
#include "service/sync/SyncKinds.h"
#include "shared/db/DBObject.h"
#include "shared/exchange/PeopleColumns.h"
#include "shared/db/RecordSet.h"
#include "shared/files/mdlZLCommonFiles.h"
#include "shared/log/ZlError.h"
#include "shared/text/RecipientKeys.h"
#include "shared/text/mdlZLCommonDates.h"
#include "shared/text/mdlZLCommonText.h"
#include "shared/webpages/WebPages.h"

namespace zlsync {

namespace {

using exchange::FieldKind;
using exchange::Treatment;

enum Item { kUser = exchange::kUserKey, kCarrier = exchange::kUserCarrier, kWebService = exchange::kUserWebService,
            kTemplate = exchange::kUserTemplate, kCustom = exchange::kUserCustom, kText1 = exchange::kUserText1,
            kImage1 = exchange::kUserImage1, kGroupList = exchange::kUserGroupList,
            kFailover = exchange::kUserFailover };

const exchange::ColumnTable& peopleColumns() { return exchange::UserColumns(); }

bool headerLike(const QStringList& f, const char* first, const char* second)
{
    return f[0].trimmed().toLower() == QLatin1String(first) || f[1].trimmed().toLower() == QLatin1String(second);
}

// The statement's values of a people row; a time that reads as none marks
// the file and leaves its column out (the row still goes in).
RowValues peopleValues(ImportPass& pass, const QStringList& f, FileCounts& counts)
{
    const exchange::ColumnTable& table = peopleColumns();
    RowValues row;
    for (int i = 0; i < table.Size(); ++i) {
        const exchange::Column& c = table.At(i);
        if (c.kind == FieldKind::YesNo) {
            row.add(c.column, FlagValue(f[i]));
        } else if (c.kind == FieldKind::Number) {
            row.add(c.column, NumberValue(f[i]));
        } else if (c.kind == FieldKind::RawText) {
            try {
                row.add(c.column, TimeOfDayValue(f[i], pass.env.importDay));
            } catch (const ZlError& e) {
                pass.Error(e, &counts);
            }
        } else {
            row.add(c.column, f[i]);
        }
    }
    return row;
}

void unescapeTexts(QStringList& f)
{
    const exchange::ColumnTable& table = peopleColumns();
    for (int i = 0; i < table.Size(); ++i)
        if (table.At(i).kind == FieldKind::EscapedText)
            f[i] = mdlZLCommon::UnescapeText(f[i]);
}

// A template's lines, each ended by CR LF: a line ends at a CR, with or
// without the LF after it.
QString linesWithCrLf(const QString& text)
{
    if (text.isEmpty())
        return text;
    QString out;
    out.reserve(text.size() + 16);
    qsizetype start = 0;
    for (;;) {
        const qsizetype cr = text.indexOf(QLatin1Char('\r'), start);
        if (cr < 0) {
            out += text.mid(start) + QStringLiteral("\r\n");
            return out;
        }
        out += text.mid(start, cr - start) + QStringLiteral("\r\n");
        start = cr + 1;
        if (start < text.size() && text[start] == QLatin1Char('\n'))
            ++start;
        if (start >= text.size())
            return out;
    }
}

enum class Written { Inserted, Updated };

// The page of an imported recipient or group: written from its template
// when the web-form interface takes it, its folder cleared when an updated
// row no longer does. Groups that show their member list get theirs from
// the rebuild after the import.
void pageStep(ImportPass& pass, const QStringList& f, Written how, bool group, FileCounts& counts)
{
    const SyncEnv& env = pass.env;
    const QString key = f[kUser];
    const bool web = FlagValue(f[kWebService]);
    if (how == Written::Updated && (!env.zovera_enabled || !web)) {
        WebPages::ClearPageFolder(env.zovera_path, key);
        return;
    }
    if (!env.zovera_enabled || !web || f[kTemplate].isEmpty() || FlagValue(f[kCustom]) ||
        (group && FlagValue(f[kGroupList])))
        return;
    const QString templateFile = WebPages::TemplateFile(env.zovera_path, f[kTemplate]);
    if (templateFile.isEmpty() || WebPages::PageFolder(env.zovera_path, key).isEmpty() ||
        !mdlZLCommon::isfile(templateFile))
        return;
    const WebPages::PageTemplate page = WebPages::ReadTemplate(templateFile);
    if (!page.ok) {
        pass.Error(ZlError(75, QStringLiteral("Path/File access error: ") + templateFile), &counts);
        return;
    }
    WebPages::PageFields fields;
    fields.key = key;
    fields.action = env.zoveracgi_url;
    for (int i = 0; i < 10; ++i)
        fields.texts[i] = f[kText1 + i];
    for (int i = 0; i < 5; ++i)
        fields.images[i] = f[kImage1 + i];
    const QString text = WebPages::ExpandFields(linesWithCrLf(page.text), fields);
    if (WebPages::PageTooLarge(text)) {
        // The row stands; only its page is refused, so the file reads on.
        pass.Log(QStringLiteral("Web page of ") + key + QStringLiteral(" not written: larger than 1 MB"));
        return;
    }
    if (!WebPages::WritePage(env.zovera_path, key, text))
        pass.Error(ZlError(75, QStringLiteral("Path/File access error: ") +
                                   WebPages::PageFolder(env.zovera_path, key)),
                   &counts);
}

void closePendingMessages(DBObject& db, const QString& key)
{
    const QVariant now = NowValue();
    db.Execute(QStringLiteral("UPDATE \"messages\" SET \"sent\" = ?, \"scheduled\" = ?, \"error\" = ?,"
                              " \"date_time_sent\" = ?, \"last_try\" = ?, \"lock\" = ?"
                              " WHERE (\"user\" = ?) AND (\"sent\" = ?)"),
               -1, {true, true, true, now, now, false, key, false});
}

// What every removed recipient or group takes with it but its own groups
// rows and users row.
void personCascade(DBObject& db, const QString& key)
{
    closePendingMessages(db, key);
    db.Execute(QStringLiteral("DELETE FROM \"asciitable\" WHERE (\"user\" = ?)"), -1, {key});
    db.Execute(QStringLiteral("UPDATE \"users\" SET \"failover\" = '' WHERE (\"failover\" = ?)"), -1, {key});
    db.Execute(QStringLiteral("UPDATE \"dialers\" SET \"reply_recipient\" = '' WHERE (\"reply_recipient\" = ?)"), -1,
               {key});
}

// Drops the memberships naming key (as member, and as group when asked).
void forgetMemberships(SyncKeys& memberships, const QString& key, bool asGroupToo)
{
    // A key is its lower case: a wider fold would take "sam"'s memberships
    // with a removed "ſam".
    const QString k = RecipientKeys::LookupKey(key);
    for (int i = 0; i < memberships.Slots(); ++i) {
        if (!memberships.Alive(i))
            continue;
        if (RecipientKeys::LookupKey(memberships.Value(i).toText()) == k ||
            (asGroupToo && RecipientKeys::LookupKey(memberships.Name(i)) == k))
            memberships.Remove(i);
    }
}

class People : public ImportKind {
public:
    People(ImportPass& pass, bool groups) : pass_(pass), groups_(groups) {}
    const char* Pattern() const override { return groups_ ? "group-headers*.csv" : "recipients*.csv"; }
    const char* ImportingText() const override
    {
        return groups_ ? "Importing Groups header file: " : "Importing Recipients file: ";
    }
    const char* StatsText() const override
    {
        return groups_ ? "Group headers import stats: " : "Recipient import stats: ";
    }
    int Fields() const override { return peopleColumns().Size(); }
    bool IsHeader(const QStringList& f) const override { return headerLike(f, "user", "full_name"); }
    void BeginFile() override { fileKeys_.Clear(); }
    int type() const { return groups_ ? pass_.settings.groupsType : pass_.settings.recipientsType; }

    void Row(QStringList& f, FileCounts& counts) override
    {
        unescapeTexts(f);
        f[kUser] = f[kUser].toLower();
        if (!groups_)
            f[kFailover] = f[kFailover].toLower();
        const QString key = f[kUser];
        fileKeys_.Add(key, groups_);
        if (!ObjectKeyAllowed(key)) {
            pass_.Log((groups_ ? QStringLiteral("Group name refused - row skipped: ")
                               : QStringLiteral("Recipient name refused - row skipped: ")) +
                      key);
            return;
        }
        if (!groups_ && !carrierKnown(f[kCarrier]))
            return;
        const int known = pass_.users.Find(key);
        if (known >= 0) {
            if (!UpdatesKnown(type()))
                return;
            ++counts.updated;
            RowValues where;
            where.add(QStringLiteral("user"), pass_.users.Name(known));
            RowValues row = peopleValues(pass_, f, counts);
            row.values[kUser] = pass_.users.Name(known);  // the stored key keeps its letters
            UpdateRow(pass_.env.db, QStringLiteral("users"), row, where);
            pageStep(pass_, f, Written::Updated, groups_, counts);
        } else if (InsertsNew(type())) {
            ++counts.added;
            pass_.users.Add(key, groups_);
            InsertRow(pass_.env.db, QStringLiteral("users"), peopleValues(pass_, f, counts));
            pageStep(pass_, f, Written::Inserted, groups_, counts);
        }
    }

    bool RemovalRuns(const FileCounts&) const override { return RemovesAbsent(type()); }

    void RemoveAbsent(FileCounts& counts) override
    {
        SyncKeys& users = pass_.users;
        for (int i = 0; i < users.Slots(); ++i) {
            if (!users.Alive(i) || users.Value(i).toCBool().value_or(false) != groups_ ||
                fileKeys_.Find(users.Name(i)) >= 0)
                continue;
            const QString key = users.Name(i);
            ++counts.deleted;
            users.Remove(i);
            forgetMemberships(pass_.memberships, key, groups_);
            const bool removed = pass_.Guarded(
                [&] {
                    pass_.env.db.Transaction([&] {
                        DBObject& db = pass_.env.db;
                        personCascade(db, key);
                        if (!groups_)
                            db.Execute(QStringLiteral("DELETE FROM \"templates\" WHERE (\"type\" = 40) AND (\"name\" = ?)"),
                                       -1, {key});
                        db.Execute(QStringLiteral("DELETE FROM \"groups\" WHERE (\"user\" = ?)"), -1, {key});
                        if (groups_)
                            db.Execute(QStringLiteral("DELETE FROM \"groups\" WHERE (\"group\" = ?)"), -1, {key});
                        db.Execute(QStringLiteral("DELETE FROM \"users\" WHERE (\"user\" = ?)"), -1, {key});
                    });
                },
                &counts);
            // The page folder follows the commit.
            if (removed)
                WebPages::ClearPageFolder(pass_.env.zovera_path, key.trimmed());
            pass_.KeepAlive();
        }
    }

private:
    // The carriers a recipient may name: one this server has, or none.
    bool carrierKnown(const QString& carrier)
    {
        if (carrier.isEmpty() || carrier == QLatin1String("(none)") || carrier == QLatin1String("(local)"))
            return true;
        return pass_.carriers.Find(carrier) >= 0;
    }

    ImportPass& pass_;
    bool groups_;
    SyncKeys fileKeys_;
};

class Members : public ImportKind {
public:
    explicit Members(ImportPass& pass) : pass_(pass) {}
    const char* Pattern() const override { return "group-members*.csv"; }
    const char* ImportingText() const override { return "Importing Group members file: "; }
    const char* StatsText() const override { return "Group member import stats: "; }
    int Fields() const override { return 2; }
    bool IsHeader(const QStringList& f) const override { return headerLike(f, "group", "user"); }
    void BeginFile() override { fileKeys_.Clear(); }

    void Row(QStringList& f, FileCounts& counts) override
    {
        const QString group = mdlZLCommon::UnescapeText(f[0]).toLower();
        const QString member = mdlZLCommon::UnescapeText(f[1]).toLower();
        const int g = pass_.users.Find(group);
        if (g < 0 || !pass_.users.Value(g).toCBool().value_or(false) || pass_.users.Find(member) < 0)
            return;
        fileKeys_.Add(group, member);
        const int type = pass_.settings.groupsType;
        if (pass_.memberships.FindPair(group, member) >= 0) {
            if (UpdatesKnown(type))
                ++counts.updated;
        } else if (InsertsNew(type)) {
            pass_.memberships.Add(group, member);
            ++counts.added;
            RowValues row;
            row.add(QStringLiteral("group"), group);
            row.add(QStringLiteral("user"), member);
            InsertRow(pass_.env.db, QStringLiteral("groups"), row);
        }
    }

    // A members file that lacks a membership takes it away only under
    // "Add/Update/Remove", as every other kind's removal.
    bool RemovalRuns(const FileCounts&) const override { return RemovesAbsent(pass_.settings.groupsType); }

    void RemoveAbsent(FileCounts& counts) override
    {
        SyncKeys& known = pass_.memberships;
        for (int i = 0; i < known.Slots(); ++i) {
            if (!known.Alive(i) || fileKeys_.FindPair(known.Name(i), known.Value(i).toText()) >= 0)
                continue;
            const QString group = known.Name(i), member = known.Value(i).toText();
            ++counts.deleted;
            known.Remove(i);
            pass_.Guarded(
                [&] {
                    pass_.env.db.Execute(QStringLiteral("DELETE FROM \"groups\" WHERE (\"group\" = ?) AND (\"user\" = ?)"),
                                         -1, {group, member});
                },
                &counts);
            pass_.KeepAlive();
        }
    }

private:
    ImportPass& pass_;
    SyncKeys fileKeys_;
};

}  // namespace

std::unique_ptr<ImportKind> RecipientsKind(ImportPass& pass) { return std::make_unique<People>(pass, false); }
std::unique_ptr<ImportKind> GroupHeadersKind(ImportPass& pass) { return std::make_unique<People>(pass, true); }
std::unique_ptr<ImportKind> GroupMembersKind(ImportPass& pass) { return std::make_unique<Members>(pass); }

void ExportRecipients(SyncEnv& env, const QString& path)
{
    ExportFile(env, path,
               {"Exporting Recipients file: ", " Recipient records exported",
                QStringLiteral("SELECT * FROM \"users\" WHERE (\"group\" = ?) ORDER BY \"user\""), {false},
                QStringLiteral("user"), peopleColumns().Headers(),
                [](const RecordSet& rs) { return exchange::UserLine(rs, true); }, {}});
}

void ExportGroups(SyncEnv& env, const QString& headersPath, const QString& membersPath)
{
    if (ExportFile(env, headersPath,
                   {"Exporting Group Headers file: ", " Group Header records exported",
                    QStringLiteral("SELECT * FROM \"users\" WHERE (\"group\" = ?) ORDER BY \"user\""), {true},
                    QStringLiteral("user"), peopleColumns().Headers(),
                    [](const RecordSet& rs) { return exchange::UserLine(rs, false); }, {}}) < 0)
        return;
    ExportFile(env, membersPath,
               {"Exporting group members file: ", " Group Member records exported",
                QStringLiteral("SELECT \"group\", \"user\" FROM \"groups\" ORDER BY \"group\", \"user\""), {},
                QStringLiteral("group"), {QStringLiteral("group"), QStringLiteral("user")},
                [](const RecordSet& rs) {
                    return QList<exchange::Field>{
                        {FieldKind::EscapedText, VbValue(rs.Fields(QStringLiteral("group")).toText().toLower())},
                        {FieldKind::EscapedText, VbValue(rs.Fields(QStringLiteral("user")).toText().toLower())}};
                },
                {}});
}

}  // namespace zlsync
