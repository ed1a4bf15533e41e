#include "shared/input/InputFilters.h"

#include "shared/files/FolderMaker.h"
#include "shared/files/HeldFile.h"

#include "shared/files/mdlZLCommonFiles.h"
#include "shared/log/ZlError.h"
#include "shared/log/mdlZLErrorLogging.h"
#include "shared/process/mdlZLCommonFilter.h"
#include "shared/process/mdlZLCommonFilterProgram.h"
#include "shared/process/mdlZLCommonProcess.h"

#include <QDir>
#include <QFile>

#include <sys/stat.h>

namespace InputFilters {

namespace {

const QString kDetail = QStringLiteral("detail");
const QString kMD = QStringLiteral("monitor/disk");

void Log(const QString& level, const QString& destinations, const QString& text)
{
    mdlZLErrorLogging::LogEvent(level, destinations, QStringLiteral("general"), text);
}

void logAborted() { Log(kDetail, kMD, QStringLiteral("Message aborted - the filter has deleted the original message")); }

bool appendWanted(const QString& debug) { return debug.contains(QStringLiteral("/append"), Qt::CaseInsensitive); }

// A new exchange file of a name no other file holds, readable by its owner
// only; an old file of that name is removed first, and a file that appears
// meanwhile is not written through.
void writeExchangeFile(const QString& path, const QString& text)
{
    mdlZLCommon::DeleteFileRetry(path, 3, 0.5);
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::NewOnly, QFileDevice::ReadOwner | QFileDevice::WriteOwner))
        throw ZlError(58, QStringLiteral("File already exists"), QStringLiteral("ExchangeFilter"));
    const QByteArray bytes = text.toUtf8();
    if (f.write(bytes) != bytes.size())
        throw ZlError(57, QStringLiteral("Device I/O error"), QStringLiteral("ExchangeFilter"));
}

}  // namespace

QString ExchangeFolder()
{
    // The system's temporary folder is shared by every user: a predictable
    // name there could be planted or read by another account.
    const QString folder = mdlZLCommon::AddBackslash(mdlZLCommon::HomeFolder()) + QStringLiteral("tmp/");
    // Like every folder of the home: owner and the family's group, no one
    // else; one left by an older version is set so too. The mode goes to the
    // folder opened, never to a name: a link planted at tmp/ by whoever else
    // may write the home would have any folder of ours opened to the group.
    const FolderMaker::Opened opened = FolderMaker::Open(folder);
    if (opened.Refused())
        Log(QStringLiteral("general"), kMD, opened.RefusalLine());
    if (!opened.IsOpen() || !opened.SetMode())
        return mdlZLCommon::GetTempFolder();
    return folder;
}

void RawFilterDropFile(const QString& exchangeFolder, const TemplateSettings& pass, FilterWork& msg,
                       const FilterVariance& variance)
{
    if (!pass.RawInterfaceFilter.Set)
        return;
    msg.aborted = false;
    const QString settings = pass.RawInterfaceFilter.Value;
    Log(kDetail, kMD, QStringLiteral("Applying raw interface filter: ") + settings);
    if (!mdlZLCommon::isfile(settings)) {
        Log(kDetail, kMD, QStringLiteral("Unable to apply Raw Interface Filter - ") + settings + QStringLiteral(" not found"));
        return;
    }
    const QString unfiltered = msg.raw_text;
    msg.filter_error = false;
    const bool useDll = pass.UseFilterDll.Value;
    const bool useFile = pass.UseFilterDllFile.Value;
    const QString debug = pass.RawInterfaceFilterDebugFile.Value;
    try {
        const QString exchange = exchangeFolder + mdlZLCommon::UniqueName() + variance.exchangeSuffix;
        if (useDll) {
            if (!mdlZLCommon::isfile(mdlZLCommon::FilterLibraryPath())) {
                Log(kDetail, kMD, QStringLiteral("Unable to apply Raw Interface Filter - zlfilter.dll not found"));
                return;
            }
            QString text = useFile ? QString() : msg.raw_text;
            const QString fifth = (useFile || variance.sourceIsFifthText) ? msg.source_path : exchange;
            mdlZLCommon::RunFilterDll(text, settings, debug, appendWanted(debug), fifth);
            if (variance.unchangedKeepsInput && text == QStringLiteral("~~~UNCHANGED~~~")) {
                msg.raw_text = unfiltered;
            } else if (text.isEmpty()) {
                msg.aborted = true;
                logAborted();
            } else {
                msg.raw_text = text;
            }
        } else {
            if (!mdlZLCommon::isfile(mdlZLCommon::FilterProgramPath())) {
                Log(kDetail, kMD, QStringLiteral("Unable to apply Raw Interface Filter - zlfilter.exe not found"));
                return;
            }
            mdlZLCommon::RunFilterProgram(mdlZLCommon::FilterProgramArguments(
                settings, debug, pass.RawInterfaceFilterDebugFile.Set, msg.source_path));
            if (!mdlZLCommon::isfile(msg.source_path)) {
                msg.aborted = true;
                logAborted();
                return;
            }
            QString text;
            if (msg.held_source ? !msg.held_source->Read(msg.source_path)
                                : !mdlZLCommon::ReadRegularFile(msg.source_path, text, false))
                throw ZlError(57, QStringLiteral("Unable to read the filtered file"), QStringLiteral("RawFilter"));
            if (msg.held_source)
                text = msg.held_source->Text();
            msg.raw_text = text;
            if (msg.raw_text.isEmpty()) {
                msg.aborted = true;
                logAborted();
            }
        }
    } catch (const ZlError& e) {
        Log(kDetail, kMD, QStringLiteral("Unable to apply Interface Filter: ") + e.description);
        msg.filter_error = true;
        msg.raw_text = unfiltered;
        // Only a source file that the filter program removed still counts
        // as a deletion.
        if (!useDll && !mdlZLCommon::isfile(msg.source_path)) {
            msg.aborted = true;
            logAborted();
        }
    }
}

