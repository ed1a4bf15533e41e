// Numbered files of the CGIs: the first free number n from 1 whose final
// name (prefix n extension) is not taken, reserved by creating the final
// name plus a suffix exclusively, so copies running at once never share a
// number. RenameNoReplace moves a finished file to its final name without
// ever replacing one that is there; both report failures as errno values.
#pragma once

#include <QByteArray>

// The reserved name (without the suffix); the reservation file exists, empty.
// After 100 creation failures other than "taken" the last candidate is
// returned unreserved (writing it then fails).
QByteArray ReserveFileName(const QByteArray& prefix, const QByteArray& extension, const QByteArray& suffix);

// 0 on success, else errno (EEXIST when the target is there).
int RenameNoReplace(const QByteArray& from, const QByteArray& to);
