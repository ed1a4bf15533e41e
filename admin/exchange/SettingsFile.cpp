#include "admin/exchange/SettingsFile.h"

#include "admin/exchange/ExchangeFrame.h"
#include "database/AdminShell.h"
#include "shared/db/DBObject.h"
#include "shared/db/QueryObject.h"
#include "shared/db/RecordSet.h"
#include "shared/files/PickedFile.h"
#include "shared/files/mdlZLCommonFiles.h"
#include "shared/log/ErrorGuard.h"
#include "shared/widgets/ZlPrompt.h"

namespace zladmin {

using namespace exchange;

namespace {

const ExchangeTexts& exportTexts()
{
    static const ExchangeTexts t{"settings.csv", "Select Settings Export Folder", "Exporting Settings", QString(),
                                 "Settings Table", " Settings record exported", QString(), "export_settings"};
    return t;
}

const ExchangeTexts& importTexts()
{
    static ExchangeTexts t{"settings.csv", "Select Settings Import Folder", "Importing Settings", QString(),
                           "Settings Table", " Settings records imported", "Errors Importing Settings",
                           "import_settings"};
    t.errorsText = QStringLiteral("Errors encountered during import");
    return t;
}

bool lowered(const QString& column)
{
    return column == QLatin1String("dazazuzaz_recipient_name") || column == QLatin1String("rizedavi_recipient_name");
}

// The two recipient names go lower-cased both ways.
QList<Field> settingsFields(const RecordSet& rs)
{
    QList<Field> out = SettingsColumns().RowFields(rs);
    for (int i = 0; i < SettingsColumns().Size(); ++i)
        if (lowered(SettingsColumns().At(i).column))
            out[i].value = out[i].value.toText().toLower();
    return out;
}

// One UPDATE without a condition over the columns from .. to (exclusive).
QString settingsUpdate(const QStringList& fields, int from, int to)
{
    const ColumnTable& c = SettingsColumns();
    QueryObject q;
    q.Clear();
    q.QueryType = 0;
    q.TableName = QStringLiteral("settings");
    for (int i = from; i < to; ++i) {
        VbValue v = c.Decode(fields, i);
        if (c.At(i).treatment == Treatment::Number)
            v = VbValue(qint32(v.toCLng().value_or(0)));
        else if (lowered(c.At(i).column))
            v = v.toText().toLower();
        q.Add(c.At(i).column, v);
    }
    return q.Build();
}

}  // namespace

const ColumnTable& SettingsColumns()
{
    using K = FieldKind;
    using T = Treatment;
    static const ColumnTable table = [] {
        std::vector<Column> cols = {
        {"retries", "retries", K::Number, T::Number},
        {"retry_interval", "retry_interval", K::Number, T::Number},
        {"dialer_threshold", "dialer_threshold", K::Number, T::Number},
        {"log_to_disk", "log_to_disk", K::YesNo, T::YesNo},
        {"log_level", "log_level", K::Number, T::Number},
        {"purge_after", "purge_after", K::Number, T::Number},
        {"archive_after", "archive_after", K::Number, T::Number},
        {"roverid_enabled", "roverid_enabled", K::YesNo, T::YesNo},
        {"zovera_enabled", "zovera_enabled", K::YesNo, T::YesNo},
        {"rizedavi_enabled", "rizedavi_enabled", K::YesNo, T::YesNo},
        {"gui_enabled", "gui_enabled", K::YesNo, T::YesNo},
        {"dazazuzaz_enabled", "dazazuzaz_enabled", K::YesNo, T::YesNo},
        {"vedezo_enabled", "vedezo_enabled", K::YesNo, T::YesNo},
        {"zovera_path", "zovera_path", K::EscapedText, T::UnescapeTrim},
        {"zoveracgi_path", "zoveracgi_path", K::EscapedText, T::UnescapeTrim},
        {"zoveracgi_url", "zoveracgi_url", K::EscapedText, T::UnescapeTrim},
        {"rizedavi_path", "rizedavi_path", K::EscapedText, T::UnescapeTrim},
        {"dialers_poll", "dialers_poll", K::Number, T::Number},
        {"dialers_reply_poll", "dialers_reply_poll", K::Number, T::Number},
        {"roverid_poll", "roverid_poll", K::Number, T::Number},
        {"zovera_poll", "zovera_poll", K::Number, T::Number},
        {"rizedavi_poll", "rizedavi_poll", K::Number, T::Number},
        {"sched_poll", "sched_poll", K::Number, T::Number},
        {"log_length", "log_length", K::Number, T::Number},
        {"Domain", "Domain", K::EscapedText, T::UnescapeTrim},
        {"email_outcome", "email_outcome", K::YesNo, T::YesNo},
        {"relay_mail", "relay_mail", K::YesNo, T::YesNo},
        {"smtp_relay", "smtp_relay", K::EscapedText, T::UnescapeTrim},
        {"postmaster", "postmaster", K::EscapedText, T::UnescapeTrim},
        {"mail_processing_interval", "mail_processing_interval", K::Number, T::Number},
        {"ad_hoc_mail", "ad_hoc_mail", K::YesNo, T::YesNo},
        {"use_dun", "use_dun", K::YesNo, T::YesNo},
        {"dun_service", "dun_service", K::EscapedText, T::UnescapeTrim},
        {"dun_password", "dun_password", K::EscapedText, T::UnescapeTrim},
        {"coordinate_dun", "coordinate_dun", K::YesNo, T::YesNo},
        {"dns1", "dns1", K::EscapedText, T::UnescapeTrim},
        {"dns2", "dns2", K::EscapedText, T::UnescapeTrim},
        {"ArchiveLogs", "ArchiveLogs", K::YesNo, T::YesNo},
        {"vedezo_port", "vedezo_port", K::Number, T::Number},
        {"vedezo_modem_settings", "vedezo_modem_settings", K::EscapedText, T::UnescapeTrim},
        {"vedezo_init_string", "vedezo_init_string", K::EscapedText, T::UnescapeTrim},
        {"vedezo_sender", "vedezo_sender", K::EscapedText, T::UnescapeTrim},
        {"dazazuzaz_port", "dazazuzaz_port", K::Number, T::Number},
        {"dazazuzaz_settings", "dazazuzaz_settings", K::EscapedText, T::UnescapeTrim},
        {"dazazuzaz_init_string", "dazazuzaz_init_string", K::EscapedText, T::UnescapeTrim},
        {"dazazuzaz_flow", "dazazuzaz_flow", K::Number, T::Number},
        {"dazazuzaz_single_wildcard", "dazazuzaz_single_wildcard", K::EscapedText, T::Unescape},
        {"dazazuzaz_multiple_wildcard", "dazazuzaz_multiple_wildcard", K::EscapedText, T::Unescape},
        {"dazazuzaz_ascii_delimiter", "dazazuzaz_ascii_delimiter", K::EscapedText, T::Unescape},
        {"dazazuzaz_eor", "dazazuzaz_eor", K::EscapedText, T::Unescape},
        {"dazazuzaz_record_start_pattern", "dazazuzaz_record_start_pattern", K::EscapedText, T::Unescape},
        {"dazazuzaz_record_start_offset", "dazazuzaz_record_start_offset", K::Number, T::Number},
        {"dazazuzaz_record_end_pattern", "dazazuzaz_record_end_pattern", K::EscapedText, T::Unescape},
        {"dazazuzaz_record_end_offset", "dazazuzaz_record_end_offset", K::Number, T::Number},
        {"dazazuzaz_recipient_static", "dazazuzaz_recipient_static", K::YesNo, T::YesNo},
        {"dazazuzaz_recipient_name", "dazazuzaz_recipient_name", K::EscapedText, T::UnescapeTrim},
        {"dazazuzaz_recipient_start_pattern", "dazazuzaz_recipient_start_pattern", K::EscapedText, T::Unescape},
        {"dazazuzaz_recipient_start_offset", "dazazuzaz_recipient_start_offset", K::Number, T::Number},
        {"dazazuzaz_recipient_end_pattern", "dazazuzaz_recipient_end_pattern", K::EscapedText, T::Unescape},
        {"dazazuzaz_recipient_end_offset", "dazazuzaz_recipient_end_offset", K::Number, T::Number},
        {"dazazuzaz_recipient_lookup", "dazazuzaz_recipient_lookup", K::YesNo, T::YesNo},
        {"dazazuzaz_from_static", "dazazuzaz_from_static", K::YesNo, T::YesNo},
        {"dazazuzaz_from_name", "dazazuzaz_from_name", K::EscapedText, T::UnescapeTrim},
        {"dazazuzaz_from_start_pattern", "dazazuzaz_from_start_pattern", K::EscapedText, T::Unescape},
        {"dazazuzaz_from_start_offset", "dazazuzaz_from_start_offset", K::Number, T::Number},
        {"dazazuzaz_from_end_pattern", "dazazuzaz_from_end_pattern", K::EscapedText, T::Unescape},
        {"dazazuzaz_from_end_offset", "dazazuzaz_from_end_offset", K::Number, T::Number},
        {"dazazuzaz_from_lookup", "dazazuzaz_from_lookup", K::YesNo, T::YesNo},
        {"dazazuzaz_message_static", "dazazuzaz_message_static", K::YesNo, T::YesNo},
        {"dazazuzaz_message_name", "dazazuzaz_message_name", K::EscapedText, T::Unescape},
        {"dazazuzaz_message_start_pattern", "dazazuzaz_message_start_pattern", K::EscapedText, T::Unescape},
        {"dazazuzaz_message_start_offset", "dazazuzaz_message_start_offset", K::Number, T::Number},
        {"dazazuzaz_message_end_pattern", "dazazuzaz_message_end_pattern", K::EscapedText, T::Unescape},
        {"dazazuzaz_message_end_offset", "dazazuzaz_message_end_offset", K::Number, T::Number},
        {"dazazuzaz_message_lookup", "dazazuzaz_message_lookup", K::YesNo, T::YesNo},
        {"rizedavi_single_wildcard", "rizedavi_single_wildcard", K::EscapedText, T::Unescape},
        {"rizedavi_multiple_wildcard", "rizedavi_multiple_wildcard", K::EscapedText, T::Unescape},
        {"rizedavi_ascii_delimiter", "rizedavi_ascii_delimiter", K::EscapedText, T::Unescape},
        {"rizedavi_eor", "rizedavi_eor", K::EscapedText, T::Unescape},
        {"rizedavi_record_start_pattern", "rizedavi_record_start_pattern", K::EscapedText, T::Unescape},
        {"rizedavi_record_start_offset", "rizedavi_record_start_offset", K::Number, T::Number},
        {"rizedavi_record_end_pattern", "rizedavi_record_end_pattern", K::EscapedText, T::Unescape},
        {"rizedavi_record_end_offset", "rizedavi_record_end_offset", K::Number, T::Number},
        {"rizedavi_recipient_static", "rizedavi_recipient_static", K::YesNo, T::YesNo},
        {"rizedavi_recipient_name", "rizedavi_recipient_name", K::EscapedText, T::UnescapeTrim},
        {"rizedavi_recipient_start_pattern", "rizedavi_recipient_start_pattern", K::EscapedText, T::Unescape},
        {"rizedavi_recipient_start_offset", "rizedavi_recipient_start_offset", K::Number, T::Number},
        {"rizedavi_recipient_end_pattern", "rizedavi_recipient_end_pattern", K::EscapedText, T::Unescape},
        {"rizedavi_recipient_end_offset", "rizedavi_recipient_end_offset", K::Number, T::Number},
        {"rizedavi_recipient_lookup", "rizedavi_recipient_lookup", K::YesNo, T::YesNo},
        {"rizedavi_from_static", "rizedavi_from_static", K::YesNo, T::YesNo},
        {"rizedavi_from_name", "rizedavi_from_name", K::EscapedText, T::UnescapeTrim},
        {"rizedavi_from_start_pattern", "rizedavi_from_start_pattern", K::EscapedText, T::Unescape},
        {"rizedavi_from_start_offset", "rizedavi_from_start_offset", K::Number, T::Number},
        {"rizedavi_from_end_pattern", "rizedavi_from_end_pattern", K::EscapedText, T::Unescape},
        {"rizedavi_from_end_offset", "rizedavi_from_end_offset", K::Number, T::Number},
        {"rizedavi_from_lookup", "rizedavi_from_lookup", K::YesNo, T::YesNo},
        {"rizedavi_message_static", "rizedavi_message_static", K::YesNo, T::YesNo},
        {"rizedavi_message_name", "rizedavi_message_name", K::EscapedText, T::Unescape},
        {"rizedavi_message_start_pattern", "rizedavi_message_start_pattern", K::EscapedText, T::Unescape},
        {"rizedavi_message_start_offset", "rizedavi_message_start_offset", K::Number, T::Number},
        {"rizedavi_message_end_pattern", "rizedavi_message_end_pattern", K::EscapedText, T::Unescape},
        {"rizedavi_message_end_offset", "rizedavi_message_end_offset", K::Number, T::Number},
        {"rizedavi_message_lookup", "rizedavi_message_lookup", K::YesNo, T::YesNo},
        {"rizedavi_reg_int", "rizedavi_reg_int", K::YesNo, T::YesNo},
        {"extra1_label", "extra1_label", K::EscapedText, T::Unescape},
        {"extra2_label", "extra2_label", K::EscapedText, T::Unescape},
        {"extra3_label", "extra3_label", K::EscapedText, T::Unescape},
        {"extra4_label", "extra4_label", K::EscapedText, T::Unescape},
        {"export_enabled", "export_enabled", K::YesNo, T::YesNo},
        {"export_time", "export_time", K::Number, T::Number},
        {"export_folder1", "export_folder1", K::EscapedText, T::UnescapeTrim},
        {"export_folder2", "export_folder2", K::EscapedText, T::UnescapeTrim},
        {"export_folder3", "export_folder3", K::EscapedText, T::UnescapeTrim},
        {"export_folder4", "export_folder4", K::EscapedText, T::UnescapeTrim},
        {"export_folder5", "export_folder5", K::EscapedText, T::UnescapeTrim},
        {"export_folder6", "export_folder6", K::EscapedText, T::UnescapeTrim},
        {"export_folder7", "export_folder7", K::EscapedText, T::UnescapeTrim},
        {"export_folder8", "export_folder8", K::EscapedText, T::UnescapeTrim},
        {"export_carriers", "export_carriers", K::YesNo, T::YesNo},
        {"export_recipients", "export_recipients", K::YesNo, T::YesNo},
        {"export_groups", "export_groups", K::YesNo, T::YesNo},
        {"export_security", "export_security", K::YesNo, T::YesNo},
        {"export_messages", "export_messages", K::YesNo, T::YesNo},
        {"export_dialers", "export_dialers", K::YesNo, T::YesNo},
        {"export_interfaces", "export_interfaces", K::YesNo, T::YesNo},
        {"import_enabled", "import_enabled", K::YesNo, T::YesNo},
        {"import_time", "import_time", K::Number, T::Number},
        {"import_folder", "import_folder", K::EscapedText, T::UnescapeTrim},
        {"import_carriers", "import_carriers", K::YesNo, T::YesNo},
        {"import_carriers_type", "import_carriers_type", K::Number, T::Number},
        {"import_recipients", "import_recipients", K::YesNo, T::YesNo},
        {"import_recipients_type", "import_recipients_type", K::Number, T::Number},
        {"import_groups", "import_groups", K::YesNo, T::YesNo},
        {"import_groups_type", "import_groups_type", K::Number, T::Number},
        {"import_messages", "import_messages", K::YesNo, T::YesNo},
        {"import_messages_type", "import_messages_type", K::Number, T::Number},
        {"import_security", "import_security", K::YesNo, T::YesNo},
        {"import_security_type", "import_security_type", K::Number, T::Number},
        {"import_dialers", "import_dialers", K::YesNo, T::YesNo},
        {"import_interfaces", "import_interfaces", K::YesNo, T::YesNo},
        {"admin_security", "admin_security", K::YesNo, T::YesNo},
        {"client_security", "client_security", K::YesNo, T::YesNo},
        {"archive_db", "archive_db", K::YesNo, T::YesNo},
        {"admin_backup", "admin_backup", K::Number, T::Number},
        };
        cols[0].key = true;
        cols[0].headerTest = true;
        cols[1].headerTest = true;
        for (Column& c : cols)
            c.header = c.column;
        return ColumnTable(std::move(cols));
    }();
    return table;
}

void export_settings(QString& folder)
{
    bool alone = false;
    const ExchangeTexts& texts = exportTexts();
    if (!ChooseExchangeFolder(folder, texts.dialogTitle, alone))
        return;
    const QString path = ExchangePath(folder, texts.fileName);
    if (!ExportReplaceable(path))
        return;
    CurrentAdminShell().ShowWait(texts.waitText);
    CurrentAdminShell().logchange(texts.auditObject, QStringLiteral("Exported"));
    ExportFile file;
    file.texts = texts;
    file.query = QStringLiteral("SELECT * FROM [settings]");
    file.columns = SettingsColumns();
    file.rowFields = settingsFields;
    file.alwaysWrite = true;
    file.skipBlankKeys = false;
    file.firstRowOnly = true;
    const bool hasRow = Guarded("export_settings", [&] {
        return !ExchangeDb().OpenRecordset(file.query)->Eof();
    });
    if (!hasRow) {
        // A file of the two header lines would import as "nothing to change".
        CurrentAdminShell().HideWait();
        MsgBox(QStringLiteral("Unable to export settings: the database has no settings row"), ZlButtons::OK,
               QStringLiteral("Export Failed"));
        return;
    }
    ExchangeProgress progress;
    Guarded("export_settings", [&] { return WriteExportFile(path, file, progress); });
    CurrentAdminShell().HideWait();
    if (alone)
        MsgBox(QStringLiteral("Settings record exported to: ") + path, ZlButtons::OK, QStringLiteral("Export Complete"));
    else
        ExchangeSummary += QStringLiteral("1 Settings record exported\r\n");
}

void import_settings(QString& folder)
{
    bool alone = false;
    const ExchangeTexts& texts = importTexts();
    if (!ChooseExchangeFolder(folder, texts.dialogTitle, alone))
        return;
    // No options: the one row is always overwritten.
    if (!BeginImport(false, texts))
        return;
    const QString path = PickedFile::FindNoCase(ExchangePath(folder, texts.fileName));
    ImportFile file;
    file.texts = texts;
    file.columns = SettingsColumns();
    // Both halves of a row in the file's one transaction.
    file.build = [](ImportRow& row) {
        row.statements << settingsUpdate(row.fields, 0, 75) << settingsUpdate(row.fields, 75, SettingsColumns().Size());
        row.counted = true;
    };
    const ImportOutcome outcome = ReadImportFile(path, file);
    CurrentAdminShell().HideWait();
    if (outcome.found) {
        if (alone)
            MsgBox(QStringLiteral("Settings record imported"), ZlButtons::OK, QStringLiteral("Import Complete"));
        else
            ExchangeSummary += QStringLiteral("1 Settings records imported\r\n");
    }
    if (outcome.stopped) {
        QString text = texts.errorsText;
        if (!outcome.reason.isEmpty())
            text += QStringLiteral("\r\n") + outcome.reason;
        MsgBox(text, ZlButtons::OK, texts.errorsTitle);
    }
}

}  // namespace zladmin
