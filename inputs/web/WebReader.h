// The web-form interface's file pass: the CGI folder's "*.msg" files, at most 100 a pass, oldest
// first, new ones started only in the first ten seconds; each read field by field as formdock
// reads a form (WebFormText: UTF-8 when valid, else Windows-1252), raw-filtered, parsed,
// filtered, queued through QueueWebMessage and deleted. An unreadable file is copied to its
// bad-copy path first; one that cannot be deleted is renamed out of the pattern or kept out of
// later passes. Other errors go to the handler under "Procedure: check_for_messages" and the
// pass runs again.
#pragma once

#include "inputs/web/WebFormMessage.h"
#include "inputs/web/WebState.h"
#include "shared/db/TemplateSettings.h"

namespace ZLGWeb {

// One pass; true when the listing found at least one file.
bool check_for_messages(WebState& state);
// The pass's filter settings: the "zovera" interface template over "global".
TemplateSettings PassSettings(DBObject& db);
// The filter steps; each may replace the fields or set m.aborted.
void ApplyRawInterfaceFilter(WebState& state, const TemplateSettings& pass, WebFormMessage& m);
void ApplyInterfaceFilter(WebState& state, const TemplateSettings& pass, WebFormMessage& m);

}  // namespace ZLGWeb
