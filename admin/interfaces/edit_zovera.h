// The web interface's settings page: enabled (only while both folders exist),
// the web pages and CGI folders (each with its one "/"), CGI address, poll
// 1-60. Apply installs templates, pictures and the web-form programs into new
// folders, clears the run flag while disabled, and on a change brings every
// page back or sets it aside with the user list. Failures go to the reporter.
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
