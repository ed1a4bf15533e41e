// "Zephlink Server List": picks the server the client connects to from
// serverlist.txt. Apply (or a double click) takes the entry's own folder as
// DB_Dir, names the server in the send window's caption and saves the
// settings; Cancel ends the program.
#pragma once

#include "client/core/ServerList.h"
#include "shared/widgets/ZlForm.h"

#include <QLabel>
#include <QListWidget>
#include <QPushButton>

namespace zlc {

class frmServerList : public ZlDialog {
    Q_OBJECT
public:
    frmServerList();
    void Load() override;

    QLabel Label4;
    QListWidget lstServers;
    QPushButton btnAccept;
    QPushButton btnCancel;

    // The caption part the send window takes: the name and its two blanks.
    static inline QString ChosenServerCaption;

public slots:
    void btnAccept_Click();
    void btnCancel_Click();

private:
    QList<QCNet::ServerEntry> servers_;
};

}  // namespace zlc