bool ExchangeFilter(const QString& exchangeFolder, const TemplateSettings& pass, bool raw, QString& text,
                    FilterWork& msg, const FilterVariance& variance)
{
    const TemplateText& key = raw ? pass.RawInterfaceFilter : pass.InterfaceFilter;
    const TemplateText& debugKey = raw ? pass.RawInterfaceFilterDebugFile : pass.InterfaceFilterDebugFile;
    if (!key.Set)
        return false;
    const QString name = raw ? QStringLiteral("Raw Interface Filter") : QStringLiteral("Interface Filter");
    const QString settings = key.Value;
    Log(kDetail, kMD, (raw ? QStringLiteral("Applying raw interface filter: ") : QStringLiteral("Applying filter: ")) + settings);
    if (!mdlZLCommon::isfile(settings)) {
        Log(kDetail, kMD, QStringLiteral("Unable to apply ") + name + QStringLiteral(" - ") + settings + QStringLiteral(" not found"));
        return false;
    }
    const QString input = text;
    msg.filter_error = false;
    const QString debug = debugKey.Value;
    QString exchange;
    try {
        exchange = exchangeFolder + mdlZLCommon::UniqueName() + variance.exchangeSuffix;
        if (pass.UseFilterDll.Value) {
            if (!mdlZLCommon::isfile(mdlZLCommon::FilterLibraryPath())) {
                Log(kDetail, kMD, QStringLiteral("Unable to apply ") + name + QStringLiteral(" - zlfilter.dll not found"));
                return false;
            }
            QString result = input;
            mdlZLCommon::RunFilterDll(result, settings, debug, appendWanted(debug), exchange);
            text = result;
        } else {
            if (!mdlZLCommon::isfile(mdlZLCommon::FilterProgramPath())) {
                Log(kDetail, kMD, QStringLiteral("Unable to apply ") + name + QStringLiteral(" - zlfilter.exe not found"));
                return false;
            }
            writeExchangeFile(exchange, input);
            mdlZLCommon::RunFilterProgram(mdlZLCommon::FilterProgramArguments(settings, debug, debugKey.Set, exchange));
            if (!mdlZLCommon::isfile(exchange)) {
                text.clear();
            } else {
                QString result;
                if (!mdlZLCommon::ReadRegularFile(exchange, result, false))
                    throw ZlError(57, QStringLiteral("Unable to read the exchange file"), QStringLiteral("ExchangeFilter"));
                mdlZLCommon::DeleteFileRetry(exchange, 3, 0.5);
                text = result;
            }
        }
    } catch (const ZlError& e) {
        Log(kDetail, kMD, QStringLiteral("Unable to apply Interface Filter: ") + e.description);
        msg.filter_error = true;
        if (!exchange.isEmpty())
            mdlZLCommon::DeleteFileRetry(exchange, 1, 0);
        text = input;
        return true;
    }
    if (text.isEmpty()) {
        msg.aborted = true;
        logAborted();
    }
    return true;
}

}  // namespace InputFilters
