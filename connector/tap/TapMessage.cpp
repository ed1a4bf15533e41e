/*
 * Chooses between the message's, the recipient's and the templates' values from the arguments
 * alone; no state is kept between calls.
 */
#include "connector/tap/TapMessage.h"

#include "shared/db/TemplateSettings.h"

namespace TapMessage {

QString MessagePin(bool adHoc, const QString& recipientId, const QString& messagePin, qint32 maxPinLength)
{
    QString pin = adHoc ? messagePin : (recipientId.isEmpty() ? messagePin : recipientId);
    // With a limit of 4, "1234567" becomes "4567".
    if (maxPinLength > 0 && pin.size() > maxPinLength)
        pin = pin.right(maxPinLength);
    return pin;
}

qint32 OrdinixNumber(const QString& subjectTemplate, const QString& bodyTemplate, qint32 ordinixIndex)
{
    const QLatin1String macro("%Ordinix%");
    if (!subjectTemplate.contains(macro, Qt::CaseInsensitive) && !bodyTemplate.contains(macro, Qt::CaseInsensitive))
        return 0;
    // Widened before the addition so that the largest index cannot overflow; 31999 gives 32000,
    // and 32000 gives 1.
    const qint64 next = qint64(ordinixIndex) + 1;
    return next > 32000 ? 1 : qint32(next);
}

bool UsesUnique(const QString& subjectTemplate, const QString& bodyTemplate)
{
    const QLatin1String macro("Unique%");
    return subjectTemplate.contains(macro, Qt::CaseInsensitive) || bodyTemplate.contains(macro, Qt::CaseInsensitive);
}

QString PagerId(const TemplateSettings& formatted)
{
    // Set decides, not the content: an EnvelopeTo set to empty text gives an empty id.
    return formatted.EnvelopeTo.Set ? formatted.EnvelopeTo.Value : formatted.RecipientId;
}

}  // namespace TapMessage
