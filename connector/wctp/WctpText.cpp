// The WCTP delivery's text helpers on the form: the request log and the
// character-data escaping.
#include "connector/core/frmDial.h"

#include "shared/log/mdlZLErrorLogging.h"

namespace {

// Cuts at the first LF: "a\nb" gives line "a" and rest "b". A closing LF leaves rest empty, so it
// adds no blank line to the log.
void TakeLine(const QString& text, QString& line, QString& rest)
{
    const qsizetype lf = text.indexOf(QLatin1Char('\n'));
    line = lf < 0 ? text : text.left(lf);
    rest = lf < 0 || lf == text.size() - 1 ? QString() : text.mid(lf + 1);
}

} // namespace

void frmDial::SendWCTPToLog(const QString& text)
{
    QString copy = text;
    copy.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    QString line, rest;
    TakeLine(copy, line, rest);
    // Both must be empty to stop, so a blank line inside the text is logged too.
    while (!line.isEmpty() || !rest.isEmpty()) {
        mdlZLErrorLogging::LogEvent(QStringLiteral("debug"), QStringLiteral("monitor/disk"), QStringLiteral("general"), line);
        TakeLine(QString(rest), line, rest);
    }
}

QString frmDial::XMLText(QString& text)
{
    // The ampersand goes first; replaced later, a fresh "&lt;" would become "&amp;lt;".
    text.replace(QLatin1Char('&'), QStringLiteral("&amp;"));
    text.replace(QLatin1Char('<'), QStringLiteral("&lt;"));
    text.replace(QLatin1Char('>'), QStringLiteral("&gt;"));
    return text;
}
