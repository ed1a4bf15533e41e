/*
 * Takes a connected line to automatic TAP mode in two stages, first the prompt, then the login.
 * WaitForData's result is read by the order in which the triggers were set, with 0 for no match,
 * so the old triggers are cleared before a new set is made. Both stages end early once the line is
 * stopping.
 */
#include "connector/tap/TapLogin.h"

#include "connector/tap/TapBlocks.h"
#include "connector/line/LineLink.h"
#include "shared/text/Cp1252.h"
#include "shared/log/mdlZLErrorLogging.h"

namespace {

void logDetail(const QString& text)
{
    mdlZLErrorLogging::LogEvent(QStringLiteral("detail"), QStringLiteral("monitor/disk"), QStringLiteral("general"),
                                text);
}

}  // namespace

bool TapLogin(LineLink& line, const TapLoginSettings& settings)
{
    using namespace TapBlocks;
    logDetail(QStringLiteral("Connected to carrier"));
    logDetail(QStringLiteral("Waiting for protocol initialization"));

    line.ClearWaitTriggers();
    line.SetWaitTrigger("ID=");
    qint32 cycle = 1;
    qint32 result = 0;
    // At most four waits, with timeouts of 2, 3, 4 and 5, since cycle is raised before each; a
    // dialled line gets a carriage return ahead of the last three only.
    while (result == 0 && cycle < 5) {
        // On a dialled line the first cycle only listens: many terminals
        // prompt by themselves as soon as the call is up.
        if (cycle > 1 || settings.Direct) {
            line.InterCommandWait(settings.InterCommandDelay);
            line.SendToModem(QByteArray(1, CR), true, false);
        }
        ++cycle;
        result = line.WaitForData(float(cycle), true, false);
        if (line.stopping())
            return false;
    }
    if (result == 0)
        return false;

    logDetail(QStringLiteral("TAP protocol detected"));
    const QByteArray login = QByteArray(1, ESC) + "PG1" + Cp1252::fromUnicode(settings.Password.trimmed()) + CR;
    bool TapModeAccepted = false;
    for (qint32 attempt = 0; attempt < 3 && !TapModeAccepted && !line.stopping();) {
        ++attempt;
        line.InterCommandWait(settings.InterCommandDelay);
        line.SendToModem(login, true, true);  // the password stays out of the log
        line.ClearWaitTriggers();
        line.SetWaitTrigger(QByteArray(1, ACK));
        line.SetWaitTrigger(QByteArray(1, NAK));
        line.SetWaitTrigger(QByteArray(1, EOT));
        // Only the ACK, set first, moves on; a NAK, an EOT or a timeout uses up one of the three
        // attempts.
        if (line.WaitForData(10, false, false) != 1)
            continue;
        // The buffer is kept: a go-ahead that came with the ACK counts.
        line.ClearWaitTriggers();
        line.SetWaitTrigger(QByteArray(1, ESC) + "[p");
        if (line.WaitForData(5, true, false) != 1)
            continue;
        logDetail(QStringLiteral("Automatic TAP mode accepted"));
        TapModeAccepted = true;
    }
    return TapModeAccepted;
}
