// The on-call schedule and the ad-hoc map: rows whose identity across
// servers is the joined text of the columns that travel (the record number
// is each database's own), so a row is either there or inserted, and a row
// a file lacks is deleted by its record number.
#include "service/sync/SyncExport.h"
#include "service/sync/SyncExporters.h"
#include "service/sync/SyncItems.h"
#include "service/sync/SyncKinds.h"
#include "shared/db/DBObject.h"
#include "shared/db/RecordSet.h"
#include "shared/db/mdlDatabase.h"
#include "shared/exchange/PeopleColumns.h"
#include "shared/log/ZlError.h"
#include "shared/text/VbValue.h"
#include "shared/text/mdlZLCommonDates.h"
#include "shared/text/mdlZLCommonRegional.h"
#include "shared/text/mdlZLCommonText.h"

namespace zlsync {

namespace {

using exchange::FieldKind;

QString scheduleTimeText(const VbValue& stored) { return exchange::DateTimeText(stored); }

QString dayText(const VbValue& v) { return QString::number(qint64(v.toCDbl().value_or(0))); }

QString onCallKey(const QString& group, const QString& user, const QString& startDay, const QString& startTime,
                  const QString& stopDay, const QString& stopTime)
{
    return QStringList{group.toLower(), user.toLower(), startDay, startTime, stopDay, stopTime}.join(QLatin1Char('|'));
}

// The record number the database gave an inserted row.
qint64 insertReturningId(DBObject& db, const QString& table, const RowValues& row)
{
    QStringList names, marks;
    for (const QString& c : row.columns) {
        names << QLatin1Char('"') + c + QLatin1Char('"');
        marks << QStringLiteral("?");
    }
    auto rs = db.OpenOnce(QStringLiteral("INSERT INTO \"%1\" (%2) VALUES (%3) RETURNING \"record_id\"")
                              .arg(table, names.join(QStringLiteral(", ")), marks.join(QStringLiteral(", "))),
                          row.values, DBObject::Commit::Durable);
    return rs->Eof() ? 0 : qint64(rs->Fields(0).toCDbl().value_or(0));
}

// What the two kinds share: a keys list of their table, the file's keys and
// the removal by record number.
class KeyedRows : public ImportKind {
public:
    explicit KeyedRows(ImportPass& pass) : pass_(pass) {}
    void BeginFile() override { fileKeys_.Clear(); }
    bool YieldEachRow() const override { return yieldEachRow_; }

    void RemoveAbsent(FileCounts& counts) override
    {
        for (int i = 0; i < known_.Slots(); ++i) {
            if (!known_.Alive(i) || fileKeys_.Find(known_.Name(i)) >= 0)
                continue;
            const qint64 id = qint64(known_.Value(i).toCDbl().value_or(0));
            ++counts.deleted;
            known_.Remove(i);
            pass_.Guarded(
                [&] {
                    pass_.env.db.Execute(QStringLiteral("DELETE FROM \"%1\" WHERE (\"record_id\" = ?)").arg(table()),
                                         -1, {id});
                },
                &counts);
            pass_.KeepAlive();
        }
    }

protected:
    virtual QString table() const = 0;
    // Known key found: counted as updated when the types allow; else the
    // row is inserted and keeps the number the database gave it.
    void merge(const QString& key, const RowValues& row, bool updates, bool inserts, FileCounts& counts)
    {
        fileKeys_.Add(key);
        if (known_.Find(key) >= 0) {
            if (updates)
                ++counts.updated;
        } else if (inserts) {
            ++counts.added;
            known_.Add(key, VbValue(insertReturningId(pass_.env.db, table(), row)));
        }
    }

    ImportPass& pass_;
    SyncKeys known_, fileKeys_;
    bool yieldEachRow_ = true;
};

class OnCall : public KeyedRows {
public:
    explicit OnCall(ImportPass& pass) : KeyedRows(pass)
    {
        pass.Guarded(
            [&] {
                auto rs = pass.env.db.OpenRecordset(
                    QStringLiteral("SELECT \"group\", \"user\", \"start_day\", \"start_time\", \"stop_day\","
                                   " \"stop_time\", \"record_id\" FROM \"oncalltable\" ORDER BY \"group\", \"user\""));
                for (; !rs->Eof(); rs->MoveNext())
                    known_.Add(onCallKey(rs->Fields(0).toText(), rs->Fields(1).toText(), dayText(rs->Fields(2)),
                                         scheduleTimeText(rs->Fields(3)), dayText(rs->Fields(4)),
                                         scheduleTimeText(rs->Fields(5))),
                               rs->Fields(6));
            },
            nullptr);
        pass.Yield();
    }
    const char* Pattern() const override { return "oncall*.csv"; }
    const char* ImportingText() const override { return "Importing On Call Schedule file: "; }
    const char* StatsText() const override { return "On Call Schedule import stats: "; }
    int Fields() const override { return 6; }
    bool IsHeader(const QStringList& f) const override
    {
        return f[0].trimmed().toLower() == QLatin1String("group") || f[1].trimmed().toLower() == QLatin1String("user");
    }
    bool RemovalRuns(const FileCounts&) const override { return RemovesAbsent(pass_.settings.groupsType); }

