/*
 * Ties the popup items for cancelling, requeuing, sending, adding, finding and listing to the
 * panels and windows that do the work. Nothing here touches the database: an item sets shared
 * state such as MessageScope, MessageListKind or PathHead, opens a form, and may then adjust its
 * controls. State that a form could read while loading is set before it opens, and control changes
 * come after. The table at the end holds what differs between items that share a form.
 */
#include "admin/actions/MessageListCommands.h"

#include "admin/actions/NodeActions.h"
#include "admin/shell/mdlZLAdmin.h"
#include "admin/shell/tadmin.h"
#include "admin/shell/treeform.h"
#include "admin/tree/TreeRegistry.h"

#include <QAbstractButton>
#include <QLabel>

#include <functional>
#include <vector>

namespace zladmin::actions {

namespace {

using mdlZLAdmin::PathHead;

// Local to this file, with the same name and signature as the function declared in CascadeRun.h;
// including that header here would make the plain calls to Tree ambiguous.
treeform* Tree() { return MainWindow() ? MainWindow()->tree() : nullptr; }

// Unloads the current panel, loads name as the new one and lets adjust set
// its controls (the form has loaded, so its own defaults are in place).
void OpenPanelThen(const QString& name, const std::function<void(QWidget&)>& adjust = {},
                   const std::function<void()>& afterUnload = {})
{
    treeform* form = Tree();
    if (!form)
        return;
    tree::OpenPanel(*form, name, PathHead, afterUnload, false, PanelRoad::Command);
    QWidget* panel = form->CurrentPanel();
    // The name is checked because the requested panel may not have become the current one; adjust
    // must not change controls of some other form.
    if (panel && adjust && mdlZLAdmin::CurrentPanelName == name)
        adjust(*panel);
}

template <class W>
W* Control(QWidget& form, const char* name)
{
    // Null when the form has no such control or it is of another class, so callers test the result
    // before using it.
    return form.findChild<W*>(QLatin1String(name));
}

void Cancel(const char* scope, bool hideLocal)
{
    // Set before the panel opens, so the cancel form finds its scope while it loads.
    mdlZLAdmin::MessageScope = QLatin1String(scope);
    OpenPanelThen(QStringLiteral("frmCancelMessages"), [hideLocal](QWidget& f) {
        if (auto* local = Control<QWidget>(f, "chkLocal"); local && hideLocal)
            local->setVisible(false);
    });
}

// lastSent / ordinix: 1 enable, 0 disable, -1 as loaded.
void Requeue(const char* label, int lastSent, int ordinix)
{
    // Everything is captured by value; label is a bare pointer and relies on the callers passing
    // string literals.
    OpenPanelThen(QStringLiteral("requeue_form"), [=](QWidget& f) {
        if (auto* l = Control<QLabel>(f, "user_label"))
            l->setText(QLatin1String(label));
        // A negative value skips the call, leaving the control as the form itself set it.
        if (auto* o = Control<QWidget>(f, "Option3"); o && lastSent >= 0)
            o->setEnabled(lastSent == 1);
        if (auto* o = Control<QWidget>(f, "Option1"); o && ordinix >= 0)
            o->setEnabled(ordinix == 1);
    });
}

void Send(const char* label)
{
    OpenPanelThen(QStringLiteral("send_form"), [label](QWidget& f) {
        if (auto* l = Control<QLabel>(f, "Label1"))
            l->setText(QLatin1String(label));
    });
}

// Add and the New Menu; branch, when given, is what PathHead names while
// the add page loads. The recipient's add page fills its failover list
// first: the main window shows the hourglass until it has.
void Add(const char* form, const char* branch = nullptr)
{
    // Wrapped in QByteArray so that == compares the text and not two pointers.
    if (QByteArray(form) == "add_user" && MainWindow())
        MainWindow()->setCursor(Qt::WaitCursor);
    // PathHead is changed in the hook that OpenPanelThen takes for after the unload, so the old
    // panel still closes under its own object. Without a branch PathHead is left alone.
    OpenPanelThen(QLatin1String(form), {}, [branch] {
        if (branch)
            PathHead = QLatin1String(branch);
    });
}

void MessageList(const char* kind)
{
    // The kind is in place before frmPend opens. The default panel replaces the current one first,
    // and the list then opens as a window of its own.
    mdlZLAdmin::MessageListKind = QLatin1String(kind);
    OpenPanelThen(mdlZLAdmin::about_form_name);
    tree::OpenModeless(QStringLiteral("frmPend"), MainWindow(), 0);
}

// The number tells the find window what to look for: 1 carriers, 2 recipients, 4 groups, 8 display
// groups, as the table below passes them.
void Find(int what) { tree::OpenModeless(QStringLiteral("frmFindObject"), MainWindow(), what); }

// Opened without the main window as parent, unlike the find and list windows; 1 copies from
// another template, 0 copies to one.
void CopyTemplate(bool copyFrom) { tree::OpenModeless(QStringLiteral("frmCopyTemplate"), nullptr, copyFrom ? 1 : 0); }

}  // namespace

void RegisterMessageListCommands()
{
    struct Row {
        const char* item;
        std::function<void()> run;
    };
    // For requeue, single objects pass -1 and leave Option3 as loaded, while the plural items pass
    // 0 and disable it. Option1 is enabled for recipient_requeue alone. Add from a branch popup
    // keeps PathHead; the New items for groups name their branch, since both kinds share add_group
    // and can be chosen from anywhere.
    const std::vector<Row> rows = {
        {"carrier_cancel", [] { Cancel("carrier", true); }},
        {"carriers_cancel", [] { Cancel("carriers", true); }},
        {"recipient_cancel", [] { Cancel("recipient", false); }},
        {"recipients_cancel", [] { Cancel("recipients", false); }},
        {"group_cancel", [] { Cancel("group", true); }},
        {"groups_cancel", [] { Cancel("groups", true); }},
        {"carrier_requeue", [] { Requeue("Carrier", -1, 0); }},
        {"carriers_requeue", [] { Requeue("Carrier", 0, 0); }},
        {"recipient_requeue", [] { Requeue("User", -1, 1); }},
        {"recipients_requeue", [] { Requeue("User", 0, 0); }},
        {"group_requeue", [] { Requeue("Group", -1, 0); }},
        {"groups_requeue", [] { Requeue("Group", 0, 0); }},
        {"recipient_send", [] { Send("Recipient"); }},
        {"recipients_send", [] { Send("Recipients"); }},
        {"group_send", [] { Send("Group"); }},
        {"groups_send", [] { Send("Group"); }},
        {"carriers_add", [] { Add("add_carrier"); }},
        {"recipients_add", [] { Add("add_user"); }},
        {"groups_add", [] { Add("add_group"); }},
        {"display_groups_add", [] { Add("add_group"); }},
        {"new_carrier", [] { Add("add_carrier"); }},
        {"new_recipient", [] { Add("add_user"); }},
        {"new_group", [] { Add("add_group", "Groups"); }},
        {"new_display_group", [] { Add("add_group", "Display-groups"); }},
        {"carriers_find", [] { Find(1); }},
        {"recipients_find", [] { Find(2); }},
        {"groups_find", [] { Find(4); }},
        {"display_groups_find", [] { Find(8); }},
        {"template_copy_from", [] { CopyTemplate(true); }},
        {"template_copy_to", [] { CopyTemplate(false); }},
    };
    for (const Row& r : rows)
        RegisterCommandOnce(QLatin1String(r.item), r.run);
    // Single and plural items run the same call, which passes just the kind; whose messages are
    // listed is not decided here.
    for (const char* item : {"carrier_pending", "carriers_pending", "recipient_pending", "recipients_pending"})
        RegisterCommandOnce(QLatin1String(item), [] { MessageList("pending"); });
    for (const char* item : {"carrier_scheduled", "carriers_scheduled", "recipient_scheduled", "recipients_scheduled",
                             "group_scheduled", "groups_scheduled"})
        RegisterCommandOnce(QLatin1String(item), [] { MessageList("scheduled"); });
    for (const char* item : {"recipient_local", "recipients_local"})
        RegisterCommandOnce(QLatin1String(item), [] { MessageList("local"); });
}

}  // namespace zladmin::actions
