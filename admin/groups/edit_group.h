// The Edit Group page of one group or display group, its key fixed at
// opening. Apply (the audit row first) checks the Description, keeps the
// group's mailbox row, parked web page and on-call rows in step with the
// changed boxes, updates the row and the node's tool tip, and rebuilds the
// web-form list. A group gone on opening or before the Apply is reported and
// its node removed. Failures go to the reporter ("edit_group ...").
#pragma once

#include "admin/groups/GroupPage.h"

namespace zladmin::groups {

class edit_group : public GroupPage {
    Q_OBJECT
public:
    explicit edit_group(QWidget* parent);
    void Load() override;

    QString GroupKey;
    bool Missing = false;

public slots:
    void Command1_Click();

protected:
    void Form_Unload(int& Cancel) override;
    void showEvent(QShowEvent* event) override;

private:
    void ReportDeleted();
    bool RowExists();
    void Refuse(const QString& text, const QString& title);
    // The mailbox and web steps of a group; false when the page could not be
    // brought back (the Apply ends there).
    bool FileSteps();

    bool rememberedMail_ = false;
    bool rememberedWeb_ = false;
    bool rememberedOnCall_ = false;
    bool closing_ = false;
};

}  // namespace zladmin::groups
