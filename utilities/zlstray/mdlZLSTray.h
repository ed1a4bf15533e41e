// The tray program's module: the start (one instance per user, the run mode
// read, nothing at all outside the service modes), the registry values it
// watches, and its error routine: database, file and modem errors retried
// with a pause and warned about in rounds, everything else a box and the
// end. The boxes go through the prompt interface.
#pragma once

#include "shared/log/ZlError.h"

#include <QString>

#include <functional>

namespace mdlZLSTray {

inline QString Prog_Dir;
inline QString Run_Type;
inline qint32 ErrorCount = 0;
inline qint32 WarningCount = 0;

// Creates the product keys when missing, reads Prog_Dir and Run_Type
// (empty when unreadable) and lets pending events run.
void get_reg_values();
// Run_Type exactly "NTService" or "ZLService".
bool ServiceMode(const QString& runType);
// The per-user lock ($XDG_RUNTIME_DIR, else ~/.config/zephlink/); false
// when another instance holds it.
bool AcquireInstanceLock();

// One class of the error routine.
struct ErrorClass {
    const char* name;  // "database", "file", "modem", "other"
    int errorLimit;
    int warningLimit;
};
const ErrorClass& ClassOf(int number);
// The error routine: true when the handler is to run its step again, false
// when the program is to end (the caller ends it).
bool ErrorBox(const ZlError& error, const QString& procedureText);
// The warning window "ZLAdmin Warning Message" with text, shown without its
// closing timer.
void ShowWarning(const QString& text);
void HideWarning();
// Runs step; a ZlError of number passOver skips it, any other goes to the
// error routine and the step runs again, or the program ends (onEnd).
void Guarded(const QString& procedure, int passOver, const std::function<void()>& step,
             const std::function<void()>& onEnd);

}  // namespace mdlZLSTray
