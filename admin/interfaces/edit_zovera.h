// The web interface's settings page: enabled (only while both folders
// exist), the web pages folder and the CGI folder (each stored with its one
// "/", the question to create it when missing), the CGI address and the poll
// interval 1-60. Apply installs the page templates and pictures into new
// subfolders and the web-form programs into the CGI folder (executable),
// clears the run flag while disabled, and on a change asks to put every
// page back or set it aside, the web-form user list following. Failures go
// to the reporter ("edit_zovera ...") and run again.
#pragma once

#include "admin/shell/SettingsPage.h"

#include <QCheckBox>
#include <QLabel>

namespace zladmin {

class edit_zovera : public SettingsPage {
    Q_OBJECT
public:
    explicit edit_zovera(QWidget* parent);
    void Load() override;
    void Apply() override { apply_Click(); }

    QLabel lblEnabled, lblPath, lblCgiPath, lblUrl, lblPoll;
    QCheckBox fzovera_check;
    QLineEdit fzovera_path, fzoveracgi_path, fzoveracgi_url, fzovera_poll;
    QPushButton Command5, Command4, apply;

    // Every listed object's parked page back (enable) or set aside
    // (disable, recipients only), web_service for every row, the user list.
    static void ForEveryone(bool enabled, const QString& pagesFolder, const QStringList& recipients,
                            const QStringList& groups);

public slots:
    void apply_Click();

protected:
    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void browse(QLineEdit& box, const QString& title);
    bool installPages(const QString& pages, const QString& cgi);
    void warnMissingFolders();

    bool enabledState_ = false;
};

}  // namespace zladmin
