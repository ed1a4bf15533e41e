#include "admin/shell/frmNewUser.h"

#include "admin/shell/frmSecurity.h"
#include "admin/shell/mdlZLAdmin.h"
#include "admin/shell/tadmin.h"
#include "admin/shell/treeform.h"
#include "admin/tree/TreeNodes.h"
#include "shared/db/RecordSet.h"
#include "shared/log/ErrorGuard.h"
#include "shared/process/mdlZLCommonProcess.h"
#include "shared/text/Cp1252.h"
#include "shared/text/ZlText.h"
#include "shared/text/mdlZLCommonScramble.h"
#include "shared/widgets/ZlFocus.h"
#include "shared/widgets/ZlPrompt.h"

#include <QCoreApplication>
#include <QGridLayout>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>

namespace zladmin {

namespace {

const QString kMarker = QStringLiteral("%Ntlogon%");
// The scramble writes three digits a character into a 250-character column.
constexpr int kLongestPassword = 250 / 3;

void CutField(QLineEdit& field, int length, bool trim)
{
    const QString text = ZlText::CutChars((trim ? field.text().trimmed() : field.text()), length);
    if (text != field.text())
        field.setText(text);
}

void CutOnLeave(QLineEdit* field, int length, bool trim)
{
    OnLostFocus(field, [field, length, trim] { CutField(*field, length, trim); });
}

// The combo's entry equal to text (exactly, or ignoring case); none: empty.
void Choose(ZlComboBox& list, const QString& text, Qt::MatchFlags how)
{
    list.setCurrentIndex(text.isEmpty() ? 0 : list.findText(text, how));
}

}  // namespace

// Owned by the Users list it is opened from and centred over it at Load.
frmNewUser::frmNewUser(frmSecurity& list) : ZlDialog(QStringLiteral("frmNewUser"), &list), list_(list)
{
    auto* grid = new QGridLayout(this);  // owned by the dialog
    int r = 0;
    const auto row = [&](QWidget* field, const char* name, const char* caption) {
        field->setObjectName(QLatin1String(name));
        grid->addWidget(new QLabel(QLatin1String(caption), this), r, 0);  // owned by the dialog
        grid->addWidget(field, r++, 1);
    };
    row(&txtUsername, "txtUsername", "Username");
    chkUseWinPassword.setObjectName(QStringLiteral("chkUseWinPassword"));
    chkUseWinPassword.setText(QStringLiteral("Use Windows Login Credentials"));
    grid->addWidget(&chkUseWinPassword, r++, 1);
    txtPassword.setEchoMode(QLineEdit::Password);
    row(&txtPassword, "txtPassword", "Password");
    row(&lstAlias, "lstAlias", "Alias");
    row(&lstDisplayGroup, "lstDisplayGroup", "Display-group");
    row(&txtSender, "txtSender", "Sender");
    row(&txtStation, "txtStation", "Station");
    row(&txtPresetMsgFile, "txtPresetMsgFile", "Presets File");
    buildRights(grid, r++);
    btnApply.setObjectName(QStringLiteral("btnApply"));
    btnApply.setText(QStringLiteral("Apply"));
    btnCancel.setObjectName(QStringLiteral("btnCancel"));
    btnCancel.setText(QStringLiteral("Cancel"));
    grid->addWidget(&btnApply, r, 0);
    grid->addWidget(&btnCancel, r, 1);
    setDefaultButton(&btnApply);
    for (ZlComboBox* pick : {&lstAlias, &lstDisplayGroup})
        pick->installEventFilter(this);
    CutOnLeave(&txtUsername, 40, false);
    CutOnLeave(&txtPassword, 250, false);
    CutOnLeave(&txtSender, 80, true);
    CutOnLeave(&txtPresetMsgFile, 250, true);
    OnLostFocus(&txtStation, [this] { ClampStation(); });
    connect(&chkAdmin, &QCheckBox::toggled, this, &frmNewUser::chkAdmin_Click);
    connect(&chkAllRecipients, &QCheckBox::toggled, this, &frmNewUser::chkAllRecipients_Click);
    connect(&chkAllGroups, &QCheckBox::toggled, this, &frmNewUser::chkAllGroups_Click);
    connect(&chkAllDisplayGroups, &QCheckBox::toggled, this, &frmNewUser::chkAllDisplayGroups_Click);
    connect(&chkClientAdmin, &QCheckBox::toggled, this, &frmNewUser::chkClientAdmin_Click);
    connect(&chkUseWinPassword, &QCheckBox::toggled, this, &frmNewUser::chkUseWinPassword_Click);
    connect(&btnApply, &QPushButton::clicked, this, &frmNewUser::btnApply_Click);
    connect(&btnCancel, &QPushButton::clicked, this, &frmNewUser::btnCancel_Click);
}

std::array<QCheckBox*, 13> frmNewUser::rightsBoxes()
{
    return {&chkAdmin,         &chkInterfaces, &chkConnectors,       &chkCarriers,
            &chkAllRecipients, &chkOwnRecipients, &chkAllGroups,     &chkOwnGroups,
            &chkAllDisplayGroups, &chkOwnDisplayGroups, &chkReports, &chkClientAdmin,
            &chkClient};
}

void frmNewUser::buildRights(QGridLayout* grid, int row)
{
    static const char* const names[13][2] = {
        {"chkAdmin", "Administrator"},
        {"chkInterfaces", "Interfaces"},
        {"chkConnectors", "Connectors"},
        {"chkCarriers", "Carriers"},
        {"chkAllRecipients", "All Recipients"},
        {"chkOwnRecipients", "Own Recipients"},
        {"chkAllGroups", "All Groups"},
        {"chkOwnGroups", "Own Groups"},
        {"chkAllDisplayGroups", "All Display-groups"},
        {"chkOwnDisplayGroups", "Own Display-groups"},
        {"chkReports", "Reports"},
        {"chkClientAdmin", "Client Administrator"},
        {"chkClient", "Client"},
    };
    auto* frame = new QGroupBox(QStringLiteral("Rights"), this);  // owned by the dialog
    auto* boxes = new QGridLayout(frame);                          // owned by the frame
    const auto all = rightsBoxes();
    for (int i = 0; i < 13; ++i) {
        all[i]->setObjectName(QLatin1String(names[i][0]));
        all[i]->setText(QLatin1String(names[i][1]));
        all[i]->setParent(frame);
        boxes->addWidget(all[i], i / 2, i % 2);
    }
    grid->addWidget(frame, row, 0, 1, 2);
}

qint32 frmNewUser::RightsMask() const
{
    const auto all = const_cast<frmNewUser*>(this)->rightsBoxes();
    qint32 mask = 0;
    for (int i = 0; i < 13; ++i)
        if (all[i]->isChecked())
            mask |= 1 << i;
    return mask;
}

void frmNewUser::fillLists()
{
    QStringList names;
    auto rs = mdlZLAdmin::AdminDb->OpenRecordset(
        QStringLiteral("SELECT \"username\" FROM \"security\" ORDER BY \"username\""));
    for (; !rs->Eof(); rs->MoveNext())
        names << rs->Fields(0).toText();
    QStringList groups;
    if (tadmin* main = MainWindow(); main && main->tree()) {
        const ZlTree& tree = main->tree()->tree;
        if (tree.Exists(tree::DisplayGroupsKey))
            for (const QString& key : tree.ChildKeys(tree::DisplayGroupsKey))
                groups << tree.Text(key);
    }
    // Both lists keep their entries sorted, the empty entry first.
    for (auto [list, entries] : {std::pair{&lstAlias, &names}, std::pair{&lstDisplayGroup, &groups}}) {
        entries->sort(Qt::CaseInsensitive);
        list->clear();
        list->AddItem(QString());
        for (const QString& e : *entries)
            list->AddItem(e);
    }
}

void frmNewUser::Load()
{
    mdlZLCommon::center_on_form(this, &list_);
    fillLists();
    const QString name = list_.SelectedListName();
    editing_ = !name.isEmpty();
    if (!editing_) {
        setWindowTitle(QStringLiteral("New User"));
        txtUsername.clear();
        txtUsername.setEnabled(true);
        chkUseWinPassword.setChecked(false);
        txtPassword.setEnabled(true);
        lstAlias.setCurrentIndex(0);
        lstDisplayGroup.setCurrentIndex(0);
        txtSender.setText(QStringLiteral("%LoginName%"));
        txtStation.setText(QStringLiteral("10"));
        txtPresetMsgFile.clear();
        for (QCheckBox* box : rightsBoxes())
            box->setChecked(false);
        return;
    }
    setWindowTitle(QStringLiteral("Edit User"));
    fillFromAccount(name);
}

void frmNewUser::fillFromAccount(const QString& name)
{
    auto rs = mdlZLAdmin::AdminDb->OpenRecordset(
        QStringLiteral("SELECT \"username\", \"password\", \"rights\", \"alias\", \"display_group\", \"sender\", "
                       "\"station\", \"preset_msg_file\" FROM \"security\" WHERE \"username\" = ?"),
        8, true, true, -1, {name});
    if (rs->Eof())
        return;
    txtUsername.setText(rs->Fields(0).toText());
    txtUsername.setEnabled(false);
    storedPassword_ = rs->Fields(1).toText();
    // The password itself is never shown; an empty field keeps it.
    chkUseWinPassword.setChecked(mdlZLCommon::Unscramble(storedPassword_) == kMarker);
    txtPassword.clear();
    chkUseWinPassword_Click();
    Choose(lstAlias, rs->Fields(3).toText(), Qt::MatchExactly | Qt::MatchCaseSensitive);
    Choose(lstDisplayGroup, rs->Fields(4).toText(), Qt::MatchFixedString);
    txtSender.setText(rs->Fields(5).toText());
    txtStation.setText(rs->Fields(6).toText());
    txtPresetMsgFile.setText(rs->Fields(7).toText());
    const qint32 rights = rs->Fields(2).toCLng().value_or(0);
    const auto all = rightsBoxes();
    for (int i = 0; i < 13; ++i)
        all[i]->setChecked((rights & (1 << i)) != 0);
}

void frmNewUser::chkAdmin_Click()
{
    const bool on = !chkAdmin.isChecked();
    const auto all = rightsBoxes();
    for (int i = 1; i <= 10; ++i)
        all[i]->setEnabled(on);
    // The "All" boxes still rule their "Own" twins while enabled.
    if (on) {
        chkAllRecipients_Click();
        chkAllGroups_Click();
        chkAllDisplayGroups_Click();
    }
}

void frmNewUser::chkAllRecipients_Click() { chkOwnRecipients.setEnabled(!chkAllRecipients.isChecked()); }
void frmNewUser::chkAllGroups_Click() { chkOwnGroups.setEnabled(!chkAllGroups.isChecked()); }
void frmNewUser::chkAllDisplayGroups_Click() { chkOwnDisplayGroups.setEnabled(!chkAllDisplayGroups.isChecked()); }
void frmNewUser::chkClientAdmin_Click() { chkClient.setEnabled(!chkClientAdmin.isChecked()); }
void frmNewUser::chkUseWinPassword_Click() { txtPassword.setEnabled(!chkUseWinPassword.isChecked()); }

bool frmNewUser::eventFilter(QObject* watched, QEvent* event)
{
    // The pick lists take letters only (the next entry with that initial);
    // every other typed character is dropped.
    if (event->type() == QEvent::KeyPress) {
        const QString typed = static_cast<QKeyEvent*>(event)->text();
        if (typed.size() == 1 && typed.at(0).isPrint() &&
            !((typed.at(0) >= QLatin1Char('a') && typed.at(0) <= QLatin1Char('z')) ||
              (typed.at(0) >= QLatin1Char('A') && typed.at(0) <= QLatin1Char('Z'))))
            return true;
    }
    return ZlDialog::eventFilter(watched, event);
}

QString frmNewUser::passwordToStore() const
{
    if (chkUseWinPassword.isChecked())
        return mdlZLCommon::Scramble(kMarker);
    // Editing: an empty field leaves the stored password, unless it was the
    // Windows-login marker, which the cleared box takes away.
    if (editing_ && txtPassword.text().isEmpty() && mdlZLCommon::Unscramble(storedPassword_) != kMarker)
        return storedPassword_;
    return mdlZLCommon::Scramble(txtPassword.text());
}

bool frmNewUser::passwordRefused()
{
    if (chkUseWinPassword.isChecked())
        return false;
    const QString typed = txtPassword.text();
    // The scramble keeps Windows-1252 only: any other character would become
    // "?" and two different passwords would log in alike.
    QString why;
    if (Cp1252::toUnicode(Cp1252::fromUnicode(typed)) != typed)
        why = QStringLiteral("The Password may only hold characters of the Western (Windows-1252) character set.");
    else if (typed.size() > kLongestPassword)
        why = QStringLiteral("The Password can not be longer than %1 characters.").arg(kLongestPassword);
    if (why.isEmpty())
        return false;
    MsgBox(why, ZlButtons::OK, QStringLiteral("Bad Password"));
    txtPassword.setFocus();
    return true;
}

void frmNewUser::store(const QString& name)
{
    const QVariantList values = {passwordToStore(),    RightsMask(),
                                 lstAlias.currentText(), lstDisplayGroup.currentText(),
                                 txtSender.text(),     mdlZLAdmin::LeadingNumber(txtStation.text()),
                                 txtPresetMsgFile.text(), name};
    const bool known = Guarded("frmNewUser_btnApply", [&] {
        return !mdlZLAdmin::AdminDb
                    ->OpenRecordset(QStringLiteral("SELECT 1 FROM \"security\" WHERE \"username\" = ?"), 8, true, true,
                                    -1, {name})
                    ->Eof();
    });
    Guarded("frmNewUser_btnApply", [&] {
        mdlZLAdmin::AdminDb->Execute(
            known ? QStringLiteral("UPDATE \"security\" SET \"password\" = ?, \"rights\" = ?, \"alias\" = ?, "
                                   "\"display_group\" = ?, \"sender\" = ?, \"station\" = ?, \"preset_msg_file\" = ? "
                                   "WHERE \"username\" = ?")
                  : QStringLiteral("INSERT INTO \"security\" (\"password\", \"rights\", \"alias\", \"display_group\", "
                                   "\"sender\", \"station\", \"preset_msg_file\", \"username\") "
                                   "VALUES (?, ?, ?, ?, ?, ?, ?, ?)"),
            -1, values);
    });
    QCoreApplication::processEvents();
    if (!known)
        list_.AppendName(name);
    mdlZLAdmin::logchange(QStringLiteral("User:") + name, known ? QStringLiteral("Modified") : QStringLiteral("Added"));
}

void frmNewUser::ApplyFieldRules()
{
    CutField(txtUsername, 40, false);
    CutField(txtPassword, 250, false);
    CutField(txtSender, 80, true);
    CutField(txtPresetMsgFile, 250, true);
    ClampStation();
}

void frmNewUser::ClampStation()
{
    qint32 n = mdlZLAdmin::LeadingNumber(txtStation.text());
    if (n < 10)
        n = 0;
    if (n > 32000)
        n = 32000;
    txtStation.setText(QString::number(n));
}

void frmNewUser::btnApply_Click()
{
    mdlZLAdmin::ErrorTries = 0;
    mdlZLAdmin::ErrorCycles = 0;
    ApplyFieldRules();
    const QString name = txtUsername.text().trimmed();
    txtUsername.setText(name);
    if (name.isEmpty()) {
        MsgBox(QStringLiteral("The Username can not be blank"), ZlButtons::OK, QStringLiteral("Bad Username"));
        txtUsername.setFocus();
        return;
    }
    if (passwordRefused())
        return;
    store(name);
    Unload(QDialog::Accepted);
}

void frmNewUser::btnCancel_Click() { Unload(QDialog::Rejected); }

}  // namespace zladmin
