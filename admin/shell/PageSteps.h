// The steps the administration pages share, each page keeping its own texts:
// a table of controls parented, named, placed in twips and captioned; the
// reporter's counters cleared as a handler starts; the "Changes Not Saved"
// question of a page left with changes not applied; the report of a row gone;
// the refusal of an entry.
// Nothing here fails.
#pragma once

#include "shared/widgets/ZlTwipsControls.h"

#include <QString>
#include <functional>

class QWidget;
class ZlForm;

namespace zladmin {

// The table of a page's controls, placed in twips (the kit's placer).
using ZlTwips::PlaceControls;
using ZlTwips::PlaceLine;
using ZlTwips::PlacedControl;
using ZlTwips::PlaceTwips;
using ZlTwips::SetCaption;

// A handler's fresh start for the error reporter's retry counts.
void ResetErrorCounters();

// Form_Unload's question when ChangesMade is set: the flag is cleared first,
// so the page is left either way; leaving, when given, is set before the box
// shows. True when the operator wants the changes applied.
bool AskApplyChanges(const QString& question, bool* leaving = nullptr);

// An edit page's row found gone while it opened: the flag cleared, the page
// hidden, then report. Nothing once the flag is clear or the page unloaded.
void ReportIfGone(ZlForm& page, bool& gone, const std::function<void()>& report);

// An entry the page will not take: the wait window down, the box (OK), the
// focus to the field to mend, ChangesMade cleared.
void RefuseEntry(const QString& text, const QString& title, QWidget& focus);

}  // namespace zladmin
