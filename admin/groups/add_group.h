// The Add Group page, which is the Add Display Group page when the tree
// opened it from the Display-groups branch: a Description and a key, for a
// group its services and the on-call switch. Apply checks both fields, writes
// the audit row, the tree nodes, a group's mailbox row and the users row (key
// test and insert in one transaction) and the web-form user list, then
// empties the two fields. Failures go to the reporter ("add_group ...").
#pragma once

#include "admin/groups/GroupPage.h"

namespace zladmin::groups {

class add_group : public GroupPage {
    Q_OBJECT
public:
    explicit add_group(QWidget* parent);
    void Load() override;

public slots:
    void Command1_Click();

protected:
    void Form_Unload(int& Cancel) override;

private:
    bool ChecksPass();
    void Refuse(const QString& text, const QString& title);
    // The key test, the local mailbox row when withMailbox and then the
    // object's row, in one transaction; false when the key was taken.
    bool InsertRow(const QString& key, bool withMailbox);
};

}  // namespace zladmin::groups
