// The list of undelivered queue rows of one class ("pending", "scheduled" or
// "local", MessageListKind) for the carrier, recipient or group chosen in the
// tree, or for a whole branch: a window beside the main window that sorts by
// any heading, reloads on Refresh and cancels the selected rows (Delete).
// Rows a connector holds are left to it and reported. Database failures go
// to the error reporter ("frmPend_load", "frmPend_btnCancel") and run again.
#pragma once

#include "shared/widgets/ZlForm.h"
#include "shared/widgets/ZlList.h"

#include <QPushButton>

namespace zladmin {

class frmPend : public ZlForm {
    Q_OBJECT
public:
    explicit frmPend(QWidget* owner);
    void Load() override;

    void RefreshList();
    void SortByRecipientAscending();
    void SortByRecipientDescending();
    void SortByFromAscending();
    void SortByFromDescending();
    void SortByMessageAscending();
    void SortByMessageDescending();
    void SortByStartAscending();
    void SortByStartDescending();
    void SortByRepeatAscending();
    void SortByRepeatDescending();
    void SortByStopAscending();
    void SortByStopDescending();

    // The sort procedure applied last.
    QString CurrentSort;

    ZlList PendingGrid;
    QPushButton btnRefresh;
    QPushButton btnCancel;
    QPushButton btnClose;

    // The one-line text of a stored message: escapes decoded, a tab four
    // blanks, CR and LF one blank each.
    static QString MessageLine(const QString& stored);
    // Minutes of a repeat in seconds: "0.00  ", "1.50  ".
    static QString RepeatText(qint32 seconds);

public slots:
    void btnRefresh_Click();
    void btnCancel_Click();
    void btnClose_Click();
    void PendingGrid_MouseUp(Qt::MouseButton button, const QPoint& globalPos);

private:
    // Grid columns 1..6: Recipient, From, Message, Start, Repeat, Stop.
    void SortBy(int column, bool descending);
};

}  // namespace zladmin
