#include "admin/exchange/SecurityFile.h"

#include "admin/exchange/ExchangeFrame.h"

namespace zladmin {

using namespace exchange;

const ColumnTable& SecurityColumns()
{
    using K = FieldKind;
    using T = Treatment;
    static const ColumnTable table({
        {"username", "username", K::EscapedText, T::UnescapeTrim, true, true},
        {"password", "password", K::EscapedText, T::UnescapeTrim, false, true},
        {"rights", "rights", K::Number, T::Number},
        {"display_group", "display_group", K::EscapedText, T::UnescapeTrim},
        {"alias ", "alias", K::EscapedText, T::UnescapeTrim},
        {"sender", "sender", K::EscapedText, T::UnescapeTrim},
        {"station", "station", K::Number, T::Number},
        {"preset_msg_file", "preset_msg_file", K::EscapedText, T::UnescapeTrim},
    });
    return table;
}

void export_security(QString& folder)
{
    ExportFile file;
    file.texts = {"security.csv", "Select Security Info Export Folder", "Exporting Security Table",
                  "Exporting Security Table:", "Security Table", " Security Info records exported", QString(),
                  "export_security"};
    file.query = QStringLiteral("SELECT * FROM [security] ORDER BY [username]");
    file.columns = SecurityColumns();
    RunExport(folder, file);
}

void import_security(QString& folder)
{
    KnownKeys known;
    ImportFile file;
    file.texts = {"security.csv", "Select Security Info Import Folder", "Importing Security Table",
                  "Importing Security Table:", "Security Table", " Security Info records imported",
                  "Errors Importing Security Info", "import_security"};
    file.columns = SecurityColumns();
    file.prepare = [&] {
        known.Load(ExchangeDb(), QStringLiteral("SELECT [username] FROM [security] ORDER BY [username]"));
        file.known = &known;
    };
    file.build = [&](ImportRow& row) {
        const ColumnTable& c = SecurityColumns();
        const auto number = [&](int i) { return VbValue(qint32(c.Decode(row.fields, i).toCLng().value_or(0))); };
        bool isNew = false;
        const ImportStatement statement = KeyedStatement(QStringLiteral("security"), QStringLiteral("username"), row.key,
                                                         {{"password", c.Decode(row.fields, 1)},
                                                          {"rights", number(2)},
                                                          {"display_group", c.Decode(row.fields, 3).toText().toLower()},
                                                          {"alias", c.Decode(row.fields, 4)},
                                                          {"sender", c.Decode(row.fields, 5)},
                                                          {"station", number(6)},
                                                          {"preset_msg_file", c.Decode(row.fields, 7)}},
                                                         known, isNew);
        if (!statement.isEmpty()) {
            row.statements << statement;
            row.counted = true;
        }
    };
    RunImport(folder, file);
}

}  // namespace zladmin
