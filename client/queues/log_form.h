// "History Log": every queue row of this client's station (of the whole table
// with AllHistory on), oldest first, with its times, outcome, recipient,
// sender and text; sorted by header clicks, printed through the client's
// printer, copied to the clipboard as fixed-width text, resent or copied into
// the send window. Failures go to the client's error routine and the step
// runs again; a cancelled print dialog ends the print quietly.
#pragma once

#include "shared/widgets/ZlForm.h"
#include "shared/widgets/ZlList.h"
#include "shared/widgets/ZlPrintPreview.h"

#include <QPushButton>

namespace zlc {

class log_form : public ZlForm {
    Q_OBJECT
public:
    log_form();
    void Load() override;

    void RefreshList();
    // The twelve sorts ("SortByStatusAscending" ...), by name.
    void Sort(const QString& routine);
    void SortByRequestedAscending() { Sort(QStringLiteral("SortByRequestedAscending")); }
    void SortByRequestedDescending() { Sort(QStringLiteral("SortByRequestedDescending")); }
    void SortBySentAscending() { Sort(QStringLiteral("SortBySentAscending")); }
    void SortBySentDescending() { Sort(QStringLiteral("SortBySentDescending")); }
    void SortByStatusAscending() { Sort(QStringLiteral("SortByStatusAscending")); }
    void SortByStatusDescending() { Sort(QStringLiteral("SortByStatusDescending")); }
    void SortByToAscending() { Sort(QStringLiteral("SortByToAscending")); }
    void SortByToDescending() { Sort(QStringLiteral("SortByToDescending")); }
    void SortByFromAscending() { Sort(QStringLiteral("SortByFromAscending")); }
    void SortByFromDescending() { Sort(QStringLiteral("SortByFromDescending")); }
    void SortByMessageAscending() { Sort(QStringLiteral("SortByMessageAscending")); }
    void SortByMessageDescending() { Sort(QStringLiteral("SortByMessageDescending")); }

    // The clipboard text of the list in its present order.
    QString ClipboardText() const;

    ZlList log_box;
    QPushButton btnRefresh;
    QPushButton Command1;  // Print
    QPushButton Command3;  // Clipboard
    QPushButton btnRequeue;
    QPushButton btnEdit;
    QPushButton Command2;  // Close
    ZlPrintPreview SGP;    // never shown: the document Print lays out

    static void Register();

public slots:
    void btnRefresh_Click();
    void Command1_Click();
    void Command2_Click();
    void Command3_Click();
    void btnRequeue_Click();
    void btnEdit_Click();
    void log_box_HeaderClick(int column);

protected:
    void Form_Unload(int& Cancel) override;

private:
    void LayOutDocument();
    bool refreshing_ = false;
};

}  // namespace zlc
