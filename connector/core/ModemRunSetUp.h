// What every delivery run over the connector's modem takes from its form:
// the set-up settings of the line (connector, carrier and the run's merged
// templates) and the storing of an init string the set-up detected for
// "(auto)". Database errors of the stores go to the procedure's guard.
#pragma once

#include "connector/line/ModemConnect.h"
#include "shared/db/TemplateSettings.h"

class frmDial;

namespace ModemRunSetUp {

// The run's settings: carrier, connector and global templates merged.
TemplateSettings RunSettings(const TemplateSettings& carrier, const TemplateSettings& connector,
                             const TemplateSettings& global);

// The set-up settings for the carrier in work.
ModemSetUpSettings Settings(const frmDial& f, const TemplateSettings& runTs);

// Writes a detected init string back to the connector's or carrier's row
// (the carrier row is read again, so the rest of the run sees it).
void StoreDetectedInitStrings(ModemConnection& modem, frmDial& f, const char* procedure);

}  // namespace ModemRunSetUp
