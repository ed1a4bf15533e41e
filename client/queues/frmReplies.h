// "Replies": the rows addressed to this client's local recipient that the scheduler
// has routed and nobody has delivered, polled on the window's own timer. The list
// is rebuilt only when the sequence of message ids changes, keeping the selected
// rows; more replies than shown blink the send window's "Received Messages" button.
// Reply, Resolved, Move and Copy act on the selection; Details shows one reply
// whole. Failures go to the client's error routine and the step runs again.
#pragma once

#include "shared/db/NVPList.h"
#include "shared/widgets/ZlForm.h"
#include "shared/widgets/ZlList.h"

#include <QPushButton>
#include <QTimer>

namespace zlc {

class frmReplies : public ZlForm {
    Q_OBJECT
public:
    frmReplies();
    void Load() override;

    void RefreshList();
    void Sort(const QString& routine);
    void SortByFromAscending() { Sort(QStringLiteral("SortByFromAscending")); }
    void SortByFromDescending() { Sort(QStringLiteral("SortByFromDescending")); }
    void SortByRequestedAscending() { Sort(QStringLiteral("SortByRequestedAscending")); }
    void SortByRequestedDescending() { Sort(QStringLiteral("SortByRequestedDescending")); }
    void SortByMessageAscending() { Sort(QStringLiteral("SortByMessageAscending")); }
    void SortByMessageDescending() { Sort(QStringLiteral("SortByMessageDescending")); }
    // The poll period after a tick: Freq x 500 ms above 5 seconds, else 3 s.
    static int PollInterval(int freq);

    ZlList lstMessages;
    QPushButton btnRefresh, btnResolved, btnReply, btnMove, btnCopy, btnDetails, btnClose;
    QTimer tmrCheckForReplies;

    // The hand-over to the recipient picker.
    NVPList ActionList;
    QString action;

    static void Register();

public slots:
    void btnRefresh_Click();
    void btnDetails_Click();
    void btnReply_Click();
    void btnResolved_Click();
    void btnMove_Click();
    void btnCopy_Click();
    void tmrCheckForReplies_Timer();
    void lstMessages_HeaderClick(int column);

protected:
    void Form_Unload(int& Cancel) override;

private:
    bool ReadReplies();
    void Rebuild();
    QList<qint64> SelectedIds() const;
    bool NoneSelected();
    // The selected replies' statements as one transaction, run again whole.
    void RunAll(const char* procedure, const std::function<void()>& statements);
    // The recipient picker for action; the chosen keys land in ActionList.
    void Pick(const QString& what);

    NVPList ShownRows;
    NVPList FreshRows;
    NVPList SelectedIdList;
    bool SuppressBlink = false;
    bool Refreshing = false;
};

}  // namespace zlc
