#include "connector/replies/ReplyFilter.h"

#include "shared/input/InputFilters.h"
#include "shared/log/ZlError.h"
#include "shared/log/mdlZLErrorLogging.h"
#include "shared/process/mdlZLCommonFilter.h"
#include "shared/process/mdlZLCommonFilterProgram.h"
#include "shared/process/mdlZLCommonProcess.h"
#include "shared/text/Cp1252.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QScopeGuard>

#include <sys/stat.h>

namespace {

void detail(const QString& t)
{
    mdlZLErrorLogging::LogEvent(QStringLiteral("detail"), QStringLiteral("monitor/disk"), QStringLiteral("general"), t);
}

const QString kCrLf = QStringLiteral("\r\n");

// Runs the filter on text; false when it dropped the reply.
bool runFilter(QString& text, const TemplateSettings& ts, bool appendAnyCase)
{
    // The home's exchange folder, never the system's shared one: the work
    // file is made, read back and removed inside it as the rule opened it.
    const QString exchangeFolder = InputFilters::ExchangeFolder();
    const QString workName = mdlZLCommon::UniqueName() + QStringLiteral(".txt");
    const QString workFile = exchangeFolder + workName;
    const QString debug = ts.ReplyFilterDebugFile.Value;
    if (ts.UseFilterDll.Value) {
        if (!QFileInfo::exists(mdlZLCommon::FilterLibraryPath())) {
            detail(QStringLiteral("Unable to apply Reply Filter - libzlfilter.so not found"));
            return true;
        }
        // No exchange folder: a relative name would send the library's file
        // to the working folder.
        InputFilters::OpenExchangeFolder(exchangeFolder, "ReplyFilter");
        QString result = text;
        mdlZLCommon::RunFilterDll(result, ts.ReplyFilter.Value, debug, debug.contains(QLatin1String("/append"), appendAnyCase ? Qt::CaseInsensitive : Qt::CaseSensitive),
                                  workFile);
        if (result.isEmpty()) {
            // Nothing back names no recipient: the reply is dropped, not
            // queued for nobody.
            detail(QStringLiteral("The filter has deleted the message"));
            return false;
        }
        text = result;
        return true;
    }
    if (!QFileInfo::exists(mdlZLCommon::FilterProgramPath())) {
        detail(QStringLiteral("Unable to apply Reply Filter - zlfilter not found"));
        return true;
    }
    const OwnFolder work = InputFilters::OpenExchangeFolder(exchangeFolder, "ReplyFilter");
    const auto removeWork = qScopeGuard([&] { work.Remove(workName); });
    InputFilters::WriteExchangeFile(work, workName, (text + kCrLf).toUtf8(), "ReplyFilter");
    mdlZLCommon::RunFilterProgram(
        mdlZLCommon::FilterProgramArguments(ts.ReplyFilter.Value, debug, ts.ReplyFilterDebugFile.Set, workFile));
    struct stat st {};
    if (!work.LookAt(workName, st)) {
        detail(QStringLiteral("The filter has deleted the message"));
        return false;
    }
    QByteArray bytes;
    if (!InputFilters::ReadExchangeFile(work, workName, bytes))
        throw ZlError(75, QStringLiteral("Path/File access error"), workFile);
    text = Cp1252::decodeOutside(bytes);
    return true;
}

}  // namespace

namespace ReplyFilter {

FilteredReply Split(const QString& result)
{
    FilteredReply r;
    const qsizetype first = result.indexOf(kCrLf);
    r.Recipient = first < 0 ? result : result.left(first);
    const QString rest = first < 0 ? QString() : result.mid(first + 2);
    const qsizetype second = rest.indexOf(kCrLf);
    r.Sender = second < 0 ? rest : rest.left(second);
    r.Text = second < 0 ? QString() : rest.mid(second + 2);
    return r;
}

bool Apply(FilteredReply& reply, const TemplateSettings& ts, const QString& defaultRecipient, bool appendAnyCase)
{
    if (!ts.ReplyFilter.Set)
        return true;
    detail(QStringLiteral("Applying filter: ") + ts.ReplyFilter.Value);
    if (!QFileInfo::exists(ts.ReplyFilter.Value)) {
        detail(QStringLiteral("Unable to apply Reply Filter - ") + ts.ReplyFilter.Value + QStringLiteral(" not found"));
        return true;
    }
    QString text = reply.Recipient + kCrLf + reply.Sender + kCrLf + reply.Text;
    try {
        if (!runFilter(text, ts, appendAnyCase))
            return false;
    } catch (const ZlError& e) {
        detail(QStringLiteral("Unable to apply Filter: ") + e.description);
        return true;
    }
    reply = Split(text);
    if (reply.Recipient.isEmpty())
        reply.Recipient = defaultRecipient;
    return true;
}

}  // namespace ReplyFilter
