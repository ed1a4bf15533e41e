// The Add User page: new recipients one after another. Its opening lists the
// carriers (none: the page says so and gives way to the default page) and
// ticks the boxes of the interfaces switched on; Apply checks the name, key
// and address, then writes the audit row, the tree nodes, the mailbox row, the
// recipient row (key test and insert in one transaction) and the web-form
// user list, and empties the page. Failures go to the reporter ("add_user ...").
#pragma once

#include "admin/recipients/RecipientPage.h"

namespace zladmin::recipients {

class add_user : public RecipientPage {
    Q_OBJECT
public:
    explicit add_user(QWidget* parent);
    void Load() override;

public slots:
    void Command1_Click();

protected:
    void Form_Unload(int& Cancel) override;
    void showEvent(QShowEvent* event) override;
    void MaxCharsFromCarrier(bool leaving) override;

private:
    // The checks before anything is written; false after a refusal's box.
    bool ChecksPass();
    void Refuse(const QString& text, const QString& title);
    // The key test, the local mailbox row when withMailbox and then the
    // object's row, in one transaction; false when the key was taken.
    bool InsertRow(const QString& key, bool withMailbox);

    bool closeAtActivation_ = false;
};

}  // namespace zladmin::recipients
