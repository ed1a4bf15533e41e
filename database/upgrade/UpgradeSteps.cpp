/*
 * Holds the list of upgrade steps, pairing each step's name and function with the tables and
 * columns it may change, and the state the steps share while they run. A statement that failed
 * without being fatal goes through WarnFailedStatement() to the warning hook and the failure list;
 * work outside the database is queued in AfterCommitActions(). Both lists are process-wide, and
 * nothing here empties them or runs the actions: that is left to the callers.
 */
#include "database/upgrade/UpgradeSteps.h"

#include "database/conversion/Conversions.h"
#include "database/upgrade/Upgrade1000.h"
#include "database/upgrade/UpdateSettings90to100.h"
#include "shared/log/ZlError.h"

namespace mdlZLAdmin {

// Empty until a handler is assigned; calling an empty std::function throws, so it is tested before
// use.
std::function<void(const QString& text)> UpgradeWarning;

QStringList& UpgradeFailures()
{
    // Made at the first call, so the list is ready even for code that runs during static
    // initialisation; each caller gets the same list by reference.
    static QStringList failures;
    return failures;
}

// An action runs after the step that queued it has returned, so it must hold its values by copy: a
// captured reference to a local would dangle.
QList<std::function<void()>>& AfterCommitActions()
{
    static QList<std::function<void()>> actions;
    return actions;
}

void WarnFailedStatement(const ZlError& error, const QString& statement)
{
    // A space stands in for the sign from zero up: 3050 gives "Error # 3050" and -5 gives "Error
    // #-5".
    const QString number = error.number < 0 ? QString::number(error.number)
                                            : QLatin1Char(' ') + QString::number(error.number);
    if (UpgradeWarning)
        UpgradeWarning(QStringLiteral("Possible problem upgrading database: Error #") + number + QStringLiteral("  ") +
                       error.description + QStringLiteral("\r\nSQL: ") + statement.trimmed() +
                       QStringLiteral("\r\nUpgrade will continue"));
    // Recorded whether or not a warning handler is set, so the failure is kept even when nobody
    // was shown it.
    UpgradeFailures() << QStringLiteral("Script statement failed: Error #") + number + QStringLiteral("  ") +
                             error.description + QStringLiteral(" SQL: ") + statement.trimmed();
}

namespace {

// "table.a,b,c" -> "table.a", "table.b", "table.c"
QStringList columns(std::initializer_list<const char*> groups)
{
    // Names are split at commas and not trimmed, so a blank after a comma would become part of a
    // name that matches no column. Where a group runs over two string literals, the first must end
    // with its comma, or two names fuse into one.
    QStringList out;
    for (const char* g : groups) {
        const QString group = QLatin1String(g);
        const QString table = group.section(QLatin1Char('.'), 0, 0);
        for (const QString& c : group.section(QLatin1Char('.'), 1).split(QLatin1Char(',')))
            out << table + QLatin1Char('.') + c;
    }
    return out;
}

}  // namespace

// A column that a step adds or drops must be listed, else the row check reports the table's
// columns as changed. convert507to508 names messages.last_recipient and settings.dbversion: the
// other columns of those two tables are hashed, and the remaining tables only counted. Widenings
// that go through a temporary column name just that one, so the values of the widened column
// itself are compared. The empty entry of widen_message_pin has rows counted and column names
// compared, with no values read.
const QList<StepInfo>& UpgradeStepList()
{
    // What each step changes; the runner checks every other value.
    static const QList<StepInfo> steps = {
        {QStringLiteral("convert500brovato500"), convert500brovato500,
         {{}, columns({"carriers.max_pin_length", "settings.archive_after"})}},
        {QStringLiteral("convert500to501"), convert500to501,
         {{QStringLiteral("security")},
          columns({"users.creator", "messages.creator_name,creator_machine,original_recipient",
                   "settings.dbversion,log_level,admin_security,client_security,archive_db,log_detail,app_password,"
                   "admin_password,admin_password2,admin_password3,native_mail"})}},
        {QStringLiteral("convert501to502"), convert501to502, {{}, columns({"messages.server", "settings.dbversion"})}},
        {QStringLiteral("convert502to503"), convert502to503, {{}, columns({"messages.archived", "settings.dbversion"})}},
        {QStringLiteral("convert503to504"), convert503to504,
         {{},
          columns({"security.alias,sender,station,preset_msg_file",
                   "settings.dbversion,import_security,import_security_type,export_security"})}},
        {QStringLiteral("create_audit_table"), create_audit_table, {{QStringLiteral("audit")}, {}}},
        {QStringLiteral("convert504to505"), convert504to505,
         {{}, columns({"carriers.modem_settings", "settings.dbversion,vedezo_sender"})}},
        {QStringLiteral("convert505to506"), convert505to506,
         {{}, columns({"control.tempdata1,tempdata2", "settings.dbversion"})}},
        {QStringLiteral("convert506to507"), convert506to507,
         {{}, columns({"dialers.gsm_replies,reply_recipient", "settings.dbversion"})}},
        {QStringLiteral("convert507to508"), convert507to508, {{}, columns({"messages.last_recipient", "settings.dbversion"})}},
        {QStringLiteral("convert508to509"), convert508to509,
         {{}, columns({"lookup.data_out,temp_data_out", "settings.dbversion"})}},
        {QStringLiteral("convert509to600"), convert509to600,
         {{}, columns({"carriers.relay_mail,relay_server,username,password", "settings.dbversion"})}},
        {QStringLiteral("convert600to650"), convert600to650,
         {{QStringLiteral("templates")},
          columns({"carriers.drop_control",
                   "users.alpha,notify_only,notify_code,remove_from,remove_domain,ordinix,drop_control,sendsubject",
                   "settings.dbversion"})}},
        {QStringLiteral("convert650to700"), convert650to700,
         {{}, columns({"carriers.priority", "users.priority", "messages.priority", "settings.dbversion"})}},
        {QStringLiteral("convert701to800"), convert701to800,
         {{}, columns({"dialers.reply_carrier", "settings.dbversion,dialers_reply_poll"})}},
        {QStringLiteral("widen_user_id"), widen_user_id, {{}, columns({"users.temp_id"})}},
        {QStringLiteral("widen_carrier_login"), widen_carrier_login,
         {{}, columns({"carriers.temp_username,temp_password"})}},
        {QStringLiteral("widen_carrier_phone_number"), widen_carrier_phone_number,
         {{}, columns({"carriers.temp_phone_number"})}},
        {QStringLiteral("widen_settings_paths"), widen_settings_paths, {{}, columns({"settings.temp"})}},
        {QStringLiteral("widen_dialer_carrier"), widen_dialer_carrier, {{}, columns({"dialers.temp_carrier"})}},
        {QStringLiteral("widen_preset_msg_file"), widen_preset_msg_file,
         {{}, columns({"security.temp_preset_msg_file"})}},
        {QStringLiteral("convert800to1000"), convert800to1000,
         {{},
          columns({"users.user", "groups.group,user", "ahm.recipient", "asciitable.user", "dialers.reply_recipient",
                   "mailboxes.zluser,mailuser", "messages.user", "oncalltable.group,user", "templates.name,record_id",
                   "settings.dazazuzaz_recipient_name,rizedavi_recipient_name,dbversion,admin_backup,"
                   "rizedavi_reg_int,dialers_poll,rizedavi_poll,roverid_poll,zovera_poll,sched_poll"})}},
        {QStringLiteral("UpdateSettings90to100"), UpdateSettings90to100, {{QStringLiteral("templates")}, {}}},
        {QStringLiteral("widen_message_pin"), widen_message_pin, {}},
    };
    return steps;
}

}  // namespace mdlZLAdmin
