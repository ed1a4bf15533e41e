// The desktop client's interface page: the one switch gui_enabled, and on a
// change of it the offer to allow or forbid the client for every recipient
// and group (gui_service). One audit row per Apply; leaving with a change
// asks to apply it. Failures go to the reporter ("edit_gui ...") and run again.
#pragma once

#include "admin/shell/SettingsPage.h"

#include <QCheckBox>

namespace zladmin {

class edit_gui : public SettingsPage {
    Q_OBJECT
public:
    explicit edit_gui(QWidget* parent);
    void Load() override;
    void Apply() override { btnApply_Click(); }

    QCheckBox fEnabled;
    QPushButton btnApply;

public slots:
    void btnApply_Click();

private:
    bool enabledState_ = false;  // the box as loaded or last applied
};

}  // namespace zladmin
