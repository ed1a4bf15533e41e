#include "connector/core/Dialer1Line.h"

#include "connector/core/frmDial.h"
#include "connector/core/mdlDial.h"
#include "shared/db/DBObject.h"
#include "shared/db/mdlDatabase.h"
#include "shared/log/ErrorGuard.h"

namespace {

QString flagStatement(bool inUse)
{
    return QStringLiteral("UPDATE \"control\" SET \"dialer1_in_use\" =") +
           (inUse ? mdlDatabase::SqlTrue() : mdlDatabase::SqlFalse());
}

}  // namespace

Dialer1Line::Dialer1Line(frmDial& form, const char* procedure) : f_(form), procedure_(procedure)
{
    if (mdlDial::ConnectorNumber != 1)
        return;
    if (f_.Dialer1InUse && f_.UseDun && f_.CoordinateDun) {
        refused_ = true;
        return;
    }
    Guarded(procedure_, [&] { f_.MainDb->Execute(flagStatement(true)); });
    f_.Dialer1InUse = true;
    f_.Dialer1LineHeld = true;
    held_ = true;
}

Dialer1Line::~Dialer1Line()
{
    // The closing may have given the line back already (a halt inside the run).
    if (!held_ || !f_.Dialer1LineHeld || !f_.MainDb)
        return;
    try {
        Guarded(procedure_, [&] { f_.MainDb->Execute(flagStatement(false)); });
    } catch (...) {
        // A halt inside the write ends the program: the closing releases it.
        return;
    }
    f_.Dialer1InUse = false;
    f_.Dialer1LineHeld = false;
}

void Dialer1Line::ReleaseAtClose(frmDial& form)
{
    if (!form.Dialer1LineHeld)
        return;
    DBObject own;
    DBObject* db = form.MainDb ? form.MainDb.get() : &own;
    db->ExecuteOnce(flagStatement(false));
    form.Dialer1LineHeld = false;
    form.Dialer1InUse = false;
}
