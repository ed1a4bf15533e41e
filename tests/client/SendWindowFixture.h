// Fixture of the tests that drive the send window: the client's road run to
// the send window on a fresh database of either engine, the recipients the
// test writes (addRecipients) and the window's recipient list filled from
// them, local recipients left out. A road that does not reach the window
// fails the set-up.
#pragma once

#include "client/ClientFixture.h"

class SendWindowFixture : public ClientFixture {
protected:
    void SetUp() override
    {
        ClientFixture::SetUp();
        if (HasFatalFailure())
            return;
        openSendWindow();
        if (HasFatalFailure())
            return;
        send = QCNet::SendForm;
        addRecipients();
        QCNet::ShowLocalRecipients = false;
        send->show_users();
    }

    // The rows of "users" (and "groups") the window's list is filled from.
    virtual void addRecipients() = 0;

    zlc::send_form* send = nullptr;
};
