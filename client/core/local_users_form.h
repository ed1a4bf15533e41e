// "Assign Local Recipients": the user's own short list of recipients, which
// the send window's local view shows, beside the recipients the client may
// address; a click moves an entry across. Apply stores the list under the
// user's LocalUsers key (rewritten whole) with an optional recipient list
// file, and switches the send window to its local view. Close stores
// nothing. Failures go to the client's error routine.
#pragma once

#include "shared/widgets/ZlForm.h"
#include "shared/widgets/ZlList.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

namespace zlc {

class local_users_form : public ZlDialog {
    Q_OBJECT
public:
    local_users_form();
    void Load() override;

    QLabel Label1, Label2, Label3;
    ZlList picked;    // the network list
    ZlList unpicked;  // the local list
    QLineEdit fRecipientListFile;
    QPushButton Command3;
    QPushButton Command2;  // Close
    QPushButton Command1;  // Apply

    static void Register();

public slots:
    void picked_Click();
    void unpicked_Click();
    void Command1_Click();
    void Command2_Click();
    void Command3_Click();

protected:
    void Form_Unload(int& Cancel) override;

private:
    void FillLocal();
    void FillNetwork();
};

}  // namespace zlc
