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
// The same line when the file stands there but gives nothing: the home's
// rule refuses it (another account's file or link, or one its group or
// others may write) or it cannot be read at all. Empty for a missing file
// and for one with lines it does not understand, whose values it holds are
// still given.
QString MachineFileUnread();

}  // namespace mdlZLRegistry
