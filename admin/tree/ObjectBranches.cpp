/*
 * Builds the fixed table of branch descriptions once and derives the rest from it: node keys, the
 * SELECT for a branch, and the nodes themselves. A kind is turned into its table row by position,
 * so lookups depend on the row order. Adding an object first computes its whole key set, tests
 * that set against the tree, and only then inserts the parent and its children.
 */
#include "admin/tree/ObjectBranches.h"

#include "admin/tree/TreeNodes.h"
#include "shared/widgets/ZlTree.h"
#include "shared/widgets/mdlZLAdminShared.h"

namespace zladmin::tree {

namespace {

// Rows must stand in the order of the ObjectKind enumerators, because BranchOf uses the
// enumerator's value as the index. The order of each child list is the order in which the child
// nodes are added.
QVector<ObjectBranch> MakeBranches()
{
    const ObjectChild settings{QStringLiteral("_settings"), QStringLiteral("Settings"), 15};
    const ObjectChild advanced{QStringLiteral("_advanced"), QStringLiteral("Advanced"), 28};
    const ObjectChild templ{QStringLiteral("_template"), QStringLiteral("Template"), 31};
    const ObjectChild groups{QStringLiteral("_groups"), QStringLiteral("Groups"), 19};
    const ObjectChild email{QStringLiteral("_email"), QStringLiteral("Email"), 7};
    const ObjectChild webpage{QStringLiteral("_webpage"), QStringLiteral("WebPage"), 23};
    const ObjectChild members{QStringLiteral("_members"), QStringLiteral("Members"), 19};
    const QString user = QStringLiteral("user");
    const QString fullName = QStringLiteral("full_name");
    return {
        {ObjectKind::Carrier, CarriersKey, QStringLiteral("carrier_"), QStringLiteral("carrier"),
         QStringLiteral("dial_type"), 11, 11, 0, 9, QStringLiteral("ZL Admin - refreshing carriers"),
         {settings, advanced, templ}},
        {ObjectKind::Recipient, RecipientsKey, QStringLiteral("recipient_"), user, fullName, 18, 18, 49, 49,
         QStringLiteral("ZL Admin - refreshing recipients"),
         {settings, advanced, templ, groups, email, webpage}},
        {ObjectKind::Group, GroupsKey, QStringLiteral("group_"), user, fullName, 19, 19, 193, 193,
         QStringLiteral("ZL Admin - refreshing groups"),
         {settings, advanced, members, email, webpage}},
        {ObjectKind::DisplayGroup, DisplayGroupsKey, QStringLiteral("display_group_"), user, fullName, 30, 19, 769,
         769, QStringLiteral("ZL Admin - refreshing display groups"),
         {settings, advanced, members}},
    };
}

// The restriction to the alias's own and the unowned objects.
const QString OwnOnly = QStringLiteral(" AND (\"creator\" = ? OR \"creator\" = '')");

}  // namespace

const QVector<ObjectBranch>& ObjectBranches()
{
    // Built on the first call and kept until the program ends, so references to rows handed out by
    // BranchOf stay valid.
    static const QVector<ObjectBranch> branches = MakeBranches();
    return branches;
}

const ObjectBranch& BranchOf(ObjectKind kind) { return ObjectBranches()[int(kind)]; }

QString ObjectKey(ObjectKind kind, const QString& name) { return BranchOf(kind).keyPrefix + name; }

// The object's own key must stay first, since AddObjectNode takes it as the parent. A group
// "sales" gives "group_sales", then "group_sales_settings", "group_sales_advanced" and so on.
QStringList ObjectNodeKeys(ObjectKind kind, const QString& name)
{
    const QString key = ObjectKey(kind, name);
    QStringList keys{key};
    for (const ObjectChild& child : BranchOf(kind).children)
        keys << key + child.suffix;
    return keys;
}

BranchQuery MakeBranchQuery(ObjectKind kind)
{
    using mdlZLAdmin::HasRight;
    const QString users = QStringLiteral("SELECT \"user\", \"full_name\" FROM \"users\" WHERE ");
    const QString order = QStringLiteral(" ORDER BY \"user\"");
    QString where;
    bool all = true;
    QVariantList params;
    // Values are bound by position, so each case appends them in the order of its question marks.
    // Carriers return early, with no bound values and no restriction by creator.
    switch (kind) {
    case ObjectKind::Carrier:
        return {QStringLiteral("SELECT \"carrier\", \"dial_type\" FROM \"carriers\" ORDER BY \"carrier\""), {}};
    case ObjectKind::Recipient:
        where = QStringLiteral("\"group\" = ?");
        params << false;
        all = HasRight(17);
        break;
    case ObjectKind::Group:
        where = QStringLiteral("\"group\" = ? AND \"display_group\" = ?");
        params << true << false;
        all = HasRight(65);
        break;
    case ObjectKind::DisplayGroup:
        where = QStringLiteral("\"display_group\" = ?");
        params << true;
        all = HasRight(257);
        break;
    }
    // The alias goes in last because its condition ends the WHERE clause: a group query without
    // right 65 binds true, false, alias.
    if (!all) {
        where += OwnOnly;
        params << mdlZLAdmin::LoginAlias;
    }
    return {users + where + order, params};
}

QString AddObjectNode(ZlTree& tree, ObjectKind kind, const QString& name, int image, bool withTag, const QString& tag,
                      const QVector<ObjectChild>* children)
{
    const ObjectBranch& branch = BranchOf(kind);
    const QStringList keys = ObjectNodeKeys(kind, name);
    // Child keys are tested too, as names can overlap: with carrier "a" present, a carrier
    // "a_settings" would need "carrier_a_settings", which is already a child of "a". Testing
    // before the first Add keeps a collision from leaving a partly built node.
    for (const QString& key : keys)
        if (tree.Exists(key))
            return key;
    const QString& key = keys.first();
    tree.Add(branch.rootKey, ZlTree::tvwChild, key);
    tree.SetText(key, name);
    tree.SetImage(key, image);
    if (withTag)
        tree.SetTag(key, tag);
    for (const ObjectChild& child : children ? *children : branch.children) {
        tree.Add(key, ZlTree::tvwChild, key + child.suffix);
        tree.SetText(key + child.suffix, child.text);
        tree.SetImage(key + child.suffix, child.image);
    }
    return {};
}

}  // namespace zladmin::tree
