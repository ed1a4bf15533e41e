#include "admin/messages/frmCancelMessages.h"

#include "admin/messages/QueueMarks.h"
#include "admin/shell/PageSteps.h"
#include "admin/shell/mdlZLAdmin.h"
#include "admin/shell/tadmin.h"
#include "admin/shell/treeform.h"
#include "admin/tree/TreeRegistry.h"
#include "shared/log/ZlError.h"
#include "shared/widgets/ZlPrompt.h"
#include "shared/widgets/ZlTwips.h"

namespace zladmin {

namespace {

using namespace messages;

enum class Kind { Repeating, Scheduled, Pending, Local };

struct Statement {
    QueueCondition where;
    bool requestedTime;
};

QueueCondition KindCondition(Kind kind)
{
    switch (kind) {
    case Kind::Repeating:
        return Repeating(true);
    case Kind::Scheduled:
        return AllOf({ScheduledIs(false), Repeating(false)});
    case Kind::Pending:
        return ScheduledIs(true);
    case Kind::Local:
        return AllOf({ScheduledIs(true), Repeating(false)});
    }
    return {};
}

// The statements of one scope and kind, in the order they run.
QList<Statement> StatementsOf(const QString& scope, Kind kind, const QString& key)
{
    const bool requested = kind == Kind::Repeating;
    const QueueCondition unsent = SentIs(false), what = KindCondition(kind);
    const QueueCondition remote = LocalCarrier(kind == Kind::Local);
    if (scope == QLatin1String("carriers"))
        return {{AllOf({remote, unsent, what}), requested}};
    if (scope == QLatin1String("carrier"))
        return {{AllOf({unsent, ColumnIs(QStringLiteral("carrier"), key), what}), requested}};
    if (scope == QLatin1String("recipients"))
        return {{AllOf({remote, unsent, what, NamesAGroup(QStringLiteral("user"), false)}), requested}};
    if (scope == QLatin1String("recipient"))
        return {{AllOf({remote, unsent, ColumnIs(QStringLiteral("user"), key), what}), requested}};
    if (scope == QLatin1String("groups")) {
        // Pending on the Groups branch leaves repeating rows alone; the
        // repeating kind looks at the addressee only.
        const QueueCondition groupsWhat = kind == Kind::Pending ? AllOf({what, Repeating(false)}) : what;
        QList<Statement> list;
        const QStringList columns = kind == Kind::Repeating
                                        ? QStringList{QStringLiteral("user")}
                                        : QStringList{QStringLiteral("user"), QStringLiteral("original_recipient"),
                                                      QStringLiteral("last_recipient")};
        for (const QString& column : columns)
            list.append({AllOf({remote, unsent, groupsWhat, NamesAGroup(column, true)}), requested});
        return list;
    }
    if (scope == QLatin1String("group")) {
        const QueueCondition named{QStringLiteral("\"original_recipient\" = ? OR \"last_recipient\" = ?"), {key, key}};
        return {{AllOf({unsent, ColumnIs(QStringLiteral("user"), key), what}), requested},
                {AllOf({unsent, named, what}), requested}};
    }
    return {};
}

bool LocalScope(const QString& scope)
{
    return scope == QLatin1String("recipients") || scope == QLatin1String("recipient");
}

}  // namespace

frmCancelMessages::frmCancelMessages(QWidget* parent) : ZlForm(QStringLiteral("frmCancelMessages"), parent)
{
    setWindowTitle(QStringLiteral("Cancel Messages"));
    PlaceControls(*this, {
        {&Label1, "Label1", "Select what type(s) of messages you want to cancel:", 120, 120, 3495, 435},
        {&chkPending, "chkPending", "Cancel all pending messages", 240, 720, 3375, 315},
        {&chkScheduled, "chkScheduled", "Cancel all scheduled message", 240, 1140, 3375, 315},
        {&chkRepeating, "chkRepeating", "Cancel all repeating messages", 240, 1560, 3375, 315},
        {&chkLocal, "chkLocal", "Cancel all local messages", 240, 1980, 3375, 315},
        {&btnOK, "btnOK", "Apply", 360, 2760, 1215, 375},
        {&btnCancel, "btnCancel", "Close", 2160, 2760, 1215, 375},
    });
    Label1.setWordWrap(true);
    resize(ZlTwips::Size(3735, 3495));
    setDefaultButton(&btnCancel);
    connect(&btnOK, &QPushButton::clicked, this, &frmCancelMessages::btnOK_Click);
    connect(&btnCancel, &QPushButton::clicked, this, &frmCancelMessages::btnCancel_Click);
}

void frmCancelMessages::Load()
{
    mdlZLAdmin::center_on_form(this);
    chkPending.setChecked(true);
    chkScheduled.setChecked(false);
    chkRepeating.setChecked(false);
}

void frmCancelMessages::btnOK_Click()
{
    ResetErrorCounters();
    const QString scope = mdlZLAdmin::MessageScope;
    const QString key = mdlZLAdmin::SelectedNodeText;
    const QList<QPair<Kind, bool>> kinds = {{Kind::Repeating, chkRepeating.isChecked()},
                                            {Kind::Scheduled, chkScheduled.isChecked()},
                                            {Kind::Pending, chkPending.isChecked()},
                                            {Kind::Local, chkLocal.isChecked() && LocalScope(scope)}};
    if (!chkRepeating.isChecked() && !chkScheduled.isChecked() && !chkPending.isChecked() && !chkLocal.isChecked())
        return;
    mdlZLAdmin::ShowWait(QStringLiteral("Canceling Messages"));
    bool failed = false;
    for (const auto& [kind, ticked] : kinds) {
        if (!ticked)
            continue;
        for (const Statement& s : StatementsOf(scope, kind, key)) {
            // A statement the database refuses changes nothing; the others
            // still run and the report says some rows were not cancelled.
            try {
                qint32 locked = 0;
                CancelRows(*mdlZLAdmin::AdminDb, s.where, s.requestedTime, locked);
                failed = failed || locked > 0;
            } catch (const ZlError&) {
                failed = true;
            }
        }
    }
    mdlZLAdmin::HideWait();
    MsgBox(failed ? QStringLiteral("Some messages were unable to be canceled because they were locked")
                  : QStringLiteral("The messages have been cancelled"),
           ZlButtons::OK, QStringLiteral("Messages Cancelled"));
}

void frmCancelMessages::btnCancel_Click()
{
    if (treeform* form = MainWindow() ? MainWindow()->tree() : nullptr) {
        tree::OpenPanel(*form, mdlZLAdmin::about_form_name, mdlZLAdmin::PathHead);
        form->setFocus();
    } else {
        Unload();
    }
}

}  // namespace zladmin
