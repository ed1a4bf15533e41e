#include "database/DatabaseCatalogue.h"

#include "shared/db/DbSchema.h"

namespace DatabaseCatalogue {

namespace {

// Jet's text columns held at most 255 characters; that is the width of a
// text column for which the schema names none.
constexpr int kTextWidth = 255;

Column T(const char* n, int width = kTextWidth) { return {QString::fromLatin1(n), Kind::Text, width, true, QString(), {}}; }
Column L(const char* n) { return {QString::fromLatin1(n), Kind::LongText, 0, true, QString(), {}}; }
Column N(const char* n, qint32 def = 0) { return {QString::fromLatin1(n), Kind::Number, 0, true, def, {}}; }
Column S(const char* n) { return {QString::fromLatin1(n), Kind::SmallNumber, 0, true, qint32(0), {}}; }
Column Y(const char* n) { return {QString::fromLatin1(n), Kind::YesNo, 0, true, false, {}}; }
Column D(const char* n) { return {QString::fromLatin1(n), Kind::DateTime, 0, true, ZeroDate(), {}}; }
Column A(const char* n) { return {QString::fromLatin1(n), Kind::AutoNumber, 0, false, {}, {}}; }

// Columns of the one-row tables: no default, the value comes from the seed.
Column oneRow(Column c, VbValue seed = {})
{
    c.hasDefault = false;
    c.defaultValue = VbValue();
    c.seed = std::move(seed);
    return c;
}
Column sT(const char* n, const char* seed, int width = kTextWidth) { return oneRow(T(n, width), QString::fromUtf8(seed)); }
Column sN(const char* n, qint32 seed) { return oneRow(N(n), seed); }
Column sY(const char* n, bool seed) { return oneRow(Y(n), seed); }

Table messages()
{
    return {QStringLiteral("messages"),
            {A("message_id"), T("user"), T("pin", 80), L("message"), T("carrier"), D("date_time_requested"),
             D("date_time_sent"), T("frm"), Y("sent"), Y("error"), T("ascii_file"), T("mail_file"), Y("lock"),
             Y("scheduled"), N("ordinix_index"), N("repeat_interval"), D("repeat_stop"), N("station"),
             N("retries"), D("last_try"), N("transaction"), N("dialer"), T("creator_name", 40),
             T("creator_machine", 40), T("original_recipient", 40), T("last_recipient", 40), T("server", 40),
             Y("archived"), N("priority", 100)}};
}

Table users()
{
    QList<Column> c = {T("user"), T("full_name"), T("id", 80), T("emailto"), T("carrier"), N("maxchars", 160),
                       Y("on_call"), N("ordinix_index"), T("forward"), Y("ascii_service"), Y("gui_service"),
                       Y("mail_service"), Y("serial_service"), Y("tap_service"), Y("web_service"), Y("ad_hoc"),
                       Y("multi_page"), Y("email_only"), Y("local"), Y("group"), Y("display_group"),
                       T("template")};
    for (int i = 1; i <= 10; ++i)
        c << T(qPrintable(QStringLiteral("text%1").arg(i)));
    for (int i = 1; i <= 5; ++i)
        c << T(qPrintable(QStringLiteral("image%1").arg(i)));
    c << Y("custom") << Y("group_list") << Y("glfullnames") << T("failover");
    for (int i = 1; i <= 4; ++i)
        c << T(qPrintable(QStringLiteral("extra%1").arg(i)));
    c << Y("hold") << D("hold_start") << D("hold_stop") << T("creator", 40) << N("priority", 100);
    return {QStringLiteral("users"), c};
}

Table carriers()
{
    return {QStringLiteral("carriers"),
            {T("carrier"), T("phone_number", 250), T("modem_settings"), N("maxchars"), T("init_string"),
             N("retries"), D("last_try"), N("message_limit"), T("username", 100), T("password", 100), Y("pulse"),
             T("dial_type"), N("last_dialer"), T("failover"), N("max_pin_length"), Y("relay_mail"),
             T("relay_server", 80), N("priority", 100)}};
}

Table dialers()
{
    return {QStringLiteral("dialers"),
            {N("num"), Y("run"), Y("state"), Y("pause"), T("carrier", 250), N("port"), Y("dedicated"),
             T("init_string"), T("dial_prefix"), Y("direct"), Y("gsm_replies"), T("reply_recipient", 40),
             T("reply_carrier", 40)}};
}

const char* const kModules[] = {"zephlink", "roverid", "zovera", "rizedavi", "vedezo", "dazazuzaz", "sched"};

Table control()
{
    QList<Column> c;
    for (const char* suffix : {"_run", "_state", "_pause"})
        for (const char* m : kModules)
            c << oneRow(Y(qPrintable(QLatin1String(m) + QLatin1String(suffix))));
    c << oneRow(D("zephlink_time")) << oneRow(Y("dialer1_in_use")) << oneRow(T("tempdata1", 250))
      << oneRow(T("tempdata2", 250));
    return {QStringLiteral("control"), c, true};
}

Table counters() { return {QStringLiteral("counters"), {oneRow(N("unique_id"))}, true}; }

// The record and field pattern columns of one interface prefix.
void patternColumns(QList<Column>& c, const QString& p)
{
    auto name = [&](const char* rest) { return (p + QLatin1String(rest)).toLatin1(); };
    c << sT(name("single_wildcard"), "?") << sT(name("multiple_wildcard"), "*")
      << sT(name("ascii_delimiter"), "\\") << sT(name("eor"), "~") << sT(name("record_start_pattern"), "*")
      << sN(name("record_start_offset"), 0) << sT(name("record_end_pattern"), "~")
      << sN(name("record_end_offset"), 0);
    for (const char* f : {"recipient_", "from_", "message_"}) {
        auto fn = [&](const char* rest) { return (p + QLatin1String(f) + QLatin1String(rest)).toLatin1(); };
        c << sY(fn("static"), false) << sT(fn("name"), "") << sT(fn("start_pattern"), "*")
          << sN(fn("start_offset"), 0) << sT(fn("end_pattern"), "~") << sN(fn("end_offset"), 0)
          << sY(fn("lookup"), false);
    }
}

Table settings()
{
    QList<Column> c;
    c << sN("dbversion", SchemaVersion) << sY("roverid_enabled", false) << sY("zovera_enabled", false)
      << sY("rizedavi_enabled", false) << sY("vedezo_enabled", false) << sY("dazazuzaz_enabled", false)
      << sY("gui_enabled", true);
    // The web-form program's address names the program without an
    // extension, as every program of this platform is named.
    c << sT("zovera_path", "", 250) << sT("zoveracgi_path", "", 250)
      << sT("zoveracgi_url", "http://www.example.com/scripts/formdock", 250) << sT("rizedavi_path", "", 250);
    c << sN("dialer_threshold", 1) << sN("dialers_poll", 3) << sN("dialers_reply_poll", 60)
      << sN("roverid_poll", 3) << sN("zovera_poll", 3) << sN("rizedavi_poll", 3) << sN("sched_poll", 3)
      << sN("retries", 3) << sN("retry_interval", 10);
    c << sN("purge_after", 30) << sY("archive_db", false) << sN("archive_after", 0) << sY("archivelogs", true)
      << sN("log_length", 1000000) << sY("log_to_disk", true) << sN("log_level", 3);
    c << sY("email_outcome", false) << sT("domain", PlaceholderDomain) << sY("relay_mail", false)
      << sT("smtp_relay", "", 250) << sT("postmaster", "") << sN("mail_processing_interval", 3)
      << sY("ad_hoc_mail", false) << sT("dns1", "0.0.0.0") << sT("dns2", "0.0.0.0");
    c << sY("use_dun", false) << sT("dun_service", "") << sT("dun_password", "", 250) << sY("coordinate_dun", false);
    c << sN("vedezo_port", 1) << sT("vedezo_modem_settings", "1200,e,7,1") << sT("vedezo_init_string", "ATS0=1")
      << sT("vedezo_sender", "", 40) << sN("dazazuzaz_port", 1) << sT("dazazuzaz_settings", "9600,n,8,1")
      << sT("dazazuzaz_init_string", "") << sN("dazazuzaz_flow", 2);
    patternColumns(c, QStringLiteral("dazazuzaz_"));
    patternColumns(c, QStringLiteral("rizedavi_"));
    c << sY("rizedavi_reg_int", true);
    for (int i = 1; i <= 4; ++i)
        c << sT(qPrintable(QStringLiteral("extra%1_label").arg(i)), qPrintable(QStringLiteral("Comment%1").arg(i)));
    c << sY("export_enabled", false) << sN("export_time", 60);
    for (int i = 1; i <= 8; ++i)
        c << sT(qPrintable(QStringLiteral("export_folder%1").arg(i)), "");
    for (const char* t : {"carriers", "recipients", "groups", "security", "messages", "dialers", "interfaces"})
        c << sY(qPrintable(QStringLiteral("export_") + QLatin1String(t)), false);
    c << sY("import_enabled", false) << sN("import_time", 60) << sT("import_folder", "");
    for (const char* t : {"carriers", "recipients", "groups", "messages", "security", "dialers", "interfaces"})
        c << sY(qPrintable(QStringLiteral("import_") + QLatin1String(t)), false);
    for (const char* t : {"carriers", "recipients", "groups", "messages", "security"})
        c << sN(qPrintable(QStringLiteral("import_") + QLatin1String(t) + QStringLiteral("_type")), 3);
    c << sY("admin_security", false) << sY("client_security", false) << sN("admin_backup", 2);
    return {QStringLiteral("settings"), c, true};
}

QList<Table> buildTables()
{
    return {
        messages(),
        users(),
        {QStringLiteral("groups"), {T("group"), T("user")}},
        {QStringLiteral("oncalltable"),
         {A("record_id"), T("group"), T("user"), N("start_day"), D("start_time"), N("stop_day"), D("stop_time")}},
        carriers(),
        dialers(),
        control(),
        counters(),
        settings(),
        {QStringLiteral("templates"), {A("record_id"), S("type"), T("name", 40), L("settings"), L("subject"), L("body")}},
        {QStringLiteral("security"),
         {T("username", 40), T("password", 250), N("rights"), T("display_group", 40), T("alias", 40),
          T("sender", 80), N("station"), T("preset_msg_file", 250)}},
        {QStringLiteral("mailboxes"),
         {T("zluser"), T("mailuser"), Y("local_mailbox"), T("password", 250), T("server"), Y("remove"),
          T("domain_mailbox"), L("uidl")}},
        {QStringLiteral("lookup"), {A("id"), N("module"), T("data_in", 240), L("data_out")}},
        {QStringLiteral("asciitable"), {T("user"), T("frm"), T("fname"), T("fpath"), N("file_type")}},
        {QStringLiteral("ahm"), {A("record_id"), T("first_id"), T("last_id"), T("recipient")}},
        {QStringLiteral("audit"),
         {D("time_stamp"), T("machine_name", 40), T("machine_login", 40), T("zladmin_login", 40),
          T("change_object", 80), T("change_type", 80)}},
    };
}

QString q(const QString& identifier) { return QLatin1Char('"') + identifier + QLatin1Char('"'); }

QString literal(const VbValue& v, Engine e)
{
    if (v.type() == VbValue::vbBoolean)
        return e == Engine::Postgres ? (v.toCBool().value_or(false) ? "TRUE" : "FALSE")
                                     : (v.toCBool().value_or(false) ? "1" : "0");
    if (v.isText())
        return QLatin1Char('\'') + v.toText().replace(QLatin1Char('\''), QLatin1String("''")) + QLatin1Char('\'');
    return v.toText();
}

QString columnDefinition(const Column& c, Engine e)
{
    return DbSchema::Definition(c.name, DaoType(c.kind), c.width, e == Engine::Postgres,
                                c.hasDefault ? literal(c.defaultValue, e) : QString());
}

}  // namespace

int DaoType(Kind kind)
{
    switch (kind) {
    case Kind::Text:
        return DbSchema::dbText;
    case Kind::LongText:
        return DbSchema::dbMemo;
    case Kind::Number:
        return DbSchema::dbLong;
    case Kind::SmallNumber:
        return DbSchema::dbInteger;
    case Kind::YesNo:
        return DbSchema::dbBoolean;
    case Kind::DateTime:
        return DbSchema::dbDate;
    case Kind::AutoNumber:
        break;
    }
    return DbSchema::dbCounter;
}

QString ColumnDefinition(const Column& c, Engine e) { return columnDefinition(c, e); }

const Column* Table::column(const QString& n) const
{
    for (const Column& c : columns)
        if (c.name.compare(n, Qt::CaseInsensitive) == 0)
            return &c;
    return nullptr;
}

QString ZeroDate() { return QStringLiteral("1899-12-30 00:00:00"); }

const QList<Table>& Tables()
{
    static const QList<Table> tables = buildTables();
    return tables;
}

const Table* FindTable(const QString& name)
{
    for (const Table& t : Tables())
        if (t.name.compare(name, Qt::CaseInsensitive) == 0)
            return &t;
    return nullptr;
}

const QList<Index>& Indexes()
{
    static const QList<Index> indexes = {
        {QStringLiteral("messages_priority_index"), QStringLiteral("messages"), {QStringLiteral("priority")}},
        // The connectors' and the scheduler's look-up of due rows.
        {QStringLiteral("messages_queue_index"),
         QStringLiteral("messages"),
         {QStringLiteral("carrier"), QStringLiteral("sent"), QStringLiteral("scheduled"), QStringLiteral("lock"),
          QStringLiteral("dialer"), QStringLiteral("priority"), QStringLiteral("message_id")}},
        // The desktop clients' counters: the rows of one transaction, and the
        // replies waiting for a client's local recipient.
        {QStringLiteral("messages_transaction_index"), QStringLiteral("messages"), {QStringLiteral("transaction")}},
        {QStringLiteral("messages_user_index"),
         QStringLiteral("messages"),
         {QStringLiteral("user"), QStringLiteral("sent"), QStringLiteral("scheduled")}},
        // The scheduler's pass over the rows not yet routed: read through
        // this, its cost stays flat however many delivered rows are kept.
        {QStringLiteral("messages_schedule_index"),
         QStringLiteral("messages"),
         {QStringLiteral("scheduled"), QStringLiteral("message_id")}},
        // The client's scheduled window, its history and its reports read
        // one station's rows in time order.
        {QStringLiteral("messages_station_index"),
         QStringLiteral("messages"),
         {QStringLiteral("station"), QStringLiteral("date_time_requested")}},
        {QStringLiteral("carriers_priority_index"), QStringLiteral("carriers"), {QStringLiteral("priority")}},
        {QStringLiteral("time_stamp_index"), QStringLiteral("audit"), {QStringLiteral("time_stamp")}},
        {QStringLiteral("username_index"), QStringLiteral("security"), {QStringLiteral("username")}},
        {QStringLiteral("type_index"), QStringLiteral("templates"), {QStringLiteral("type")}},
        {QStringLiteral("name_index"), QStringLiteral("templates"), {QStringLiteral("name")}},
    };
    return indexes;
}

QString GlobalTemplateSettings()
{
    return QStringLiteral("StripNonPrintable = False\r\nInternetDomain = ") + QLatin1String(PlaceholderDomain) +
           QStringLiteral("\r\nSMTPHelloHost = %InternetDomain%\r\n");
}

QList<SeedRow> SeedRows(const QString& tempdata1, const QString& tempdata2)
{
    QList<SeedRow> rows;

    SeedRow control{QStringLiteral("control"), {}};
    for (const char* suffix : {"_run", "_state", "_pause"})
        for (const char* m : kModules)
            control.values << SeedValue{QLatin1String(m) + QLatin1String(suffix), false};
    control.values << SeedValue{QStringLiteral("zephlink_time"), VbValue(), true}
                   << SeedValue{QStringLiteral("dialer1_in_use"), false}
                   << SeedValue{QStringLiteral("tempdata1"), tempdata1}
                   << SeedValue{QStringLiteral("tempdata2"), tempdata2};
    rows << control;

    rows << SeedRow{QStringLiteral("counters"), {SeedValue{QStringLiteral("unique_id"), qint32(0)}}};

    // The system's own spellings of these columns: the engine matches them
    // without regard to case.
    for (qint32 num = 1; num <= 16; ++num) {
        rows << SeedRow{QStringLiteral("dialers"),
                        {{QStringLiteral("num"), num},
                         {QStringLiteral("Run"), false},
                         {QStringLiteral("State"), false},
                         {QStringLiteral("Pause"), false},
                         {QStringLiteral("carrier"), QString()},
                         {QStringLiteral("Port"), qint32(0)},
                         {QStringLiteral("dedicated"), false},
                         {QStringLiteral("init_string"), QStringLiteral("(auto)")},
                         {QStringLiteral("dial_prefix"), QString()},
                         {QStringLiteral("direct"), false},
                         {QStringLiteral("gsm_replies"), false},
                         {QStringLiteral("reply_recipient"), QString()},
                         {QStringLiteral("reply_carrier"), QString()}}};
    }

    rows << SeedRow{QStringLiteral("templates"),
                    {{QStringLiteral("type"), qint32(0)},
                     {QStringLiteral("name"), QStringLiteral("global")},
                     {QStringLiteral("settings"), GlobalTemplateSettings()},
                     {QStringLiteral("subject"), QString()},
                     {QStringLiteral("body"), QString()}}};

    SeedRow settings{QStringLiteral("settings"), {}};
    static const QList<QPair<QString, QString>> spelled = {{"archivelogs", "ArchiveLogs"},
                                                           {"domain", "Domain"},
                                                           {"dns1", "DNS1"},
                                                           {"dns2", "DNS2"}};
    for (const Column& c : FindTable(QStringLiteral("settings"))->columns) {
        QString name = c.name;
        for (const auto& [lower, spelling] : spelled)
            if (name == lower)
                name = spelling;
        settings.values << SeedValue{name, c.seed};
    }
    rows << settings;
    return rows;
}

QString ScriptName(Engine engine)
{
    return (engine == Engine::Postgres ? QStringLiteral("create-database-sql-") : QStringLiteral("create-database-jet-")) +
           QString::number(SchemaVersion) + QStringLiteral(".sql");
}

QString ScriptText(Engine e)
{
    const bool pg = e == Engine::Postgres;
    QString s;
    s += QStringLiteral("/* Zephlink shared database, schema version %1, %2. */\n")
             .arg(SchemaVersion)
             .arg(pg ? QStringLiteral("PostgreSQL") : QStringLiteral("SQLite"));
    s += QStringLiteral("/* Written from database/DatabaseCatalogue.cpp; the tests hold the two to each other. */\n");
    return s + ScriptText(Tables(), Indexes(), e);
}

QString IndexStatement(const Index& ix)
{
    QStringList cols;
    for (const QString& c : ix.columns)
        cols << q(c);
    return QStringLiteral("CREATE INDEX ") + q(ix.name) + QStringLiteral(" ON ") + q(ix.table) + QStringLiteral(" (") +
           cols.join(QStringLiteral(", ")) + QStringLiteral(");\n");
}

QString ScriptText(const QList<Table>& tables, const QList<Index>& indexes, Engine e)
{
    QString s;
    if (e == Engine::Postgres)
        s += QStringLiteral("CREATE EXTENSION IF NOT EXISTS citext;\n");
    for (const Table& t : tables) {
        s += QStringLiteral("CREATE TABLE ") + q(t.name) + QStringLiteral(" (\n");
        for (int i = 0; i < t.columns.size(); ++i)
            s += columnDefinition(t.columns[i], e) + (i + 1 < t.columns.size() ? QStringLiteral(",\n") : QStringLiteral("\n"));
        s += QStringLiteral(");\n");
    }
    for (const Index& ix : indexes)
        s += IndexStatement(ix);
    return s;
}

QString Literal(const VbValue& v, Engine e) { return literal(v, e); }

}  // namespace DatabaseCatalogue
