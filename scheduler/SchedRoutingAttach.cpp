/*
 * Builds one SchedRouting on the form's connection, rotation counter and transaction list, and
 * hands it to three form hooks that share its ownership. The hooks reach the form by raw pointer,
 * so they must not run after it is gone.
 */
#include "scheduler/SchedRoutingAttach.h"

#include "scheduler/SchedRouting.h"
#include "scheduler/frmZLSched.h"

#include <memory>

void AttachRouting(frmZLSched& form)
{
    SchedRouting::Clock clock;
    // Clock functions are taken once, unlike the settings; replacing them on the form later does
    // not reach the unit.
    clock.LocalNow = form.Clock.LocalNow;
    clock.CorrectedNow = form.Clock.CorrectedNow;
    clock.ElapsedMs = form.Clock.ElapsedMs;
    frmZLSched* f = &form;
    // The connection is the form's, which it may release and reopen.
    auto routing = std::make_shared<SchedRouting>([f]() -> DBObject& { return *f->SchedDb; }, clock,
                                                  &form.rotationOffset, &form.RecentTransactions);
    routing->GUILogIt = [f](const QString& level, const QString& destinations, const QString& event,
                            const QString& text) { f->GUILogIt(level, destinations, event, text); };
    // The settings copies as the tick read them last.
    const auto copySettings = [f, routing] {
        routing->sched_poll = f->sched_poll;
        routing->retry_interval = f->retry_interval;
        routing->roverid_enabled = f->roverid_enabled;
        routing->Postmaster = f->Postmaster;
        routing->Domain = f->Domain;
        routing->rizedavi_path = f->rizedavi_path;
        routing->dialer_threshold = f->dialer_threshold;
    };
    form.RoutingPass = [routing, copySettings] {
        copySettings();
        // True when the time budget or a date change stopped the pass with selected rows unread.
        return routing->schedule_messages();
    };
    form.AssignmentPass = [routing, copySettings] {
        copySettings();
        return routing->schedule_dialers();
    };
    // Needs no settings. A key enters at age 0, goes to 1, then 2, and the third call removes it.
    form.TransLifePass = [routing] { routing->IncTransLife(); };
}
