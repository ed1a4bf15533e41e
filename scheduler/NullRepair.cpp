// The replacement lists mirror the schema's defaults; a date's replacement is
// the corrected time at which its list is built. Statements are portable:
// "c" IS NULL for the test, COALESCE("c", ?) with the value bound for the fix.
#include "scheduler/NullRepair.h"

#include "shared/db/DBObject.h"
#include "shared/process/ProcessContext.h"
#include "shared/db/RecordSet.h"
#include "shared/db/mdlDatabase.h"
#include "shared/log/mdlZLErrorLogging.h"

#include <initializer_list>

// ---- NullCheckList --------------------------------------------------------

QString NullCheckList::GetValue(qint32 Index) const
{
    const VbValue v = entries_.GetValueByIndex(Index);
    switch (GetType(Index)) {
    case VbValue::vbDate: {
        const auto dt = v.toCDate();
        const bool zero = !dt || *dt == VbValue::serialToDate(0);
        return QLatin1Char(' ') + mdlDatabase::JetDateLiteral(zero ? VbValue(mdlDatabase::NowCorrected()) : v) +
               QLatin1Char(' ');
    }
    case VbValue::vbString:
        return QLatin1Char('\'') + v.toText() + QLatin1Char('\'');
    case VbValue::vbBoolean:
        return v.toCBool().value_or(false) ? QStringLiteral("True") : QStringLiteral("False");
    default:
        return v.toText();
    }
}

QVariant NullCheckList::GetBindValue(qint32 Index) const
{
    const VbValue v = entries_.GetValueByIndex(Index);
    if (GetType(Index) == VbValue::vbDate) {
        const auto dt = v.toCDate();
        if (!dt || *dt == VbValue::serialToDate(0))
            return mdlDatabase::BindValue(VbValue(mdlDatabase::NowCorrected()));
    }
    return mdlDatabase::BindValue(v);
}

void NullCheckList::Clear()
{
    entries_.Clear();
    TableName.clear();
}

qint32 NullCheckList::Add(const QString& Name, const VbValue& Value) { return entries_.Add(Name, Value); }

