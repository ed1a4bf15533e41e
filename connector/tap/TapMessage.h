// The values a TAP message takes from its rows before it is formatted: the
// pager id the recipient is paged on (MessagePin), the recipient's next
// message number when the templates number messages, whether a unique
// number is drawn, and the id the blocks carry. Plain computations; nothing
// here fails.
#pragma once

#include <QString>

struct TemplateSettings;

namespace TapMessage {

// An ad-hoc recipient is paged on the message's pin; otherwise on its own
// id, or the pin when the id is empty. maxPinLength above 0 keeps only the
// last that many characters.
QString MessagePin(bool adHoc, const QString& recipientId, const QString& messagePin, qint32 maxPinLength);

// Numbering is on when the subject or body template names "%Ordinix%" (any
// case): the recipient's index plus 1, back to 1 after 32000; else 0.
qint32 OrdinixNumber(const QString& subjectTemplate, const QString& bodyTemplate, qint32 ordinixIndex);

// True when a template names "Unique%" ("%Unique%", "%LongUnique%").
bool UsesUnique(const QString& subjectTemplate, const QString& bodyTemplate);

// The id of the blocks: the expanded EnvelopeTo when a template sets it,
// else the record's recipient id after formatting.
QString PagerId(const TemplateSettings& formatted);

}  // namespace TapMessage
