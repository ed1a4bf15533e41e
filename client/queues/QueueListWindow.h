// The family of the pending, sent, failed and scheduled windows: queue rows
// in five columns (Message Id, the time, Sent To, Message, the time as a day
// number), refreshed in batches, sorted by header clicks through the
// client-wide CurrentSort, with Refresh, the window's own buttons and Close.
// Read failures go to the client's error routine under the window's refresh
// text and the step runs again.
#pragma once

#include "shared/widgets/ZlForm.h"
#include "shared/widgets/ZlList.h"

#include <QPushButton>
#include <QVariantList>

#include <functional>

namespace zlc {

using QueueQuery = std::pair<QString, QVariantList>;

class QueueListWindow : public ZlForm {
    Q_OBJECT
public:
    struct Kind {
        const char* name;          // pending_form
        const char* caption;       // "Pending Messages"
        const char* timeHeader;    // "Requested", "Sent" or "Scheduled"
        const char* timeColumn;    // date_time_requested
        const char* condition;     // the rows listed
        const char* refreshError;  // "pending_form RefreshLIst"
        const char* copyTest;      // the copy's added test
        bool copyAtTime;           // the copy keeps the due time
        bool disableOnRefresh;     // the Refresh button disables the window
    };

    explicit QueueListWindow(const Kind& kind);
    void Load() override;

    virtual void RefreshList();
    void SortByRequestedAscending();
    void SortByRequestedDescending();
    void SortByToAscending();
    void SortByToDescending();
    void SortByMessageAscending();
    void SortByMessageDescending();
    // Runs a sort routine by its name.
    void Sort(const QString& routine);

    ZlList Status_Grid;
    QPushButton refresh_button;
    QPushButton close;

    const Kind& kind() const { return kind_; }

public slots:
    void refresh_button_Click();
    void close_Click();
    void Status_Grid_HeaderClick(int column);

protected:
    // The row of buttons under the list, left to right.
    void PlaceButtons(const QList<QPushButton*>& buttons);
    static void NameButton(QPushButton& button, const char* name, const char* caption);
    // The window's queries, each read in turn: the statement and its values.
    virtual QList<QueueQuery> Queries() const = 0;
    // The Copy of the window's list into the send window.
    void CopySelected(const QString& procedure, bool holdRow);
    bool Alive() const { return !Unloaded(); }

private:
    const Kind& kind_;
    bool refreshing_ = false;
};

// The pending, sent and failed windows: the rows of the open transactions,
// one query per transaction, and the Copy button.
class TransactionListWindow : public QueueListWindow {
    Q_OBJECT
public:
    TransactionListWindow(const Kind& kind, const char* actionName, const char* actionCaption);
    QPushButton action;  // Command1 (Cancel) or Command2 (Resend)
    QPushButton btnEdit;

protected:
    virtual void action_Click() = 0;
    QList<QueueQuery> Queries() const override;
    void Form_Unload(int& Cancel) override;
};

// Opens a window of the client once: an open one of that name is raised,
// else make() builds it, its Load runs and it shows without a modal loop.
void OpenClientWindowOnce(const QString& name, const std::function<ZlForm*()>& make);

}  // namespace zlc
