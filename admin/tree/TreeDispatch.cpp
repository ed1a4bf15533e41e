#include "admin/tree/TreeDispatch.h"

#include "admin/shell/AdminServiceCommands.h"
#include "admin/shell/mdlZLAdmin.h"
#include "admin/shell/treeform.h"
#include "admin/tree/TreeRegistry.h"
#include "shared/files/mdlZLCommonFiles.h"
#include "shared/log/ErrorGuard.h"
#include "shared/process/ProgramStart.h"
#include "shared/widgets/ZlPrompt.h"
#include "shared/widgets/ZlTwips.h"

#include <QCoreApplication>
#include <QCursor>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QStyle>

namespace zladmin::tree {

namespace {

using namespace mdlZLAdmin;

const QString CarriersRefusal = QStringLiteral("You do not have permission to view/edit Carriers");
const QString RefusalTitle = QStringLiteral("Insufficient Permission");

int ShiftState(Qt::KeyboardModifiers modifiers)
{
    return (modifiers & Qt::ShiftModifier ? 1 : 0) | (modifiers & Qt::ControlModifier ? 2 : 0) |
           (modifiers & Qt::AltModifier ? 4 : 0);
}

int ButtonCode(Qt::MouseButton button)
{
    switch (button) {
    case Qt::LeftButton:
        return 1;
    case Qt::RightButton:
        return 2;
    case Qt::MiddleButton:
        return 4;
    default:
        return 0;
    }
}

}  // namespace

TreeDispatch::TreeDispatch(treeform& form) : QObject(&form), form_(form), menus_(form.menus)
{
    setObjectName(QStringLiteral("TreeDispatch"));
    form_.tree.installEventFilter(this);
    form_.tree.viewport()->installEventFilter(this);
    const auto toggled = [this](QTreeWidgetItem* item) {
        if (pressed_)
            toggledKey_ = form_.tree.Key(item);
    };
    connect(&form_.tree, &QTreeWidget::itemExpanded, this, toggled);
    connect(&form_.tree, &QTreeWidget::itemCollapsed, this, toggled);
}

TreeDispatch* TreeDispatch::Of(const treeform& form)
{
    return form.findChild<TreeDispatch*>(QString(), Qt::FindDirectChildrenOnly);
}

bool TreeDispatch::TogglesOnRelease(const QPoint& at) const
{
    if (form_.tree.style()->styleHint(QStyle::SH_ListViewExpand_SelectMouseType, nullptr, &form_.tree) !=
        QEvent::MouseButtonRelease)
        return false;
    // The mark is the indentation step just left of the node's text.
    const QTreeWidgetItem* item = form_.tree.itemAt(at);
    if (!item || (item->childCount() == 0 && item->childIndicatorPolicy() != QTreeWidgetItem::ShowIndicator))
        return false;
    const QRect text = form_.tree.visualItemRect(item);
    return at.x() < text.left() && at.x() >= text.left() - form_.tree.indentation();
}

void TreeDispatch::EndClick(int Button, int Shift, const QPoint& at)
{
    // The tree's Expand selected the node it opened, and a close over the
    // selection took it: the release acts on that node. A close that left
    // the selection on a node elsewhere runs nothing, since that node (an
    // export leaf run a moment ago) was not what this click chose.
    const bool acts = toggledKey_.isNull() || form_.tree.SelectedItem() == toggledKey_;
    pressed_ = false;
    toggledKey_ = QString();
    if (acts)
        tree_MouseUp(Button, Shift, ZlTwips::FromPixels(at.x()), ZlTwips::FromPixelsY(at.y()));
}

bool TreeDispatch::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == form_.tree.viewport() &&
        (event->type() == QEvent::MouseButtonPress || event->type() == QEvent::MouseButtonDblClick)) {
        // The view opens or closes a node after this filter, within the press.
        pressed_ = true;
        toggledKey_ = QString();
        return false;
    }
    if (watched == form_.tree.viewport() && event->type() == QEvent::MouseButtonRelease) {
        auto* mouse = static_cast<QMouseEvent*>(event);
        const QPoint at = mouse->position().toPoint();
        const int button = ButtonCode(mouse->button());
        const int shift = ShiftState(mouse->modifiers());
        if (TogglesOnRelease(at)) {
            // A style that opens or closes on the release does so after this
            // filter: the dispatch follows once the view is done with it.
            pressed_ = true;
            QMetaObject::invokeMethod(
                this, [this, button, shift, at] { EndClick(button, shift, at); }, Qt::QueuedConnection);
            return false;
        }
        EndClick(button, shift, at);
        return false;
    }
    if (watched == &form_.tree && event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
            tree_KeyDown(13, ShiftState(key->modifiers()));
            return true;  // the tree's own Enter handling would start an edit
        }
    }
    return QObject::eventFilter(watched, event);
}

