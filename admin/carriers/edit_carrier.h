// The Edit Carrier page: an existing carrier's protocol, endpoint, line
// settings, init string, Max Chars and wait string, loaded for the key the
// tree gave it and kept for the page's life. Apply updates that row (the
// login and limit columns cleared when the protocol changes) and tags its
// node; a row gone meanwhile is reported and its node removed. Failures go to
// the reporter ("edit_carrier ...") and run again.
#pragma once

#include "admin/carriers/CarrierPage.h"

namespace zladmin::carriers {

class edit_carrier : public CarrierPage {
    Q_OBJECT
public:
    explicit edit_carrier(QWidget* parent);
    void Load() override;

    bool CarrierDeleted = false;

public slots:
    void update_Click();

protected:
    void Form_Unload(int& Cancel) override;
    void showEvent(QShowEvent* event) override;

private:
    void Form_Activate();
    void ShowStored(const QString& dialType, const QString& modemSettings);
    void HoldToLimits();
    bool RowExists();
    // The carrier gone: the box, its node out of the tree, the default page.
    void ReportDeleted();

    QString carrierKey_;
    QString storedDialType_;
    bool closing_ = false;
};

}  // namespace zladmin::carriers
