#include "admin/shell/treeform.h"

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
#include "admin/tree/TreeDispatch.h"
#include "admin/tree/TreeNodes.h"
#include "admin/tree/TreeRegistry.h"
#include "database/DatabaseCompaction.h"
#include "shared/db/DBObject.h"
#include "shared/forms/ZlMainForm.h"
#include "shared/widgets/ZlTwips.h"

#include <QApplication>
#include <QHash>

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

treeform::treeform(tadmin* main) : ZlForm(QStringLiteral("treeform"), main->client()), main_(main)
{
    RegisterShellModals();
    setWindowTitle(QStringLiteral("ZL Admin"));
    tree.setParent(this);
    tree.setObjectName(QStringLiteral("tree"));
    tree.setHeaderHidden(true);
    tree.move(ZlTwips::ToPixels(120), ZlTwips::ToPixels(120));
    tree.resize(ZlTwips::ToPixels(3255), ZlTwips::ToPixels(3495));
    resize(ZlTwips::ToPixels(3495), ZlTwips::ToPixels(4800));
    fill_tree.setObjectName(QStringLiteral("fill_tree"));
    fill_tree.setInterval(10);
    connect(&fill_tree, &QTimer::timeout, this, &treeform::fill_tree_Timer);
    // Releases and Enter on the tree go to the dispatch, which lives as long as the form.
    new zladmin::tree::TreeDispatch(*this);
    main->setTree(this);
}

void treeform::Load()
{
    using namespace mdlZLAdmin;
    QCoreApplication::processEvents();
    logchange(QStringLiteral("ZL Admin"), QStringLiteral("Started"));
    // The archive import of the exchange files belongs to the exchange
    // files' unit; without it an archive-import start has nothing to do.
    if (ArchiveImportMode)
        EndProgram(0);
    // The static nodes under their gates; the object branches come from the
    // database on the fill timer's ticks.
    zladmin::tree::AddStaticNodes(tree, zladmin::tree::CurrentTreeState());
    tree.SetExpanded(zladmin::tree::RootKey, true);
    CurrentPanelName = about_form_name;
    auto* about = Panels().value(about_form_name)(main_->client());
    about->Load();
    about->show();
    fill_tree.start();
}

void treeform::fill_tree_Timer()
{
    fill_tree.stop();
    emit fillTick();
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
                            const std::function<void()>& afterUnload, bool disableForm)
{
    using namespace mdlZLAdmin;
    main_->setCursor(Qt::WaitCursor);
    setCursor(Qt::WaitCursor);
    QCoreApplication::processEvents();
    // A page failing to unload or load leaves the tree usable and the
    // pointers plain; the error goes on to the caller's handler.
    struct Restore {
        treeform* form;
        tadmin* main;
        bool enable;
        ~Restore()
        {
            if (enable)
                form->setEnabled(true);
            form->unsetCursor();
            main->unsetCursor();
        }
    } restore{this, main_, disableForm};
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
