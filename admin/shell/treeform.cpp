#include "admin/shell/treeform.h"

#include "admin/actions/NodeActions.h"
#include "admin/carriers/CarrierPages.h"
#include "admin/connectors/ConnectorPages.h"
#include "admin/groups/GroupPages.h"
#include "admin/messages/MessageForms.h"
#include "admin/interfaces/InterfacePages.h"
#include "admin/reports/ReportPages.h"
#include "admin/recipients/RecipientPages.h"
#include "admin/shell/about_form.h"
#include "admin/shell/edit_db.h"
#include "admin/shell/edit_log.h"
#include "admin/shell/edit_sched.h"
#include "admin/shell/frmAuditLog.h"
#include "admin/shell/frmConnString.h"
#include "admin/shell/frmSecurity.h"
#include "admin/shell/frmSecuritySettings.h"
#include "admin/shell/frmSetup.h"
#include "admin/shell/frmSyncExport.h"
#include "admin/shell/frmSyncImport.h"
#include "admin/shell/log_form.h"
#include "admin/shell/mdlZLAdmin.h"
#include "admin/shell/tadmin.h"
#include "admin/status/StatusPages.h"
#include "admin/templates/TemplateTarget.h"
#include "admin/exchange/ExchangeCommands.h"
#include "admin/tools/ToolSettings.h"
#include "admin/shell/StartupDialogs.h"
#include "admin/tree/BackupAge.h"
#include "admin/tree/ObjectFill.h"
#include "admin/tree/TreeDispatch.h"
#include "admin/tree/TreeNodes.h"
#include "admin/tree/TreeRegistry.h"
#include "database/DatabaseCompaction.h"
#include "shared/db/DBObject.h"
#include "shared/db/mdlDatabase.h"
#include "shared/forms/ZlMainForm.h"
#include "shared/log/ErrorGuard.h"
#include "shared/widgets/ZlPrompt.h"
#include "shared/widgets/ZlTwips.h"

#include <QApplication>
#include <QCursor>
#include <QHash>
#include <QKeyEvent>

