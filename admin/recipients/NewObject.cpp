#include "admin/recipients/NewObject.h"

#include "admin/recipients/ObjectFolders.h"
#include "admin/shell/mdlZLAdmin.h"
#include "admin/shell/treeform.h"
#include "shared/db/RecordSet.h"
#include "shared/files/MailboxFolders.h"
#include "shared/log/ErrorGuard.h"

namespace zladmin::recipients {

MailAndWeb ReadMailAndWeb(const char* procedure)
{
    MailAndWeb on;
    Guarded(procedure, [&] {
        auto rs = mdlZLAdmin::AdminDb->OpenRecordset(
            QStringLiteral("SELECT \"roverid_enabled\", \"zovera_enabled\" FROM \"settings\""));
        on.mailOn = !rs->Eof() && rs->Fields(0).toCBool().value_or(false);
        on.webOn = !rs->Eof() && rs->Fields(1).toCBool().value_or(false);
    });
    return on;
}

bool InsertNewObject(const QString& key, bool withMailbox, const QString& insert, const char* procedure)
{
    // Judged once, outside the transaction that may run again, so that its
    // line is written once.
    if (withMailbox && MailboxFolders::IsMailboxName(key) && !PassedOverForFolder(key).isEmpty())
        withMailbox = false;
    bool taken = false;
    Guarded(procedure, [&] {
        mdlZLAdmin::AdminDb->Transaction([&] {
            auto rs = mdlZLAdmin::AdminDb->OpenRecordset(
                QStringLiteral("SELECT 1 FROM \"users\" WHERE (\"user\" = ?) LIMIT 1"), 8, true, true, -1, {key});
            taken = !rs->Eof();
            rs.reset();
            if (taken)
                return;
            if (withMailbox)
                InsertLocalMailbox(key);
            mdlZLAdmin::AdminDb->Execute(insert);
        });
    });
    return !taken;
}

void RemoveNewNode(treeform* form, const QString& node)
{
    if (!form)
        return;
    form->tree.Remove(node);
    if (form->LastSelectedNode == node)
        form->LastSelectedNode.clear();
}

}  // namespace zladmin::recipients
