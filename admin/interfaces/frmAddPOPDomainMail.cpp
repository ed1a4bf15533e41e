#include "admin/interfaces/frmAddPOPDomainMail.h"

#include "admin/interfaces/InterfacePages.h"
#include "admin/shell/PageSteps.h"
#include "admin/shell/mdlZLAdmin.h"
#include "shared/db/DBObject.h"
#include "shared/db/RecordSet.h"
#include "shared/log/ErrorGuard.h"
#include "shared/text/ZlText.h"
#include "shared/text/mdlZLCommonScramble.h"
#include "shared/widgets/ZlPrompt.h"
#include "shared/widgets/ZlTwips.h"

#include <QGridLayout>

namespace zladmin {

frmAddPOPDomainMail::frmAddPOPDomainMail(QWidget* parent)
    : SettingsPage(QStringLiteral("frmAddPOPDomainMail"), parent,
                   QStringLiteral("Changes have been made to you Domain POP Mail settings. Do you want your changes "
                                  "applied before continuing?"))
{
    setWindowTitle(QStringLiteral("Domain POP Mail Collection"));
    resize(ZlTwips::Size(5400, 2700));
    auto* grid = new QGridLayout(this);  // owned by the page
    fEnabled.setObjectName(QStringLiteral("fEnabled"));
    fEnabled.setText(QStringLiteral("Enabled"));
    grid->addWidget(&fEnabled, 0, 0, 1, 2);
    AddPopAccountRows(*grid, 1, {lblMailbox, fPOPMailbox, lblPassword, fPOPPassword, lblServer, fPOPServer, fRemove});
    btnApply.setObjectName(QStringLiteral("btnApply"));
    btnApply.setText(QStringLiteral("Apply"));
    grid->addWidget(&btnApply, 5, 1);
    grid->setRowStretch(6, 1);
    setApplyButton(&btnApply);
    for (QLineEdit* box : {&fPOPMailbox, &fPOPServer}) {
        WatchField(box);
        CutOnLeave(box, 80);
    }
    connect(&fPOPPassword, &QLineEdit::textChanged, this, [this] {
        if (fPOPPassword.text().size() > 80)
            fPOPPassword.setText(ZlText::CutChars(fPOPPassword.text(), 80));
        MarkChanged();
    });
    for (QCheckBox* box : {&fEnabled, &fRemove})
        connect(box, &QCheckBox::clicked, this, [this] { MarkChanged(); });
}

void frmAddPOPDomainMail::Load()
{
    ResetErrorCounters();
    mdlZLAdmin::center_on_form(this);
    auto rs = Guarded("frmAddPOPDomainMail load", [&] {
        return mdlZLAdmin::AdminDb->OpenRecordset(
            QStringLiteral("SELECT \"domain_mailbox\", \"password\", \"server\", \"remove\" FROM \"mailboxes\" WHERE "
                           "\"domain_mailbox\" <> '' LIMIT 1"));
    });
    fEnabled.setChecked(!rs->Eof());
    fPOPMailbox.setText(FieldText(*rs, 0));
    fPOPPassword.setText(rs->Eof() ? QString() : mdlZLCommon::Unscramble(FieldText(*rs, 1)));
    fPOPServer.setText(FieldText(*rs, 2));
    fRemove.setChecked(FieldYes(*rs, 3));
    MarkClean();
}

void frmAddPOPDomainMail::btnApply_Click()
{
    ResetErrorCounters();
    const QString mailbox = ZlText::CutChars(fPOPMailbox.text(), 80).trimmed();
    const QString server = ZlText::CutChars(fPOPServer.text(), 80).trimmed();
    // A row with an empty name is no domain mailbox to anyone: refused.
    if (fEnabled.isChecked() && mailbox.isEmpty()) {
        MsgBox(QStringLiteral("A POP Mailbox name must be entered"), ZlButtons::OK, QStringLiteral("Missing Data"));
        return;
    }
    // Unticked, the row goes (or never comes): no password is stored, so
    // none is refused.
    if (fEnabled.isChecked() && PasswordRefused(fPOPPassword, QStringLiteral("POP password")))
        return;
    mdlZLAdmin::logchange(QStringLiteral("RovErid/Settings/Domain POP"), QStringLiteral("Modified"));
    const QString password = mdlZLCommon::Scramble(ZlText::CutChars(fPOPPassword.text(), 80));
    const bool enabled = fEnabled.isChecked();
    const bool remove = fRemove.isChecked();
    Guarded("frmAddPOPDomainMail btnApply", [&] {
        mdlZLAdmin::AdminDb->Transaction([&] {
            auto rs = mdlZLAdmin::AdminDb->OpenRecordset(
                QStringLiteral("SELECT 1 FROM \"mailboxes\" WHERE \"domain_mailbox\" <> '' LIMIT 1"));
            const bool exists = !rs->Eof();
            rs.reset();
            if (exists && !enabled)
                mdlZLAdmin::AdminDb->Execute(
                    QStringLiteral("DELETE FROM \"mailboxes\" WHERE \"domain_mailbox\" <> ''"));
            else if (exists)
                mdlZLAdmin::AdminDb->Execute(
                    QStringLiteral("UPDATE \"mailboxes\" SET \"password\" = ?, \"server\" = ?, \"domain_mailbox\" = ?, "
                                   "\"remove\" = ? WHERE \"domain_mailbox\" <> ''"),
                    -1, {password, server, mailbox, remove});
            else if (enabled)
                mdlZLAdmin::AdminDb->Execute(
                    QStringLiteral(
                        "INSERT INTO \"mailboxes\" (\"zluser\", \"mailuser\", \"local_mailbox\", "
                        "\"password\", \"server\", \"remove\", \"domain_mailbox\", \"uidl\") VALUES ('', '', ?, "
                        "?, ?, ?, ?, '')"),
                    -1, {false, password, server, remove, mailbox});
        });
    });
    MarkClean();
}

}  // namespace zladmin
