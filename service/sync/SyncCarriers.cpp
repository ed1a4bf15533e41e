// The carriers kind: the carriers file written from every carriers row, and
// its import with the removal of the carriers a file no longer holds (those
// no recipient or group still names) together with what refers to them.
#include "service/sync/SyncExport.h"
#include "service/sync/SyncExporters.h"
#include "service/sync/SyncItems.h"
#include "service/sync/SyncKinds.h"
#include "shared/db/DBObject.h"
#include "shared/db/RecordSet.h"
#include "shared/exchange/PeopleColumns.h"
#include "shared/text/mdlZLCommonText.h"

namespace zlsync {

namespace {

using exchange::Column;
using exchange::FieldKind;

// The import and ExportCarriers share this table, so a written file has the field order that Row
// expects back. Position 0 must stay the carrier key: Row reads it from f[0] and replaces
// row.values[0].
const exchange::ColumnTable& carrierColumns() { return exchange::CarrierColumns(); }

// Control runs per file: BeginFile empties fileKeys_, Row collects the keys the file holds, and
// RemoveAbsent compares them with pass_.carriers. That list belongs to the pass, which is held by
// reference and must outlive this object.
class Carriers : public ImportKind {
public:
    explicit Carriers(ImportPass& pass) : pass_(pass) {}
    const char* Pattern() const override { return "carriers*.csv"; }
    const char* ImportingText() const override { return "Importing Carriers file: "; }
    const char* StatsText() const override { return "Carrier import stats: "; }
    int Fields() const override { return carrierColumns().Size(); }
    // Either name is enough, in any letter case and with blanks around it. Both positions are read
    // unchecked, so f must hold at least two fields.
    bool IsHeader(const QStringList& f) const override
    {
        return f[0].trimmed().toLower() == QLatin1String("carrier") ||
               f[1].trimmed().toLower() == QLatin1String("phone_number");
    }
    void BeginFile() override { fileKeys_.Clear(); }

    // Each table column indexes into f, so f must hold Fields() entries. The text columns are
    // unescaped in place first, so that the key taken from f[0] is already in its final form.
    void Row(QStringList& f, FileCounts& counts) override
    {
        const exchange::ColumnTable& table = carrierColumns();
        for (int i = 0; i < table.Size(); ++i)
            if (table.At(i).kind == FieldKind::EscapedText)
                f[i] = mdlZLCommon::UnescapeText(f[i]);
        const QString key = f[0];
        // Recorded before anything below can throw or return, so a row with a bad number, or one
        // the settings skip, still protects its carrier from RemoveAbsent.
        fileKeys_.Add(key);
        RowValues row;
        // NumberValue can throw here, before a count or the database has changed.
        for (int i = 0; i < table.Size(); ++i) {
            const Column& c = table.At(i);
            if (c.kind == FieldKind::Number)
                row.add(c.column, NumberValue(f[i]));
            else if (c.kind == FieldKind::YesNo)
                row.add(c.column, FlagValue(f[i]));
            else
                row.add(c.column, f[i]);
        }
        // An imported carrier starts with a clean retry count.
        row.add(QStringLiteral("retries"), 0);
        row.add(QStringLiteral("last_try"), NowValue());
        row.add(QStringLiteral("last_dialer"), 0);
        const int type = pass_.settings.carriersType;
        const int known = pass_.carriers.Find(key);
        if (known >= 0) {
            if (!UpdatesKnown(type))
                return;
            ++counts.updated;
            // The statement compares the key in SQL, while Find matches by folded name. The stored
            // spelling is therefore used, or the update could miss the row.
            RowValues where;
            where.add(QStringLiteral("carrier"), pass_.carriers.Name(known));
            row.values[0] = pass_.carriers.Name(known);  // the stored key keeps its letters
            UpdateRow(pass_.env.db, QStringLiteral("carriers"), row, where);
        } else if (InsertsNew(type)) {
            ++counts.added;
            // Listed at once, so a second row with the same key in the file goes down the known
            // branch instead of inserting the carrier twice.
            pass_.carriers.Add(key);
            InsertRow(pass_.env.db, QStringLiteral("carriers"), row);
        }
    }

