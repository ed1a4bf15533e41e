// The ASCII interface's settings page: enabled (only while the polled folder
// exists), the polled folder (always stored with its one "/", the question to
// create it when missing), the poll interval 1-60 and the desktop hand-over
// switch. Apply copies the two sender programs into the folder, makes its
// bad, good and process folders, clears the run flag while disabled and asks
// the for-everyone question once per change. Failures go to the reporter.
#pragma once

#include "admin/shell/SettingsPage.h"

#include <QCheckBox>
#include <QLabel>

namespace zladmin {

class edit_rizedavi : public SettingsPage {
    Q_OBJECT
public:
    explicit edit_rizedavi(QWidget* parent);
    void Load() override;
    void Apply() override { apply_Click(); }

    QLabel lblEnabled, lblPath, lblPoll, lblRegInt;
    QCheckBox frizedavi_check, chkRegInt;
    QLineEdit frizedavi_path, frizedavi_poll;
    QPushButton Command1, apply;

public slots:
    void apply_Click();
    void Command1_Click();
    void frizedavi_path_LostFocus();

protected:
    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void warnMissingFolder();
    void copySenders(const QString& folder);
    bool makeSubfolders(const QString& folder);

    bool enabledState_ = false;
};

}  // namespace zladmin