namespace zlsched {

namespace {

// One column of a list: its kind (t text, n number, d date) and, where it
// differs from the kind's rule ("" / 0 / now), its replacement.
struct Col {
    const char* name;
    char kind = 't';
    const char* value = nullptr;
};

void fill(NullCheckList& list, const char* table, std::initializer_list<Col> cols)
{
    list.Clear();
    list.TableName = QString::fromLatin1(table);
    for (const Col& c : cols) {
        const QString name = QString::fromLatin1(c.name);
        switch (c.kind) {
        case 'n':
            list.Add(name, VbValue(qint32(c.value ? QByteArray(c.value).toInt() : 0)));
            break;
        case 'd':
            list.Add(name, VbValue(mdlDatabase::NowCorrected()));
            break;
        default:
            list.Add(name, VbValue(QString::fromLatin1(c.value ? c.value : "")));
            break;
        }
    }
}

// The schema spells every name in lower case (EmailTo is "emailto").
QString columnName(const NullCheckList& list, qint32 i) { return list.GetName(i).toLower(); }

QString nullTest(const NullCheckList& list)
{
    QStringList parts;
    for (qint32 i = 1; i <= list.Count(); ++i)
        parts << QStringLiteral("(\"%1\" IS NULL)").arg(columnName(list, i));
    return parts.join(QStringLiteral(" OR\r\n"));
}

using ListBuilder = void (*)(NullCheckList&);

void settings1(NullCheckList& l)
{
    fill(l, "settings",
         {{"dbversion", 'n', "1000"}, {"retries", 'n', "3"}, {"retry_interval", 'n', "30"},
          {"dialer_threshold", 'n', "10"}, {"purge_after", 'n', "30"}, {"archive_after", 'n'},
          {"rizedavi_path"}, {"zovera_path"}, {"zoveracgi_path"}, {"zoveracgi_url"},
          {"dialers_poll", 'n', "3"}, {"dialers_reply_poll", 'n', "60"}, {"rizedavi_poll", 'n', "3"},
          {"roverid_poll", 'n', "3"}, {"zovera_poll", 'n', "3"}, {"sched_poll", 'n', "3"},
          {"log_length", 'n', "100000"}, {"log_level", 'n', "3"}, {"domain"}, {"smtp_relay"},
          {"postmaster"}, {"mail_processing_interval", 'n', "3"}, {"dun_service"}, {"dun_password"}, {"dns1"},
          {"dns2"}, {"vedezo_port", 'n', "1"}, {"vedezo_modem_settings"}, {"vedezo_init_string"},
          {"vedezo_sender"}, {"dazazuzaz_port", 'n', "1"}, {"dazazuzaz_settings"}, {"dazazuzaz_init_string"},
          {"dazazuzaz_flow", 'n', "2"}, {"dazazuzaz_single_wildcard", 't', "?"},
          {"dazazuzaz_multiple_wildcard", 't', "*"}, {"dazazuzaz_ascii_delimiter", 't', "\\"},
          {"dazazuzaz_eor", 't', "~"}, {"dazazuzaz_record_start_pattern", 't', "*"},
          {"dazazuzaz_record_start_offset", 'n'}, {"dazazuzaz_record_end_pattern", 't', "\\013"},
          {"dazazuzaz_record_end_offset", 'n'}, {"dazazuzaz_recipient_name"},
          {"dazazuzaz_recipient_start_pattern", 't', "*"}, {"dazazuzaz_recipient_start_offset", 'n'},
          {"dazazuzaz_recipient_end_pattern", 't', "~"}, {"dazazuzaz_recipient_end_offset", 'n'},
          {"dazazuzaz_from_name"}, {"dazazuzaz_from_start_pattern", 't', "*"},
          {"dazazuzaz_from_start_offset", 'n'}, {"dazazuzaz_from_end_pattern", 't', "~"},
          {"dazazuzaz_from_end_offset", 'n'}, {"dazazuzaz_message_name"},
          {"dazazuzaz_message_start_pattern", 't', "*"}, {"dazazuzaz_message_start_offset", 'n'},
          {"dazazuzaz_message_end_pattern", 't', "~"}, {"dazazuzaz_message_end_offset", 'n'}});
}

void settings2(NullCheckList& l)
{
    fill(l, "settings",
         {{"rizedavi_single_wildcard", 't', "?"}, {"rizedavi_multiple_wildcard", 't', "*"},
          {"rizedavi_ascii_delimiter", 't', "\\"}, {"rizedavi_eor", 't', "~"},
          {"rizedavi_record_start_pattern", 't', "*"}, {"rizedavi_record_start_offset", 'n'},
          {"rizedavi_record_end_pattern", 't', "~"}, {"rizedavi_record_end_offset", 'n'},
          {"rizedavi_recipient_name"}, {"rizedavi_recipient_start_pattern", 't', "*"},
          {"rizedavi_recipient_start_offset", 'n'}, {"rizedavi_recipient_end_pattern", 't', "~"},
          {"rizedavi_recipient_end_offset", 'n'}, {"rizedavi_from_name"},
          {"rizedavi_from_start_pattern", 't', "*"}, {"rizedavi_from_start_offset", 'n'},
          {"rizedavi_from_end_pattern", 't', "~"}, {"rizedavi_from_end_offset", 'n'}, {"rizedavi_message_name"},
          {"rizedavi_message_start_pattern", 't', "*"}, {"rizedavi_message_start_offset", 'n'},
          {"rizedavi_message_end_pattern", 't', "~"}, {"rizedavi_message_end_offset", 'n'}, {"extra1_label"},
          {"extra2_label"}, {"extra3_label"}, {"extra4_label"}, {"export_time", 'n', "60"}, {"export_folder1"},
          {"export_folder2"}, {"export_folder3"}, {"export_folder4"}, {"export_folder5"}, {"export_folder6"},
          {"export_folder7"}, {"export_folder8"}, {"import_time", 'n', "60"}, {"import_folder"},
          {"import_carriers_type", 'n'}, {"import_recipients_type", 'n'}, {"import_groups_type", 'n'},
          {"import_messages_type", 'n'}, {"import_security_type", 'n'}});
}

void control(NullCheckList& l) { fill(l, "control", {{"zephlink_time", 'd'}, {"tempdata1"}, {"tempdata2"}}); }
void counters(NullCheckList& l) { fill(l, "counters", {{"unique_id", 'n'}}); }

void messages(NullCheckList& l)
{
    fill(l, "messages",
         {{"user"}, {"pin"}, {"message"}, {"carrier"}, {"date_time_requested", 'd'}, {"date_time_sent", 'd'},
          {"frm"}, {"ascii_file"}, {"mail_file"}, {"ordinix_index", 'n'}, {"repeat_interval", 'n'},
          {"repeat_stop", 'd'}, {"station", 'n'}, {"retries", 'n'}, {"last_try", 'd'}, {"transaction", 'n'},
          {"dialer", 'n'}, {"creator_name"}, {"creator_machine"}, {"original_recipient"}, {"last_recipient"},
          {"server"}, {"priority", 'n'}});
}

void users(NullCheckList& l)
{
    fill(l, "users",
         {{"user"}, {"full_name"}, {"id"}, {"EmailTo"}, {"carrier"}, {"maxchars", 'n'}, {"ordinix_index", 'n'},
          {"forward"}, {"template"}, {"text1"}, {"text2"}, {"text3"}, {"text4"}, {"text5"}, {"text6"}, {"text7"},
          {"text8"}, {"text9"}, {"text10"}, {"image1"}, {"image2"}, {"image3"}, {"image4"}, {"image5"},
          {"Failover"}, {"extra1"}, {"extra2"}, {"extra3"}, {"extra4"}, {"hold_start", 'd'}, {"hold_stop", 'd'},
          {"creator"}, {"priority", 'n'}});
}

void carriers(NullCheckList& l)
{
    fill(l, "carriers",
         {{"carrier"}, {"phone_number"}, {"modem_settings"}, {"maxchars", 'n', "160"}, {"init_string"},
          {"retries", 'n'}, {"last_try", 'd'}, {"message_limit", 'n'}, {"dial_type", 't', "eml"},
          {"last_dialer", 'n'}, {"failover"}, {"max_pin_length", 'n'}, {"relay_server"}, {"priority", 'n'},
          {"username"}, {"password"}});
}

void groups(NullCheckList& l) { fill(l, "groups", {{"group"}, {"user"}}); }

void dialers(NullCheckList& l)
{
    // 17: one above the highest connector number, so a repaired row serves none.
    fill(l, "dialers",
         {{"num", 'n', "17"}, {"port", 'n'}, {"init_string"}, {"dial_prefix"}, {"reply_recipient"},
          {"reply_carrier"}, {"carrier"}});
}

void asciitable(NullCheckList& l) { fill(l, "asciitable", {{"frm"}, {"fname"}, {"fpath"}, {"file_type", 'n'}}); }
void ahm(NullCheckList& l) { fill(l, "ahm", {{"first_id"}, {"last_id"}, {"recipient"}}); }
void lookup(NullCheckList& l) { fill(l, "lookup", {{"id", 'n'}, {"module", 'n'}, {"data_in"}, {"data_out"}}); }

void mailboxes(NullCheckList& l)
{
    fill(l, "mailboxes", {{"zluser"}, {"mailuser"}, {"password"}, {"server"}, {"domain_mailbox"}, {"uidl"}});
}

void oncalltable(NullCheckList& l)
{
    fill(l, "oncalltable",
         {{"group"}, {"user"}, {"start_day", 'n'}, {"start_time", 'd'}, {"stop_day", 'n'}, {"stop_time", 'd'}});
}

void security(NullCheckList& l)
{
    fill(l, "security",
         {{"username"}, {"password"}, {"rights", 'n'}, {"display_group"}, {"alias"}, {"station", 'n', "10"},
          {"preset_msg_file"}});
}

void audit(NullCheckList& l)
{
    fill(l, "audit",
         {{"time_stamp", 'd'}, {"machine_name"}, {"machine_login"}, {"zladmin_login"}, {"change_object"},
          {"change_type"}});
}

}  // namespace

void remove_nulls_from_table(DBObject& SchedDb, const NullCheckList& list)
{
    if (list.Count() < 1)
        return;
    const QString table = list.TableName.toLower();
    const QString test = nullTest(list);
    std::unique_ptr<RecordSet> rs;
    try {
        rs = SchedDb.OpenRecordset(QStringLiteral("SELECT 1 FROM \"%1\" WHERE (\r\n%2) LIMIT 1").arg(table, test), 8,
                                   true, true, -1);
        if (!rs->Eof()) {
            mdlZLErrorLogging::LogEvent(QStringLiteral("detail"), QStringLiteral("monitor/disk"),
                                        QStringLiteral("general"),
                                        QStringLiteral("Null values found in ") + table +
                                            QStringLiteral(" table, fixing..."));
            QStringList sets;
            QVariantList params;
            for (qint32 i = 1; i <= list.Count(); ++i) {
                sets << QStringLiteral("\"%1\" = COALESCE(\"%1\", ?)").arg(columnName(list, i));
                params << list.GetBindValue(i);
            }
            SchedDb.Execute(QStringLiteral("UPDATE \"%1\" SET\r\n%2\r\nWHERE (\r\n%3)")
                                .arg(table, sets.join(QStringLiteral(",\r\n")), test),
                            -1, params);
        }
    } catch (...) {
        mdlDatabase::CloseRecordset(&SchedDb, rs);
        throw;
    }
    mdlDatabase::CloseRecordset(&SchedDb, rs);
}

void remove_nulls(DBObject& SchedDb)
{
    ctx().ErrorCount = 0;
    ctx().ErrorStage = 0;
    static const ListBuilder lists[] = {settings1, settings2, control, counters,   messages, users,
                                        carriers,  groups,    dialers, asciitable, ahm,      lookup,
                                        mailboxes, oncalltable, security, audit};
    NullCheckList list;
    for (ListBuilder build : lists) {
        try {
            build(list);
            remove_nulls_from_table(SchedDb, list);
        } catch (const ZlError&) {
            // That list is skipped; the next table is still repaired.
        }
    }
}

}  // namespace zlsched