    bool RemovalRuns(const FileCounts&) const override { return RemovesAbsent(pass_.settings.carriersType); }

    // Needs fileKeys_ complete, so it belongs after the file's last row. Removing a key only marks
    // its slot, which lets the loop remove while it walks without shifting i.
    void RemoveAbsent(FileCounts& counts) override
    {
        SyncKeys& known = pass_.carriers;
        for (int i = 0; i < known.Slots(); ++i) {
            if (!known.Alive(i) || fileKeys_.Find(known.Name(i)) >= 0)
                continue;
            const QString key = known.Name(i);
            // Starts as true so that a lookup that fails before giving an answer keeps the
            // carrier.
            bool inUse = true;
            if (!pass_.Guarded([&] { inUse = stillNamed(key); }, &counts) || inUse)
                continue;
            ++counts.deleted;
            known.Remove(i);
            // The statements of one carrier share a transaction, and each carrier has its own, so
            // a failure at one does not undo those removed earlier.
            pass_.Guarded([&] { pass_.env.db.Transaction([&] { cascade(key); }); }, &counts);
            pass_.KeepAlive();
        }
        pass_.Yield();
    }

private:
    bool stillNamed(const QString& key)
    {
        auto rs = pass_.env.db.OpenRecordset(
            QStringLiteral("SELECT 1 FROM \"users\" WHERE (\"carrier\" = ?) LIMIT 1"), 8, true, true, -1, {key});
        return !rs->Eof();
    }

    // Clears what refers to the carrier and deletes its own row last. The key is compared as
    // stored, so it must come from the known list and not from the file.
    void cascade(const QString& key)
    {
        DBObject& db = pass_.env.db;
        const QVariant now = NowValue();
        // Unsent messages are closed as failed, not deleted: sent, scheduled and error become true
        // and the lock is released. The last two values, key and false, fill the WHERE, so
        // messages already sent keep their state and times.
        db.Execute(QStringLiteral("UPDATE \"messages\" SET \"sent\" = ?, \"scheduled\" = ?, \"error\" = ?,"
                                  " \"date_time_sent\" = ?, \"last_try\" = ?, \"lock\" = ?"
                                  " WHERE (\"carrier\" = ?) AND (\"sent\" = ?)"),
                   -1, {true, true, true, now, now, false, key, false});
        db.Execute(QStringLiteral("DELETE FROM \"templates\" WHERE (\"type\" = 30) AND (\"name\" = ?)"), -1, {key});
        db.Execute(QStringLiteral("UPDATE \"dialers\" SET \"reply_carrier\" = '' WHERE (\"reply_carrier\" = ?)"), -1,
                   {key});
        db.Execute(QStringLiteral("UPDATE \"dialers\" SET \"carrier\" = '', \"dedicated\" = ? WHERE (\"carrier\" = ?)"),
                   -1, {false, key});
        db.Execute(QStringLiteral("UPDATE \"carriers\" SET \"failover\" = '' WHERE (\"failover\" = ?)"), -1, {key});
        db.Execute(QStringLiteral("DELETE FROM \"carriers\" WHERE (\"carrier\" = ?)"), -1, {key});
    }

    ImportPass& pass_;
    SyncKeys fileKeys_;
};

}  // namespace

std::unique_ptr<ImportKind> CarriersKind(ImportPass& pass) { return std::make_unique<Carriers>(pass); }

// The lambda holds table by reference, which is fine because ExportFile calls it only before
// returning. The final empty member is the seen callback, which ExportFile then skips.
void ExportCarriers(SyncEnv& env, const QString& path)
{
    const exchange::ColumnTable& table = carrierColumns();
    ExportFile(env, path,
               {"Exporting Carriers file: ", " Carrier records exported",
                QStringLiteral("SELECT * FROM \"carriers\" ORDER BY \"carrier\""), {}, QStringLiteral("carrier"),
                table.Headers(), [&](const RecordSet& rs) { return table.RowFields(rs); }, {}});
}

}  // namespace zlsync