    void Row(QStringList& f, FileCounts& counts) override
    {
        const QString group = mdlZLCommon::UnescapeText(f[0]).toLower();
        const QString user = mdlZLCommon::UnescapeText(f[1]).toLower();
        const int g = pass_.users.Find(group);
        if (g < 0 || !pass_.users.Value(g).toCBool().value_or(false) || pass_.users.Find(user) < 0)
            return;
        RowValues row;
        row.add(QStringLiteral("group"), group);
        row.add(QStringLiteral("user"), user);
        row.add(QStringLiteral("start_day"), exchange::WholeField(f[2]));
        row.add(QStringLiteral("start_time"), timeValue(f[3]));
        row.add(QStringLiteral("stop_day"), exchange::WholeField(f[4]));
        row.add(QStringLiteral("stop_time"), timeValue(f[5]));
        const int type = pass_.settings.groupsType;
        merge(onCallKey(group, user, f[2], f[3], f[4], f[5]), row, UpdatesKnown(type), InsertsNew(type), counts);
    }

protected:
    QString table() const override { return QStringLiteral("oncalltable"); }

private:
    static QVariant timeValue(const QString& text)
    {
        const QDateTime when = mdlZLCommon::ParseLocalDateTime(text);
        if (!when.isValid())
            throw ZlError(13, QStringLiteral("Type mismatch"));
        return mdlDatabase::BindValue(VbValue(when));
    }
};

QString ahmKey(const QString& first, const QString& last, const QString& recipient)
{
    return first + QLatin1Char('|') + last + QLatin1Char('|') + recipient.toLower();
}

class Ahm : public KeyedRows {
public:
    explicit Ahm(ImportPass& pass) : KeyedRows(pass)
    {
        yieldEachRow_ = false;
        pass.Guarded(
            [&] {
                auto rs = pass.env.db.OpenRecordset(
                    QStringLiteral("SELECT \"first_id\", \"last_id\", \"recipient\", \"record_id\" FROM \"ahm\""
                                   " ORDER BY \"first_id\", \"last_id\", \"recipient\""));
                for (; !rs->Eof(); rs->MoveNext())
                    known_.Add(ahmKey(rs->Fields(0).toText(), rs->Fields(1).toText(), rs->Fields(2).toText()),
                               rs->Fields(3));
            },
            nullptr);
        pass.Yield();
    }
    const char* Pattern() const override { return "adhocmap*.csv"; }
    const char* ImportingText() const override { return "Importing Ad-Hoc Map file: "; }
    const char* StatsText() const override { return "Ad-Hoc Map import stats: "; }
    int Fields() const override { return 3; }
    bool IsHeader(const QStringList& f) const override
    {
        return f[0].trimmed().toLower() == QLatin1String("first_id") ||
               f[1].trimmed().toLower() == QLatin1String("last_id");
    }
    bool RemovalRuns(const FileCounts&) const override { return pass_.settings.PeopleRemove(); }

    void Row(QStringList& f, FileCounts& counts) override
    {
        const QString first = mdlZLCommon::UnescapeText(f[0]);
        const QString last = mdlZLCommon::UnescapeText(f[1]);
        const QString recipient = mdlZLCommon::UnescapeText(f[2]).toLower();
        if (pass_.users.Find(recipient) < 0)
            return;
        RowValues row;
        row.add(QStringLiteral("first_id"), first);
        row.add(QStringLiteral("last_id"), last);
        row.add(QStringLiteral("recipient"), recipient);
        const SyncSettings& s = pass_.settings;
        merge(ahmKey(first, last, recipient), row, UpdatesKnown(s.recipientsType) || UpdatesKnown(s.groupsType),
              InsertsNew(s.recipientsType) || InsertsNew(s.groupsType), counts);
    }

protected:
    QString table() const override { return QStringLiteral("ahm"); }
};

}  // namespace

std::unique_ptr<ImportKind> OnCallKind(ImportPass& pass) { return std::make_unique<OnCall>(pass); }
std::unique_ptr<ImportKind> AhmKind(ImportPass& pass) { return std::make_unique<Ahm>(pass); }

void ExportOnCall(SyncEnv& env, const QString& path)
{
    ExportFile(env, path,
               {"Exporting On Call Schedule file: ", " On Call Schedule records exported",
                QStringLiteral("SELECT \"group\", \"user\", \"start_day\", \"start_time\", \"stop_day\", \"stop_time\""
                               " FROM \"oncalltable\" ORDER BY \"group\", \"user\""),
                {}, QStringLiteral("group"),
                {QStringLiteral("group"), QStringLiteral("user"), QStringLiteral("start_day"),
                 QStringLiteral("start_time"), QStringLiteral("stop_day"), QStringLiteral("stop_time")},
                [](const RecordSet& rs) {
                    return QList<exchange::Field>{
                        {FieldKind::EscapedText, VbValue(rs.Fields(0).toText().toLower())},
                        {FieldKind::EscapedText, VbValue(rs.Fields(1).toText().toLower())},
                        {FieldKind::Number, rs.Fields(2)},
                        {FieldKind::RawText, VbValue(scheduleTimeText(rs.Fields(3)))},
                        {FieldKind::Number, rs.Fields(4)},
                        {FieldKind::RawText, VbValue(scheduleTimeText(rs.Fields(5)))}};
                },
                {}});
}

void ExportAhm(SyncEnv& env, const QString& path)
{
    ExportFile(env, path,
               {"Exporting Ad-Hoc Map file: ", " Ad-Hoc Map records exported",
                QStringLiteral("SELECT \"first_id\", \"last_id\", \"recipient\" FROM \"ahm\""
                               " ORDER BY \"first_id\", \"last_id\""),
                {}, QStringLiteral("first_id"),
                {QStringLiteral("first_id"), QStringLiteral("last_id"), QStringLiteral("recipient")},
                [](const RecordSet& rs) {
                    return QList<exchange::Field>{{FieldKind::EscapedText, VbValue(rs.Fields(0).toText())},
                                                  {FieldKind::EscapedText, VbValue(rs.Fields(1).toText())},
                                                  {FieldKind::EscapedText, VbValue(rs.Fields(2).toText().toLower())}};
                },
                {}});
}

}  // namespace zlsync
