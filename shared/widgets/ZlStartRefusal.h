// A desktop program's start refused by its checks of the home: a program
// started from a menu has no terminal to read standard error on, so what it
// writes there (ModuleEntry::HomePresent, SettingsFoldersSound) is shown in a
// box too, through the prompt interface, before the program ends with 1.
// Reached only with a display: without one the program has said so in its
// one line on standard error and ended already.
#pragma once

#include <QString>
#include <QStringList>

namespace ZlStartRefusal {

// The box "<program> did not start:" and the lines, titled
// "<program> Not Started".
void Show(const QString& program, const QStringList& lines);

// The home there (when homeNeeded) and it and registry/ as this account
// judges them: true when they pass; otherwise each line on standard error
// and in the box, and false.
bool SettingsSound(const QString& program, bool homeNeeded);

}  // namespace ZlStartRefusal
