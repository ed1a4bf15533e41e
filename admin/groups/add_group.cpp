#include "admin/groups/add_group.h"

#include "admin/recipients/ObjectKeys.h"
#include "admin/shell/mdlZLAdmin.h"
#include "admin/shell/tadmin.h"
#include "admin/shell/treeform.h"
#include "admin/tree/ObjectBranches.h"
#include "admin/tree/ObjectSelect.h"
#include "admin/tree/TreeRegistry.h"
#include "shared/db/QueryObject.h"
#include "shared/db/RecordSet.h"
#include "shared/db/mdlDatabase.h"
#include "shared/log/ErrorGuard.h"
#include "shared/widgets/ZlFocus.h"
#include "shared/widgets/ZlPrompt.h"
#include "shared/widgets/ZlTwips.h"

#include <QCoreApplication>
#include <QDate>
#include <QApplication>
#include <QFocusEvent>

namespace zladmin::groups {

namespace {

void PlaceTwips(QWidget& w, int left, int top, int width, int height)
{
    w.setGeometry(ZlTwips::ToPixels(left), ZlTwips::ToPixels(top), ZlTwips::ToPixels(width),
                  ZlTwips::ToPixels(height));
}

void ResetCounters()
{
    mdlZLAdmin::ErrorTries = 0;
    mdlZLAdmin::ErrorCycles = 0;
}

}  // namespace

add_group::add_group(QWidget* parent) : ZlForm(QStringLiteral("add_group"), parent)
{
    setWindowTitle(QStringLiteral("Add Group"));
    resize(ZlTwips::ToPixels(3750), ZlTwips::ToPixels(4005));
    const struct {
        QWidget* w;
        const char* name;
        const char* text;
        int left, top, width, height;
    } controls[] = {
        {&Label2, "Label2", "Description", 0, 0, 1095, 255},
        {&ffull_name, "ffull_name", nullptr, 1200, 0, 2415, 285},
        {&Label1, "Label1", "Group", 0, 360, 1095, 255},
        {&fuser, "fuser", nullptr, 1200, 360, 2415, 285},
        {&Line2, "Line2", nullptr, 0, 840, 3720, 15},
        {&Label11, "Label11", "Enabled Services", 1200, 960, 1575, 255},
        {&fascii, "fascii", "RizEdavi", 240, 1200, 885, 255},
        {&fmail, "fmail", "RovErid", 1440, 1200, 945, 255},
        {&fserial, "fserial", "DazAzuzaz", 2640, 1200, 975, 255},
        {&ftap, "ftap", "VedEzo", 240, 1440, 975, 255},
        {&fweb, "fweb", "ZovEra", 1440, 1440, 975, 255},
        {&fgui, "fgui", "GUI Client", 2640, 1440, 1095, 255},
        {&Line1, "Line1", nullptr, 0, 1800, 3720, 15},
        {&Label16, "Label16", "Advanced Options", 1080, 1920, 1695, 255},
        {&fon_call, "fon_call", "On-Call Group", 1200, 2280, 1335, 255},
        {&btnOnCall, "btnOnCall", "On-Call Schedule", 1080, 2760, 1575, 375},
        {&Command1, "Command1", "Apply", 1320, 3600, 1095, 375},
    };
    for (const auto& c : controls) {
        c.w->setParent(this);
        c.w->setObjectName(QLatin1String(c.name));
        PlaceTwips(*c.w, c.left, c.top, c.width, c.height);
        if (!c.text)
            continue;
        if (auto* label = qobject_cast<QLabel*>(c.w))
            label->setText(QLatin1String(c.text));
        else if (auto* button = qobject_cast<QAbstractButton*>(c.w))
            button->setText(QLatin1String(c.text));
    }
    for (QFrame* line : {&Line1, &Line2})
        line->setFrameShape(QFrame::HLine);
    for (QLabel* heading : {&Label11, &Label16}) {
        QFont bold = heading->font();
        bold.setBold(true);
        heading->setFont(bold);
    }
    btnOnCall.setEnabled(false);
    setDefaultButton(&Command1);
    for (QLineEdit* f : {&ffull_name, &fuser})
        connect(f, &QLineEdit::textEdited, this, &add_group::MarkChanged);
    for (QCheckBox* box : {&fascii, &fmail, &ftap, &fserial, &fweb, &fgui})
        connect(box, &QCheckBox::clicked, this, &add_group::MarkChanged);
    connect(&fon_call, &QCheckBox::toggled, this, [this](bool on) {
        MarkChanged();
        btnOnCall.setEnabled(on);
    });
    connect(&btnOnCall, &QPushButton::clicked, this, [this] {
        mdlZLAdmin::PathHead = fuser.text();
        tree::OpenModal(QStringLiteral("frmOnCallSched"), MainWindow());
    });
    connect(&Command1, &QPushButton::clicked, this, &add_group::Command1_Click);
    OnLostFocus(&ffull_name, [this] {
        ffull_name.setText(ffull_name.text().left(40));
        if (fuser.text().isEmpty())
            fuser.setText(mdlZLAdmin::MakeSafeName(ffull_name.text()));
    });
    OnLostFocus(&fuser, [this] { fuser.setText(fuser.text().left(40).trimmed().toLower()); });
}

void add_group::MarkChanged()
{
    Command1.setEnabled(true);
    mdlZLAdmin::ChangesMade = true;
}

void add_group::Load()
{
    ResetCounters();
    mdlZLAdmin::center_on_form(this);
    displayMode_ = mdlZLAdmin::PathHead == QLatin1String("Display-groups");
    QCheckBox* boxes[] = {&fgui, &fascii, &fmail, &ftap, &fserial, &fweb};
    if (displayMode_) {
        for (QWidget* w : std::initializer_list<QWidget*>{&fascii, &fmail, &fserial, &ftap, &fweb, &fgui, &Line1,
                                                          &Line2, &Label11, &Label16, &fon_call, &btnOnCall})
            w->setVisible(false);
        Command1.move(Command1.x(), ZlTwips::ToPixels(2000));
    } else {
        const QList<bool> on = Guarded("add_group load", [&] {
            auto rs = mdlZLAdmin::AdminDb->OpenRecordset(
                QStringLiteral("SELECT \"gui_enabled\", \"rizedavi_enabled\", \"roverid_enabled\", "
                               "\"vedezo_enabled\", \"dazazuzaz_enabled\", \"zovera_enabled\" FROM \"settings\""));
            QList<bool> values;
            for (int i = 0; i < 6; ++i)
                values << (!rs->Eof() && rs->Fields(i).toCBool().value_or(false));
            return values;
        });
        QCoreApplication::processEvents();
        for (int i = 0; i < 6; ++i) {
            boxes[i]->setVisible(true);
            boxes[i]->setChecked(on[i]);
            boxes[i]->setEnabled(on[i]);
        }
    }
    Command1.setEnabled(false);
    mdlZLAdmin::ChangesMade = false;
}

void add_group::Form_Unload(int& Cancel)
{
    (void)Cancel;
    ResetCounters();
    if (!mdlZLAdmin::ChangesMade)
        return;
    mdlZLAdmin::ChangesMade = false;
    if (MsgBox(QStringLiteral("Changes have been made to this group. Do you want your changes applied before "
                              "continuing?"),
               ZlButtons::YesNo, QStringLiteral("Changes Not Saved")) == ZlAnswer::Yes)
        Command1_Click();
}

void add_group::Refuse(const QString& text, const QString& title)
{
    mdlZLAdmin::HideWait();
    MsgBox(text, ZlButtons::OK, title);
    ffull_name.setFocus();
    mdlZLAdmin::ChangesMade = false;
}

bool add_group::ChecksPass()
{
    // Enter applies from a field never left: its rule and the columns' widths
    // hold all the same.
    if (QWidget* focused = QApplication::focusWidget(); focused == &ffull_name || focused == &fuser) {
        QFocusEvent out(QEvent::FocusOut, Qt::OtherFocusReason);
        QApplication::sendEvent(focused, &out);
    }
    fuser.setText(fuser.text().trimmed().left(40));
    ffull_name.setText(ffull_name.text().trimmed().left(40));
    if (ffull_name.text().isEmpty()) {
        Refuse(QStringLiteral("A Description must be entered"), QStringLiteral("No Description"));
        return false;
    }
    if (fuser.text().isEmpty())
        fuser.setText(mdlZLAdmin::MakeSafeName(ffull_name.text()));
    const QString key = fuser.text();
    QString shown;
    if (recipients::FirstRefused(key, shown) >= 0) {
        fuser.setText(shown);
        fuser.setFocus();
        Refuse(QStringLiteral("Illegal Characters in the Group Name"), QStringLiteral("BAD GROUP"));
        return false;
    }
    if (ffull_name.text().contains(QLatin1Char('(')) || ffull_name.text().contains(QLatin1Char(')'))) {
        Refuse(QStringLiteral("Illegal Characters in Description"), QStringLiteral("BAD GROUP"));
        return false;
    }
    // A Description of nothing but dropped characters makes no key at all.
    if (key.isEmpty() || recipients::ReservedEnding(key)) {
        Refuse(QStringLiteral("Illegal Group Name"), QStringLiteral("Bad Group"));
        return false;
    }
    const bool exists = Guarded("add_group command1", [&] {
        auto rs = mdlZLAdmin::AdminDb->OpenRecordset(
            QStringLiteral("SELECT 1 FROM \"users\" WHERE (\"user\" = ?) LIMIT 1"), 8, true, true, -1, {key});
        return !rs->Eof();
    });
    if (exists) {
        Refuse(QStringLiteral("That group/recipient already exists"), QStringLiteral("Duplicate Name"));
        return false;
    }
    return true;
}

bool add_group::InsertRow(const QString& key)
{
    const bool group = !displayMode_;
    const QString today = QDate::currentDate().toString(Qt::ISODate);
    QueryObject q;
    q.Clear();
    q.QueryType = 1;
    q.TableName = QStringLiteral("users");
    q.Add(QStringLiteral("group"), true);
    q.Add(QStringLiteral("display_group"), displayMode_);
    q.Add(QStringLiteral("user"), key);
    q.Add(QStringLiteral("full_name"), ffull_name.text());
    for (const char* c : {"id", "emailto", "carrier"})
        q.Add(QLatin1String(c), QString());
    q.Add(QStringLiteral("ordinix_index"), qint16(0));
    q.Add(QStringLiteral("forward"), QString());
    q.Add(QStringLiteral("maxchars"), qint16(1024));
    const std::pair<const char*, QCheckBox*> services[] = {{"ascii_service", &fascii}, {"mail_service", &fmail},
                                                           {"tap_service", &ftap},     {"serial_service", &fserial},
                                                           {"web_service", &fweb},     {"gui_service", &fgui}};
    for (const auto& [column, box] : services)
        q.Add(QLatin1String(column), group && box->isChecked());
    q.Add(QStringLiteral("on_call"), group && fon_call.isChecked());
    for (const char* c : {"ad_hoc", "multi_page", "email_only", "local"})
        q.Add(QLatin1String(c), false);
    q.Add(QStringLiteral("template"), QString());
    for (int i = 1; i <= 10; ++i)
        q.Add(QStringLiteral("text%1").arg(i), QString());
    for (int i = 1; i <= 5; ++i)
        q.Add(QStringLiteral("image%1").arg(i), QString());
    for (const char* c : {"custom", "group_list", "glfullnames"})
        q.Add(QLatin1String(c), false);
    q.Add(QStringLiteral("failover"), QString());
    for (int i = 1; i <= 4; ++i)
        q.Add(QStringLiteral("extra%1").arg(i), QString());
    q.Add(QStringLiteral("hold"), false);
    q.Add(QStringLiteral("hold_start"), mdlDatabase::SqlText(today + QStringLiteral(" 22:00:00")), 1);
    q.Add(QStringLiteral("hold_stop"), mdlDatabase::SqlText(today + QStringLiteral(" 08:00:00")), 1);
    q.Add(QStringLiteral("creator"), mdlZLAdmin::LoginAlias.left(40));
    q.Add(QStringLiteral("priority"), qint16(100));
    const QString insert = q.Build();
    // Test and insert in one transaction: of two administrators adding one
    // key at once, the second finds it taken.
    bool taken = false;
    Guarded("add_group command1", [&] {
        mdlZLAdmin::AdminDb->Transaction([&] {
            auto rs = mdlZLAdmin::AdminDb->OpenRecordset(
                QStringLiteral("SELECT 1 FROM \"users\" WHERE (\"user\" = ?) LIMIT 1"), 8, true, true, -1, {key});
            taken = !rs->Eof();
            rs.reset();
            if (!taken)
                mdlZLAdmin::AdminDb->Execute(insert);
        });
    });
    return !taken;
}

void add_group::Command1_Click()
{
    ResetCounters();
    mdlZLAdmin::ShowWait(QStringLiteral("Adding Group"));
    if (!ChecksPass())
        return;
    const QString key = fuser.text();
    const tree::ObjectKind kind = displayMode_ ? tree::ObjectKind::DisplayGroup : tree::ObjectKind::Group;
    mdlZLAdmin::logchange((displayMode_ ? QStringLiteral("Display-group:") : QStringLiteral("Group:")) + key,
                          QStringLiteral("Created"));
    treeform* form = MainWindow() ? MainWindow()->tree() : nullptr;
    const QString node = tree::ObjectKey(kind, key);
    if (form) {
        if (!tree::AddObjectNode(form->tree, kind, key, displayMode_ ? 30 : 19, true, ffull_name.text()).isEmpty()) {
            mdlZLAdmin::HideWait();
            MsgBox(QStringLiteral("The group name is not allowed"), ZlButtons::OK, QStringLiteral("Invalid Group"));
            fuser.setFocus();
            return;
        }
        const QString root = tree::BranchOf(kind).rootKey;
        if (displayMode_) {
            form->tree.SetSorted(root, true);
            form->tree.SetSelected(node);
        } else {
            tree::SelectNewObject(*form, root, node);
        }
    }
    bool mailOn = false, webOn = false;
    if (!displayMode_)
        Guarded("add_group command1", [&] {
            auto rs = mdlZLAdmin::AdminDb->OpenRecordset(
                QStringLiteral("SELECT \"roverid_enabled\", \"zovera_enabled\" FROM \"settings\""));
            mailOn = !rs->Eof() && rs->Fields(0).toCBool().value_or(false);
            webOn = !rs->Eof() && rs->Fields(1).toCBool().value_or(false);
        });
    if (!InsertRow(key)) {
        if (form) {
            form->tree.Remove(node);
            if (form->LastSelectedNode == node)
                form->LastSelectedNode.clear();
        }
        Refuse(QStringLiteral("That group/recipient already exists"), QStringLiteral("Duplicate Name"));
        return;
    }
    if (mailOn && fmail.isChecked()) {
        Guarded("add_group command1", [&] {
            auto rs = mdlZLAdmin::AdminDb->OpenRecordset(
                QStringLiteral("SELECT 1 FROM \"mailboxes\" WHERE ((\"zluser\" = ?) AND (\"server\" = '')) LIMIT 1"), 8,
                true, true, -1, {key});
            if (!rs->Eof())
                return;
            rs.reset();
            mdlZLAdmin::AdminDb->Execute(
                QStringLiteral("INSERT INTO \"mailboxes\" (\"zluser\", \"mailuser\", \"local_mailbox\", \"password\", "
                               "\"server\", \"remove\", \"domain_mailbox\", \"uidl\") VALUES (?, ?, ") +
                    mdlDatabase::SqlFalse() + QStringLiteral(", '', '', ") + mdlDatabase::SqlFalse() +
                    QStringLiteral(", '', '')"),
                -1, {key, key});
        });
        QCoreApplication::processEvents();
    }
    if (webOn && fweb.isChecked())
        mdlZLAdmin::update_cgi_userlist();
    fuser.clear();
    ffull_name.clear();
    mdlZLAdmin::HideWait();
    Command1.setEnabled(false);
    ffull_name.setFocus();
    mdlZLAdmin::ChangesMade = false;
}

}  // namespace zladmin::groups
