// Fixture of the tests of the main window's settings tree as the road leaves
// it: an installed machine with one recipient on both engines, the road run
// to the main window, and that window's tree form. A road that does not
// reach the tree fails the set-up.
#pragma once

#include "admin/shell/AdminFixture.h"

#include "admin/shell/treeform.h"

class TreeFormFixture : public AdminPageFixture {
protected:
    void SetUp() override
    {
        AdminPageFixture::SetUp();
        if (HasFatalFailure())
            return;
        form = zladmin::MainWindow()->tree();
        ASSERT_NE(form, nullptr);
    }

    zladmin::treeform* form = nullptr;
};
