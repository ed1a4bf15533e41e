/*
 * Builds the table that says what each node of the tree opens, and finds the row for a given node
 * path. Small helpers fill in the fields that a kind of row needs, and one function per main
 * branch appends its rows; DispatchRows keeps the result for the life of the program. FindRow
 * walks a path component by component over a pre-split copy of the table, reading each component
 * from the shared mdlZLAdmin::PathHead after a call to cut. Order matters: the root row must come
 * first, and where two rows fit a component the earlier one wins.
 */
#include "admin/tree/DispatchTable.h"

#include "admin/shell/mdlZLAdmin.h"

namespace zladmin::tree {

namespace {

// FindRow compares the tree's top component with this text, so it has to equal the text of the
// root node.
const QString RootText = QStringLiteral("Zephlink");
const QStringList CopyItems = {QStringLiteral("template_copy_from"), QStringLiteral("template_copy_to")};

// The template pages: their own page, then template_popup for an
// administrator; only carrier and recipient templates offer the copies.
DispatchRow TemplateRow(const QString& path, bool copies)
{
    // The copy items go into exactly one of the two lists, because the same template_popup serves
    // pages with and without them.
    DispatchRow row{.path = path, .rule = Rule::Leaf, .panel = "frmTemplate", .menu = "template_popup", .mask = 1};
    (copies ? row.show : row.hide) = CopyItems;
    return row;
}

DispatchRow LogRow(const QString& path, const QString& head = {})
{
    return {.path = path, .rule = Rule::Leaf, .panel = "log_form", .setHead = head};
}

DispatchRow StatusRow(const QString& path, const QString& head, const char* menu, qint32 mask)
{
    return {.path = path, .rule = Rule::Leaf, .panel = "service_status", .setHead = head, .menu = menu, .mask = mask};
}

// A branch head shows about_form, and without a menu argument the row has an empty menu and mask
// 0.
DispatchRow Head(const QString& path, const char* menu = "", qint32 mask = 0)
{
    return {.path = path, .rule = Rule::BranchHead, .panel = "about_form", .menu = menu, .mask = mask};
}

DispatchRow Page(const QString& path, const char* panel, const QString& head = {})
{
    return {.path = path, .rule = Rule::Leaf, .panel = panel, .setHead = head};
}

// One panel can serve several nodes; the interface code and the parse field in the row tell it
// which one was chosen.
DispatchRow Pattern(const QString& path, const char* panel, qint32 interfaceCode, qint32 parseField = 0)
{
    return {.path = path, .rule = Rule::Leaf, .panel = panel, .interfaceCode = interfaceCode, .parseField = parseField};
}

// As with Pattern, panels are shared: the report code is what separates, for example, the carrier
// list from the recipient list.
DispatchRow Report(const QString& path, const char* panel, qint32 code)
{
    return {.path = path, .rule = Rule::Report, .panel = panel, .reportCode = code};
}

// The object pages: PathHead := the object's key before the same-node test.
DispatchRow ObjectPage(const QString& path, const char* panel, bool carrier = false)
{
    // The placeholder is stored as plain text in setHead. It stands for the component that FindRow
    // returns as the walk's placeholder.
    return {.path = path, .rule = Rule::Leaf, .panel = panel, .setHead = "{object}", .carrierPage = carrier};
}

DispatchRow BranchRoot(const QString& path, const char* menu, qint32 mask, const char* refusal, bool pendingFirst)
{
    DispatchRow row = Head(path, menu, mask);
    row.refusal = refusal;
    row.pendingFirst = pendingFirst;
    return row;
}

// Leaves and procedures are paired by index, and the loop runs over the leaves. A leaf without a
// procedure at the same position would read past the end of the second list.
void AddExchangeLevel(QVector<DispatchRow>& rows, const char* level, const QStringList& leaves,
                      const QStringList& procedures)
{
    const QString head = QStringLiteral("Database\\Tools\\") + QLatin1String(level);
    rows.append({.path = head, .rule = Rule::UnlessCurrent, .panel = "about_form"});
    for (int i = 0; i < leaves.size(); ++i)
        rows.append({.path = head + QLatin1Char('\\') + leaves[i], .rule = Rule::Exchange, .panel = "about_form",
                     .command = procedures[i]});
}

void AddProgramRows(QVector<DispatchRow>& rows)
{
    // This row must stay the first in the table. Its path is empty, so Patterns leaves it out and
    // FindRow reaches it only as the front row.
    DispatchRow root = Head("", "zephlink_popup");
    root.show = {QStringLiteral("zephlink_start"), QStringLiteral("zephlink_stop"), QStringLiteral("zephlink_monitor")};
    root.serverItems = true;
    rows.append(root);
    DispatchRow program = Head("Program", "program_popup");
    program.show = {QStringLiteral("program_start"), QStringLiteral("program_stop"), QStringLiteral("program_monitor")};
    program.serverItems = true;
    rows.append(program);
    rows.append(Page("Program\\Settings", "frmSetup"));
    rows.append(TemplateRow("Program\\Template", false));
    rows.append(LogRow("Program\\Global Log"));
    rows.append(Page("Program\\Security\\Settings", "frmSecuritySettings"));
    rows.append({.path = "Program\\Security\\Users", .rule = Rule::PanelDialog, .panel = "about_form",
                 .modal = "frmSecurity"});
    // Opens the same dialog as Logging\Audit, but this is the one row that sets everyRelease.
    rows.append({.path = "Program\\Security\\Log", .rule = Rule::Audit, .modal = "frmAuditLog", .everyRelease = true});
    rows.append({.path = "Program\\Tools\\File Versions", .rule = Rule::Program, .command = "verpeek"});
    rows.append(Page("Program\\Tools\\Serial Port Scan", "frmModemScan"));
    rows.append(Page("Program\\Tools\\TCP Port Scan", "frmPortScan"));
    rows.append(Page("Program\\Tools\\DNS Lookup", "frmDnsLookup"));
}

void AddDatabaseRows(QVector<DispatchRow>& rows)
{
    rows.append(Head("Database", "database_popup"));
    rows.append(Page("Database\\Status", "db_status"));
    rows.append(Page("Database\\Settings", "edit_db"));
    rows.append(Head("Database\\Tools"));
    // The captions here and the kinds below correspond by position, fifteen each: the fourth,
    // "Advanced Ascii Polling", belongs to "asciitable" and so to import_asciitable and
    // export_asciitable. An entry added to one list needs its partner at the same place in the
    // other.
    const QStringList common = {"All", "Settings", "Security", "Advanced Ascii Polling", "Connectors", "Carriers",
                                "Recipients", "Groups", "Display Groups", "On-Call Schedule", "Ad-Hoc Map",
                                "Mailboxes", "Messages", "Lookup Table", "Templates"};
    const QStringList kinds = {"all", "settings", "security", "asciitable", "connectors", "carriers", "users",
                               "groups", "display_groups", "oncall", "ahm", "mailboxes", "messages", "lookup",
                               "templates"};
    QStringList imports, exports;
    for (const QString& kind : kinds) {
        imports << QStringLiteral("import_") + kind;
        exports << QStringLiteral("export_") + kind;
    }
    // The extra leaf is appended to captions and procedures alike, which keeps the pairs aligned;
    // each direction has one of its own at the end.
    AddExchangeLevel(rows, "Import", common + QStringList{"Recipients (simplified)"},
                     imports + QStringList{"import_users_simple"});
    AddExchangeLevel(rows, "Export", common + QStringList{"PinInfo"}, exports + QStringList{"export_pininfo"});
    rows.append({.path = "Database\\Tools\\Rebuild Database", .rule = Rule::Command, .panel = "about_form",
                 .command = "rebuild_database"});
    rows.append({.path = "Database\\Password Protect", .rule = Rule::Command, .panel = "about_form",
                 .modal = "frmDBPassword"});
    rows.append({.path = "Database\\SQL Server", .rule = Rule::Command, .panel = "frmConnString"});
    // Both triggers take the Synchronization node for a branch head, for
    // its pages too: a repeated Enter on a sync page leaves it open.
    rows.append(Head("Database\\Synchronization"));
    for (const char* side : {"Export", "Import"}) {
        // The panel is passed empty and set on the next line, because Page takes a literal and
        // this name is put together at run time: frmSyncExport and frmSyncImport.
        DispatchRow page = Page(QStringLiteral("Database\\Synchronization\\") + QLatin1String(side), "");
        page.panel = QStringLiteral("frmSync") + QLatin1String(side);
        page.pre = Pre::BranchHead;
        rows.append(page);
    }
}

void AddSchedulerRows(QVector<DispatchRow>& rows)
{
    rows.append(Head("Scheduler", "scheduler_popup", 1));
    rows.append(Page("Scheduler\\Settings", "edit_sched"));
    rows.append(StatusRow("Scheduler\\Status", "Scheduler", "scheduler_popup", 1));
    rows.append(LogRow("Scheduler\\Log", "Scheduler"));
}

// Template, Status and Log of one interface; menu "" for the GUI Client.
void AddInterfacePages(QVector<DispatchRow>& rows, const QString& iface, const char* menu)
{
    const QString base = QStringLiteral("Interfaces\\") + iface + QLatin1Char('\\');
    rows.append(TemplateRow(base + QStringLiteral("Template"), false));
    // An empty menu text also gives mask 0, so the GUI Client's status page gets neither a popup
    // nor a mask.
    rows.append(StatusRow(base + QStringLiteral("Status"), iface, menu, *menu ? 3 : 0));
    // RovErid's Log is a head of five logs of its own.
    if (iface != QLatin1String("RovErid"))
        rows.append(LogRow(base + QStringLiteral("Log"), iface));
}

void AddInterfaceRows(QVector<DispatchRow>& rows)
{
    rows.append(Head("Interfaces", "services_popup", 3));
    rows.append(Head("Interfaces\\Global", "services_popup", 3));
    rows.append({.path = "Interfaces\\Global\\Status", .rule = Rule::Leaf, .panel = "interfaces_status",
                 .menu = "services_popup", .mask = 3});

    rows.append(Head("Interfaces\\RizEdavi", "rizedavi_popup", 3));
    rows.append(Page("Interfaces\\RizEdavi\\Settings", "edit_rizedavi"));
    const char* polling = "Interfaces\\RizEdavi\\Settings\\Advanced Polling";
    rows.append(Head(polling));
    rows.append({.path = QString::fromLatin1(polling) + QStringLiteral("\\Files"), .rule = Rule::PanelDialog, .panel = "about_form",
                 .modal = "frmAdvAscii"});
    // These panels come back under DazAzuzaz with interface code 1 and parse fields 1 to 3; here
    // the code is 2 and the fields are 11 to 13. The numbers must stay distinct, since the panel
    // name does not tell the nodes apart.
    rows.append(Pattern("Interfaces\\RizEdavi\\Settings\\Advanced Polling\\Symbols", "frmGSSymbols", 2));
    rows.append(Pattern("Interfaces\\RizEdavi\\Settings\\Advanced Polling\\Record", "frmGSRecord", 2));
    rows.append(Pattern("Interfaces\\RizEdavi\\Settings\\Advanced Polling\\Recipient", "frmGSRecipient", 2, 11));
    rows.append(Pattern("Interfaces\\RizEdavi\\Settings\\Advanced Polling\\Sender", "frmGSRecipient", 2, 12));
    rows.append(Pattern("Interfaces\\RizEdavi\\Settings\\Advanced Polling\\Message", "frmGSRecipient", 2, 13));
    AddInterfacePages(rows, QStringLiteral("RizEdavi"), "rizedavi_popup");

    rows.append(Head("Interfaces\\RovErid", "roverid_popup", 3));
    // The Settings level tests its children first; any other text is the
    // Settings node itself.
    rows.append(Pattern("Interfaces\\RovErid\\Settings\\AdHoc", "frmAHM", 3));
    rows.append(Page("Interfaces\\RovErid\\Settings\\Domain POP", "frmAddPOPDomainMail"));
    rows.append(Page("Interfaces\\RovErid\\Settings\\DUN", "frmDUN"));
    rows.append(Page("Interfaces\\RovErid\\Settings", "edit_roverid"));
    AddInterfacePages(rows, QStringLiteral("RovErid"), "roverid_popup");
    // Added by hand because AddInterfacePages leaves out the Log leaf for this interface; the five
    // logs below hang under this head.
    rows.append(Head("Interfaces\\RovErid\\Log"));
    for (const char* log : {"General", "SMTP Outgoing", "SMTP Incoming", "POP Client", "POP Server"})
        rows.append(LogRow(QStringLiteral("Interfaces\\RovErid\\Log\\") + QLatin1String(log)));

    rows.append(Head("Interfaces\\ZovEra", "zovera_popup", 3));
    rows.append(Page("Interfaces\\ZovEra\\Settings", "edit_zovera"));
    AddInterfacePages(rows, QStringLiteral("ZovEra"), "zovera_popup");

    rows.append(Head("Interfaces\\VedEzo", "vedezo_popup", 3));
    // The same panel as RovErid's AdHoc page, told apart by interface code 5 instead of 3.
    rows.append(Pattern("Interfaces\\VedEzo\\Settings\\AdHoc", "frmAHM", 5));
    rows.append(Page("Interfaces\\VedEzo\\Settings", "edit_vedezo"));
    AddInterfacePages(rows, QStringLiteral("VedEzo"), "vedezo_popup");

    rows.append(Head("Interfaces\\DazAzuzaz", "dazazuzaz_popup", 3));
    rows.append(Page("Interfaces\\DazAzuzaz\\Settings", "edit_dazazuzaz"));
    rows.append(Pattern("Interfaces\\DazAzuzaz\\Settings\\Symbols", "frmGSSymbols", 1));
    rows.append(Pattern("Interfaces\\DazAzuzaz\\Settings\\Record", "frmGSRecord", 1));
    rows.append(Pattern("Interfaces\\DazAzuzaz\\Settings\\Recipient", "frmGSRecipient", 1, 1));
    rows.append(Pattern("Interfaces\\DazAzuzaz\\Settings\\Sender", "frmGSRecipient", 1, 2));
    rows.append(Pattern("Interfaces\\DazAzuzaz\\Settings\\Message", "frmGSRecipient", 1, 3));
    AddInterfacePages(rows, QStringLiteral("DazAzuzaz"), "dazazuzaz_popup");

    rows.append(Head("Interfaces\\GUI Client"));
    rows.append(Page("Interfaces\\GUI Client\\Settings", "edit_gui"));
    AddInterfacePages(rows, QStringLiteral("GUI Client"), "");
}

void AddConnectorRows(QVector<DispatchRow>& rows)
{
    rows.append(Head("Connectors", "connectors_popup", 5));
    // The Global rows must stand before the {connector} rows. The placeholder accepts any text, so
    // in the other order FindRow would take "Global" for a connector's name.
    rows.append(Head("Connectors\\Global", "connectors_popup", 5));
    rows.append(Page("Connectors\\Global\\Settings", "edit_global"));
    rows.append({.path = "Connectors\\Global\\Status", .rule = Rule::Leaf, .panel = "global_status",
                 .menu = "connectors_popup", .mask = 5});
    rows.append(Head("Connectors\\{connector}", "connector_popup", 5));
    rows.append(Page("Connectors\\{connector}\\Settings", "edit_dialer", "{connector}"));
    rows.append(TemplateRow("Connectors\\{connector}\\Template", false));
    rows.append(Page("Connectors\\{connector}\\2-Way", "frmConnector2Way", "{connector}"));
    // Built from Page and not from StatusRow, because StatusRow fixes the panel to service_status
    // and connectors have their own; menu and mask are therefore added here.
    DispatchRow status = Page("Connectors\\{connector}\\Status", "connector_status", "{connector}");
    status.menu = QStringLiteral("connector_popup");
    status.mask = 5;
    rows.append(status);
    rows.append(LogRow("Connectors\\{connector}\\Log", "{connector}"));
}

void AddObjectRows(QVector<DispatchRow>& rows)
{
    DispatchRow carriers =
        BranchRoot("Carriers", "carriers_popup", 9, "You do not have permission to view/edit Carriers", true);
    // Carriers is the one branch that sets this flag; the other object branches keep the default.
    carriers.keyCollapseWithoutRight = true;
    rows.append(carriers);
    rows.append(Head("Carriers\\{object}", "carrier_popup", 9));
    rows.append(ObjectPage("Carriers\\{object}\\Settings", "edit_carrier", true));
    rows.append(ObjectPage("Carriers\\{object}\\Advanced", "frmCarrierAdvanced", true));
    // TemplateRow knows nothing of carriers, so the flag that ObjectPage sets for the two pages
    // above is set here by hand.
    DispatchRow carrierTemplate = TemplateRow("Carriers\\{object}\\Template", true);
    carrierTemplate.carrierPage = true;
    rows.append(carrierTemplate);

    rows.append(BranchRoot("Recipients", "recipients_popup", 49, "You do not have permission to view/edit Recipients",
                           true));
    rows.append(Head("Recipients\\{object}", "recipient_popup"));
    rows.append(ObjectPage("Recipients\\{object}\\Settings", "edit_user"));
    rows.append(ObjectPage("Recipients\\{object}\\Advanced", "frmExtra"));
    rows.append(TemplateRow("Recipients\\{object}\\Template", true));
    rows.append(ObjectPage("Recipients\\{object}\\Groups", "rgroup_maint"));
    rows.append(ObjectPage("Recipients\\{object}\\WebPage", "eweb_form"));
    rows.append(ObjectPage("Recipients\\{object}\\Email", "frmEditMail"));

    rows.append(BranchRoot("Groups", "groups_popup", 193, "You do not have permission to view/edit Groups", true));
    rows.append(Head("Groups\\{object}", "group_popup"));
    rows.append(ObjectPage("Groups\\{object}\\Settings", "edit_group"));
    rows.append(ObjectPage("Groups\\{object}\\Advanced", "frmExtra"));
    rows.append(ObjectPage("Groups\\{object}\\Members", "group_maint"));
    rows.append(ObjectPage("Groups\\{object}\\WebPage", "eweb_form"));
    rows.append(ObjectPage("Groups\\{object}\\Email", "frmEditMail"));

    // Differs from the three branches above: pendingFirst is false on the root and is set on the
    // single group's head instead. The path is spelled with a hyphen, while the refusal text has a
    // space.
    rows.append(BranchRoot("Display-groups", "display_groups_popup", 769,
                           "You do not have permission to view/edit Display Groups", false));
    DispatchRow group = Head("Display-groups\\{object}", "display_group_popup");
    group.pendingFirst = true;
    rows.append(group);
    rows.append(ObjectPage("Display-groups\\{object}\\Settings", "edit_group"));
    rows.append(ObjectPage("Display-groups\\{object}\\Advanced", "frmExtra"));
    rows.append(ObjectPage("Display-groups\\{object}\\Members", "dgroup_maint"));
}

void AddReportRows(QVector<DispatchRow>& rows)
{
    rows.append(Head("Reports"));
    rows.append(Report("Reports\\Carrier List", "frmRecipientList", 61));
    rows.append(Report("Reports\\Recipient List", "frmRecipientList", 41));
    rows.append(Report("Reports\\Group List", "frmGroupList", 81));
    rows.append(Report("Reports\\Display Group List", "frmGroupList", 91));
    // The leaves in the order tested, with their codes (0: no such leaf):
    // statistics number their scopes without the plain list.
    const char* scopes[] = {"Recipient", "Interface", "Carrier", "Sender", "Station", "Connector", "List"};
    // Position i in codes belongs to scopes[i], so both have seven entries and the loop below runs
    // to 7. A new scope needs a code, or a 0, in each branch.
    struct Branch {
        const char* text;
        const char* panel;
        qint32 codes[7];
    };
    const Branch branches[] = {{"Sent Messages", "frmSentMsgReport", {4, 3, 1, 5, 7, 2, 6}},
                               {"Pending Messages", "frmSentMsgReport", {14, 13, 11, 15, 17, 0, 16}},
                               {"Statistics", "frmStatisticsReport", {24, 23, 21, 25, 26, 22, 0}}};
    // For "Pending Messages" index 2 gives the path Reports\Pending Messages\Carrier with code 11.
    // Index 5, Connector, holds 0, so no row is made and FindRow finds nothing for such a path.
    for (const Branch& branch : branches) {
        const QString head = QStringLiteral("Reports\\") + QLatin1String(branch.text);
        rows.append(Head(head));
        for (int i = 0; i < 7; ++i)
            if (branch.codes[i])
                rows.append(Report(head + QLatin1Char('\\') + QLatin1String(scopes[i]), branch.panel, branch.codes[i]));
    }
}

// Most log rows here carry no setHead, unlike the Log pages under Scheduler and the interfaces.
// There the last component is just "Log" and the name has to be supplied; here the last component
// is itself the name.
void AddLoggingRows(QVector<DispatchRow>& rows)
{
    rows.append(Head("Logging", "logs_popup"));
    rows.append(Page("Logging\\Settings", "edit_log"));
    rows.append(LogRow("Logging\\Global"));
    rows.append(LogRow("Logging\\Scheduler"));
    rows.append(LogRow("Logging\\RizEdavi"));
    rows.append(Head("Logging\\RovErid"));
    for (const char* log : {"General", "SMTP Outgoing", "SMTP Incoming", "POP Client", "POP Server"})
        rows.append(LogRow(QStringLiteral("Logging\\RovErid\\") + QLatin1String(log)));
    for (const char* log : {"VedEzo", "DazAzuzaz", "ZovEra", "GUI Client"})
        rows.append(LogRow(QStringLiteral("Logging\\") + QLatin1String(log)));
    rows.append(Head("Logging\\Connectors"));
    rows.append(LogRow("Logging\\Connectors\\{connector}"));
    rows.append({.path = "Logging\\Audit", .rule = Rule::Audit, .modal = "frmAuditLog"});
}

QVector<DispatchRow> MakeRows()
{
    QVector<DispatchRow> rows;
    // Has to run first, as it appends the root row that FindRow takes from the front. The order of
    // the other calls does not affect the walk, since each fills different top-level branches.
    AddProgramRows(rows);
    AddDatabaseRows(rows);
    AddSchedulerRows(rows);
    AddInterfaceRows(rows);
    AddConnectorRows(rows);
    AddObjectRows(rows);
    AddReportRows(rows);
    AddLoggingRows(rows);
    rows.append({.path = "Help", .rule = Rule::Help, .menu = "help_popup", .popupByMouseOnly = true});
    return rows;
}

// A row's path split into components once, with a pointer to the row. The pointer stays valid
// because the table is constant and is never resized after it is built.
struct PathPattern {
    const DispatchRow* row;
    QStringList parts;
};

// Made on the first call and kept, so a walk does not split every path again. The table's order is
// preserved, which FindRow relies on when it takes the first fitting row.
const QVector<PathPattern>& Patterns()
{
    static const QVector<PathPattern> patterns = [] {
        QVector<PathPattern> list;
        for (const DispatchRow& row : DispatchRows())
            if (!row.path.isEmpty())
                list.append({&row, row.path.split(QLatin1Char('\\'))});
        return list;
    }();
    return patterns;
}

// A literal component must match exactly, including upper and lower case; a placeholder takes
// whatever text the node has.
bool PartMatches(const QString& part, const QString& head)
{
    return IsPlaceholder(part) || part == head;
}

}  // namespace

bool IsPlaceholder(const QString& component)
{
    return component == QLatin1String("{object}") || component == QLatin1String("{connector}");
}

const QVector<DispatchRow>& DispatchRows()
{
    // Built on first use and not at program start, so the text constants above are ready by then,
    // provided no other static initializer calls this.
    static const QVector<DispatchRow> rows = MakeRows();
    return rows;
}

// For Zephlink\Carriers\north\Settings the walk starts at "Carriers" with five candidate rows.
// "north" fits {object}, becomes the placeholder and leaves four; "Settings" leaves one, whose row
// is returned. PathHead is changed on the way and still holds "Settings" afterwards.
WalkResult FindRow(const QString& nodePath, const std::function<QString(const QString&)>& cut)
{
    using mdlZLAdmin::PathHead;
    WalkResult found;
    // The first cut takes the root's text, the second the branch below it. If the root itself was
    // chosen, PathHead still reads as the root after both, which the next test uses.
    QString rest = cut(cut(nodePath));
    if (PathHead == RootText) {
        found.row = &DispatchRows().front();
        return found;
    }
    QVector<const PathPattern*> candidates;
    for (const PathPattern& p : Patterns())
        if (p.parts.front() == PathHead)
            candidates.append(&p);
    QString last = PathHead;
    // Depth is the number of components matched so far; the candidates all agree with the node on
    // that many.
    for (qsizetype depth = 1; !candidates.isEmpty(); ++depth) {
        // The row that ends exactly at this depth, if there is one; deeper tells whether another
        // candidate goes on below it.
        const PathPattern* self = nullptr;
        bool deeper = false;
        for (const PathPattern* p : candidates) {
            if (p->parts.size() == depth && !self)
                self = p;
            deeper = deeper || p->parts.size() > depth;
        }
        // A node with nothing below it in the table is reached without a
        // further cut.
        if (!deeper) {
            // Whatever is left of the node path stays unread, so PathHead keeps the component that
            // named this row.
            found.row = self ? self->row : nullptr;
            return found;
        }
        rest = cut(rest);
        const QString head = PathHead;
        const PathPattern* chosen = nullptr;
        for (const PathPattern* p : candidates) {
            if (p->parts.size() == depth) {
                // An unchanged PathHead after the cut is taken to mean that the path had no
                // further component, so the row ending here is the node's own.
                if (head == last) {
                    found.row = p->row;
                    return found;
                }
            } else if (PartMatches(p->parts[depth], head)) {
                chosen = p;
                break;
            }
        }
        // The node has a component that no candidate knows, or it exists only as a prefix, as
        // Program\Security does, which has pages below it but no row. The result is empty, without
        // a placeholder even if one was met earlier.
        if (!chosen)
            return {};
        const QString part = chosen->parts[depth];
        // Keeps the node's real text, since the row itself holds only {object} or {connector}. No
        // path in the table has more than one placeholder, so nothing is overwritten.
        if (IsPlaceholder(part))
            found.placeholder = head;
        // Compares with the chosen row's part and not with the node's text. Once Global is chosen
        // the {connector} rows drop out, and a connector's name keeps only the {connector} rows.
        QVector<const PathPattern*> next;
        for (const PathPattern* p : candidates)
            if (p->parts.size() > depth && p->parts[depth] == part)
                next.append(p);
        candidates = next;
        last = head;
    }
    // Reached only when no row begins with the node's first component: after a successful step the
    // chosen row is itself among the next candidates, so the list cannot run empty later.
    return {};
}

}  // namespace zladmin::tree
