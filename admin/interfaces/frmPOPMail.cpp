#include "admin/interfaces/frmPOPMail.h"

#include "admin/interfaces/InterfacePages.h"
#include "admin/interfaces/frmAddPOPMail.h"
#include "admin/interfaces/frmEditMail.h"
#include "admin/shell/mdlZLAdmin.h"
#include "admin/shell/tadmin.h"
#include "admin/shell/treeform.h"
#include "shared/db/DBObject.h"
#include "shared/db/RecordSet.h"
#include "shared/log/ErrorGuard.h"
#include "shared/text/mdlZLCommonScramble.h"
#include "shared/widgets/ZlPrompt.h"
#include "shared/widgets/ZlTwips.h"

#include <QHash>

namespace zladmin {

frmPOPMail::frmPOPMail(const QString& key, QWidget* parent) : ZlDialog(QStringLiteral("frmPOPMail"), parent), key_(key)
{
    setWindowTitle(QStringLiteral("POP Mail Collection"));
    resize(ZlTwips::Size(7200, 3600));
    POPList.setObjectName(QStringLiteral("POPList"));
    POPList.setColumns({QStringLiteral("POP Mailbox"), QStringLiteral("POP Password"), QStringLiteral("POP Server"),
                        QStringLiteral("Remove Mail"), QStringLiteral("Real Password")});
    // The clear password never shows.
    POPList.setColumnHidden(4, true);
    LayOutListDialog(*this, POPList);
}

void frmPOPMail::OpenModeless(QWidget* owner, int)
{
    treeform* form = MainWindow() ? MainWindow()->tree() : nullptr;
    auto* page = form ? qobject_cast<frmEditMail*>(form->CurrentPanel()) : nullptr;
    // Without the mail page there is no object: the window lists and writes nothing.
    auto* window = new frmPOPMail(page ? page->Key() : QString(), owner);  // deleted when it closes
    connect(window, &QDialog::finished, window, &QObject::deleteLater);
    window->Load();
    Prompt().ShowModeless(*window);
}

void frmPOPMail::Load()
{
    mdlZLAdmin::ErrorTries = 0;
    mdlZLAdmin::ErrorCycles = 0;
    mdlZLAdmin::center_on_form(this);
    POPList.Clear();
    if (key_.isEmpty())
        return;
    auto rs = Guarded("frmPOPMail Load", [&] {
        return mdlZLAdmin::AdminDb->OpenRecordset(
            QStringLiteral("SELECT \"mailuser\", \"password\", \"server\", \"remove\" FROM \"mailboxes\" WHERE "
                           "\"zluser\" = ? AND \"server\" <> ''"),
            8, true, true, -1, {key_});
    });
    for (; !rs->Eof(); rs->MoveNext()) {
        const QString password = mdlZLCommon::Unscramble(FieldText(*rs, 1));
        AddCells(POPList, {FieldText(*rs, 0), Stars(password), FieldText(*rs, 2),
                           FieldYes(*rs, 3) ? QStringLiteral("yes") : QStringLiteral("no"), password});
    }
}

void frmPOPMail::btnAdd_Click() { OpenRowEditor<frmAddPOPMail>(*this, POPList, true); }

void frmPOPMail::btnEdit_Click() { OpenRowEditor<frmAddPOPMail>(*this, POPList, false); }

void frmPOPMail::btnDelete_Click() { RemoveSelectedRows(POPList); }

void frmPOPMail::btnApply_Click()
{
    mdlZLAdmin::ErrorTries = 0;
    mdlZLAdmin::ErrorCycles = 0;
    if (key_.isEmpty()) {
        Unload(QDialog::Rejected);
        return;
    }
    // What was collected from an account that stays (same mailbox and
    // server) stays known: re-inserted without it, the account was fetched
    // again from its first message.
    QHash<QString, QString> collected;
    auto rs = Guarded("frmPOPMail btnApply", [&] {
        return mdlZLAdmin::AdminDb->OpenRecordset(
            QStringLiteral("SELECT \"mailuser\", \"server\", \"uidl\" FROM \"mailboxes\" WHERE \"zluser\" = ? AND "
                           "\"server\" <> ''"),
            8, true, true, -1, {key_});
    });
    const auto account = [](const QString& mailbox, const QString& server) {
        return mailbox.toLower() + QLatin1Char('\n') + server.toLower();
    };
    for (; !rs->Eof(); rs->MoveNext())
        collected.insert(account(FieldText(*rs, 0), FieldText(*rs, 1)), FieldText(*rs, 2));
    rs.reset();
    QList<QVariantList> rows;
    for (const QStringList& c : ListRows(POPList))
        rows.append({key_, c.value(0), c.value(2), c.value(3) == QLatin1String("yes"),
                     mdlZLCommon::Scramble(c.value(4).left(80)), collected.value(account(c.value(0), c.value(2))),
                     false});
    ReplaceRows(
        "frmPOPMail btnApply", QStringLiteral("DELETE FROM \"mailboxes\" WHERE \"zluser\" = ? AND \"server\" <> ''"),
        {key_},
        QStringLiteral("INSERT INTO \"mailboxes\" (\"zluser\", \"mailuser\", \"server\", \"remove\", "
                       "\"password\", \"uidl\", \"local_mailbox\", \"domain_mailbox\") VALUES (?, ?, ?, ?, ?, ?, "
                       "?, '')"),
        rows);
    Unload(QDialog::Accepted);
}

}  // namespace zladmin
