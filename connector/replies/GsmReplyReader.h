// What the three GSM reply readers (serial, TCP, SSH shell) share once their line is up: the
// modem's preparation (no discovery, "(auto)" init strings skipped), the read of the listing
// (half-second passes until nothing new comes or 16,000 characters are there), each entry through
// the reply filter into a reply row for the reply recipient and then deleted from the modem, and
// the delete-all only after a whole listing. Database errors go to the reader's guard.
#pragma once

#include "shared/db/TemplateSettings.h"

class frmDial;
class LineLink;

struct GsmReplySettings {
    const char* Procedure = "CheckForReplies";
    // "AT+CMGD=1,4" may follow a negative index (not over TCP with MMMGD).
    bool DeleteAllAllowed = true;
    // The reply rows carry the reply carrier key (not over SSH).
    bool NameCarrier = true;
};

namespace GsmReplyReader {

// The preparation, the listing and the replies; false when the modem did
// not answer its resets (nothing was read).
bool Run(frmDial& form, LineLink& line, const TemplateSettings& merged, const GsmReplySettings& settings);

// The most the listing is read to.
constexpr qsizetype ListingLimit = 16000;

// The listing as the modem sends it (GSMCMGLString, then passes of half a
// second until nothing new comes); cut: the read stopped at the limit, and
// then no more than one character past it was kept.
QString ReadListing(LineLink& line, const TemplateSettings& ts, bool& cut);

}  // namespace GsmReplyReader
