// The fill of the settings tree's object branches, one pass per tick of the
// tree form's timer fill_tree: FillMode 0 is the full load of all four
// branches, 1 to 4 the refresh of one branch against the database as another
// writer left it; each pass sets the next FillMode. A key that two objects
// produce shows "Dupicate Tree Object" once and that object is left out; a
// database error goes to the common error handler ("Procedure: fill_tree").
#pragma once

#include <QPointer>
#include <QSet>
#include <QString>

class RecordSet;

namespace zladmin {
class treeform;
}

namespace zladmin::tree {

struct BranchQuery;
struct ObjectBranch;

class ObjectFill {
public:
    explicit ObjectFill(treeform& form);

    // The timer's tick: the pass FillMode names (none outside 0 to 4), the
    // timer off before the first yield. A tick that comes while a pass is
    // yielding is run after it, never inside it.
    void Pass();

private:
    void FullLoad();
    void Refresh(const ObjectBranch& branch, const BranchQuery& query);
    void LoadBranch(const ObjectBranch& branch, const BranchQuery& query);
    std::unique_ptr<RecordSet> Open(const BranchQuery& query);
    void Added(const QString& collision);
    // Lets the window's events run; false when the form went away meanwhile.
    bool Yield();
    void Caption(const QString& text);

    QPointer<treeform> form_;
    QSet<QString> duplicatesShown_;
    bool running_ = false;
    bool tickedMeanwhile_ = false;
};

}  // namespace zladmin::tree
