#include "admin/tree/ObjectFill.h"

#include "admin/shell/mdlZLAdmin.h"
#include "admin/shell/treeform.h"
#include "admin/tree/ObjectBranches.h"
#include "shared/db/RecordSet.h"
#include "shared/log/ErrorGuard.h"
#include "shared/widgets/ZlPrompt.h"

#include <QCoreApplication>
#include <QHash>

namespace zladmin::tree {

namespace {

// The full load yields seldom, so that 10,000 rows fill in a blink; the
// refresh yields often, so that the user can work while it checks a branch.
constexpr int LoadYieldRows = 1000;
constexpr int RefreshYieldItems = 100;

const BranchQuery& QueryOf(const treeform& form, ObjectKind kind)
{
    switch (kind) {
    case ObjectKind::Carrier:
        return form.CarriersQuery;
    case ObjectKind::Recipient:
        return form.RecipientsQuery;
    case ObjectKind::Group:
        return form.GroupsQuery;
    case ObjectKind::DisplayGroup:
        break;
    }
    return form.DisplayGroupsQuery;
}

}  // namespace

ObjectFill::ObjectFill(treeform& form) : form_(&form) {}

bool ObjectFill::Yield()
{
    // Only locals after the events ran: the form, and this with it, may be gone.
    QPointer<treeform> alive = form_;
    QCoreApplication::processEvents();
    return !alive.isNull();
}

void ObjectFill::Caption(const QString& text) { form_->window()->setWindowTitle(text); }

void ObjectFill::Pass()
{
    ctx().ErrorCount = 0;
    ctx().ErrorStage = 0;
    form_->fill_tree.stop();
    if (running_) {
        tickedMeanwhile_ = true;
        return;
    }
    const int mode = form_->FillMode;
    if (mode < 0 || mode > 4)
        return;
    running_ = true;
    QPointer<treeform> alive = form_;
    if (mode == 0)
        FullLoad();
    else
        Refresh(ObjectBranches()[mode - 1], QueryOf(*form_, ObjectBranches()[mode - 1].kind));
    if (!alive)
        return;
    running_ = false;
    if (tickedMeanwhile_) {
        tickedMeanwhile_ = false;
        form_->fill_tree.start();
    }
}

std::unique_ptr<RecordSet> ObjectFill::Open(const BranchQuery& query)
{
    return Guarded("fill_tree", [&] {
        return mdlZLAdmin::AdminDb->OpenRecordset(query.sql, 8, true, true, -1, query.params);
    });
}

void ObjectFill::Added(const QString& collision)
{
    if (collision.isEmpty() || duplicatesShown_.contains(collision))
        return;
    // Once per key: the same rows would raise it again on every refresh.
    duplicatesShown_.insert(collision);
    MsgBox(QStringLiteral("Error adding duplicate object to tree: ") + collision, ZlButtons::OK,
           QStringLiteral("Dupicate Tree Object"));
}

void ObjectFill::FullLoad()
{
    const bool archive = ctx().ArchiveMode;
    Caption(archive ? QStringLiteral("ZL Archive Manager - loading database into object tree...")
                    : QStringLiteral("ZL Admin - loading database into object tree..."));
    if (!Yield())
        return;
    QPointer<treeform> alive = form_;
    for (const ObjectBranch& branch : ObjectBranches()) {
        if (branch.right != 0 && !mdlZLAdmin::HasRight(branch.right))
            continue;
        LoadBranch(branch, QueryOf(*form_, branch.kind));
        if (!alive)
            return;
    }
    Caption(archive ? QStringLiteral("ZL Archive Manager") : QStringLiteral("ZL Admin"));
    form_->FillMode = 1;
}

void ObjectFill::LoadBranch(const ObjectBranch& branch, const BranchQuery& query)
{
    ZlTree& tree = form_->tree;
    int rows = 0;
    for (auto rs = Open(query); !rs->Eof(); rs->MoveNext()) {
        const QString name = rs->Fields(branch.keyColumn).toText();
        const QString tag = rs->Fields(branch.tagColumn).toText();
        Added(AddObjectNode(tree, branch.kind, name, branch.loadImage, true, tag));
        if (++rows % LoadYieldRows == 0 && !Yield())
            return;
    }
    tree.SetSorted(branch.rootKey, true);
    Yield();
}

void ObjectFill::Refresh(const ObjectBranch& branch, const BranchQuery& query)
{
    const int next = form_->FillMode % 4 + 1;
    if (ctx().ArchiveMode || !mdlZLAdmin::HasRight(branch.refreshRight)) {
        form_->FillMode = next;
        return;
    }
    const bool carriers = branch.kind == ObjectKind::Carrier;
    Caption(branch.refreshCaption);
    if (!Yield())
        return;
    // The refresh list: the rows' keys in the query's order, each with its
    // value (the protocol code of a carrier); names compare exactly.
    QVector<QPair<QString, QString>> entries;
    QHash<QString, QString> valueByName;
    {
        auto rs = Open(query);
        if (!Yield())
            return;
        for (; !rs->Eof(); rs->MoveNext()) {
            const QString name = rs->Fields(branch.keyColumn).toText();
            const QString value = carriers ? rs->Fields(branch.tagColumn).toText() : QStringLiteral("True");
            entries.append({name, value});
            if (!valueByName.contains(name))
                valueByName.insert(name, value);
            if (entries.size() % RefreshYieldItems == 0 && !Yield())
                return;
        }
    }
    ZlTree& tree = form_->tree;
    // Removal walk: a node whose text the list lacks goes with its children;
    // a carrier that stays takes its protocol code as it now is. Nodes that
    // others removed meanwhile are passed over.
    int items = 0;
    for (const QString& key : tree.ChildKeys(branch.rootKey)) {
        if (tree.Exists(key)) {
            const auto found = valueByName.constFind(tree.Text(key));
            if (found == valueByName.constEnd())
                tree.Remove(key);
            else if (carriers)
                tree.SetTag(key, *found);
        }
        if (++items % RefreshYieldItems == 0 && !Yield())
            return;
    }
    // Addition walk: every entry that no child's text equals, in list order.
    QSet<QString> texts;
    for (const QString& key : tree.ChildKeys(branch.rootKey))
        texts.insert(tree.Text(key));
    for (const auto& [name, value] : entries) {
        if (!texts.contains(name)) {
            const QString collision = AddObjectNode(tree, branch.kind, name, branch.refreshImage, carriers, value);
            const QString key = ObjectKey(branch.kind, name);
            // Another unit may have added the very node while the pass yielded.
            const bool alreadyThere = collision == key && tree.Parent(key) == branch.rootKey && tree.Text(key) == name;
            if (!alreadyThere)
                Added(collision);
            texts.insert(name);
        }
        if (++items % RefreshYieldItems == 0 && !Yield())
            return;
    }
    Caption(QStringLiteral("ZL Admin"));
    if (!Yield())
        return;
    form_->FillMode = next;
}

}  // namespace zladmin::tree
