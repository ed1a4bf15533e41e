// The four object branches of the settings tree (carriers, recipients,
// groups, display groups): the key, text, picture and child scheme of their
// nodes, which the fill and every unit that adds or removes an object node
// share, and the query that reads a branch for the login (alias and yes/no
// values bound). AddObjectNode adds nothing and names the key in use when
// any of the node's keys is already taken.
#pragma once

#include <QString>
#include <QStringList>
#include <QVariantList>
#include <QVector>

class ZlTree;

namespace zladmin::tree {

enum class ObjectKind { Carrier, Recipient, Group, DisplayGroup };

struct ObjectChild {
    QString suffix;  // appended to the object node's key
    QString text;
    int image;
};

struct ObjectBranch {
    ObjectKind kind;
    QString rootKey;        // "carriers", ...
    QString keyPrefix;      // "carrier_", ...
    QString keyColumn;      // "carrier" or "user"
    QString tagColumn;      // "dial_type" or "full_name"
    int loadImage;          // the picture of a node the full load adds
    int refreshImage;       // and of one a refresh pass adds
    qint32 right;           // the full load's and the refresh's right; 0: every login
    qint32 refreshRight;
    QString refreshCaption;
    QVector<ObjectChild> children;
};

// The branches in fill order (carriers first); FillMode n refreshes
// ObjectBranches()[n - 1].
const QVector<ObjectBranch>& ObjectBranches();
const ObjectBranch& BranchOf(ObjectKind kind);

QString ObjectKey(ObjectKind kind, const QString& name);
// The object node's key and its children's keys, in the order they are added.
QStringList ObjectNodeKeys(ObjectKind kind, const QString& name);

// A branch query: the statement and its bound values.
struct BranchQuery {
    QString sql;
    QVariantList params;
};
// The branch's query for the login as it is now (mdlZLAdmin::HasRight and
// LoginAlias): without the branch's all-objects right only the objects the
// alias created and the unowned ones.
BranchQuery MakeBranchQuery(ObjectKind kind);

// Adds the object node under its root with its children (those given in
// place of the branch's, when given); tag is set when withTag. "" when added,
// else the first key already in the tree (nothing is added then).
QString AddObjectNode(ZlTree& tree, ObjectKind kind, const QString& name, int image, bool withTag,
                      const QString& tag = QString(), const QVector<ObjectChild>* children = nullptr);

}  // namespace zladmin::tree
