/*
 * Carries the carriers table to and from "carriers.csv". Export and import each fill a description
 * of the job and pass it to RunExport or RunImport, which call back for the parts special to
 * carriers. On import, prepare has to run before build, because build uses the key list that
 * prepare creates. CarrierStatement then turns a row into an insert, an update or nothing, and a
 * new carrier gets its tree node through afterCommit.
 */
#include "admin/exchange/CarriersFile.h"

#include "admin/exchange/ExchangeFrame.h"
#include "admin/shell/mdlZLAdmin.h"
#include "admin/shell/tadmin.h"
#include "admin/shell/treeform.h"
#include "admin/tree/ObjectBranches.h"
#include "shared/db/QueryObject.h"
#include "shared/db/mdlDatabase.h"
#include "shared/exchange/PeopleColumns.h"

namespace zladmin {

using namespace exchange;

namespace {

const ExchangeTexts& exportTexts()
{
    static const ExchangeTexts t{"carriers.csv",        "Select Carriers Export Folder", "Exporting Carriers",
                                 "Exporting Carrier:",  "Carriers Table",                " Carrier records exported",
                                 QString(),             "export_carriers"};
    return t;
}

const ExchangeTexts& importTexts()
{
    static const ExchangeTexts t{"carriers.csv",       "Select Carriers Import Folder", "Importing Carriers",
                                 "Importing Carrier:", "Carriers Table",                " Carrier records imported",
                                 "Errors Importing Carriers", "import_carriers"};
    return t;
}

const QString kKeysQuery = QStringLiteral("SELECT [carrier] FROM [carriers] ORDER BY [carrier]");

}  // namespace

const ColumnTable& CarrierColumns() { return exchange::CarrierColumns(); }

// Adds the key to known as soon as an insert is built. A carrier the file repeats is therefore an
// update the second time, or is passed over without overwrite. When nothing is returned, known is
// unchanged and isNew is false.
ImportStatement CarrierStatement(const QStringList& fields, const QString& key, KnownKeys& known, bool overwrite,
                                 bool& isNew)
{
    const ColumnTable& c = CarrierColumns();
    isNew = known.Find(key) == 0;
    if (!isNew && !overwrite)
        return ImportStatement();
    // An empty number field is 0, never the table's default.
    const auto number = [&](int i) { return VbValue(qint32(c.Decode(fields, i).toCLng().value_or(0))); };
    QueryObject q;
    q.Clear();
    q.QueryType = isNew ? 1 : 0;
    q.TableName = QStringLiteral("carriers");
    // The name is set on an insert only, so an update leaves the stored spelling as it is.
    if (isNew)
        q.Add(QStringLiteral("carrier"), key);
    q.Add(QStringLiteral("phone_number"), c.Decode(fields, 1));
    q.Add(QStringLiteral("modem_settings"), c.Decode(fields, 2));
    q.Add(QStringLiteral("maxchars"), number(3));
    q.Add(QStringLiteral("init_string"), c.Decode(fields, 4));
    // retries, last_try and last_dialer have no field in the file and are reset on every write,
    // updates included. The field numbers skip them: init_string is field 4 and username, three
    // columns later, is field 5.
    q.Add(QStringLiteral("retries"), qint32(0));
    q.Add(QStringLiteral("last_try"), mdlDatabase::SqlNow(), 1);
    q.Add(QStringLiteral("username"), c.Decode(fields, 5));
    q.Add(QStringLiteral("password"), c.Decode(fields, 6));
    q.Add(QStringLiteral("pulse"), c.Decode(fields, 7));
    q.Add(QStringLiteral("dial_type"), c.Decode(fields, 8));
    q.Add(QStringLiteral("last_dialer"), qint32(0));
    q.Add(QStringLiteral("message_limit"), number(9));
    q.Add(QStringLiteral("failover"), c.Decode(fields, 10));
    q.Add(QStringLiteral("max_pin_length"), number(11));
    q.Add(QStringLiteral("relay_mail"), c.Decode(fields, 12));
    q.Add(QStringLiteral("relay_server"), c.Decode(fields, 13));
    q.Add(QStringLiteral("priority"), number(14));
    if (isNew) {
        known.Add(key);
        return BoundStatement(q);
    }
    // The key fills the question mark as a bound value, so a quote in a carrier's name cannot
    // break the statement.
    q.Where = QStringLiteral("[carrier] = ?");
    return BoundStatement(q, {key});
}

void export_carriers(QString& folder)
{
    ExportFile file;
    file.texts = exportTexts();
    file.query = QStringLiteral("SELECT * FROM [carriers] ORDER BY [carrier]");
    file.columns = CarrierColumns();
    RunExport(folder, file);
}

void import_carriers(QString& folder)
{
    // The keys are loaded only once the folder and options are settled.
    std::unique_ptr<KnownKeysFor> known;
    ImportFile file;
    file.texts = importTexts();
    file.columns = CarrierColumns();
    file.treeBranch = tree::BranchOf(tree::ObjectKind::Carrier).rootKey;
    // Both callbacks hold known by reference, and file.known points into it, so they are valid
    // only while this function is running.
    file.prepare = [&] {
        known = std::make_unique<KnownKeysFor>(KnownCarriers, kKeysQuery);
        file.known = &**known;
    };
    file.build = [&](ImportRow& row) {
        bool isNew = false;
        // Only ImportOption 1 overwrites. With another value a known carrier gives an empty
        // statement and the row is not counted.
        const ImportStatement statement = CarrierStatement(row.fields, row.key, **known, mdlZLAdmin::ImportOption == 1, isNew);
        row.counted = !statement.isEmpty();
        if (row.counted)
            row.statements << statement;
        if (isNew) {
            // Copies, because afterCommit runs later, when the row itself may be gone.
            const QString key = row.key;
            const QString dialType = CarrierColumns().Decode(row.fields, 8).toText();
            row.afterCommit = [key, dialType] {
                // Without a main window or tree no node is added; the carrier is in the database
                // all the same.
                if (tadmin* main = MainWindow(); main && main->tree())
                    tree::AddObjectNode(main->tree()->tree, tree::ObjectKind::Carrier, key, 11, true, dialType);
            };
        }
    };
    RunImport(folder, file);
}

}  // namespace zladmin
