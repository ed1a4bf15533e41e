#include "connector/ucp/ToneDial.h"

#include "connector/line/LineLink.h"
#include "shared/log/mdlZLErrorLogging.h"
#include "shared/text/Cp1252.h"

#include <QRegularExpression>

namespace ToneDial {

Digits FilterDigits(const QString& text)
{
    Digits d;
    for (const QChar c : text) {
        const bool keep = (c >= QLatin1Char('0') && c <= QLatin1Char('9')) || QStringLiteral("*#, -().").contains(c);
        if (keep)
            d.text += c;
        else
            d.removed = true;
    }
    return d;
}

std::optional<QString> CleanDestination(const QString& number)
{
    QString n = number;
    n.remove(QRegularExpression(QStringLiteral("[ ().-]")));
    // Anchored at the very end: "$" alone also matches before a final line
    // break, which would then reach the dial command.
    static const QRegularExpression valid(QRegularExpression::anchoredPattern(QStringLiteral("[0-9*#,+]{1,40}")));
    if (!valid.match(n).hasMatch())
        return std::nullopt;
    return n;
}

QString WaitString(const QString& dialType) { return dialType.size() > 5 ? dialType.mid(5) : QString(); }

QString Command(bool pulse, const QString& dialPrefix, const QString& number, const QString& wait,
                const QString& digits)
{
    return (pulse ? QStringLiteral("ATDP") : QStringLiteral("ATDT")) + dialPrefix.trimmed() + number + wait + digits +
           QStringLiteral(";\r");
}

Verdict Call(LineLink& line, const QString& command, bool mask)
{
    line.SendToModem(Cp1252::fromUnicode(command), true, mask);
    // The echo and anything else of the first seconds cannot be the verdict:
    // no trigger, so the wait runs its full time.
    line.ClearWaitTriggers();
    line.WaitForData(3, false, false);
    line.ReceiveBuffer.clear();
    line.SetWaitTrigger("OK");
    line.SetWaitTrigger("NO DIAL");
    line.SetWaitTrigger("BUSY");
    const qint32 answer = line.WaitForData(60, true, false);
    const auto detail = [](const char* t) {
        mdlZLErrorLogging::LogEvent(QStringLiteral("detail"), QStringLiteral("monitor/disk"), QStringLiteral("general"),
                                    QString::fromLatin1(t));
    };
    switch (answer) {
    case 1:
        return Verdict::Delivered;
    case 2:
        detail("No dialtone");
        return Verdict::NoDialtone;
    case 3:
        detail("Line is busy");
        return Verdict::Busy;
    default:
        detail("Timed out");
        return Verdict::TimedOut;
    }
}

}  // namespace ToneDial
