// The Edit User page: one stored recipient, its key fixed. Apply (the audit
// row first) checks the full name and address, keeps the mailbox row and
// folder and the parked web page in step with the RovErid and ZovEra ticks,
// updates the seventeen columns of the row and the node's tool tip, and
// refreshes the web-form files. A recipient gone on opening or before the
// Apply is reported and its node removed. Failures go to the reporter.
#pragma once

#include "admin/recipients/RecipientPage.h"

namespace zladmin::recipients {

class edit_user : public RecipientPage {
    Q_OBJECT
public:
    explicit edit_user(QWidget* parent);
    void Load() override;

    QString RecipientKey;
    bool RecipientDeleted = false;
    bool LoadedMailService = false;
    bool LoadedWebService = false;
    QString LoadedFailover;

public slots:
    void Command1_Click();

protected:
    void Form_Unload(int& Cancel) override;
    void showEvent(QShowEvent* event) override;

private:
    void ReportDeleted();
    void MailboxStep(bool mailOn);
    void WebStep(bool webOn, const QString& zoveraPath);
    void UpdateRow();

    bool closing_ = false;
    QString storedCarrier_;
};

}  // namespace zladmin::recipients
