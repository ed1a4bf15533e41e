#include "admin/exchange/SmallFiles.h"

#include "admin/exchange/ExchangeFrame.h"
#include "admin/shell/mdlZLAdmin.h"
#include "shared/db/DBObject.h"
#include "shared/db/QueryObject.h"
#include "shared/db/RecordSet.h"
#include "shared/db/mdlDatabase.h"
#include "shared/exchange/ExchangeDates.h"

namespace zladmin {

using namespace exchange;
using K = FieldKind;
using T = Treatment;

namespace {

bool overwrite() { return mdlZLAdmin::ImportOption == 1; }

QString insertOf(const QString& table, const QList<QPair<QString, VbValue>>& values)
{
    QueryObject q;
    q.Clear();
    q.QueryType = 1;
    q.TableName = table;
    for (const auto& [column, value] : values)
        q.Add(column, value);
    return q.Build();
}

VbValue whole(const QStringList& fields, int i) { return VbValue(WholeField(fields.value(i))); }

QString usersQuery() { return QStringLiteral("SELECT [user], [group] FROM [users] ORDER BY [user]"); }

// Fields of a row with some columns lower-cased first.
RowFields lowering(const ColumnTable& columns, QList<int> lower)
{
    return [columns, lower](const RecordSet& rs) {
        QList<Field> f = columns.RowFields(rs);
        for (int i : lower)
            f[i].value = f[i].value.toText().toLower();
        return f;
    };
}

// ---- Ad-hoc map --------------------------------------------------------------------

const ColumnTable& ahmColumns()
{
    static const ColumnTable t({{"first_id", "first_id", K::EscapedText, T::UnescapeTrim, true, true},
                                {"last_id", "last_id", K::EscapedText, T::UnescapeTrim, false, true},
                                {"recipient", "recipient", K::EscapedText, T::UnescapeTrim}});
    return t;
}

// ---- On-call ----------------------------------------------------------------------

const ColumnTable& oncallColumns()
{
    static const ColumnTable t({{"group", "group", K::EscapedText, T::UnescapeTrim, true, true},
                                {"user", "user", K::EscapedText, T::UnescapeTrim, false, true},
                                {"start_day", "start_day", K::Number, T::Number},
                                {"start_time", "start_time", K::RawText, T::Date},
                                {"stop_day", "stop_day", K::Number, T::Number},
                                {"stop_time", "stop_time", K::RawText, T::Date}});
    return t;
}

// ---- Watched files -------------------------------------------------------------------

const ColumnTable& asciiColumns()
{
    static const ColumnTable t({{"user", "user", K::EscapedText, T::UnescapeTrim, true, true},
                                {"frm", "frm", K::EscapedText, T::UnescapeTrim, false, true},
                                {"fname", "fname", K::EscapedText, T::UnescapeTrim},
                                {"fpath", "fpath", K::EscapedText, T::UnescapeTrim},
                                {"file_type", "file_type", K::Number, T::Number}});
    return t;
}

// ---- Lookups -------------------------------------------------------------------------

const ColumnTable& lookupColumns()
{
    static const ColumnTable t({{"id", "id", K::Number, T::Raw, true, true},
                                {"module", "module", K::Number, T::Raw, false, true},
                                {"data_in", "data_in", K::EscapedText, T::Unescape},
                                {"data_out", "data_out", K::EscapedText, T::Unescape}});
    return t;
}

}  // namespace

void export_ahm(QString& folder)
{
    ExportFile file;
    file.texts = {"adhocmap.csv", "Select Ad-Hoc Map Export Folder", "Exporting Ad-Hoc Map", "Exporting Ad-Hoc Map:",
                  "Ad-Hoc Map Table", " Ad-Hoc Map records exported", QString(), "export_ahm"};
    file.query = QStringLiteral("SELECT * FROM [ahm] ORDER BY [first_id], [last_id]");
    file.columns = ahmColumns();
    file.rowFields = lowering(ahmColumns(), {2});
    RunExport(folder, file);
}

void import_ahm(QString& folder)
{
    std::unique_ptr<KnownKeysFor> users;
    KnownKeys existing;
    ImportFile file;
    file.texts = {"adhocmap.csv", "Select Ad-Hoc Map Import Folder", "Importing Ad-Hoc Map Settings",
                  QString(), "Ad-Hoc Map Settings Table", " Ad-Hoc Map records imported",
                  "Errors Importing Ad-Hoc Map", "import_ahm"};
    file.columns = ahmColumns();
    file.errorKey = [](const QStringList& f) { return ahmColumns().Decode(f, 2).toText().toLower(); };
    file.progressText = [](const QStringList& f) {
        return QStringLiteral("Importing Ad-Hoc Map Setting: ") + ahmColumns().Decode(f, 0).toText() + QLatin1Char(',') +
               ahmColumns().Decode(f, 1).toText();
    };
    file.prepare = [&] {
        users = std::make_unique<KnownKeysFor>(KnownUsers, usersQuery(), true);
        auto rs = ExchangeDb().OpenRecordset(
            QStringLiteral("SELECT [first_id], [last_id], [recipient] FROM [ahm] ORDER BY [first_id], [last_id], [recipient]"));
        for (; !rs->Eof(); rs->MoveNext())
            existing.Add(rs->Fields(0).toText() + QLatin1Char('|') + rs->Fields(1).toText() + QLatin1Char('|') +
                         rs->Fields(2).toText().toLower());
    };
    file.build = [&](ImportRow& row) {
        const ColumnTable& c = ahmColumns();
        const QString first = row.key, last = c.Decode(row.fields, 1).toText();
        const QString recipient = c.Decode(row.fields, 2).toText().toLower();
        if ((*users)->Find(recipient) == 0) {
            LogRowRefused(QStringLiteral("Ad-hoc range of"), recipient, QStringLiteral("no such recipient"));
            return;
        }
        // Every column is the key: a row the table holds has nothing to change.
        if (existing.Find(first + QLatin1Char('|') + last + QLatin1Char('|') + recipient) != 0) {
            row.counted = overwrite();
            return;
        }
        row.statements << insertOf(QStringLiteral("ahm"), {{"first_id", first}, {"last_id", last}, {"recipient", recipient}});
        row.counted = true;
    };
    RunImport(folder, file);
}

void export_oncall(QString& folder)
{
    ExportFile file;
    file.texts = {"oncall.csv", "Select On Call Schedules Export Folder", "Exporting On-Call Schedule",
                  "Exporting On-Call Schedule:", "On-Call Schedule Table", " On Call Schedule records exported",
                  QString(), "export_oncall"};
    file.query = QStringLiteral("SELECT * FROM [oncalltable] ORDER BY [group], [user]");
    file.columns = oncallColumns();
    file.rowFields = [](const RecordSet& rs) {
        QList<Field> f = oncallColumns().RowFields(rs);
        f[0].value = f[0].value.toText().toLower();
        f[1].value = f[1].value.toText().toLower();
        // Times as text without the markers: the time alone on day zero.
        for (int i : {3, 5}) {
            const auto dt = f[i].value.toCDate();
            f[i].value = dt ? DateText(*dt) : QString();
        }
        return f;
    };
    RunExport(folder, file);
}

void import_oncall(QString& folder)
{
    std::unique_ptr<KnownKeysFor> users;
    ImportFile file;
    file.texts = {"oncall.csv", "Select On Call Schedules Import Folder", "Importing On-Call Group Schedules",
                  "Importing On-Call Group Schedule:", "On-Call Group Schedule Table",
                  " On Call Schedule records imported", "Errors Importing On Call Schedules", "import_oncall"};
    file.columns = oncallColumns();
    file.errorKey = [](const QStringList& f) { return oncallColumns().Decode(f, 1).toText().toLower(); };
    file.prepare = [&] { users = std::make_unique<KnownKeysFor>(KnownUsers, usersQuery(), true); };
    file.build = [&](ImportRow& row) {
        const ColumnTable& c = oncallColumns();
        const QString group = row.key.toLower();
        const QString user = c.Decode(row.fields, 1).toText().toLower();
        if ((*users)->Find(user) == 0) {
            LogRowRefused(QStringLiteral("On-call entry of"), group + QStringLiteral("\" for \"") + user,
                          QStringLiteral("no such recipient"));
            return;
        }
        const VbValue start = c.Decode(row.fields, 3), stop = c.Decode(row.fields, 5);
        // A time that does not read stops the file here; the rows before it stand.
        if (start.isNull() || stop.isNull()) {
            row.failed = true;
            return;
        }
        const VbValue startDay = whole(row.fields, 2), stopDay = whole(row.fields, 4);
        // Present when all six columns are equal; nothing is ever updated.
        auto rs = ExchangeDb().OpenRecordset(
            QStringLiteral("SELECT 1 FROM [oncalltable] WHERE [group] = ? AND [user] = ? AND [start_day] = ? AND "
                           "[start_time] = ? AND [stop_day] = ? AND [stop_time] = ? LIMIT 1"),
            8, true, true, -1,
            {group, user, startDay.toCLng().value_or(0), start.toCDate()->toString("yyyy-MM-dd HH:mm:ss"),
             stopDay.toCLng().value_or(0), stop.toCDate()->toString("yyyy-MM-dd HH:mm:ss")});
        if (!rs->Eof()) {
            row.counted = overwrite();
            return;
        }
        row.statements << insertOf(QStringLiteral("oncalltable"), {{"group", group},
                                                                    {"user", user},
                                                                    {"start_day", startDay},
                                                                    {"start_time", start},
                                                                    {"stop_day", stopDay},
                                                                    {"stop_time", stop}});
        row.counted = true;
    };
    RunImport(folder, file);
}

void export_asciitable(QString& folder)
{
    ExportFile file;
    file.texts = {"advascii.csv", "Select Advanced Ascii Polling Export Folder", "Exporting Advanced Ascii",
                  "Exporting Advanced Ascii:", "Advanced Ascii Polling Table", " Advanced Ascii Polling records exported",
                  QString(), "export_asciitable"};
    file.query = QStringLiteral("SELECT * FROM [asciitable] ORDER BY [user]");
    file.columns = asciiColumns();
    file.rowFields = lowering(asciiColumns(), {0});
    RunExport(folder, file);
}

void import_asciitable(QString& folder)
{
    KnownKeys known;
    ImportFile file;
    file.texts = {"advascii.csv", "Select Advanced Ascii Polling Import Folder", "Importing Advanced Ascii Polling",
                  "Importing Advanced Ascii Polling:", "Advanced Ascii Polling Table",
                  " Advanced Ascii Polling records imported", "Errors Importing Advanced Ascii Polling",
                  "import_asciitable"};
    file.columns = asciiColumns();
    file.prepare = [&] {
        auto rs = ExchangeDb().OpenRecordset(QStringLiteral("SELECT [fpath], [fname] FROM [asciitable]"));
        for (; !rs->Eof(); rs->MoveNext())
            known.Add(rs->Fields(0).toText() + QLatin1Char('|') + rs->Fields(1).toText());
    };
    file.build = [&](ImportRow& row) {
        const ColumnTable& c = asciiColumns();
        const QString user = row.key.toLower(), frm = c.Decode(row.fields, 1).toText();
        const QString fname = c.Decode(row.fields, 2).toText(), fpath = c.Decode(row.fields, 3).toText();
        const VbValue fileType = whole(row.fields, 4);
        if (known.Find(fpath + QLatin1Char('|') + fname) != 0) {
            if (!overwrite())
                return;
            QueryObject q;
            q.Clear();
            q.QueryType = 0;
            q.TableName = QStringLiteral("asciitable");
            q.Add(QStringLiteral("file_type"), fileType);
            q.Where = QStringLiteral("[user] =") + mdlDatabase::SqlText(user) + QStringLiteral(" AND [frm] =") +
                      mdlDatabase::SqlText(frm) + QStringLiteral(" AND [fname] =") + mdlDatabase::SqlText(fname) +
                      QStringLiteral(" AND [fpath] =") + mdlDatabase::SqlText(fpath);
            row.statements << q.Build();
            row.counted = true;
            return;
        }
        row.statements << insertOf(QStringLiteral("asciitable"),
                                   {{"user", user}, {"frm", frm}, {"fname", fname}, {"fpath", fpath}, {"file_type", fileType}});
        row.counted = true;
    };
    RunImport(folder, file);
}

void export_lookup(QString& folder)
{
    ExportFile file;
    file.texts = {"lookups.csv", "Select Lookup Tables Export Folder", "Exporting Lookup Tables",
                  "Exporting Lookup Table:", "Lookup Table", " Lookup Table records exported", QString(),
                  "export_lookup"};
    file.query = QStringLiteral("SELECT * FROM [lookup] ORDER BY [module], [id]");
    file.columns = lookupColumns();
    RunExport(folder, file);
}

void import_lookup(QString& folder)
{
    KnownKeys known;
    ImportFile file;
    file.texts = {"lookups.csv", "Select Lookup Tables Import Folder", "Importing Lookup Table", "Importing Lookup Table:",
                  "Lookup Table", " Lookup Table records imported", "Errors Importing Lookup Tables", "import_lookup"};
    file.columns = lookupColumns();
    file.errorKey = [](const QStringList& f) { return lookupColumns().Decode(f, 2).toText(); };
    file.prepare = [&] {
        auto rs = ExchangeDb().OpenRecordset(QStringLiteral("SELECT [module], [data_in] FROM [lookup] ORDER BY [module], [data_in]"));
        for (; !rs->Eof(); rs->MoveNext())
            known.Add(QString::number(rs->Fields(0).toCLng().value_or(0)) + QLatin1Char('|') + rs->Fields(1).toText());
    };
    file.build = [&](ImportRow& row) {
        const ColumnTable& c = lookupColumns();
        const VbValue module = whole(row.fields, 1);
        const QString dataIn = c.Decode(row.fields, 2).toText();
        // A stored pair stays as it is, its data_out too.
        if (known.Find(module.toText() + QLatin1Char('|') + dataIn) != 0) {
            row.counted = overwrite();
            return;
        }
        row.statements << insertOf(QStringLiteral("lookup"),
                                   {{"module", module}, {"data_in", dataIn}, {"data_out", c.Decode(row.fields, 3)}});
        row.counted = true;
    };
    RunImport(folder, file);
}

}  // namespace zladmin
