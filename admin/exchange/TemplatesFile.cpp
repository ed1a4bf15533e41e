#include "admin/exchange/TemplatesFile.h"

#include "admin/exchange/ExchangeFrame.h"
#include "admin/shell/mdlZLAdmin.h"
#include "database/AdminShell.h"
#include "shared/db/DBObject.h"
#include "shared/db/QueryObject.h"
#include "shared/db/RecordSet.h"
#include "shared/db/mdlDatabase.h"
#include "shared/files/PickedFile.h"
#include "shared/files/mdlZLCommonFiles.h"
#include "shared/log/ErrorGuard.h"
#include "shared/widgets/ZlPrompt.h"

#include <QFileInfo>

namespace zladmin {

using namespace exchange;

namespace {

struct TemplateKind {
    int type;
    const char* file;
    const char* exportSuffix;  // of the overwrite box
    const char* label;         // "Interface Template"
    const char* waitText;
    const char* progress;      // per taken row; "" none
    const char* keyPrefix;
};

const TemplateKind kKinds[] = {
    {0, "global-template.csv", " - global template export failed", "Global Template", "Importing Global Template", "",
     "global template"},
    {10, "interface-templates.csv", " - interface template export failed", "Interface Template",
     "Importing Interface Templates", "", "interface template: "},
    {20, "connector-templates.csv", " - connector templates export failed", "Connector Template",
     "Importing Connector Templates", "", "connector template: "},
    {30, "carrier-templates.csv", " - carrier templates export failed", "Carrier Template",
     "Importing Carrier Templates", "Importing Carrier Template: ", "carrier template: "},
    {40, "recipient-templates.csv", " - recipient templates export failed", "Recipient Template",
     "Importing Recipient Templates", "Importing Recipient Template: ", "recipient template: "},
};

QString typeLiteral(int type) { return QStringLiteral(" %1 ").arg(type); }

// The completion text of the five counts: a box's lines or summary lines.
void report(bool alone, const int counts[5], const char* verb)
{
    CurrentAdminShell().HideWait();
    QStringList lines;
    for (int i = 0; i < 5; ++i) {
        const QString label = QLatin1String(kKinds[i].label);
        if (alone)
            lines << QString::number(counts[i]) + QLatin1Char(' ') + label +
                         (i == 0 ? QStringLiteral(" record ") : QStringLiteral(" record(s) ")) + QLatin1String(verb);
        else
            ExchangeSummary +=
                QString::number(counts[i]) + QLatin1Char(' ') + label + QStringLiteral(" records ") + QLatin1String(verb) + QStringLiteral("\r\n");
    }
    if (alone)
        MsgBox(lines.join(QStringLiteral("\r\n")), ZlButtons::OK,
               QLatin1String(verb) == QLatin1String("exported") ? QStringLiteral("Export Complete")
                                                                : QStringLiteral("Import Complete"));
}

QString templatePath(const QString& folder, const char* name)
{
    return mdlZLCommon::AddBackslash(folder) + QLatin1String(name);
}

int exportKind(const QString& folder, const TemplateKind& kind)
{
    const QString path = templatePath(folder, kind.file);
    if (!ExportReplaceable(path, QStringLiteral("Unable to overwrite the existing file: "), QLatin1String(kind.exportSuffix)))
        return 0;
    ExportFile file;
    file.query = QStringLiteral("SELECT [name], [settings], [subject], [body] FROM [templates] WHERE ([type] =") +
                 typeLiteral(kind.type) + QLatin1Char(')') + (kind.type == 0 ? QString() : QStringLiteral(" ORDER BY [name]"));
    file.columns = TemplateColumns();
    file.firstRowOnly = kind.type == 0;
    file.skipBlankKeys = kind.type != 0;
    file.rowFields = [&kind](const RecordSet& rs) {
        QString name = rs.Fields(QStringLiteral("name")).toText();
        if (kind.type == 40)
            name = name.toLower();
        return QList<Field>{{FieldKind::Constant, qint32(kind.type)},
                            {FieldKind::EscapedText, name},
                            {FieldKind::EscapedText, rs.Fields(QStringLiteral("settings"))},
                            {FieldKind::EscapedText, rs.Fields(QStringLiteral("subject"))},
                            {FieldKind::EscapedText, rs.Fields(QStringLiteral("body"))}};
    };
    ExchangeProgress progress;
    return Guarded("export_templates", [&] { return WriteExportFile(path, file, progress); });
}

// One template row's statement; "" passed over.
QString templateStatement(const TemplateKind& kind, const QString& name, const ImportRow& row, KnownKeys& known,
                          bool& globalExists)
{
    const ColumnTable& c = TemplateColumns();
    const bool overwrite = mdlZLAdmin::ImportOption == 1;
    bool exists = false;
    if (kind.type == 0) {
        exists = globalExists;
        globalExists = true;
    } else {
        exists = known.Find(name) != 0;
        if (!exists)
            known.Add(name);
    }
    if (exists && !overwrite)
        return QString();
    QueryObject q;
    q.Clear();
    q.QueryType = exists ? 0 : 1;
    q.TableName = QStringLiteral("templates");
    if (!exists) {
        q.Add(QStringLiteral("type"), qint32(kind.type));
        q.Add(QStringLiteral("name"), kind.type == 0 ? QStringLiteral("global") : name);
    }
    q.Add(QStringLiteral("settings"), c.Decode(row.fields, 2));
    q.Add(QStringLiteral("subject"), c.Decode(row.fields, 3));
    q.Add(QStringLiteral("body"), c.Decode(row.fields, 4));
    if (exists)
        q.Where = QStringLiteral("([type] =") + typeLiteral(kind.type) + QStringLiteral(") AND ([name] = ") +
                  mdlDatabase::SqlText(kind.type == 0 ? QStringLiteral("global") : name) + QLatin1Char(')');
    return q.Build();
}

}  // namespace

const ColumnTable& TemplateColumns()
{
    using K = FieldKind;
    using T = Treatment;
    static const ColumnTable table({
        {"type", QString(), K::Constant, T::Raw, false, true},
        {"name", "name", K::EscapedText, T::UnescapeTrim, true, true},
        {"settings", "settings", K::EscapedText, T::Unescape},
        {"subject", "subject", K::EscapedText, T::Unescape},
        {"body", "body", K::EscapedText, T::Unescape},
    });
    return table;
}

void export_templates(QString& folder)
{
    bool alone = false;
    if (!ChooseExchangeFolder(folder, QStringLiteral("Select Templates Export Folder"), alone))
        return;
    CurrentAdminShell().ShowWait(QStringLiteral("Exporting Templates"));
    CurrentAdminShell().logchange(QStringLiteral("Templates Table"), QStringLiteral("Exported"));
    int counts[5] = {};
    for (int i = 0; i < 5; ++i)
        counts[i] = exportKind(folder, kKinds[i]);
    report(alone, counts, "exported");
}

void import_templates(QString& folder)
{
    bool alone = false;
    ExchangeTexts texts;
    texts.dialogTitle = QStringLiteral("Select Templates Import Folder");
    texts.waitText = QStringLiteral("Importing Templates");
    texts.auditObject = QStringLiteral("Templates Table");
    texts.errorsTitle = QStringLiteral("Errors Importing Templates");
    if (!ChooseExchangeFolder(folder, texts.dialogTitle, alone) || !BeginImport(alone, texts))
        return;
    int counts[5] = {};
    ImportOutcome errors;
    for (int i = 0; i < 5; ++i) {
        const TemplateKind& kind = kKinds[i];
        const QString path = PickedFile::FindNoCase(templatePath(folder, kind.file));
        if (!mdlZLCommon::isfile(path))
            continue;
        CurrentAdminShell().ShowWait(QLatin1String(kind.waitText));
        KnownKeys known;
        bool globalExists = false;
        ImportFile file;
        file.texts = texts;
        file.texts.progressPrefix = QLatin1String(kind.progress);
        file.columns = TemplateColumns();
        file.keyPrefix = QLatin1String(kind.keyPrefix);
        if (kind.type == 0) {
            // The global row has no key to stop at, and its name field is
            // not used: an error in it is named "global template" alone.
            std::vector<Column> cols = TemplateColumns().Columns();
            cols[1].key = false;
            file.columns = ColumnTable(std::move(cols));
            file.errorKey = [](const QStringList&) { return QString(); };
            file.startKey = file.keyPrefix;
        }
        file.prepare = [&] {
            if (kind.type == 0)
                globalExists = !ExchangeDb()
                                    .OpenRecordset(QStringLiteral("SELECT 1 FROM [templates] WHERE ([type] = 0 ) LIMIT 1"))
                                    ->Eof();
            else
                known.Load(ExchangeDb(),
                           QStringLiteral("SELECT [name] FROM [templates] WHERE ([type] =") + typeLiteral(kind.type) +
                               QStringLiteral(") ORDER BY [name]"),
                           kind.type == 40);
            file.known = &known;
        };
        file.build = [&](ImportRow& row) {
            // Rows of another type, and the column-names line, pass silently.
            if (LeadingNumber(row.fields[0]) != double(kind.type))
                return;
            QString name = row.key;
            if (kind.type == 40)
                name = name.toLower();
            const QString statement = templateStatement(kind, name, row, known, globalExists);
            if (statement.isEmpty())
                return;
            row.statements << statement;
            row.counted = true;
        };
        const ImportOutcome outcome = ReadImportFile(path, file);
        counts[i] = kind.type == 0 ? std::min(outcome.count, 1) : outcome.count;
        if (outcome.stopped && !errors.stopped)
            errors = outcome;
    }
    report(alone, counts, "imported");
    if (errors.stopped)
        ImportErrorsBox(errors, texts);
}

}  // namespace zladmin