namespace zladmin {

namespace {

QHash<QString, PanelFactory>& Panels()
{
    static QHash<QString, PanelFactory> panels{
        {QStringLiteral("about_form"), [](QWidget* parent) -> ZlForm* { return new about_form(parent); }},
        {QStringLiteral("edit_db"), [](QWidget* parent) -> ZlForm* { return new edit_db(parent); }},
        {QStringLiteral("edit_log"), [](QWidget* parent) -> ZlForm* { return new edit_log(parent); }},
        {QStringLiteral("edit_sched"), [](QWidget* parent) -> ZlForm* { return new edit_sched(parent); }},
        {QStringLiteral("frmConnString"), [](QWidget* parent) -> ZlForm* { return new frmConnString(parent); }},
        {QStringLiteral("frmSyncExport"), [](QWidget* parent) -> ZlForm* { return new frmSyncExport(parent); }},
        {QStringLiteral("frmSetup"), [](QWidget* parent) -> ZlForm* { return new frmSetup(parent); }},
        {QStringLiteral("frmSyncImport"), [](QWidget* parent) -> ZlForm* { return new frmSyncImport(parent); }},
        {QStringLiteral("log_form"), [](QWidget* parent) -> ZlForm* { return new log_form(parent); }},
        {QStringLiteral("frmSecuritySettings"),
         [](QWidget* parent) -> ZlForm* { return new frmSecuritySettings(parent); }},
    };
    return panels;
}

// The modal forms of the shell that the tree opens by name.
void RegisterShellModals()
{
    static const bool done = [] {
        tree::RegisterModal(QStringLiteral("frmSecurity"), [](QWidget* parent) -> QDialog* {
            auto* dialog = new frmSecurity(parent);
            dialog->Load();
            return dialog;
        });
        tree::RegisterModal(QStringLiteral("frmAuditLog"), [](QWidget* parent) -> QDialog* {
            auto* dialog = new frmAuditLog();
            dialog->setParent(parent, dialog->windowFlags());
            dialog->Load();
            return dialog;
        });
        tree::RegisterCommand(QStringLiteral("rebuild_database"), [] {
            if (mdlZLAdmin::AdminDb)
                rebuild_database(*mdlZLAdmin::AdminDb);
        });
        return true;
    }();
    (void)done;
}

}  // namespace

void RegisterPanel(const QString& name, PanelFactory make) { Panels().insert(name, std::move(make)); }

bool PanelKnown(const QString& name) { return Panels().contains(name); }

PanelFactory FindPanel(const QString& name) { return Panels().value(name); }

QStringList PanelNames()
{
    QStringList names = Panels().keys();
    names.sort();
    return names;
}

treeform::treeform(tadmin* main)
    : ZlForm(QStringLiteral("treeform"), main->client()), menus(this), main_(main),
      fill_(std::make_unique<tree::ObjectFill>(*this))
{
    RegisterShellModals();
    actions::RegisterNodeActions();
    carriers::RegisterCarrierPages();
    RegisterConnectorPages();
    RegisterStatusPages();
    RegisterTemplateForms();
    RegisterToolForms();
    RegisterExchangeCommands();
    recipients::RegisterRecipientPages();
    groups::RegisterGroupPages();
    RegisterMessageForms();
    RegisterInterfacePages();
    reports::RegisterReportPages();
    setWindowTitle(QStringLiteral("ZL Admin"));
    tree.setParent(this);
    tree.setObjectName(QStringLiteral("tree"));
    tree.setHeaderHidden(true);
    // Wherever the focus goes to the tree form, the user works in the tree:
    // without the proxy the form itself took the keys and Up, Down and Enter
    // did nothing after a click had opened a page.
    setFocusProxy(&tree);
    tree.move(ZlTwips::Point(120, 120));
    tree.resize(ZlTwips::Size(3255, 3495));
    resize(ZlTwips::Size(3495, 4800));
    fill_tree.setObjectName(QStringLiteral("fill_tree"));
    fill_tree.setInterval(10);
    connect(&fill_tree, &QTimer::timeout, this, &treeform::fill_tree_Timer);
    connect(&tree, &ZlTree::MouseMove, this, &treeform::tree_MouseMove);
    connect(&tree, &ZlTree::Expand, this, &treeform::tree_Expand);
    connect(&tree, &ZlTree::Collapse, this, &treeform::tree_Collapse);
    // The filter installed last runs first: the Click after the dispatch's
    // MouseUp, but the form's KeyDown (key preview) before the dispatch's.
    tree.viewport()->installEventFilter(this);
    // Releases and Enter on the tree go to the dispatch, which lives as long as the form.
    new zladmin::tree::TreeDispatch(*this);
    tree.installEventFilter(this);
    main->setTree(this);
}

treeform::~treeform() = default;

void treeform::Load()
{
    using namespace mdlZLAdmin;
    ctx().ErrorCount = 0;
    ctx().ErrorStage = 0;
    QCoreApplication::processEvents();
    logchange(QStringLiteral("ZL Admin"), QStringLiteral("Started"));
    if (ctx().ArchiveMode)
        ImportArchives();
    if (ArchiveImportMode)
        EndProgram(0);
    Guarded("treeform load", [&] { tree::AddStaticNodes(tree, tree::CurrentTreeState()); });
    AddObjectBranches();
    tree.SetExpanded(tree::RootKey, true);
    const tree::BackupAge age = Guarded("treeform load", [&] {
        return tree::CheckBackupAge(*AdminDb, ctx().Backup_Dir, ctx().ArchiveMode, mdlDatabase::NowCorrected());
    });
    BackupDue = age.due;
    BackupPeriodName = age.periodName;
    CurrentPanelName = about_form_name;
    auto* about = Panels().value(about_form_name)(main_->client());
    about->Load();
    about->show();
    fill_tree.start();
}

// The archive folder's exchange files come into the archive database at every
// start; an import not built into this program is passed over quietly.
void treeform::ImportArchives()
{
    if (wait_form* wait = StartupWindow()) {
        wait->setWindowTitle(QStringLiteral("Updating Archive"));
        wait->show();
    }
    for (const char* name :
         {"ImportArchivedCarriers", "ImportArchivedRecipients", "ImportArchivedGroups", "ImportArchivedMessages"}) {
        QString folder = ctx().Archive_Dir;
        tree::RunFolderProcedure(QLatin1String(name), folder);
    }
    UnloadStartupWindow();
}

// The object branches' roots are static nodes; the queries are made here,
// once, from the login as it is now.
void treeform::AddObjectBranches()
{
    CarriersNode = tree.Item(tree::CarriersKey);
    RecipientsNode = tree.Item(tree::RecipientsKey);
    GroupsNode = tree.Item(tree::GroupsKey);
    DisplayGroupsNode = tree.Item(tree::DisplayGroupsKey);
    CarriersQuery = tree::MakeBranchQuery(tree::ObjectKind::Carrier);
    RecipientsQuery = tree::MakeBranchQuery(tree::ObjectKind::Recipient);
    GroupsQuery = tree::MakeBranchQuery(tree::ObjectKind::Group);
    DisplayGroupsQuery = tree::MakeBranchQuery(tree::ObjectKind::DisplayGroup);
}

void treeform::Form_Activate()
{
    if (!BackupDue)
        return;
    // At most one offer a run, taken up or not.
    BackupDue = false;
    tree::RunBackupOffer(BackupPeriodName);
}

void treeform::fill_tree_Timer() { fill_->Pass(); }

// ---- The tree's own events ------------------------------------------------------

bool treeform::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == &tree && event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        int keyCode = key->key();
        const Qt::KeyboardModifiers m = key->modifiers();
        const int shift = (m & Qt::ShiftModifier ? 1 : 0) | (m & Qt::ControlModifier ? 2 : 0) |
                          (m & Qt::AltModifier ? 4 : 0);
        Form_KeyDown(keyCode, shift);
        if (keyCode == 0)
            return true;
    } else if (watched == &tree && event->type() == QEvent::KeyRelease) {
        tree_KeyUp();
    } else if (watched == tree.viewport() && event->type() == QEvent::MouseButtonRelease) {
        tree_Click();
    }
    return ZlForm::eventFilter(watched, event);
}

