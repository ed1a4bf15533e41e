// The Add Carrier page: a new carrier's name, protocol and connection
// settings, with the chosen protocol's defaults and panel. Apply checks the
// name and the host, refuses a taken name, writes the audit row, the tree
// nodes, the carrier record and its template row (test and inserts in one
// transaction), then empties the page for the next one. Failures go to the
// reporter ("add_carrier ...") and run again.
#pragma once

#include "admin/carriers/CarrierPage.h"

namespace zladmin::carriers {

class add_carrier : public CarrierPage {
    Q_OBJECT
public:
    explicit add_carrier(QWidget* parent);
    void Load() override;

public slots:
    void update_Click();

protected:
    void Form_Unload(int& Cancel) override;

private:
    bool NameAccepted();
    bool HostAccepted(const Protocol* p);
    void HoldToLimits();
    // Inserts both rows unless the name is taken by then; false when taken.
    bool InsertRows(const Protocol* p);
    void Leave();
};

}  // namespace zladmin::carriers
