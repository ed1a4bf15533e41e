#include "admin/tree/TreeNodes.h"

#include "shared/files/mdlZLCommonFiles.h"
#include "shared/process/ProcessContext.h"
#include "shared/widgets/ZlTree.h"
#include "shared/widgets/mdlZLAdminShared.h"

namespace zladmin::tree {

namespace {

using Rows = QVector<StaticNode>;

// Archive gates: "not in archive mode" or "archive mode too".
constexpr bool Live = false;
constexpr bool Archive = true;

void Add(Rows& rows, const char* key, const char* text, const char* parent, int image, qint32 mask, bool archive,
         ExtraGate extra = ExtraGate::None)
{
    rows.append({QString::fromLatin1(key), QString::fromLatin1(text), QString::fromLatin1(parent), image, mask,
                 archive, extra});
}

void AddRow(Rows& rows, const QString& key, const QString& text, const QString& parent, int image, qint32 mask)
{
    rows.append({key, text, parent, image, mask, Live, ExtraGate::None});
}

void ProgramBranch(Rows& r)
{
    Add(r, "program", "Program", "zlroot", 24, 1025, Live);
    Add(r, "settings", "Settings", "program", 15, 1, Live);
    Add(r, "template", "Template", "program", 31, 1, Live);
    Add(r, "global_log", "Global Log", "program", 10, 1025, Live);
    Add(r, "security", "Security", "program", 20, 1, Live);
    Add(r, "security_settings", "Settings", "security", 15, 1, Live);
    Add(r, "security_users", "Users", "security", 18, 1, Live);
    Add(r, "security_log", "Log", "security", 10, 1, Live);
    Add(r, "tools", "Tools", "program", 5, 1, Live);
    Add(r, "tools_versions", "File Versions", "tools", 24, 1, Live);
    Add(r, "tools_modem_scan", "Serial Port Scan", "tools", 2, 1, Live);
    Add(r, "tools_port_scan", "TCP Port Scan", "tools", 11, 1, Live);
    Add(r, "tools_dns_lookup", "DNS Lookup", "tools", 4, 1, Live);
}

// The export and import leaves share their texts; import ends with the
// simplified recipients, export with PinInfo.
void ExchangeLeaves(Rows& r, const QString& head)
{
    struct Leaf {
        const char* word;
        const char* text;
        int image;
    };
    static const Leaf leaves[] = {
        {"all", "All", 4},
        {"settings", "Settings", 15},
        {"security", "Security", 20},
        {"connectors", "Connectors", 13},
        {"carriers", "Carriers", 11},
        {"recipients", "Recipients", 18},
        {"groups", "Groups", 19},
        {"display_groups", "Display Groups", 19},
        {"templates", "Templates", 31},
        {"messages", "Messages", 16},
        {"asciitable", "Advanced Ascii Polling", 6},
        {"oncall", "On-Call Schedule", 3},
        {"ad_hoc_mail", "Ad-Hoc Map", 25},
        {"mailboxes", "Mailboxes", 7},
        {"lookup", "Lookup Table", 29},
    };
    for (const Leaf& leaf : leaves)
        r.append({head + QLatin1Char('_') + QLatin1String(leaf.word), QString::fromLatin1(leaf.text), head, leaf.image,
                  1, Archive, ExtraGate::None});
}

void DatabaseBranch(Rows& r)
{
    Add(r, "database", "Database", "zlroot", 8, 1025, Archive);
    Add(r, "db_settings", "Settings", "database", 15, 1, Live);
    Add(r, "db_sql", "SQL Server", "database", 8, 1, Archive, ExtraGate::ServiceProgram);
    Add(r, "db_status", "Status", "database", 14, 1025, Archive);
    Add(r, "db_tools", "Tools", "database", 5, 1, Archive);
    Add(r, "export", "Export", "db_tools", 5, 1, Archive);
    ExchangeLeaves(r, QStringLiteral("export"));
    Add(r, "export_pininfo", "PinInfo", "export", 2, 1, Archive);
    Add(r, "import", "Import", "db_tools", 5, 1, Archive);
    ExchangeLeaves(r, QStringLiteral("import"));
    Add(r, "import_recipients_simple", "Recipients (simplified)", "import", 18, 1, Archive);
    Add(r, "rebuild", "Rebuild Database", "db_tools", 5, 1, Archive, ExtraGate::JetDatabase);
    // No "Password Protect" node: the embedded database here has no password
    // of its own to set.
    Add(r, "db_sync", "Synchronization", "database", 29, 1, Live);
    Add(r, "db_sync_export", "Export", "db_sync", 29, 1, Live);
    Add(r, "db_sync_import", "Import", "db_sync", 29, 1, Live);
}

void SchedulerBranch(Rows& r)
{
    Add(r, "scheduler", "Scheduler", "zlroot", 3, 1025, Live);
    Add(r, "sched_settings", "Settings", "scheduler", 15, 1, Live);
    Add(r, "sched_status", "Status", "scheduler", 14, 1025, Live);
    Add(r, "sched_log", "Log", "scheduler", 10, 1025, Live);
}

// Template, Status and Log of an interface head.
void InterfaceTail(Rows& r, const QString& head)
{
    AddRow(r, head + QStringLiteral("_template"), QStringLiteral("Template"), head, 31, 3);
    AddRow(r, head + QStringLiteral("_status"), QStringLiteral("Status"), head, 14, 1027);
    AddRow(r, head + QStringLiteral("_log"), QStringLiteral("Log"), head, 10, 1027);
}

// The mail server's five protocol logs below a head.
void MailLogs(Rows& r, const QString& head, qint32 mask)
{
    const char* const logs[][2] = {{"general", "General"},
                                   {"smtpout", "SMTP Outgoing"},
                                   {"smtpin", "SMTP Incoming"},
                                   {"popout", "POP Client"},
                                   {"popin", "POP Server"}};
    for (const auto& log : logs)
        AddRow(r, head + QLatin1Char('_') + QLatin1String(log[0]), QString::fromLatin1(log[1]), head, 10, mask);
}

void InterfacesBranch(Rows& r)
{
    Add(r, "services", "Interfaces", "zlroot", 12, 1027, Live);
    Add(r, "services_global", "Global", "services", 4, 1027, Live);
    Add(r, "services_global_status", "Status", "services_global", 14, 1027, Live);

    Add(r, "rizedavi", "RizEdavi", "services", 6, 1027, Live);
    Add(r, "rizedavi_settings", "Settings", "rizedavi", 15, 3, Live);
    Add(r, "rizedavi_settings_advascii", "Advanced Polling", "rizedavi_settings", 6, 3, Live);
    Add(r, "rizedavi_files", "Files", "rizedavi_settings_advascii", 22, 3, Live);
    Add(r, "rizedavi_symbols", "Symbols", "rizedavi_settings_advascii", 27, 3, Live);
    Add(r, "rizedavi_record", "Record", "rizedavi_settings_advascii", 16, 3, Live);
    Add(r, "rizedavi_recipient", "Recipient", "rizedavi_settings_advascii", 19, 3, Live);
    Add(r, "rizedavi_sender", "Sender", "rizedavi_settings_advascii", 18, 3, Live);
    Add(r, "rizedavi_message", "Message", "rizedavi_settings_advascii", 7, 3, Live);
    InterfaceTail(r, QStringLiteral("rizedavi"));

    Add(r, "roverid", "RovErid", "services", 7, 1027, Live);
    Add(r, "roverid_settings", "Settings", "roverid", 15, 3, Live);
    Add(r, "roverid_settings_adhoc", "AdHoc", "roverid_settings", 25, 3, Live);
    Add(r, "roverid_settings_dmc", "Domain POP", "roverid_settings", 4, 3, Live);
    Add(r, "roverid_settings_dun", "DUN", "roverid_settings", 2, 3, Live);
    InterfaceTail(r, QStringLiteral("roverid"));
    MailLogs(r, QStringLiteral("roverid_log"), 1027);

    Add(r, "dazazuzaz", "DazAzuzaz", "services", 26, 1027, Live);
    Add(r, "dazazuzaz_settings", "Settings", "dazazuzaz", 15, 3, Live);
    Add(r, "dazazuzaz_symbols", "Symbols", "dazazuzaz_settings", 27, 3, Live);
    Add(r, "dazazuzaz_record", "Record", "dazazuzaz_settings", 16, 3, Live);
    Add(r, "dazazuzaz_recipient", "Recipient", "dazazuzaz_settings", 19, 3, Live);
    Add(r, "dazazuzaz_sender", "Sender", "dazazuzaz_settings", 18, 3, Live);
    Add(r, "dazazuzaz_message", "Message", "dazazuzaz_settings", 7, 3, Live);
    InterfaceTail(r, QStringLiteral("dazazuzaz"));

    Add(r, "vedezo", "VedEzo", "services", 2, 1027, Live);
    Add(r, "vedezo_settings", "Settings", "vedezo", 15, 3, Live);
    Add(r, "vedezo_settings_adhoc", "AdHoc", "vedezo_settings", 25, 3, Live);
    InterfaceTail(r, QStringLiteral("vedezo"));

    Add(r, "zovera", "ZovEra", "services", 21, 1027, Live);
    Add(r, "zovera_settings", "Settings", "zovera", 15, 3, Live);
    InterfaceTail(r, QStringLiteral("zovera"));

    Add(r, "gui", "GUI Client", "services", 24, 1027, Live);
    Add(r, "gui_settings", "Settings", "gui", 15, 3, Live);
    InterfaceTail(r, QStringLiteral("gui"));
}

QString ConnectorName(int n) { return QStringLiteral("Connector") + QString::number(n); }

void ConnectorsBranch(Rows& r)
{
    Add(r, "connectors", "Connectors", "zlroot", 13, 1029, Live);
    Add(r, "global", "Global", "connectors", 4, 1029, Live);
    Add(r, "global_settings", "Settings", "global", 15, 5, Live);
    Add(r, "global_status", "Status", "global", 14, 1029, Live);
    for (int n = 1; n <= 16; ++n) {
        const QString k = ConnectorName(n);
        AddRow(r, k, k, QStringLiteral("connectors"), 2, 1029);
        // A connector's own pages need the interfaces right on top of the
        // connector node's own gate.
        const std::pair<const char*, const char*> pages[] = {
            {"settings_", "Settings"}, {"template_", "Template"}, {"2way_", "2-Way"}};
        const int images[] = {15, 31, 29};
        for (int i = 0; i < 3; ++i) {
            AddRow(r, QLatin1String(pages[i].first) + k, QLatin1String(pages[i].second), k, images[i], 3);
            r.last().alsoMask = 1029;
        }
        AddRow(r, QStringLiteral("status_") + k, QStringLiteral("Status"), k, 14, 1029);
        AddRow(r, QStringLiteral("log_") + k, QStringLiteral("Log"), k, 10, 1029);
    }
}

void ObjectBranches(Rows& r)
{
    Add(r, "carriers", "Carriers", "zlroot", 11, 0, Archive);
    Add(r, "recipients", "Recipients", "zlroot", 18, 0, Archive);
    Add(r, "groups", "Groups", "zlroot", 19, 0, Archive);
    Add(r, "display_groups", "Display-groups", "zlroot", 30, 0, Archive);
}

void LoggingBranch(Rows& r)
{
    Add(r, "logs", "Logging", "zlroot", 10, 1031, Live);
    Add(r, "log_settings", "Settings", "logs", 15, 1, Live);
    Add(r, "log_global", "Global", "logs", 4, 1025, Live);
    Add(r, "log_scheduler", "Scheduler", "logs", 3, 1025, Live);
    Add(r, "log_rizedavi", "RizEdavi", "logs", 6, 1027, Live);
    Add(r, "log_roverid", "RovErid", "logs", 7, 1027, Live);
    MailLogs(r, QStringLiteral("log_roverid"), 1027);
    Add(r, "log_dazazuzaz", "DazAzuzaz", "logs", 26, 1027, Live);
    Add(r, "log_vedezo", "VedEzo", "logs", 2, 1027, Live);
    Add(r, "log_zovera", "ZovEra", "logs", 21, 1027, Live);
    Add(r, "log_gui", "GUI Client", "logs", 24, 1027, Live);
    Add(r, "log_connectors", "Connectors", "logs", 13, 1029, Live);
    for (int n = 1; n <= 16; ++n)
        AddRow(r, QStringLiteral("log_connector") + QString::number(n), ConnectorName(n),
               QStringLiteral("log_connectors"), 2, 1029);
    Add(r, "log_admin", "Audit", "logs", 20, 1, Live);
}

void ReportsBranch(Rows& r)
{
    Add(r, "reports", "Reports", "zlroot", 16, 1025, Archive);
    struct Head {
        const char* key;
        const char* text;
        QStringList leaves;
    };
    const Head heads[] = {
        {"sent_messages", "Sent Messages", {"Carrier", "Connector", "Interface", "List", "Recipient", "Sender", "Station"}},
        {"pending_messages", "Pending Messages", {"Carrier", "Interface", "List", "Recipient", "Sender", "Station"}},
        {"statistics", "Statistics", {"Carrier", "Connector", "Interface", "Recipient", "Sender", "Station"}},
    };
    for (const Head& head : heads) {
        const QString key = QString::fromLatin1(head.key);
        r.append({key, QString::fromLatin1(head.text), QStringLiteral("reports"), 16, 1025, Archive, ExtraGate::None});
        for (const QString& leaf : head.leaves)
            r.append({key + QLatin1Char('_') + leaf.toLower(), leaf, key, 16, 1025, Archive, ExtraGate::None});
    }
    Add(r, "carrier_list", "Carrier List", "reports", 16, 1025, Archive);
    Add(r, "recipient_list", "Recipient List", "reports", 16, 1025, Archive);
    Add(r, "group_list", "Group List", "reports", 16, 1025, Archive);
    Add(r, "display_group_list", "Display Group List", "reports", 16, 1025, Archive);
}

Rows MakeTable()
{
    Rows r;
    Add(r, "zlroot", "Zephlink", "", 1, 0, Archive);
    ProgramBranch(r);
    DatabaseBranch(r);
    SchedulerBranch(r);
    InterfacesBranch(r);
    ConnectorsBranch(r);
    ObjectBranches(r);
    LoggingBranch(r);
    ReportsBranch(r);
    Add(r, "help", "Help", "zlroot", 9, 0, Archive);
    return r;
}

}  // namespace

const QVector<StaticNode>& StaticNodes()
{
    static const Rows table = MakeTable();
    return table;
}

TreeState CurrentTreeState()
{
    TreeState state;
    state.archiveMode = ctx().ArchiveMode;
    state.serviceProgram = mdlZLCommon::isfile(ctx().Prog_Dir + QStringLiteral("zephlink"));
    state.sqlServer = ctx().SqlServerMode;
    return state;
}

bool NodeShown(const StaticNode& node, const TreeState& state)
{
    if (node.mask != 0 && !mdlZLAdmin::HasRight(node.mask))
        return false;
    if (node.alsoMask != 0 && !mdlZLAdmin::HasRight(node.alsoMask))
        return false;
    if (state.archiveMode && !node.archiveToo)
        return false;
    switch (node.extra) {
    case ExtraGate::ServiceProgram:
        return state.serviceProgram;
    case ExtraGate::JetDatabase:
        return !state.sqlServer;
    case ExtraGate::None:
        break;
    }
    return true;
}

void AddStaticNodes(ZlTree& tree, const TreeState& state)
{
    for (const StaticNode& node : StaticNodes()) {
        if (!NodeShown(node, state))
            continue;
        tree.Add(node.parent, ZlTree::tvwChild, node.key);
        tree.SetText(node.key, node.text);
        tree.SetImage(node.key, node.image);
    }
}

}  // namespace zladmin::tree
