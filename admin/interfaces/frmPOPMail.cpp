#include "admin/interfaces/frmPOPMail.h"

#include "admin/interfaces/InterfacePages.h"
#include "admin/interfaces/frmAddPOPMail.h"
#include "admin/interfaces/frmEditMail.h"
#include "admin/shell/PageSteps.h"
#include "admin/shell/mdlZLAdmin.h"
#include "admin/shell/tadmin.h"
#include "admin/shell/treeform.h"
#include "shared/db/DBObject.h"
#include "shared/db/RecordSet.h"
#include "shared/log/ErrorGuard.h"
#include "shared/text/ZlText.h"
#include "shared/text/mdlZLCommonScramble.h"
#include "shared/widgets/ZlPrompt.h"
#include "shared/widgets/ZlTwips.h"

#include <QHash>
#include <QPointer>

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
    // One window at a time: shown again it comes to the front as it is, its
    // list not read again, so no second copy's Apply can undo the first's.
    static QPointer<frmPOPMail> shown;
    if (shown && shown->isVisible()) {
        shown->raise();
        shown->activateWindow();
        return;
    }
    treeform* form = MainWindow() ? MainWindow()->tree() : nullptr;
    auto* page = form ? qobject_cast<frmEditMail*>(form->CurrentPanel()) : nullptr;
    // Without the mail page there is no object: the window lists and writes nothing.
    auto* window = new frmPOPMail(page ? page->Key() : QString(), owner);  // deleted when it closes
    connect(window, &QDialog::finished, window, &QObject::deleteLater);
    shown = window;
    window->Load();
    Prompt().ShowModeless(*window);
}

void frmPOPMail::Load()
{
    ResetErrorCounters();
    CenterOver(*this, MainWindow());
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

namespace {

// One account is the same mailbox on the same server, without regard to case.
QString AccountKey(const QString& mailbox, const QString& server)
{
    return mailbox.toLower() + QLatin1Char('\n') + server.toLower();
}

struct StoredAccount {
    QVariant row;  // rowid or ctid
    QString uidl;
};

}  // namespace

void frmPOPMail::WriteAccounts(const QList<QStringList>& wanted)
{
    DBObject& db = *mdlZLAdmin::AdminDb;
    const bool pg = db.Engine() == SqlEngine::Postgres;
    // An account that stays is updated in place and its uidl left alone, so
    // a collection that writes its list back meanwhile keeps it. The rows are
    // locked until the commit (SQLite's transaction holds the write lock from
    // its start), so the identities read here stay theirs.
    const QString identity = pg ? QStringLiteral("ctid") : QStringLiteral("rowid");
    auto rs = db.OpenRecordset(QStringLiteral("SELECT ") + identity + (pg ? QStringLiteral("::text") : QString()) +
                                   QStringLiteral(", \"mailuser\", \"server\", \"uidl\" FROM \"mailboxes\" WHERE "
                                                  "\"zluser\" = ? AND \"server\" <> ''") +
                                   (pg ? QStringLiteral(" FOR UPDATE") : QString()),
                               8, true, true, -1, {key_});
    QHash<QString, QList<StoredAccount>> stored;
    for (; !rs->Eof(); rs->MoveNext()) {
        const QString row = FieldText(*rs, 0);
        stored[AccountKey(FieldText(*rs, 1), FieldText(*rs, 2))].append(
            {pg ? QVariant(row) : QVariant(row.toLongLong()), FieldText(*rs, 3)});
    }
    rs.reset();
    if (AfterCollectedRead)
        AfterCollectedRead();
    QHash<QString, QString> collected;
    for (auto it = stored.cbegin(); it != stored.cend(); ++it)
        collected.insert(it.key(), it.value().first().uidl);
    for (const QStringList& c : wanted) {
        const QVariantList values{c.value(0), c.value(2), c.value(3) == QLatin1String("yes"),
                                  mdlZLCommon::Scramble(ZlText::CutChars(c.value(4), 80)), false};
        QList<StoredAccount>& same = stored[AccountKey(c.value(0), c.value(2))];
        if (!same.isEmpty()) {
            db.Execute(QStringLiteral("UPDATE \"mailboxes\" SET \"mailuser\" = ?, \"server\" = ?, \"remove\" = ?, "
                                      "\"password\" = ?, \"local_mailbox\" = ?, \"domain_mailbox\" = '' WHERE ") +
                           identity + QStringLiteral(" = ?"),
                       -1, values + QVariantList{same.takeFirst().row});
            continue;
        }
        // A new account, or the same one listed once more than it was
        // stored: the latter starts from what its twin collected.
        db.Execute(QStringLiteral("INSERT INTO \"mailboxes\" (\"mailuser\", \"server\", \"remove\", \"password\", "
                                  "\"local_mailbox\", \"zluser\", \"uidl\", \"domain_mailbox\") VALUES (?, ?, ?, ?, ?, "
                                  "?, ?, '')"),
                   -1, values + QVariantList{key_, collected.value(AccountKey(c.value(0), c.value(2)))});
    }
    for (const QList<StoredAccount>& gone : std::as_const(stored))
        for (const StoredAccount& account : gone)
            db.Execute(QStringLiteral("DELETE FROM \"mailboxes\" WHERE ") + identity + QStringLiteral(" = ?"), -1,
                       {account.row});
}

void frmPOPMail::btnAdd_Click() { OpenRowEditor<frmAddPOPMail>(*this, POPList, true); }

void frmPOPMail::btnEdit_Click() { OpenRowEditor<frmAddPOPMail>(*this, POPList, false); }

void frmPOPMail::btnDelete_Click() { RemoveSelectedRows(POPList); }

void frmPOPMail::btnApply_Click()
{
    ResetErrorCounters();
    if (key_.isEmpty()) {
        Unload(QDialog::Rejected);
        return;
    }
    const QList<QStringList> wanted = ListRows(POPList);
    Guarded("frmPOPMail btnApply", [&] { mdlZLAdmin::AdminDb->Transaction([&] { WriteAccounts(wanted); }); });
    Unload(QDialog::Accepted);
}

}  // namespace zladmin