void TreeDispatch::tree_MouseUp(int Button, int Shift, int x, int y)
{
    (void)Shift;
    ErrorRetryCount = 0;
    ErrorWarningCount = 0;
    if (!form_.over_object(x, y))
        return;
    Release release;
    release.procedure = "treeform mouseup";
    release.entryHead = PathHead;
    // The selected node, not the one under the mouse: a release over empty
    // space acts on the selection.
    const QString key = form_.tree.SelectedItem();
    if (key.isEmpty())
        return;
    const QString path = form_.tree.FullPath(key);
    const bool sameNode = path == LastNodePath;
    LastNodePath = path;
    release.newSelection = Button == 2 || !sameNode;
    release.popupWanted = Button == 2;
    release.popupAt =
        form_.tree.viewport()->mapToGlobal(ZlTwips::Point(x, y));
    Dispatch(release);
}

void TreeDispatch::tree_KeyDown(int KeyCode, int Shift)
{
    if (KeyCode != 13)
        return;
    ErrorRetryCount = 0;
    ErrorWarningCount = 0;
    Release release;
    release.byMouse = false;
    release.procedure = "treeform keydown";
    release.entryHead = PathHead;
    const QString key = form_.tree.SelectedItem();
    if (key.isEmpty())
        return;
    const QString path = form_.tree.FullPath(key);
    // A modified Enter always counts as a new selection.
    const bool sameNode = Shift == 0 && path == LastNodePath;
    LastNodePath = path;
    release.newSelection = !sameNode;
    release.popupWanted = Shift == 2;
    release.popupAt = QCursor::pos();
    Dispatch(release);
}

void TreeDispatch::Step(Release& release, const std::function<void()>& step)
{
    BlockFailures own;
    for (;;) {
        try {
            step();
            return;
        } catch (const ZlError& e) {
            // The help engine's file errors on the Contents entry are told
            // to the user and passed over; everything else is retried.
            if (!release.byMouse && e.number > 51 && e.number < 77 && PathHead == QLatin1String("Contents")) {
                MsgBox(QStringLiteral("Unable to open Windows help engine (winhlp32.exe)"), ZlButtons::OK,
                       QStringLiteral("Help Not Available"));
                return;
            }
            own.Before();
            HandleError(e, QStringLiteral("Procedure: ") + QLatin1String(release.procedure));
            own.After();
        }
    }
}

void TreeDispatch::Dispatch(Release& release)
{
    const QString path = LastNodePath;
    WalkResult found;
    Step(release, [&] { found = FindRow(path, [this](const QString& rest) { return form_.parsepath(rest); }); });
    if (!found.row)
        return;
    release.placeholder = found.placeholder;
    RunRow(*found.row, release);
}

void TreeDispatch::RunRow(const DispatchRow& row, Release& release)
{
    // Set before the same-node test, so a repeated release still leaves the
    // page's object in PathHead.
    if (!row.setHead.isEmpty())
        PathHead = IsPlaceholder(row.setHead) ? release.placeholder : row.setHead;
    RunPre(row.pre, release);
    switch (row.rule) {
    case Rule::BranchHead:
        if (!release.byMouse && row.keyCollapseWithoutRight && !HasRight(row.mask)) {
            form_.tree.SetExpanded(form_.tree.SelectedItem(), false);
            if (release.popupWanted) {
                QCoreApplication::processEvents();
                MsgBox(row.refusal, ZlButtons::OK, RefusalTitle);
            }
            return;
        }
        DefaultPanel(release, true);
        PopupStep(row, release);
        return;
    case Rule::Leaf:
        if (!release.newSelection || !CarrierPageAllowed(row, release))
            return;
        PanelStep(row, release);
        PopupStep(row, release);
        return;
    case Rule::UnlessCurrent:
        DefaultPanel(release, false);
        return;
    case Rule::Exchange:
        DefaultPanel(release, false);
        Step(release, [&] { RunCommand(row.command); });
        return;
    case Rule::Command:
        CommandStep(row, release);
        return;
    case Rule::Report:
        ReportStep(row, release);
        return;
    case Rule::PanelDialog:
        Step(release, [&] { Open(row.panel, release); });
        ModalStep(row.modal, release);
        form_.setFocus();
        return;
    case Rule::Audit:
        // The panel in place stays loaded under the dialog, and
        // CurrentPanelName keeps naming it.
        if (row.everyRelease || release.newSelection)
            ModalStep(row.modal, release);
        return;
    case Rule::Program:
        if (release.newSelection)
            ProgramStep(row, release);
        return;
    case Rule::Help:
        if (release.byMouse && release.popupWanted)
            PopupStep(row, release);
        else
            Step(release, [] { online_help(); });
        return;
    }
}

