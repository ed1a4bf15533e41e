// The family of the pending, sent and failed windows: the rows of this
// client's open transactions in five columns (Message Id, the time, Sent To,
// Message, the time as a day number), refreshed in batches, sorted by header
// clicks through the client-wide CurrentSort, with Refresh, the window's own
// action, Copy and Close. Read failures go to the client's error routine
// under the window's refresh text and the step runs again.
#pragma once

#include "shared/widgets/ZlForm.h"
#include "shared/widgets/ZlList.h"

#include <QPushButton>

#include <functional>

namespace zlc {

class QueueListWindow : public ZlForm {
    Q_OBJECT
public:
    struct Kind {
        const char* name;          // pending_form
        const char* caption;       // "Pending Messages"
        const char* timeHeader;    // "Requested" or "Sent"
        const char* timeColumn;    // date_time_requested
        const char* condition;     // the rows listed, besides the transaction
        const char* refreshError;  // "pending_form RefreshLIst"
        const char* actionName;    // Command1 or Command2
        const char* actionCaption; // "Cancel" or "Resend"
        const char* copyTest;      // the copy's added test
        bool copyAtTime;           // the copy keeps the due time
        bool disableOnRefresh;     // the Refresh button disables the window
    };

    explicit QueueListWindow(const Kind& kind);
    void Load() override;

    void RefreshList();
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
    QPushButton action;  // Command1 (Cancel) or Command2 (Resend)
    QPushButton btnEdit;
    QPushButton close;

    const Kind& kind() const { return kind_; }
    bool Refreshing() const { return refreshing_; }

public slots:
    void refresh_button_Click();
    void btnEdit_Click();
    void close_Click();
    void Status_Grid_HeaderClick(int column);

protected:
    virtual void action_Click() = 0;
    void Form_Unload(int& Cancel) override;

private:
    void FillTransaction(const QString& transaction, class QueueListFiller& filler);
    const Kind& kind_;
    bool refreshing_ = false;
};

// Opens a window of the client once: an open one of that name is raised,
// else make() builds it, its Load runs and it shows without a modal loop.
void OpenClientWindowOnce(const QString& name, const std::function<ZlForm*()>& make);

}  // namespace zlc
