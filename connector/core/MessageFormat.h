// Message formatting of the connector: FormatMessage turns the stored text
// of one message into the subject and text a delivery sends, by the merged
// template settings of that message; ExpandMacros fills the %macros% of a
// template text from the message fields of the same record. Neither raises:
// a maximum length that is no whole number of 0 or more is ignored with one
// detail line, and a macro that cannot be filled stays in the text.
#pragma once

#include "shared/db/TemplateSettings.h"

#include <QString>

namespace mdlDial {

// Reads OriginalMessage and the keys; writes DelimiterFound, Subject and
// Message, may replace Sender (From set) and RecipientId (To set), and leaves
// every pattern it expanded replaced by its expansion.
void FormatMessage(TemplateSettings& ts);

// Replaces the macros of text (escapes decoded first), writes the result
// back into text and returns it.
QString ExpandMacros(QString& text, const TemplateSettings& ts);
QString ExpandMacros(const QString& text, const TemplateSettings& ts);

// The "%LongUnique%" tail: the part of the day elapsed at the given moment
// times 10^15, in plain decimal with at most 15 significant digits.
QString LongUniqueFraction(const QTime& time);

}  // namespace mdlDial
