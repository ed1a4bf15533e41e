// Fixture of the administration program's tests that start at its shown
// main window: AdminFixture's installed machine with one recipient, the road
// run to the main window and the tree's first read of its object branches
// done. A road that does not get there fails the set-up.
#pragma once

#include "admin/shell/AdminFixture.h"

class MainWindowFixture : public AdminFixture {
protected:
    void SetUp() override
    {
        AdminFixture::SetUp();
        if (HasFatalFailure())
            return;
        openMainWindow();
    }
};
