// The template kinds: the carrier templates (type 30, named by a carrier)
// and recipient templates (type 40, named by a recipient) travel with their
// owners; only those two types are written or touched.
#include "service/sync/SyncExport.h"
#include "service/sync/SyncExporters.h"
#include "service/sync/SyncItems.h"
#include "service/sync/SyncKinds.h"
#include "shared/db/DBObject.h"
#include "shared/db/RecordSet.h"
#include "shared/exchange/ExchangeField.h"
#include "shared/text/mdlZLCommonText.h"

namespace zlsync {

namespace {

using exchange::FieldKind;

const QStringList& templateNames()
{
    static const QStringList names = {QStringLiteral("type"), QStringLiteral("name"), QStringLiteral("settings"),
                                      QStringLiteral("subject"), QStringLiteral("body")};
    return names;
}

class Templates : public ImportKind {
public:
    Templates(ImportPass& pass, int templateType) : pass_(pass), type_(templateType) {}
    bool carriers() const { return type_ == 30; }
    const char* Pattern() const override { return carriers() ? "carrier-templates*.csv" : "recipient-templates*.csv"; }
    const char* ImportingText() const override
    {
        return carriers() ? "Importing Carrier Templates file: " : "Importing Recipient Templates file: ";
    }
    const char* StatsText() const override
    {
        return carriers() ? "Carrier Template import stats: " : "Recipient Template import stats: ";
    }
    bool LongErrorsLine() const override { return false; }
    int Fields() const override { return 5; }
    int KeyField() const override { return 1; }
    bool IsHeader(const QStringList& f) const override
    {
        // The column-names line, and rows of another template type.
        const double type = exchange::LeadingNumber(f[0]);
        return f[0].trimmed().toLower() == QLatin1String("type") || f[1].trimmed().toLower() == QLatin1String("name") ||
               !exchange::FitsWholeColumn(type) || int(type) != type_;
    }
    void BeginFile() override { fileKeys_.Clear(); }
    int importType() const { return carriers() ? pass_.settings.carriersType : pass_.settings.recipientsType; }

    void Row(QStringList& f, FileCounts& counts) override
    {
        for (int i = 1; i < 5; ++i)
            f[i] = mdlZLCommon::UnescapeText(f[i]);
        QString name = f[1];
        if (carriers()) {
            // A carrier's template counts as present even where the carrier
            // is not known here.
            fileKeys_.Add(name);
            if (pass_.carriers.Find(name) < 0)
                return;
        } else {
            name = name.toLower();
            if (pass_.users.Find(name) < 0)
                return;
            fileKeys_.Add(name);
        }
        RowValues row;
        row.add(QStringLiteral("type"), type_);
        row.add(QStringLiteral("name"), name);
        row.add(QStringLiteral("settings"), f[2]);
        row.add(QStringLiteral("subject"), f[3]);
        row.add(QStringLiteral("body"), f[4]);
        const int known = pass_.templates.FindPair(name, QString::number(type_));
        if (known >= 0) {
            if (!UpdatesKnown(importType()))
                return;
            ++counts.updated;
            RowValues where;
            where.add(QStringLiteral("type"), type_);
            where.add(QStringLiteral("name"), pass_.templates.Name(known));
            row.values[1] = pass_.templates.Name(known);  // the stored name keeps its letters
            UpdateRow(pass_.env.db, QStringLiteral("templates"), row, where);
        } else if (InsertsNew(importType())) {
            ++counts.added;
            pass_.templates.Add(name, VbValue(qint32(type_)));
            InsertRow(pass_.env.db, QStringLiteral("templates"), row);
        }
    }

    bool RemovalRuns(const FileCounts&) const override { return RemovesAbsent(importType()); }

    void RemoveAbsent(FileCounts& counts) override
    {
        SyncKeys& known = pass_.templates;
        for (int i = 0; i < known.Slots(); ++i) {
            if (!known.Alive(i) || int(known.Value(i).toCDbl().value_or(0)) != type_ ||
                fileKeys_.Find(known.Name(i)) >= 0)
                continue;
            const QString name = known.Name(i);
            ++counts.deleted;
            known.Remove(i);
            pass_.Guarded(
                [&] {
                    pass_.env.db.Execute(
                        QStringLiteral("DELETE FROM \"templates\" WHERE (\"type\" = ?) AND (\"name\" = ?)"), -1,
                        {type_, name});
                },
                &counts);
            pass_.KeepAlive();
        }
    }

private:
    ImportPass& pass_;
    int type_;
    SyncKeys fileKeys_;
};

void exportTemplates(SyncEnv& env, const QString& path, int type)
{
    const bool carriers = type == 30;
    const QString query =
        carriers ? QStringLiteral("SELECT \"templates\".\"name\", \"templates\".\"settings\", \"templates\".\"subject\","
                                  " \"templates\".\"body\" FROM \"templates\" INNER JOIN \"carriers\""
                                  " ON \"templates\".\"name\" = \"carriers\".\"carrier\""
                                  " WHERE (\"templates\".\"type\" = 30) ORDER BY \"carriers\".\"carrier\"")
                 : QStringLiteral("SELECT \"templates\".\"name\", \"templates\".\"settings\", \"templates\".\"subject\","
                                  " \"templates\".\"body\" FROM \"templates\" INNER JOIN \"users\""
                                  " ON \"templates\".\"name\" = \"users\".\"user\""
                                  " WHERE (\"templates\".\"type\" = 40) AND (\"users\".\"group\" = ?)"
                                  " ORDER BY \"users\".\"user\"");
    ExportFile(env, path,
               {carriers ? "Exporting Carrier Templates file: " : "Exporting Recipient Templates file: ",
                carriers ? " Carrier Template records exported" : " Recipient Template records exported", query,
                carriers ? QVariantList{} : QVariantList{false}, QStringLiteral("name"), templateNames(),
                [carriers, type](const RecordSet& rs) {
                    const QString name = rs.Fields(QStringLiteral("name")).toText();
                    return QList<exchange::Field>{
                        {FieldKind::Constant, VbValue(qint32(type))},
                        {FieldKind::EscapedText, VbValue(carriers ? name : name.toLower())},
                        {FieldKind::EscapedText, VbValue(rs.Fields(QStringLiteral("settings")).toText())},
                        {FieldKind::EscapedText, VbValue(rs.Fields(QStringLiteral("subject")).toText())},
                        {FieldKind::EscapedText, VbValue(rs.Fields(QStringLiteral("body")).toText())}};
                },
                {}});
}

}  // namespace

std::unique_ptr<ImportKind> CarrierTemplatesKind(ImportPass& pass) { return std::make_unique<Templates>(pass, 30); }
std::unique_ptr<ImportKind> RecipientTemplatesKind(ImportPass& pass) { return std::make_unique<Templates>(pass, 40); }

void ExportCarrierTemplates(SyncEnv& env, const QString& path) { exportTemplates(env, path, 30); }
void ExportRecipientTemplates(SyncEnv& env, const QString& path) { exportTemplates(env, path, 40); }

}  // namespace zlsync