void TreeDispatch::RunPre(Pre pre, Release& release)
{
    if (pre == Pre::BranchHead)
        DefaultPanel(release, true);
    else if (pre == Pre::UnlessCurrent)
        DefaultPanel(release, false);
}

void TreeDispatch::DefaultPanel(Release& release, bool onlyNew)
{
    if ((onlyNew && !release.newSelection) || CurrentPanelName == about_form_name)
        return;
    Step(release, [&] { Open(about_form_name, release); });
}

void TreeDispatch::Open(const QString& panel, Release& release, const std::function<void()>& afterUnload)
{
    OpenPanel(form_, panel, release.entryHead, afterUnload, !release.byMouse);
}

void TreeDispatch::OpenOrBringBack(const QString& panel, Release& release)
{
    CurrentPanelName = panel;
    if (ZlForm* shown = form_.CurrentPanel()) {
        shown->show();
        shown->raise();
        form_.setFocus();
        return;
    }
    Open(panel, release);
}

void TreeDispatch::PanelStep(const DispatchRow& row, Release& release)
{
    // The selectors change only once the old page is gone: a page that
    // applies its changes while it unloads still sees its own values.
    Step(release, [&] {
        Open(row.panel, release, [&row] {
            if (row.interfaceCode)
                InterfaceCode = row.interfaceCode;
            if (row.parseField)
                ParseField = row.parseField;
        });
    });
}

void TreeDispatch::ReportStep(const DispatchRow& row, Release& release)
{
    if (release.newSelection) {
        Step(release, [&] { Open(row.panel, release, [&row] { ReportCode = row.reportCode; }); });
        return;
    }
    // The report handled last: shown again as it is, entries kept.
    Step(release, [&] {
        QCoreApplication::processEvents();
        ReportCode = row.reportCode;
        OpenOrBringBack(row.panel, release);
    });
}

void TreeDispatch::CommandStep(const DispatchRow& row, Release& release)
{
    Step(release, [&] {
        if (release.newSelection)
            Open(row.panel, release);
        else
            OpenOrBringBack(row.panel, release);
    });
    if (!row.command.isEmpty())
        Step(release, [&] { RunCommand(row.command); });
    if (!row.modal.isEmpty())
        Step(release, [&] { OpenModal(row.modal, &form_); });
    // So that the next release on this node runs the command again.
    LastNodePath.clear();
    form_.setFocus();
}

void TreeDispatch::ModalStep(const QString& modal, Release& release)
{
    // The hourglass stays while the dialog is up; Enter also keeps the tree
    // out of it.
    Step(release, [&] {
        form_.setCursor(Qt::WaitCursor);
        QCoreApplication::processEvents();
        if (!release.byMouse)
            form_.setEnabled(false);
        struct Back {
            treeform& form;
            ~Back()
            {
                form.setEnabled(true);
                form.unsetCursor();
            }
        } back{form_};
        OpenModal(modal, &form_);
    });
}

void TreeDispatch::ProgramStep(const DispatchRow& row, Release& release)
{
    Step(release, [&] {
        const QString folder = ctx().Prog_Dir;
        const QString program = folder + row.command;
        if (!mdlZLCommon::isfile(program))
            return;
        // Only the child starts in the program folder; the administration
        // program's own current folder stays where it is. It runs with this
        // user's rights: through the program rule only.
        const ProgramStart::Result started = ProgramStart::StartOrLoad(
            {.file = program, .way = ProgramStart::Way::Detached, .workingFolder = folder, .hidden = false});
        if (started.Refused())
            mdlZLAdmin::ReportUnableToStart(program, started.refusal);
    });
}

bool TreeDispatch::CarrierPageAllowed(const DispatchRow& row, Release& release)
{
    if (!row.carrierPage || HasRight(9))
        return true;
    Step(release, [] { MsgBox(CarriersRefusal, ZlButtons::OK, RefusalTitle); });
    return false;
}

void TreeDispatch::PopupStep(const DispatchRow& row, Release& release)
{
    if (!release.popupWanted || row.menu.isEmpty())
        return;
    if (!release.byMouse || row.pendingFirst)
        QCoreApplication::processEvents();
    if (row.mask && !HasRight(row.mask)) {
        if (!row.refusal.isEmpty())
            Step(release, [&] { MsgBox(row.refusal, ZlButtons::OK, RefusalTitle); });
        return;
    }
    const bool shown = !row.serverItems || mdlZLCommon::isfile(ctx().Prog_Dir + QStringLiteral("zephlink"));
    for (const QString& item : row.show)
        if (QAction* action = menus_.Item(item))
            action->setVisible(shown);
    for (const QString& item : row.hide)
        if (QAction* action = menus_.Item(item))
            action->setVisible(false);
    Step(release, [&] { menus_.Popup(row.menu, release.popupAt); });
}

}  // namespace zladmin::tree
