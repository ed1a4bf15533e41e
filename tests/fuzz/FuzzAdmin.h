// What the fuzz targets of the administration program's imports share: the
// program's database object over a fresh copy of the pristine database
// (FuzzDatabase.h, with the rows of FillPeople), the last input's object
// closed first, in an application with widgets for the dialogs the imports
// open.
#pragma once

#include "FuzzDatabase.h"

#include "admin/shell/mdlZLAdmin.h"

namespace fuzz {

inline void FreshAdminDatabase()
{
    WidgetSetup();
    SetupDatabase(FillPeople);
    mdlZLAdmin::AdminDb.reset();
    FreshDatabase();
}

}  // namespace fuzz
