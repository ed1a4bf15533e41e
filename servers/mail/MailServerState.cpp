#include "servers/mail/MailServerState.h"

#include "connector/mail/MailKit.h"

MailServerState& MailState()
{
    static MailServerState state;
    return state;
}

void WorkerLines::Open()
{
    const std::lock_guard l(lock_);
    closed_ = false;
}

void WorkerLines::CloseAll()
{
    const std::lock_guard l(lock_);
    closed_ = true;
    for (MailKit* kit : kits_)
        kit->InterruptUnlessHeld();
}

void WorkerLines::CloseHeld()
{
    const std::lock_guard l(lock_);
    closed_ = true;
    for (MailKit* kit : kits_)
        kit->Interrupt();
}

void WorkerLines::Add(MailKit& kit)
{
    const std::lock_guard l(lock_);
    kits_.insert(&kit);
    // A worker that starts its line after the stop has begun gets none.
    if (closed_)
        kit.Interrupt();
}

void WorkerLines::Remove(MailKit& kit)
{
    const std::lock_guard l(lock_);
    kits_.erase(&kit);
}

WorkerLine::WorkerLine(MailKit& kit) : kit_(kit) { MailState().Lines.Add(kit_); }

WorkerLine::~WorkerLine() { MailState().Lines.Remove(kit_); }
