#include "admin/connectors/frmConnector2Way.h"

#include "admin/connectors/ConnectorPages.h"
#include "admin/shell/PageSteps.h"
#include "admin/shell/mdlZLAdmin.h"
#include "admin/shell/tadmin.h"
#include "admin/shell/treeform.h"
#include "shared/db/RecordSet.h"
#include "shared/db/mdlDatabase.h"
#include "shared/log/ErrorGuard.h"
#include "shared/widgets/ZlTwips.h"

#include <QCoreApplication>
#include <QGridLayout>

namespace zladmin {

namespace {

const QString None = QStringLiteral("(none)");

QString Shown(const QString& stored) { return stored.isEmpty() ? None : stored; }
QString Stored(const QString& shown) { return shown == None ? QString(QLatin1String("")) : shown; }

}  // namespace

frmConnector2Way::frmConnector2Way(QWidget* parent)
    : SettingsPage(QStringLiteral("frmConnector2Way"), parent,
                   QStringLiteral("Changes have been made to this connector's 2-way settings. Do you want your "
                                  "changes applied before continuing?"))
{
    setWindowTitle(QStringLiteral("Connector 2-Way Settings"));
    resize(ZlTwips::Size(5400, 2000));
    chkEnableGSM.setObjectName(QStringLiteral("chkEnableGSM"));
    chkEnableGSM.setText(QStringLiteral("Enable Replies (GSM and XMPP only)"));
    lblCarrier.setText(QStringLiteral("Reply carrier"));
    lblRecipient.setText(QStringLiteral("Reply Recipient"));
    cmbReplyCarrier.setObjectName(QStringLiteral("cmbReplyCarrier"));
    cmbReplyRecipient.setObjectName(QStringLiteral("cmbReplyRecipient"));
    // Enter applies the page; it never adds the typed text to a list.
    cmbReplyCarrier.setInsertPolicy(QComboBox::NoInsert);
    cmbReplyRecipient.setInsertPolicy(QComboBox::NoInsert);
    apply.setObjectName(QStringLiteral("apply"));
    apply.setText(QStringLiteral("Apply"));
    auto* grid = new QGridLayout(this);  // owned by the page
    grid->addWidget(&chkEnableGSM, 0, 1);
    grid->addWidget(&lblCarrier, 1, 0);
    grid->addWidget(&cmbReplyCarrier, 1, 1);
    grid->addWidget(&lblRecipient, 2, 0);
    grid->addWidget(&cmbReplyRecipient, 2, 1);
    grid->addWidget(&apply, 3, 1, Qt::AlignRight);
    grid->setColumnStretch(1, 1);
    setApplyButton(&apply);
    const auto changed = [this] { MarkChanged(); };
    connect(&chkEnableGSM, &QCheckBox::clicked, this, changed);
    connect(&cmbReplyCarrier, &ZlComboBox::Click, this, changed);
    connect(&cmbReplyRecipient, &ZlComboBox::Click, this, changed);
}

void frmConnector2Way::Load()
{
    using namespace mdlZLAdmin;
    ResetErrorCounters();
    center_on_form(this);
    connector_ = ConnectorNumber(PathHead);
    auto rs = Guarded("frmConnector2Way load", [&] {
        return AdminDb->OpenRecordset(
            QStringLiteral("SELECT \"gsm_replies\", \"reply_recipient\", \"reply_carrier\" FROM \"dialers\" "
                           "WHERE \"num\" = ") +
            mdlDatabase::SqlNumber(VbValue(connector_)) + QStringLiteral("LIMIT 1"));
    });
    treeform* tree = MainWindow() ? MainWindow()->tree() : nullptr;
    cmbReplyRecipient.AddItem(None);
    AddSorted(cmbReplyRecipient, ChildTexts(tree ? tree->RecipientsNode : nullptr) +
                                     ChildTexts(tree ? tree->GroupsNode : nullptr));
    cmbReplyCarrier.AddItem(None);
    AddSorted(cmbReplyCarrier, ChildTexts(tree ? tree->CarriersNode : nullptr));
    const bool row = !rs->Eof();
    chkEnableGSM.setChecked(row && rs->Fields(0).toCBool().value_or(false));
    cmbReplyRecipient.setText(Shown(row ? mdlDatabase::NzText(rs->Fields(1)) : QString()));
    cmbReplyCarrier.setText(Shown(row ? mdlDatabase::NzText(rs->Fields(2)) : QString()));
    MarkClean();
}

void frmConnector2Way::apply_Click()
{
    using namespace mdlZLAdmin;
    ResetErrorCounters();
    ShowWait(QStringLiteral("Updating Settings"));
    logchange(QStringLiteral("Connector%1/2-Way").arg(connector_), QStringLiteral("Modified"));
    const QVariantList params{mdlDatabase::BindValue(VbValue(chkEnableGSM.isChecked())),
                              Stored(cmbReplyRecipient.currentText()), Stored(cmbReplyCarrier.currentText())};
    Guarded("frmConnector2Way apply", [&] {
        AdminDb->Execute(QStringLiteral("UPDATE \"dialers\" SET \"gsm_replies\" = ?, \"reply_recipient\" = ?, "
                                        "\"reply_carrier\" = ? WHERE \"num\" =") +
                             mdlDatabase::SqlNumber(VbValue(connector_)),
                         -1, params);
    });
    QCoreApplication::processEvents();
    MarkClean();
    HideWait();
}

}  // namespace zladmin