// The bold mark follows the selection; a marked node that has left the tree
// is simply forgotten.
void treeform::MarkSelection()
{
    if (!LastSelectedNode.isEmpty() && tree.Exists(LastSelectedNode))
        tree.SetBold(LastSelectedNode, false);
    LastSelectedNode = tree.SelectedItem();
    if (!LastSelectedNode.isEmpty())
        tree.SetBold(LastSelectedNode, true);
}

void treeform::tree_Click()
{
    MarkSelection();
    QCoreApplication::processEvents();
}

void treeform::tree_KeyUp() { MarkSelection(); }

// The full name of a recipient, group or display group as the tip; over the
// root the tip stays as it was.
void treeform::tree_MouseMove(Qt::MouseButtons, Qt::KeyboardModifiers, int x, int y)
{
    const QString key = tree.HitTest(x, y);
    if (key.isEmpty()) {
        tree.SetToolTipText(QString());
        return;
    }
    const QString parent = tree.Parent(key);
    if (parent.isEmpty())
        return;
    const QString parentText = tree.Text(parent);
    const bool named = parentText == QLatin1String("Display-groups") || parentText == QLatin1String("Groups") ||
                       parentText == QLatin1String("Recipients");
    tree.SetToolTipText(named ? tree.Tag(key) : QString());
}

namespace {

// The panel just shown as the active window: the focus on its first control
// in tab order that takes it, unless its Load put the focus in it already.
void FocusFirstControl(QWidget& form)
{
    if (QWidget* now = QApplication::focusWidget(); now && form.isAncestorOf(now))
        return;
    for (QWidget* w = form.nextInFocusChain(); w && w != &form; w = w->nextInFocusChain())
        if (form.isAncestorOf(w) && w->isVisibleTo(&form) && w->isEnabled() && (w->focusPolicy() & Qt::TabFocus)) {
            w->setFocus(Qt::OtherFocusReason);
            return;
        }
    form.setFocus(Qt::OtherFocusReason);
}

bool IsWithin(const ZlTree& tree, QString node, const QString& ancestor)
{
    if (node.isEmpty() || node == ancestor)
        return false;
    while (!(node = tree.Parent(node)).isEmpty())
        if (node == ancestor)
            return true;
    return false;
}

}  // namespace

void treeform::tree_Expand(const QString& key)
{
    struct Gate {
        const char* key;
        qint32 mask;
        const char* refusal;
    };
    static const Gate gates[] = {
        {"carriers", 9, "You do not have permission to view/edit Carriers"},
        {"recipients", 49, "You do not have permission to view/edit Recipients"},
        {"groups", 193, "You do not have permission to view/edit Groups"},
        {"display_groups", 769, "You do not have permission to view/edit Display Groups"},
    };
    // A node revealed by selecting it (the view opens its parents) keeps the
    // selection; any other expansion selects the expanded node.
    if (!IsWithin(tree, tree.SelectedItem(), key))
        tree.SetSelected(key);
    for (const Gate& gate : gates) {
        if (key != QLatin1String(gate.key))
            continue;
        if (mdlZLAdmin::HasRight(gate.mask))
            return;
        tree.SetExpanded(key, false);
        MsgBox(QLatin1String(gate.refusal), ZlButtons::OK, QStringLiteral("Insufficient Permission"));
        tree.setFocus();
        return;
    }
}

