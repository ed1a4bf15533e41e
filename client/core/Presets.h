// The client's 200 presets (description, message, recipient) and their file,
// "Presets.txt" in the database folder unless a setting or the login names
// another: one line of three quoted, escaped fields per entry; the older
// two-field form is read only to be converted. A save replaces the file
// whole (never half-written) and fails silently; readers stop after 200
// entries and the first MiB, and a field they cannot read keeps its value.
#pragma once

#include <QString>

namespace QCNet {

struct PresetEntry {
    QString Number;  // " 1" to " 200"
    QString Description;
    QString Message;
    QString Recipient;
};

constexpr int kPresetCount = 200;
// Entries 1 to 200 (index 0 unused).
inline PresetEntry PresetTable[kPresetCount + 1];

void SavePresets();
void LoadPresets();
void LoadOldPresets();
// Start-up before the login: the file's default name, its creation from the
// registry's five buttons, the conversion of the older form.
void PrepareStartPresets();
// Start-up after the login: the table from the file the login left named,
// and the captions of the five preset buttons.
void LoadStartPresets();

}  // namespace QCNet
