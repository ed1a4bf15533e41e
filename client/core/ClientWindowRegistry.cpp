/*
 * Keeps one table from name to opener: registering a name again replaces its opener, and opening
 * an unregistered name finds an empty function.
 */
#include "client/core/ClientWindowRegistry.h"

#include "shared/widgets/ZlNotAvailable.h"

#include <QHash>

namespace QCNet {

namespace {

QHash<QString, WindowOpener>& Openers()
{
    // Made at the first call, so registration works even during static start-up.
    static QHash<QString, WindowOpener> openers;
    return openers;
}

}  // namespace

void RegisterWindow(const QString& name, WindowOpener open) { Openers().insert(name, std::move(open)); }

void UnregisterWindow(const QString& name) { Openers().remove(name); }

bool WindowKnown(const QString& name) { return Openers().contains(name); }

bool OpenWindow(const QString& name)
{
    // A copy, so the opener may unregister its own name while it runs.
    const WindowOpener open = Openers().value(name);
    if (!open) {
        ShowNotAvailable(name);
        return false;
    }
    open();
    return true;
}

}  // namespace QCNet
