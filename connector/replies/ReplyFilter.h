// The reply filter every reply reader passes a reply through before it is
// queued: the site's filter library or program gets "recipient CR LF
// sender CR LF text" and gives back the three, or nothing (the reply is
// dropped). A filter that is not there, or that fails, leaves the reply as
// it came, with a line that says why; nothing raises.
#pragma once

#include "shared/db/TemplateSettings.h"

#include <QString>

struct FilteredReply {
    QString Recipient;
    QString Sender;
    QString Text;
};

namespace ReplyFilter {

// Applies ReplyFilter when a template sets it; false when the filter
// dropped the reply (a deleted work file, or an empty result from the
// library). An empty recipient coming back takes defaultRecipient.
// appendAnyCase: the library's append flag is "/append" in
// ReplyFilterDebugFile in any letter case (else exactly so).
bool Apply(FilteredReply& reply, const TemplateSettings& merged, const QString& defaultRecipient,
           bool appendAnyCase = false);

// The three parts of a filter's result: up to the first CR LF, up to the
// next, the rest (lines are kept as they are).
FilteredReply Split(const QString& result);

}  // namespace ReplyFilter