void treeform::tree_Collapse(const QString& key)
{
    if (IsWithin(tree, tree.SelectedItem(), key))
        tree.SetSelected(key);
}

void treeform::Form_KeyDown(int& KeyCode, int Shift)
{
    using mdlZLAdmin::HasRight;
    // Ctrl without Alt, Shift as it may be; only for a login with a right on
    // the object branches.
    if ((Shift & 2) == 0 || (Shift & 4) != 0 || !HasRight(1017))
        return;
    if (KeyCode == Qt::Key_N) {
        menus.SetItemVisibility(QStringLiteral("new_popup"));
        menus.Popup(QStringLiteral("new_popup"), QCursor::pos());
    } else if (KeyCode == Qt::Key_F) {
        // Recipients and groups ticked in the dialog's "Look In".
        tree::OpenModeless(QStringLiteral("frmFindObject"), main_, 6);
        KeyCode = 0;
    }
}

void treeform::resizeEvent(QResizeEvent* event)
{
    ZlForm::resizeEvent(event);
    tree.resize(qMax(0, width() - ZlTwips::ToPixels(200)), tree.height());
}

ZlForm* treeform::CurrentPanel() const
{
    const auto& forms = Forms();
    for (int i = forms.size() - 1; i >= 0; --i)
        if (forms[i] && forms[i]->objectName() == mdlZLAdmin::CurrentPanelName)
            if (auto* panel = qobject_cast<ZlForm*>(forms[i].data()))
                return panel;
    return nullptr;
}

void treeform::UnloadLastForm()
{
    if (ZlForm* panel = CurrentPanel())
        panel->Unload();
}

ZlForm* treeform::ShowPanel(const PanelFactory& make, const QString& name, const QString& entryHead,
                            const std::function<void()>& afterUnload, bool disableForm, PanelRoad road)
{
    using namespace mdlZLAdmin;
    const bool dispatch = road == PanelRoad::Dispatch;
    if (dispatch) {
        main_->setCursor(Qt::WaitCursor);
        setCursor(Qt::WaitCursor);
    }
    QCoreApplication::processEvents();
    // A page failing to unload or load leaves the tree usable and the
    // pointers plain; the error goes on to the caller's handler.
    struct Restore {
        treeform* form;
        tadmin* main;
        bool enable;
        bool pointers;
        ~Restore()
        {
            if (enable)
                form->setEnabled(true);
            if (pointers) {
                form->unsetCursor();
                main->unsetCursor();
            }
        }
    } restore{this, main_, disableForm, dispatch};
    if (disableForm)
        setEnabled(false);
    const QString kept = PathHead;
    PathHead = entryHead;
    UnloadLastForm();
    PathHead = kept;
    if (afterUnload)
        afterUnload();
    CurrentPanelName = name;
    QPointer<ZlForm> form = make(main_->client());
    form->Load();
    // A page that refused to stay open has unloaded itself inside Load.
    if (form && !form->Unloaded())
        form->show();
    if (disableForm)
        setEnabled(true);
    if (!dispatch) {
        if (form && !form->Unloaded())
            FocusFirstControl(*form);
        return form && !form->Unloaded() ? form.data() : nullptr;
    }
    unsetCursor();
    main_->unsetCursor();
    setFocus();
    return form && !form->Unloaded() ? form.data() : nullptr;
}

ZlForm* treeform::ShowPanel(const QString& name)
{
    const PanelFactory make = Panels().value(name);
    if (!make)
        return nullptr;
    return ShowPanel(make, name, mdlZLAdmin::PathHead);
}

QString treeform::parsepath(const QString& path)
{
    const qsizetype p = path.indexOf(QLatin1Char('\\'));
    if (p < 0) {
        mdlZLAdmin::PathHead = path;
        return path;
    }
    mdlZLAdmin::PathHead = path.left(p);
    return path.mid(p + 1);
}

bool treeform::over_object(int x, int y)
{
    try {
        (void)tree.HitTest(x, y);
        return true;
    } catch (...) {
        return false;
    }
}

void treeform::Form_Unload(int& Cancel)
{
    (void)Cancel;
    using namespace mdlZLAdmin;
    logchange(QStringLiteral("ZL Admin"), QStringLiteral("Stopped"));
    UnloadLastForm();
    if (AdminDb)
        AdminDb->CloseDb();
}

}  // namespace zladmin
