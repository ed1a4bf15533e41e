/*
 * Carries the dialers table to and from "connectors.csv" and gives newly inserted connectors their
 * tree nodes. ConnectorColumns fixes the order of the fields, and both directions address fields
 * by that position. On import, prepare loads the stored numbers first; build then compares each
 * row's number with them, writes an insert or an update, and leaves the tree to afterCommit.
 */
#include "admin/exchange/ConnectorsFile.h"

#include "admin/exchange/ExchangeFrame.h"
#include "admin/shell/mdlZLAdmin.h"
#include "admin/shell/tadmin.h"
#include "admin/shell/treeform.h"
#include "shared/db/QueryObject.h"
#include "shared/db/RecordSet.h"
#include "shared/text/mdlZLCommonText.h"

namespace zladmin {

using namespace exchange;

namespace {

const ExchangeTexts& exportTexts()
{
    static const ExchangeTexts t{"connectors.csv",   "Select Connectors Export Folder", "Exporting Connectors",
                                 QString(),          "Connectors Table",                " Connector records exported",
                                 QString(),          "export_connectors"};
    return t;
}

const ExchangeTexts& importTexts()
{
    static const ExchangeTexts t{"connectors.csv",       "Select Connectors Import Folder", "Importing connectors",
                                 "Importing Connector:", "Connectors Table",                " Connector records imported",
                                 "Errors Importing Connectors", "import_connectors"};
    return t;
}

// A connector number as the database compares it.
QString numberKey(const QString& field) { return QString::number(WholeField(field)); }

// Adds one connector and its three children. The connector goes in first because the children name
// its key as their parent: number 7 gives "Connector7", then "settings_Connector7",
// "status_Connector7" and "log_Connector7".
void addConnectorNodes(qint64 num)
{
    tadmin* main = MainWindow();
    if (!main || !main->tree())
        return;
    ZlTree& tree = main->tree()->tree;
    const QString key = QStringLiteral("Connector%1").arg(num);
    // The tree holds connectors 1 to 16 whenever it shows the branch.
    if (tree.Exists(key) || !tree.Exists(QStringLiteral("connectors")))
        return;
    tree.Add(QStringLiteral("connectors"), 4, key);
    tree.SetText(key, key);
    tree.SetImage(key, 2);
    const struct {
        const char* prefix;
        const char* text;
        int image;
    } children[] = {{"settings_", "Settings", 15}, {"status_", "Status", 14}, {"log_", "Log", 10}};
    for (const auto& c : children) {
        const QString k = QLatin1String(c.prefix) + key;
        tree.Add(key, 4, k);
        tree.SetText(k, QLatin1String(c.text));
        tree.SetImage(k, c.image);
    }
}

}  // namespace

const ColumnTable& ConnectorColumns()
{
    using K = FieldKind;
    using T = Treatment;
    // The import decodes by position (1 is port, 8 is reply_recipient) and the export changes
    // field 8. A column put in the middle would shift those numbers, so they must be changed
    // together with this table and the export's query.
    static const ColumnTable table({
        {"num", "num", K::Number, T::Raw, true, true},
        {"port", "port", K::Number, T::Number, false, true},
        {"dedicated", "dedicated", K::YesNo, T::YesNo},
        {"init_string", "init_string", K::EscapedText, T::Unescape},
        {"dial_prefix", "dial_prefix", K::EscapedText, T::Unescape},
        {"direct", "direct", K::YesNo, T::YesNo},
        {"carrier", "carrier", K::EscapedText, T::Unescape},
        {"gsm_replies", "gsm_replies", K::YesNo, T::YesNo},
        {"reply_recipient", "reply_recipient", K::EscapedText, T::Unescape},
        {"reply_carrier", "reply_carrier", K::EscapedText, T::Unescape},
    });
    return table;
}

void export_connectors(QString& folder)
{
    ExportFile file;
    file.texts = exportTexts();
    file.query = QStringLiteral("SELECT [num], [port], [dedicated], [init_string], [dial_prefix], [direct], [carrier], "
                                "[gsm_replies], [reply_recipient], [reply_carrier] FROM [dialers] ORDER BY [num]");
    file.columns = ConnectorColumns();
    // Takes the fields as the table makes them, then puts reply_recipient in lower case, the same
    // form the import stores.
    file.rowFields = [](const RecordSet& rs) {
        QList<Field> f = ConnectorColumns().RowFields(rs);
        f[8].value = f[8].value.toText().toLower();
        return f;
    };
    RunExport(folder, file);
}

void import_connectors(QString& folder)
{
    KnownKeys known;
    ImportFile file;
    file.texts = importTexts();
    file.columns = ConnectorColumns();
    file.prepare = [&] {
        // Emptied first, so that the list holds just what the table has now.
        known.Clear();
        auto rs = ExchangeDb().OpenRecordset(QStringLiteral("SELECT [num] FROM [dialers] ORDER BY [num]"));
        // Numbers are stored as plain decimal text, the form numberKey gives, so the two can be
        // compared as strings. A Null number counts as 0.
        for (; !rs->Eof(); rs->MoveNext())
            known.Add(QString::number(rs->Fields(0).toCLng().value_or(0)));
        file.known = &known;
    };
    file.build = [&](ImportRow& row) {
        const ColumnTable& c = ConnectorColumns();
        // The key is a number printed back as text, not the field as typed, which is why it can
        // stand unquoted in the Where below.
        const QString key = numberKey(row.fields[0]);
        const qint64 num = key.toLongLong();
        // A number the file repeats is the row the file made before.
        const bool exists = known.Find(key) != 0;
        // Without overwriting, a known connector leaves the row with no statement and not counted.
        if (exists && mdlZLAdmin::ImportOption != 1)
            return;
        // Added at once: if number 5 is new and stands twice in the file, the first row inserts it
        // and the second updates it, or is passed over when ImportOption is not 1.
        if (!exists)
            known.Add(key);
        const bool dedicated = c.Decode(row.fields, 2).toCBool().value_or(false);
        QueryObject q;
        q.Clear();
        q.QueryType = exists ? 0 : 1;
        q.TableName = QStringLiteral("dialers");
        q.Add(QStringLiteral("num"), VbValue(qint32(num)));
        q.Add(QStringLiteral("run"), false);
        q.Add(QStringLiteral("state"), false);
        q.Add(QStringLiteral("pause"), false);
        // An empty port, or one that is no number, is written as 0.
        q.Add(QStringLiteral("port"), VbValue(qint32(c.Decode(row.fields, 1).toCLng().value_or(0))));
        q.Add(QStringLiteral("dedicated"), dedicated);
        q.Add(QStringLiteral("init_string"), c.Decode(row.fields, 3));
        q.Add(QStringLiteral("dial_prefix"), c.Decode(row.fields, 4));
        q.Add(QStringLiteral("direct"), c.Decode(row.fields, 5));
        // Only a dedicated connector keeps a carrier. For any other the column is written as empty
        // text, so an update that turns dedicated off also clears the stored carrier, whatever the
        // file names.
        q.Add(QStringLiteral("carrier"), dedicated ? c.Decode(row.fields, 6) : VbValue(QString()));
        q.Add(QStringLiteral("gsm_replies"), c.Decode(row.fields, 7));
        q.Add(QStringLiteral("reply_recipient"), c.Decode(row.fields, 8).toText().toLower());
        q.Add(QStringLiteral("reply_carrier"), c.Decode(row.fields, 9));
        if (exists)
            q.Where = QStringLiteral("[num] = ") + key;
        row.statements << q.Build();
        row.counted = true;
        // num is captured by value because this runs after the row has been handled. An update
        // needs no node of its own.
        if (!exists)
            row.afterCommit = [num] { addConnectorNodes(num); };
    };
    RunImport(folder, file);
}

}  // namespace zladmin
