#include "client/core/local_users_form.h"

#include "client/core/ClientWindowRegistry.h"
#include "client/core/QCNet.h"
#include "client/core/RecipientEntry.h"
#include "client/send/send_form.h"
#include "shared/db/RecordSet.h"
#include "shared/db/mdlDatabase.h"
#include "shared/files/mdlZLCommonFiles.h"
#include "shared/log/ErrorGuard.h"
#include "shared/process/mdlZLCommonProcess.h"
#include "shared/registry/mdlZLRegistry.h"
#include "shared/text/mdlZLCommonText.h"
#include "shared/widgets/ZlPrompt.h"
#include "shared/widgets/ZlTwips.h"
#include "shared/widgets/ZlTwipsControls.h"

#include <QCoreApplication>

namespace zlc {

namespace {

QString LocalUsersKey() { return kClientKey + QStringLiteral("\\LocalUsers"); }

void MoveRow(ZlList& from, ZlList& to)
{
    const int row = from.ListIndex();
    if (row < 0)
        return;
    to.AddItem(from.RowText(row));
    delete from.takeTopLevelItem(row);
    to.sortItems(0, Qt::AscendingOrder);
}

bool Listed(const ZlList& list, const QString& rowText)
{
    for (int i = 0; i < list.ListCount(); ++i)
        if (list.RowText(i) == rowText)
            return true;
    return false;
}

}  // namespace

local_users_form::local_users_form() : ZlDialog(QStringLiteral("local_users_form"))
{
    setWindowTitle(QStringLiteral("Assign Local Recipients"));
    // The headings' and the file label's places are not in the design's
    // table: the headings stand over their lists, the label before its box.
    ZlTwips::PlaceControls(*this, {
        {&Label1, "Label1", "Network Recipient List", 240, 225, 2655, 255},
        {&picked, "picked", nullptr, 240, 480, 2655, 1815},
        {&Label2, "Label2", "Local Recipient List", 3360, 225, 2655, 255},
        {&unpicked, "unpicked", nullptr, 3360, 480, 2655, 1815},
        {&Label3, "Label3", "Recipient list file (optional)", 240, 2535, 1875, 255},
        {&fRecipientListFile, "fRecipientListFile", nullptr, 2160, 2520, 3465, 285},
        {&Command3, "Command3", "...", 5730, 2520, 285, 285},
        {&Command2, "Command2", "Close", 1440, 3000, 975, 375},
        {&Command1, "Command1", "Apply", 3840, 3000, 975, 375},
    });
    ZlTwips::MakeBold({&Label1, &Label2, &Command3});
    for (ZlList* list : {&picked, &unpicked}) {
        list->setColumns({QStringLiteral("Recipient"), QStringLiteral("Key")});
        // The key stands out of sight; the lists show and sort the labels.
        list->setColumnHidden(1, true);
        list->setHeaderHidden(true);
        list->setSortingEnabled(true);
        list->sortItems(0, Qt::AscendingOrder);
    }
    setFixedSize(ZlTwips::Size(6270, 3525));
    setDefaultButton(&Command1);
    connect(&picked, &QTreeWidget::itemClicked, this, &local_users_form::picked_Click);
    connect(&unpicked, &QTreeWidget::itemClicked, this, &local_users_form::unpicked_Click);
    connect(&picked, &QTreeWidget::itemActivated, this, &local_users_form::picked_Click);
    connect(&unpicked, &QTreeWidget::itemActivated, this, &local_users_form::unpicked_Click);
    connect(&Command1, &QPushButton::clicked, this, &local_users_form::Command1_Click);
    connect(&Command2, &QPushButton::clicked, this, &local_users_form::Command2_Click);
    connect(&Command3, &QPushButton::clicked, this, &local_users_form::Command3_Click);
}

void local_users_form::Load()
{
    if (QCNet::SendForm) {
        QCNet::SendForm->repeat_timer.stop();
        mdlZLCommon::center_on_form(this, QCNet::SendForm);
    }
    QCNet::ShowWait();
    picked.Clear();
    unpicked.Clear();
    Guarded("local_users_form load", [this] {
        unpicked.Clear();
        picked.Clear();
        FillLocal();
        FillNetwork();
    });
    fRecipientListFile.setText(QCNet::Settings.RecipientListFile);
    QCNet::HideWait();
}

void local_users_form::FillLocal()
{
    QCNet::OpenDatabase();
    unpicked.setUpdatesEnabled(false);
    for (int k = 0;; ++k) {
        const QString key =
            mdlZLCommon::TrimBlanks(mdlZLRegistry::QueryValueCU(LocalUsersKey(), QStringLiteral("User%1").arg(k)));
        if (key.isEmpty())
            break;
        auto rs = QCNet::Db->OpenRecordset(
            QStringLiteral("SELECT \"user\", \"full_name\", \"group\", \"ad_hoc\", \"local\" FROM \"users\" WHERE "
                           "\"gui_service\" = %1 AND \"user\" = ? LIMIT 1")
                .arg(mdlDatabase::SqlTrue()),
            8, true, true, -1, {key});
        if (!rs->Eof())
            unpicked.AddItem(QCNet::RecipientEntry(*rs).section(QLatin1Char('\t'), 0, 0) + QLatin1Char('\t') + key);
        QCoreApplication::processEvents();
    }
    unpicked.setUpdatesEnabled(true);
}

void local_users_form::FillNetwork()
{
    picked.setUpdatesEnabled(false);
    const QString group = QCNet::Settings.DisplayGroup;
    const QString columns = QStringLiteral("SELECT u.\"user\", u.\"full_name\", u.\"group\", u.\"ad_hoc\", u.\"local\" ");
    auto rs = group.isEmpty()
                  ? QCNet::Db->OpenRecordset(columns + QStringLiteral("FROM \"users\" AS u WHERE u.\"gui_service\" = %1 "
                                                                      "AND u.\"multi_page\" = %2")
                                                           .arg(mdlDatabase::SqlTrue(), mdlDatabase::SqlFalse()))
                  : QCNet::Db->OpenRecordset(
                        columns + QStringLiteral("FROM \"groups\" AS g JOIN \"users\" AS u ON u.\"user\" = g.\"user\" "
                                                 "WHERE g.\"group\" = ? AND u.\"gui_service\" = %1 AND u.\"multi_page\" "
                                                 "= %2")
                                      .arg(mdlDatabase::SqlTrue(), mdlDatabase::SqlFalse()),
                        8, true, true, -1, {group});
    for (; !rs->Eof(); rs->MoveNext()) {
        const QString entry = QCNet::RecipientEntry(*rs);
        if (!Listed(unpicked, entry))
            picked.AddItem(entry);
    }
    picked.setUpdatesEnabled(true);
}

void local_users_form::picked_Click()
{
    MoveRow(picked, unpicked);
    unpicked.setFocus();
}

void local_users_form::unpicked_Click() { MoveRow(unpicked, picked); }

void local_users_form::Command3_Click()
{
    for (;;) {
        const QString chosen = Prompt().OpenFileName(QStringLiteral("Select Recipient List File"),
                                                     QCNet::Settings.DB_Dir, QStringLiteral("Text Files (*.txt)"));
        if (chosen.isEmpty())
            return;
        if (mdlZLCommon::isfile(chosen)) {
            fRecipientListFile.setText(chosen);
            return;
        }
    }
}

void local_users_form::Command1_Click()
{
    setCursor(Qt::WaitCursor);
    Command1.setEnabled(false);
    Command2.setEnabled(false);
    Guarded("local_users_form command1", [this] {
        using namespace mdlZLRegistry;
        DeleteAllValues(HKEY_CURRENT_USER, LocalUsersKey());
        CreateKey(LocalUsersKey(), HKEY_CURRENT_USER);
        for (int i = 0; i < unpicked.ListCount(); ++i) {
            SetValueCU(LocalUsersKey(), QStringLiteral("User%1").arg(i), VbValue(unpicked.Cell(i, 1).trimmed()), REG_SZ);
            QCoreApplication::processEvents();
        }
        if (unpicked.ListCount() == 0)
            SetValueCU(LocalUsersKey(), QStringLiteral("User0"), VbValue(QString()), REG_SZ);
        const QString file = fRecipientListFile.text();
        QCNet::Settings.RecipientListFile = mdlZLCommon::isfile(file) ? file : QString();
        QCNet::SaveSettings();
    });
    Command1.setEnabled(true);
    Command2.setEnabled(true);
    QCNet::EnableSendForm();
    QCNet::ShowLocalRecipients = true;
    if (QCNet::SendForm)
        QCNet::SendForm->show_users();
    unsetCursor();
    close();
}

void local_users_form::Command2_Click() { close(); }

void local_users_form::Form_Unload(int& Cancel)
{
    (void)Cancel;
    QCNet::EnableSendForm();
    if (QCNet::SendForm)
        QCNet::SendForm->setFocus();
}

void local_users_form::Register()
{
    QCNet::RegisterWindow(QStringLiteral("local_users_form"), [] {
        auto* form = new local_users_form;  // deletes itself when it closes
        form->setAttribute(Qt::WA_DeleteOnClose);
        form->Load();
        Prompt().ShowModeless(*form);
    });
}

}  // namespace zlc
