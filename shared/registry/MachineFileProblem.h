// Why the machine settings file gives nothing, as one line for a program to
// say where it says why it stops: every failure that follows (no database
// folder, no program folder) comes from it. Part of the registry module
// (mdlZLRegistry.cpp); kept in a header of its own, since the module's
// header is read by nearly every unit.
#pragma once

#include <QString>

namespace mdlZLRegistry {

// "Registry file <file> cannot be read: ...", "... is empty" or "... holds
// lines that are not registry entries"; empty when the file reads as a
// registry or is missing.
QString MachineFileProblem();
// The same line when the home's rule refuses the file (another account's,
// or one its group or others may write); empty for any other problem, whose
// file still gives the values it holds.
QString MachineFileRefusal();

}  // namespace mdlZLRegistry
