/*
 * Turns one page into a drop file whose name joins instance tag, time and a unique number.
 * WritePage passes the content through the optional filter first, and what the filter returns is
 * both written and handed back. The text helpers are for callers, who build the content before
 * WritePage sees it.
 */
#include "servers/common/PageFile.h"

#include "servers/common/ServerLog.h"
#include "servers/common/SocketListener.h"
#include "shared/notices/InputHandOver.h"

#include <QDateTime>

namespace PageFile {

QString TrimControls(const QString& text)
{
    qsizetype a = 0;
    qsizetype b = text.size();
    while (a < b && text.at(a).unicode() <= 32)
        ++a;
    while (b > a && text.at(b - 1).unicode() <= 32)
        --b;
    return text.mid(a, b - a);
}

QString OneLine(QString text)
{
    text.replace(QLatin1Char('\r'), QLatin1Char(' '));
    text.replace(QLatin1Char('\n'), QLatin1Char(' '));
    return text;
}

// For id 1234, " ZL_Recipient " gives "1234" and "pager" gives "pager 1234".
QString RecipientLine(const QString& recipient, const QString& id)
{
    return recipient.trimmed().toLower() == QLatin1String("zl_recipient") ? id : recipient + QLatin1Char(' ') + id;
}

QString WritePage(const Job& job, TMREWSInt& uniqueNumber, const std::function<void()>& incGood)
{
    // OutputFolder must end with its separator, as none is added here. The unique number keeps two
    // pages of the same millisecond apart.
    const QString name = job.common->OutputFolder + job.instanceTag + QLatin1Char('-') +
                         QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMddhhmmsszzz")) +
                         QString::number(uniqueNumber.IncAndGet());
    QString content = job.content;
    if (job.filter && !job.filter->Filter.isEmpty()) {
        if (!ServerLog::CurrentLog())
            ServerLog::CurrentLog() = new TLog;
        content = ServerFilter::RunFilter(*ServerLog::CurrentLog(), TSocketListener::ConnectionNumber(), *job.filter,
                                          name + QStringLiteral(".tmp"), content, job.filterCut, job.filterPrefix);
    }
    if (content.isEmpty())
        return QString();
    InputHandOver::DropFileFault fault;
    if (!InputHandOver::WriteDropFileText(name + QStringLiteral(".asc"), content, QStringLiteral(".tmp"), &fault))
        throw ListenerFault(QStringLiteral("Unable to write drop file ") + name + QStringLiteral(".asc: ") + fault.text);
    // Reached only after a successful write: a filtered-out page returns earlier and a failed one
    // throws, so neither is counted.
    if (incGood)
        incGood();
    return content;
}

}  // namespace PageFile
