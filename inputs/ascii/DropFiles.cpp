// The drop-file reader: lists the polled folder, orders and pre-processes
// the files, runs each message through the acceptance core and disposes of
// the file.
#include "inputs/ascii/Acceptance.h"
#include "inputs/ascii/RizEdaviReaders.h"
#include "inputs/ascii/TakenFiles.h"

#include "shared/log/ErrorGuard.h"
#include "shared/process/ProcessContext.h"
#include "shared/files/OwnFolder.h"
#include "shared/files/mdlZLCommonFiles.h"
#include "shared/input/InputQueueRow.h"
#include "shared/process/mdlZLCommonFilterProgram.h"
#include "shared/text/mdlZLCommonPattern.h"
#include "shared/process/mdlZLCommonProcess.h"
#include "shared/text/mdlZLCommonText.h"

#include <QDir>
#include <QFile>

#include <algorithm>

namespace RizEdavi {

namespace {

constexpr const char* kProc = "check_for_messages";
constexpr int kMaxFiles = 100;
constexpr double kPassSeconds = 10.0;

void handleMessage(RizEdaviState& state, const TemplateSettings& pass, MessageUnderWork& msg, RecipientCache& cache)
{
    RawFilterDropFile(state, pass, msg);
    if (msg.aborted) {
        Log(QStringLiteral("detail"), QStringLiteral("monitor/disk"), QStringLiteral("Filter requested abort"));
        return;
    }
    // Step 3: the three parts.
    const QString raw = mdlZLCommon::StripNulls(msg.raw_text);
    QString first, rest, sender, text;
    mdlZLCommon::SplitFirstLine(raw, first, rest, QString(), QString());
    mdlZLCommon::SplitFirstLine(rest, sender, text, QString(), QString());
    if (text.isEmpty()) {
        RejectIncomplete(state, msg, kProc);
        return;
    }
    // Step 4.
    first = mdlZLCommon::TrimWhitespace(first);
    sender = mdlZLCommon::TrimWhitespace(sender);
    // Step 5.
    QString exchange = first + QStringLiteral("\r\n") + sender + QStringLiteral("\r\n") + text + QStringLiteral("\r\n");
    if (ExchangeFilter(state, pass, false, exchange, msg) && !msg.aborted) {
        mdlZLCommon::SplitFirstLine(exchange, first, rest, QString(), QString());
        mdlZLCommon::SplitFirstLine(rest, sender, text, QString(), QString());
    }
    // Step 6.
    if (msg.aborted) {
        Log(QStringLiteral("detail"), QStringLiteral("monitor/disk"), QStringLiteral("Filter requested abort"));
        return;
    }
    if (text.isEmpty())
        text = QStringLiteral(" ");
    // Step 7.
    msg.recipients_line = mdlZLCommon::TrimWhitespace(first);
    msg.sender = mdlZLCommon::TrimWhitespace(sender).left(80);
    msg.text = CutMessageText(text);
    AcceptRecipients(state, msg, ReaderKind::DropFile, &cache, kProc);
}

}  // namespace

QString SourceNameOf(const QString& fileName, bool dropFile)
{
    QString base;
    if (dropFile) {
        base = fileName.left(fileName.size() - 4);
    } else {
        const int dot = fileName.lastIndexOf(QLatin1Char('.'));
        base = dot > 0 ? fileName.left(dot) : fileName;
    }
    return base + QLatin1Char('.') + QString::number(mdlZLCommon::NextSequence() % 1000);
}

bool MoveToBadFolder(RizEdaviState& state, const QString& path, const QString& name)
{
    const OwnFolder bad = OpenSubfolder(state, QStringLiteral("bad"));
    return bad.IsOpen() && mdlZLCommon::RetryStep(3, 0.5, [&] { return bad.MoveFromPath(path, name); });
}

void LogLinksOnce(RizEdaviState& state, const QStringList& links)
{
    for (const QString& link : links) {
        if (state.links_logged.contains(link))
            continue;
        state.links_logged.insert(link);
        Log(QStringLiteral("general"), QStringLiteral("monitor/disk"), QStringLiteral("Symbolic link left alone: ") + link);
    }
}

void UnhideFiles(const QString& folder, const QString& pattern)
{
    QDir dir(folder);
    const QString filter = pattern == QStringLiteral("*.*") ? QStringLiteral("*") : pattern;
    dir.setNameFilters({QStringLiteral(".") + filter});
    dir.setFilter(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot);
    for (const QFileInfo& f : dir.entryInfoList()) {
        const QString name = f.fileName();
        // The owner-write below would change a link's target.
        if (!name.startsWith(QLatin1Char('.')) || f.isSymLink())
            continue;
        const QString target = folder + name.mid(1);
        // Never over a visible file of the same name.
        if (QFile::rename(f.absoluteFilePath(), target))
            QFile::setPermissions(target, QFile::permissions(target) | QFileDevice::WriteOwner);
    }
}

bool check_for_messages(RizEdaviState& state)
{
    ctx().ErrorCount = 0;
    ctx().ErrorStage = 0;
    RecipientCache cache;
    const QString folder = state.rizedavi_path;
    if (!mdlZLCommon::isdir(folder)) {
        if (state.first_input_pass)
            Log(QStringLiteral("general"), QStringLiteral("monitor/disk"), QStringLiteral("Unable to access folder: ") + folder);
        return false;
    }
    // What a killed run left half handed over is settled before anything new.
    if (state.first_input_pass)
        TakenFiles::Recover(state, kProc);
    if (state.unhide_files)
        UnhideFiles(folder, QStringLiteral("*.asc"));
    QStringList links;
    QList<QFileInfo> files = Guarded(kProc, [&] { return ListByAge(folder, QStringLiteral("*.asc"), kMaxFiles, &links); });
    LogLinksOnce(state, links);
    // Files whose message was queued but which could not be removed are not
    // queued again while they stay as they were.
    state.undeletable.DropFrom(files);
    if (files.isEmpty())
        return false;

    const TemplateSettings pass = PassSetUp(state, kProc);
    const double start = SecondsOfDay(state.now());
    for (const QFileInfo& file : files) {
        const double nowSeconds = SecondsOfDay(state.now());
        if (nowSeconds - start >= kPassSeconds || nowSeconds < start)
            break;
        const QString name = file.fileName();
        const QString path = folder + name;
        MessageUnderWork msg;
        Log(QStringLiteral("detail"), QStringLiteral("monitor/disk"), QStringLiteral("Working on file: ") + name);

        const QString visible = folder + QStringLiteral("preprocv.bat");
        const QString hidden = folder + QStringLiteral("preproc.bat");
        const bool hasVisible = mdlZLCommon::isfile(visible);
        if (hasVisible || mdlZLCommon::isfile(hidden)) {
            if (mdlZLCommon::FileInUse(path)) {
                Log(QStringLiteral("detail"), QStringLiteral("monitor/disk"), QStringLiteral("Unable to preprocess file - file locked"));
            } else {
                Log(QStringLiteral("detail"), QStringLiteral("monitor/disk"),
                    (hasVisible ? QStringLiteral("Pre-processing file (visible): ") : QStringLiteral("Pre-processing file: ")) + path);
                // A batch file that hangs is ended at the limit; the drop
                // file is then read as it stands.
                mdlZLCommon::RunBatchFile(hasVisible ? visible : hidden, path);
            }
        }

        QString text;
        if (!mdlZLCommon::ReadRegularFile(path, text, true, msg.source_look)) {
            if (mdlZLCommon::IsSymLink(path)) {
                // Made a link since the listing: left where it is, like any link.
                LogLinksOnce(state, {path});
                continue;
            }
            MonitorState(QStringLiteral("bad"));
            Log(QStringLiteral("general"), QStringLiteral("monitor/disk/message"), QStringLiteral("Unable to read file. Source: ") + name);
            // Kept for a look in bad/ rather than lost.
            if (mdlZLCommon::isfile(path) && !MoveToBadFolder(state, path, name))
                Log(QStringLiteral("detail"), QStringLiteral("monitor/disk"), QStringLiteral("Error: Unable to delete ascii file"));
            Log(QStringLiteral("detail"), QStringLiteral("monitor/disk"), QStringLiteral("Completed working on file: ") + name);
            continue;
        }
        msg.raw_text = text;
        msg.source_name = SourceNameOf(name, true);
        msg.source_path = path;
        msg.source_removed = true;
        QList<InputQueueRow::QueueRow> rows;
        msg.heldRows = &rows;
        handleMessage(state, pass, msg, cache);
        // The file is taken before its rows exist and goes only once they
        // have all committed.
        const TakenFiles::TakenFile taken =
            rows.isEmpty() ? TakenFiles::TakenFile() : TakenFiles::Take(state, path, msg.source_name, msg.transaction);
        InputQueueRow::InsertQueueRows(*state.db, rows, kProc);

        if (taken.IsTaken()) {
            if (!taken.Remove())
                Log(QStringLiteral("detail"), QStringLiteral("monitor/disk"), QStringLiteral("Error: Unable to delete ascii file"));
        } else if (!mdlZLCommon::DeleteFileRetry(path, 3, 0.5)) {
            Log(QStringLiteral("detail"), QStringLiteral("monitor/disk"), QStringLiteral("Error: Unable to delete ascii file"));
            // Out of the pattern if the folder lets us, else remembered.
            if (!QFile::rename(path, path + QStringLiteral(".undeletable")))
                state.undeletable.Remember(QFileInfo(path));
        }
        Log(QStringLiteral("detail"), QStringLiteral("monitor/disk"), QStringLiteral("Completed working on file: ") + name);
    }
    return true;
}

}  // namespace RizEdavi
