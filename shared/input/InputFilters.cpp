#include "shared/input/InputFilters.h"

#include "shared/files/OutsideFiles.h"
#include "shared/files/FolderMaker.h"
#include "shared/files/HeldFile.h"
#include "shared/files/OwnFolder.h"
#include "shared/files/WriteAll.h"
#include "shared/text/Cp1252.h"

#include "shared/files/mdlZLCommonFiles.h"
#include "shared/log/ZlError.h"
#include "shared/log/mdlZLErrorLogging.h"
#include "shared/process/mdlZLCommonFilter.h"
#include "shared/process/mdlZLCommonFilterProgram.h"
#include "shared/process/mdlZLCommonProcess.h"

#include <QDir>
#include <QFile>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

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

}  // namespace

OwnFolder OpenExchangeFolder(const QString& exchangeFolder, const char* source)
{
    OwnFolder folder(exchangeFolder.isEmpty() ? QString() : exchangeFolder);
    if (!folder.IsOpen()) {
        if (folder.Refused())
            Log(QStringLiteral("general"), kMD, folder.RefusalLine());
        throw ZlError(76, QStringLiteral("Path not found"), QLatin1String(source));
    }
    return folder;
}

void WriteExchangeFile(const OwnFolder& folder, const QString& name, const QByteArray& bytes, const char* source)
{
    folder.Remove(name);
    const int fd = ::openat(folder.Fd(), QFile::encodeName(name).constData(),
                            O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0)
        throw ZlError(58, QStringLiteral("File already exists"), QLatin1String(source));
    const bool ok = WriteAll(fd, bytes);
    if (::close(fd) != 0 || !ok)
        throw ZlError(57, QStringLiteral("Device I/O error"), QLatin1String(source));
}

bool ReadExchangeFile(const OwnFolder& folder, const QString& name, QByteArray& bytes)
{
    QString refusal;
    if (OwnFolder::ReadOwnFileAt(folder.Fd(), name, bytes, &refusal, qint64(1) << 24, nullptr, folder.Path()))
        return true;
    if (!refusal.isEmpty())
        Log(QStringLiteral("general"), kMD, refusal);
    return false;
}

QString ExchangeFolder()
{
    // The system's temporary folder is shared by every user: a predictable
    // name there could be planted or read by another account.
    const QString folder = mdlZLCommon::AddBackslash(mdlZLCommon::HomeFolder()) + QStringLiteral("tmp/");
    // Like every folder of the home: owner and the family's group, no one
    // else; one left by an older version is set so too. The mode goes to the
    // folder opened, never to a name: a link planted at tmp/ by whoever else
    // may write the home would have any folder of ours opened to the group.
    // No fallback to the system's temporary folder: a folder refused (or
    // that cannot be made) gives no exchange folder, and every filter that
    // needs one fails with its line.
    const FolderMaker::Opened opened = FolderMaker::Open(folder);
    if (opened.Refused())
        Log(QStringLiteral("general"), kMD, opened.RefusalLine());
    if (!opened.IsOpen() || !opened.SetMode())
        return QString();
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
            const bool toSource = useFile || variance.sourceIsFifthText;
            // Without the home's exchange folder the name would be relative:
            // the library would write in the working folder.
            if (!toSource)
                OpenExchangeFolder(exchangeFolder, "RawFilter");
            const QString fifth = toSource ? msg.source_path : exchange;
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
                                : !OutsideFiles::ReadWholeText(msg.source_path, text, false))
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
    OwnFolder folder;
    QString exchangeName;
    try {
        exchangeName = mdlZLCommon::UniqueName() + variance.exchangeSuffix;
        exchange = exchangeFolder + exchangeName;
        if (pass.UseFilterDll.Value) {
            if (!mdlZLCommon::isfile(mdlZLCommon::FilterLibraryPath())) {
                Log(kDetail, kMD, QStringLiteral("Unable to apply ") + name + QStringLiteral(" - zlfilter.dll not found"));
                return false;
            }
            // No exchange folder: a relative name would send the library's
            // file to the working folder.
            OpenExchangeFolder(exchangeFolder);
            QString result = input;
            mdlZLCommon::RunFilterDll(result, settings, debug, appendWanted(debug), exchange);
            text = result;
        } else {
            if (!mdlZLCommon::isfile(mdlZLCommon::FilterProgramPath())) {
                Log(kDetail, kMD, QStringLiteral("Unable to apply ") + name + QStringLiteral(" - zlfilter.exe not found"));
                return false;
            }
            folder = OpenExchangeFolder(exchangeFolder);
            WriteExchangeFile(folder, exchangeName, input.toUtf8());
            mdlZLCommon::RunFilterProgram(mdlZLCommon::FilterProgramArguments(settings, debug, debugKey.Set, exchange));
            struct stat st {};
            if (!folder.LookAt(exchangeName, st)) {
                text.clear();
            } else {
                // What the program left is believed only as a file the
                // family takes as its own: anything else put at the name
                // (a link, another account's file) fails the filter, its
                // line said, and the text stays the input.
                QByteArray bytes;
                if (!ReadExchangeFile(folder, exchangeName, bytes)) {
                    throw ZlError(57, QStringLiteral("Unable to read the exchange file"), QStringLiteral("ExchangeFilter"));
                }
                folder.Remove(exchangeName);
                text = Cp1252::decodeOutside(bytes);
            }
        }
    } catch (const ZlError& e) {
        Log(kDetail, kMD, QStringLiteral("Unable to apply Interface Filter: ") + e.description);
        msg.filter_error = true;
        if (folder.IsOpen() && !exchangeName.isEmpty())
            folder.Remove(exchangeName);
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
