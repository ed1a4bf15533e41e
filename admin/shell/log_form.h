// The activity log viewer "Activity Log": one log file of the log folder,
// chosen from the tree node's text (CurrentNodeText) and found whatever the
// letter case of its name, shown as plain text (its last 32 MiB, after a
// line saying so, when it is larger); Refresh, Open (the shell), Clipboard
// and Purge (after a question). A log not written yet says so in the empty
// box; an unreadable file shows an empty text; Clipboard and Purge failures go to the reporter and run again.
#pragma once

#include "shared/widgets/ZlForm.h"

#include <QPlainTextEdit>
#include <QPushButton>

namespace zladmin {

class log_form : public ZlForm {
    Q_OBJECT
public:
    explicit log_form(QWidget* parent);
    void Load() override;
    void ResizeForm() override;

    // The file name of a node's text; "" for a text that names no log.
    static QString LogFileNameFor(const QString& nodeText);
    // The most of a log the viewer reads.
    static constexpr qint64 kMostBytes = qint64(32) * 1024 * 1024;

    QPlainTextEdit txtLog;
    QPushButton btnRefresh;
    QPushButton btnOpen;
    QPushButton Command3;
    QPushButton btnFind;
    QPushButton Command4;
    QString LogFileName;

    // The full path shown: the log folder and the file found for LogFileName.
    QString LogPath() const;

public slots:
    void btnRefresh_Click();
    void btnOpen_Click();
    void Command3_Click();
    // The find dialog "frmFind", modeless and owned by the main window,
    // through the tree's registry ("Not Available" until one is registered).
    void btnFind_Click();
    void Command4_Click();

private:
    void LoadText();
    void ShowNoLogYet();
};

}  // namespace zladmin
