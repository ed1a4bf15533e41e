// The security kind: the login accounts of the administration program and
// the desktop client, passwords in their stored scrambled form. A removal
// never takes the last account that holds the administrator right, so a
// peer's empty file cannot lock the administrators out.
#include "service/sync/SyncExport.h"
#include "service/sync/SyncExporters.h"
#include "service/sync/SyncItems.h"
#include "service/sync/SyncKinds.h"
#include "shared/db/DBObject.h"
#include "shared/db/RecordSet.h"
#include "shared/text/mdlZLCommonText.h"

namespace zlsync {

namespace {

using exchange::FieldKind;

constexpr qint64 kAdministratorRight = 1;

class Security : public ImportKind {
public:
    explicit Security(ImportPass& pass) : pass_(pass)
    {
        pass.Guarded(
            [&] {
                known_.Load(pass.env.db,
                            QStringLiteral("SELECT \"username\" FROM \"security\" ORDER BY \"username\""));
            },
            nullptr);
        pass.Yield();
    }
    const char* Pattern() const override { return "security*.csv"; }
    const char* ImportingText() const override { return "Importing Security file: "; }
    const char* StatsText() const override { return "Security import stats: "; }
    int Fields() const override { return 8; }
    bool YieldEachRow() const override { return false; }
    bool IsHeader(const QStringList& f) const override
    {
        return f[0].trimmed().toLower() == QLatin1String("username") ||
               f[1].trimmed().toLower() == QLatin1String("password");
    }
    void BeginFile() override { fileKeys_.Clear(); }
    bool RemovalRuns(const FileCounts&) const override { return RemovesAbsent(pass_.settings.securityType); }

    void Row(QStringList& f, FileCounts& counts) override
    {
        const QString name = mdlZLCommon::UnescapeText(f[0]);
        fileKeys_.Add(name);
        RowValues row;
        row.add(QStringLiteral("username"), name);
        row.add(QStringLiteral("password"), mdlZLCommon::UnescapeText(f[1]));
        row.add(QStringLiteral("rights"), NumberValue(f[2]));
        row.add(QStringLiteral("alias"), mdlZLCommon::UnescapeText(f[4]));
        row.add(QStringLiteral("display_group"), mdlZLCommon::UnescapeText(f[3]));
        row.add(QStringLiteral("sender"), mdlZLCommon::UnescapeText(f[5]));
        row.add(QStringLiteral("station"), NumberValue(f[6]));
        row.add(QStringLiteral("preset_msg_file"), mdlZLCommon::UnescapeText(f[7]));
        const int type = pass_.settings.securityType;
        const int known = known_.Find(name);
        if (known >= 0) {
            if (!UpdatesKnown(type))
                return;
            ++counts.updated;
            RowValues where;
            where.add(QStringLiteral("username"), known_.Name(known));
            row.values[0] = known_.Name(known);  // the stored name keeps its letters
            UpdateRow(pass_.env.db, QStringLiteral("security"), row, where);
        } else if (InsertsNew(type)) {
            ++counts.added;
            InsertRow(pass_.env.db, QStringLiteral("security"), row);
            known_.Add(name);
        }
    }

    void RemoveAbsent(FileCounts& counts) override
    {
        for (int i = 0; i < known_.Slots(); ++i) {
            if (!known_.Alive(i) || fileKeys_.Find(known_.Name(i)) >= 0)
                continue;
            const QString name = known_.Name(i);
            bool last = false;
            if (!pass_.Guarded([&] { last = lastAdministrator(name); }, &counts))
                continue;
            if (last) {
                pass_.Log(QStringLiteral("Refusing to remove the last administrator account"));
                continue;
            }
            ++counts.deleted;
            known_.Remove(i);
            pass_.Guarded(
                [&] {
                    pass_.env.db.Execute(QStringLiteral("DELETE FROM \"security\" WHERE (\"username\" = ?)"), -1,
                                         {name});
                },
                &counts);
            pass_.KeepAlive();
        }
    }

private:
    // Whether name holds the administrator right and no other account does.
    bool lastAdministrator(const QString& name)
    {
        auto rs = pass_.env.db.OpenRecordset(
            QStringLiteral("SELECT \"username\", \"rights\" FROM \"security\""));
        bool holds = false;
        int others = 0;
        for (; !rs->Eof(); rs->MoveNext()) {
            const bool admin = (qint64(rs->Fields(1).toCDbl().value_or(0)) & kAdministratorRight) != 0;
            if (!admin)
                continue;
            if (rs->Fields(0).toText() == name)
                holds = true;
            else
                ++others;
        }
        return holds && others == 0;
    }

    ImportPass& pass_;
    SyncKeys known_, fileKeys_;
};

}  // namespace

std::unique_ptr<ImportKind> SecurityKind(ImportPass& pass) { return std::make_unique<Security>(pass); }

void ExportSecurity(SyncEnv& env, const QString& path)
{
    ExportFile(env, path,
               {"Exporting Security file: ", " Security records exported",
                QStringLiteral("SELECT * FROM \"security\" ORDER BY \"username\""), {}, QStringLiteral("username"),
                {QStringLiteral("username"), QStringLiteral("password"), QStringLiteral("rights"),
                 QStringLiteral("display_group"), QStringLiteral("alias "), QStringLiteral("sender"),
                 QStringLiteral("station"), QStringLiteral("preset_msg_file")},
                [](const RecordSet& rs) {
                    auto text = [&](const char* c) {
                        return exchange::Field{FieldKind::EscapedText, VbValue(rs.Fields(QLatin1String(c)).toText())};
                    };
                    return QList<exchange::Field>{text("username"),
                                                  text("password"),
                                                  {FieldKind::Number, rs.Fields(QStringLiteral("rights"))},
                                                  text("display_group"),
                                                  text("alias"),
                                                  text("sender"),
                                                  {FieldKind::Number, rs.Fields(QStringLiteral("station"))},
                                                  text("preset_msg_file")};
                },
                {}});
}

}  // namespace zlsync
