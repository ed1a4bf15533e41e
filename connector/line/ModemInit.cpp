/*
 * Finds an init string that the connected modem accepts. The baud rate read from the settings text
 * picks a list of candidates, and GetValidInitString sends them in order until one is answered
 * with "OK". Unreadable settings become rate 0, which falls into the 1200-baud list, so detection
 * has candidates to try whatever the text holds.
 */
#include "connector/line/ModemInit.h"
#include "shared/serial/modCOMM.h"

#include "connector/line/LineLink.h"
#include "shared/text/Cp1252.h"

namespace ModemInit {

// "2400,n,8,1" gives 2400, and spaces around the number are ignored. "2400" without a comma and
// "fast,n,8,1" both give 0.
qint32 BaudOfSettings(const QString& modemSettings)
{
    const qsizetype comma = modemSettings.indexOf(QLatin1Char(','));
    if (comma < 0)
        return 0;
    bool ok = false;
    const qint32 baud = modemSettings.left(comma).trimmed().toInt(&ok);
    return ok ? baud : 0;
}

QStringList InitStringCandidates(qint32 baud)
{
    // The factory reset with the modulation named four ways (by name, by
    // name without automode, by number, by S37), from the most specific to
    // the plainest reset; the first the modem takes is kept.
    if (baud == 300)
        return {QStringLiteral("AT&F0Q0V1X4&D2&B1&K0&M0&N1"), QStringLiteral("AT&FQ0V1X4&D2N0+MS=B103,0"),
                QStringLiteral("AT&FQ0V1X4&D2N0+MS=B103"),    QStringLiteral("AT&FQ0V1X4&D2+MS=B103,0"),
                QStringLiteral("AT&FQ0V1X4&D2+MS=B103"),      QStringLiteral("AT&FQ0V1X4&D2N0+MS=64,0"),
                QStringLiteral("AT&FQ0V1X4&D2N0+MS=64"),      QStringLiteral("AT&FQ0V1X4&D2+MS=64,0"),
                QStringLiteral("AT&FQ0V1X4&D2+MS=64"),        QStringLiteral("AT&FQ0V1X4&D2N0S37=3B16"),
                QStringLiteral("AT&FQ0V1X4&D2N0S37=3\\N0%C0"), QStringLiteral("AT&FQ0V1X4&D2S37=3\\N0%C0"),
                QStringLiteral("AT&FQ0V1X4&D2N0S37=3"),       QStringLiteral("AT&FQ0V1X4&D2S37=3"),
                QStringLiteral("AT&FQ0V1X4&D2"),              QStringLiteral("AT&F0"),
                QStringLiteral("AT&F")};
    // The rate's own pieces, put into one shared pattern below: n for &N, ms and num for the two
    // spellings of +MS, s37 for S37. At 9600 the list starts with "AT&F0Q0V1X4&D2&B1&K0&M0&N6",
    // then "AT&FQ0V1X4&D2N0+MS=V32,0".
    QString n, ms, num, s37;
    switch (baud) {
    case 2400: n = "3"; ms = "V22B"; num = "2"; s37 = "6"; break;
    case 9600: n = "6"; ms = "V32"; num = "9"; s37 = "9"; break;
    // Also taken by 0 and by rates without a case, such as 19200.
    default: n = "2"; ms = "V22"; num = "1"; s37 = "5"; break;
    }
    // Order matters, since the first accepted entry is kept: a plain "AT&F" placed earlier would
    // win before the entries that name a modulation were tried.
    return {QStringLiteral("AT&F0Q0V1X4&D2&B1&K0&M0&N") + n,
            QStringLiteral("AT&FQ0V1X4&D2N0+MS=") + ms + QStringLiteral(",0"),
            QStringLiteral("AT&FQ0V1X4&D2N0+MS=") + ms,
            QStringLiteral("AT&FQ0V1X4&D2+MS=") + ms + QStringLiteral(",0"),
            QStringLiteral("AT&FQ0V1X4&D2+MS=") + ms,
            QStringLiteral("AT&FQ0V1X4&D2N0+MS=") + num + QStringLiteral(",0"),
            QStringLiteral("AT&FQ0V1X4&D2N0+MS=") + num,
            QStringLiteral("AT&FQ0V1X4&D2+MS=") + num + QStringLiteral(",0"),
            QStringLiteral("AT&FQ0V1X4&D2+MS=") + num,
            QStringLiteral("AT&FQ0V1X4&D2N0S37=") + s37 + QStringLiteral("\\N0%C0"),
            QStringLiteral("AT&FQ0V1X4&D2S37=") + s37 + QStringLiteral("\\N0%C0"),
            QStringLiteral("AT&FQ0V1X4&D2N0S37=") + s37,
            QStringLiteral("AT&FQ0V1X4&D2S37=") + s37,
            QStringLiteral("AT&FQ0V1X4&D2"),
            QStringLiteral("AT&F0"),
            QStringLiteral("AT&F")};
}

QString PortDefinition(const QString& modemSettings) { return modCOMM::PortDefinition(modemSettings); }

}  // namespace ModemInit

// A silent modem costs 5 s a candidate, so the 16 entries of the 1200-baud list take about 80 s. A
// refusal is quicker, as "ERROR" ends the wait at once.
QString GetValidInitString(LineLink& line, const QString& PortSettings)
{
    const QStringList candidates = ModemInit::InitStringCandidates(ModemInit::BaudOfSettings(PortSettings));
    for (const QString& candidate : candidates) {
        if (line.stopping())
            break;
        // The clear flag also throws away what the modem still had to say.
        line.SendToModem(Cp1252::fromUnicode(candidate) + '\r', true, false);
        // Emptied for each candidate because the triggers of the last one are still listed, and a
        // twelfth would throw.
        line.ClearWaitTriggers();
        line.SetWaitTrigger("OK");
        line.SetWaitTrigger("ERROR");
        // Both answers in one wait: "OK" is first in the list and wins.
        if (line.WaitForData(5, true, false) == 1)
            return candidate;
    }
    // Reached when no candidate was accepted and also when the stop broke the loop; the caller
    // cannot tell the two apart from the text.
    return QString();
}
