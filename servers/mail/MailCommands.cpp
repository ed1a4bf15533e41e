#include "servers/mail/MailCommands.h"

namespace MailCommands {

int CommandIndex(const char* commands, const QString& line)
{
    const qsizetype blank = line.indexOf(QLatin1Char(' '));
    const QString word = (blank < 0 ? line : line.left(blank)).toUpper();
    if (word.isEmpty() || word.contains(QLatin1Char(',')))
        return 0;
    const qsizetype p = QString::fromLatin1(commands).indexOf(QLatin1Char(',') + word + QLatin1Char(','));
    return p < 0 ? 0 : int((p + 1) / 5);
}

}  // namespace MailCommands
