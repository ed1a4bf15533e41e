// The drop-file reader: lists the polled folder (names that are not UTF-8
// renamed first, so none stays unseen), leaves a file its writer is still at
// for a later pass, orders and pre-processes the files, reads each once and
// holds it, runs its message through the acceptance core (whose copies are
// of the file held) and disposes of the file.
#include "inputs/ascii/Acceptance.h"
#include "inputs/ascii/RizEdaviReaders.h"
#include "inputs/ascii/TakenFiles.h"

#include "shared/log/ErrorGuard.h"
#include "shared/process/ProcessContext.h"
#include "shared/files/HeldFile.h"
#include "shared/files/OutsideFiles.h"
#include "shared/files/OwnFolder.h"
#include "shared/files/mdlZLCommonFiles.h"
#include "shared/input/InputQueueRow.h"
#include "shared/process/mdlZLCommonFilterProgram.h"
#include "shared/text/mdlZLCommonPattern.h"
#include "shared/process/mdlZLCommonProcess.h"
#include "shared/text/mdlZLCommonText.h"

#include "shared/text/Cp1252.h"
#include "shared/text/ZlText.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QHash>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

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
    msg.sender = ZlText::CutChars(mdlZLCommon::TrimWhitespace(sender), 80);
    msg.text = CutMessageText(text);
    AcceptRecipients(state, msg, ReaderKind::DropFile, &cache, kProc);
}

void logDetail(const QString& text) { Log(QStringLiteral("detail"), QStringLiteral("monitor/disk"), text); }

// The looks at the listed files and, by one walk of /proc for them all,
// which of them a process holds open for writing.
struct ListedLooks {
    QList<struct stat> looks;
    QList<bool> held;
};

ListedLooks lookAtListed(const QList<QFileInfo>& files)
{
    ListedLooks l;
    for (const QFileInfo& f : files) {
        struct stat st {};
        OutsideFiles::LookAt(f.absoluteFilePath(), st);
        l.looks.append(st);
    }
    l.held = OutsideFiles::HeldOpenForWriting(l.looks);
    return l;
}

// Whether a listed drop file may be taken now. One written in place under
// its final name (a shell's redirect, a script writing line by line, cp) is
// taken before its writer is done unless the writer is waited for: while a
// process holds it open for writing it stays. A file nobody holds is whole
// (renamed in when complete, as writers should, it is taken at once), as
// far as its writers can be seen; a file of another account may have a
// writer this program cannot see, and waits until it has stood still for
// the stand-still interval.
bool readyToTake(const struct stat& st, bool held)
{
    if (held)
        return false;
    return OutsideFiles::WritersVisible(st) ||
           OutsideFiles::StandStill::OldEnough(st, QDateTime::currentMSecsSinceEpoch());
}

// The file read is the file listed, unchanged: a file that grew or changed
// between the look and the read was still being written.
bool readAsListed(const struct stat& read, const struct stat& listed)
{
    return read.st_ino != 0 && OutsideFiles::SameLook(read, listed);
}

void leaveForLater(RizEdaviState& state, const QString& name)
{
    if (state.still_written_logged.contains(name))
        return;
    state.still_written_logged.insert(name);
    logDetail(QStringLiteral("File still being written - left for a later pass: ") + name);
}

// Forgets the waiting files that are gone (a taken one is forgotten as it is
// taken).
void forgetGone(RizEdaviState& state, const QString& folder)
{
    for (auto it = state.still_written_logged.begin(); it != state.still_written_logged.end();) {
        struct stat st {};
        it = OutsideFiles::LookAt(folder + *it, st) ? std::next(it) : state.still_written_logged.erase(it);
    }
}

// The pass's judge of the listing: a file its writer is still at, or one
// queued that could not be removed, is left for a later pass and takes no
// place among the pass's files; the look of each file that may be taken is
// kept for the read to be held against.
InputFiles::Takeable judgeListed(RizEdaviState& state, QHash<QString, struct stat>& looks)
{
    return [&state, &looks](const QList<QFileInfo>& files) {
        const ListedLooks listed = lookAtListed(files);
        QList<bool> verdicts;
        for (qsizetype i = 0; i < files.size(); ++i) {
            const bool ready = readyToTake(listed.looks[i], listed.held[i]);
            if (!ready)
                leaveForLater(state, files[i].fileName());
            const bool take = ready && !state.undeletable.Contains(files[i]);
            if (take)
                looks.insert(files[i].fileName(), listed.looks[i]);
            verdicts.append(take);
        }
        return verdicts;
    };
}

bool isDropName(const QByteArray& name)
{
    return !name.startsWith('.') && name.size() > 4 && name.right(4).toLower() == ".asc";
}

// The Windows-1252 reading of an undecodable name, or that with ".<n>"
// before its ending when a file has it; renamed without replacing anything.
// The new name, or empty with errno set.
QString renameDecoded(int dir, const QByteArray& from)
{
    const QString decoded = Cp1252::toUnicode(from);
    const QString stem = decoded.left(decoded.size() - 4), ending = decoded.right(4);
    for (int n = 0; n < 1000; ++n) {
        const QString to = n == 0 ? decoded : stem + QLatin1Char('.') + QString::number(n) + ending;
        const QByteArray target = QFile::encodeName(to);
        int rc = ::renameat2(dir, from.constData(), dir, target.constData(), RENAME_NOREPLACE);
        if (rc != 0 && errno == EINVAL) {
            // A file system without the flag: a look first.
            struct stat st {};
            rc = ::fstatat(dir, target.constData(), &st, AT_SYMLINK_NOFOLLOW) == 0 ? (errno = EEXIST, -1)
                                                                                 : ::renameat(dir, from.constData(), dir, target.constData());
        }
        if (rc == 0)
            return to;
        if (errno != EEXIST)
            return QString();
    }
    errno = EEXIST;
    return QString();
}

}  // namespace

QString EscapedName(const QByteArray& name)
{
    QString shown;
    for (const char c : name) {
        const uchar b = uchar(c);
        if (b >= 0x20 && b < 0x7f && b != '\\')
            shown += QLatin1Char(c);
        else
            shown += QStringLiteral("\\x%1").arg(b, 2, 16, QLatin1Char('0'));
    }
    return shown;
}

void RenameUndecodableNames(RizEdaviState& state, const QString& folder)
{
    // The names are read as bytes: the folder's listing decodes them as
    // UTF-8, and a name that is not cannot be opened under what it decodes
    // to, so such a file would never be read nor leave.
    const int dir = OutsideFiles::OpenFolder(folder);
    DIR* d = dir >= 0 ? ::fdopendir(dir) : nullptr;
    if (!d) {
        if (dir >= 0)
            ::close(dir);
        return;
    }
    QList<QByteArray> undecodable;
    while (const dirent* e = ::readdir(d)) {
        const QByteArray name(e->d_name);
        if (isDropName(name) && !Cp1252::readUtf8(name))
            undecodable.append(name);
    }
    for (const QByteArray& name : undecodable) {
        const QString to = renameDecoded(::dirfd(d), name);
        if (!to.isEmpty()) {
            logDetail(QStringLiteral("Drop file name is not UTF-8, renamed: ") + EscapedName(name) + QStringLiteral(" to ") +
                      to);
            state.undecodable_logged.remove(name);
        } else if (!state.undecodable_logged.contains(name)) {
            state.undecodable_logged.insert(name);
            Log(QStringLiteral("general"), QStringLiteral("monitor/disk"),
                QStringLiteral("Unable to rename drop file whose name is not UTF-8: ") + folder + EscapedName(name) +
                    QStringLiteral(" (") + QString::fromLocal8Bit(std::strerror(errno)) + QLatin1Char(')'));
        }
    }
    ::closedir(d);
}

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
    const int dir = OutsideFiles::OpenFolder(folder);
    if (dir < 0)
        return;
    UnhideFilesAt(dir, pattern);
    ::close(dir);
}

void UnhideFilesAt(int dir, const QString& pattern)
{
    const QString filter = pattern == QStringLiteral("*.*") ? QStringLiteral("*") : pattern;
    for (const OutsideFiles::Entry& e : OutsideFiles::ListFolderAt(dir, QStringLiteral(".") + filter, true)) {
        // The owner-write below would change a link's target.
        if (!e.name.startsWith(QLatin1Char('.')) || !S_ISREG(e.st.st_mode))
            continue;
        // Never over a visible file of the same name.
        if (OwnFolder::RenameNoReplace(dir, e.name, dir, e.name.mid(1)) == 0)
            OutsideFiles::AddOwnerWriteAt(dir, e.name.mid(1));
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
    RenameUndecodableNames(state, folder);
    QStringList links;
    // Files whose message was queued but which could not be removed are not
    // queued again while they stay as they were; they, like the files still
    // being written, are passed over before the pass's hundred are counted.
    QHash<QString, struct stat> looks;
    const QList<QFileInfo> files = Guarded(kProc, [&] {
        looks.clear();
        return ListByAge(folder, QStringLiteral("*.asc"), kMaxFiles, &links, true, judgeListed(state, looks));
    });
    LogLinksOnce(state, links);
    forgetGone(state, folder);
    if (files.isEmpty())
        return false;

    const TemplateSettings pass = PassSetUp(state, kProc);
    const double start = SecondsOfDay(state.now());
    for (qsizetype i = 0; i < files.size(); ++i) {
        const double nowSeconds = SecondsOfDay(state.now());
        if (nowSeconds - start >= kPassSeconds || nowSeconds < start)
            break;
        // The stop takes effect between files, never inside one.
        if (state.stopping())
            break;
        const QString name = files[i].fileName();
        const QString path = folder + name;
        const struct stat listedLook = looks.value(name);
        MessageUnderWork msg;
        Log(QStringLiteral("detail"), QStringLiteral("monitor/disk"), QStringLiteral("Working on file: ") + name);

        const QString visible = folder + QStringLiteral("preprocv.bat");
        const QString hidden = folder + QStringLiteral("preproc.bat");
        const bool hasVisible = mdlZLCommon::isfile(visible);
        const bool preprocess = hasVisible || mdlZLCommon::isfile(hidden);
        if (preprocess) {
            if (OutsideFiles::Locked(path)) {
                Log(QStringLiteral("detail"), QStringLiteral("monitor/disk"), QStringLiteral("Unable to preprocess file - file locked"));
            } else {
                Log(QStringLiteral("detail"), QStringLiteral("monitor/disk"),
                    (hasVisible ? QStringLiteral("Pre-processing file (visible): ") : QStringLiteral("Pre-processing file: ")) + path);
                // A batch file that hangs is ended at the limit; the drop
                // file is then read as it stands. One the program rule
                // refused never ran: the file waits, unread, until the batch
                // file is mended or removed.
                bool refused = false;
                mdlZLCommon::RunBatchFile(hasVisible ? visible : hidden, path, &refused);
                if (refused)
                    continue;
            }
        }

        HeldFile source;
        if (!source.Read(path, true)) {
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
        // A pre-processing batch file may rewrite the file; any other change
        // since the look is its writer's, still at work.
        if (!preprocess && !readAsListed(source.Look(), listedLook)) {
            leaveForLater(state, name);
            continue;
        }
        state.still_written_logged.remove(name);
        msg.raw_text = source.Text();
        msg.source_name = SourceNameOf(name, true);
        msg.source_path = path;
        msg.held_source = &source;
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
        } else if (!OutsideFiles::RemoveRetry(path)) {
            Log(QStringLiteral("detail"), QStringLiteral("monitor/disk"), QStringLiteral("Error: Unable to delete ascii file"));
            // Out of the pattern if the folder lets us, else remembered.
            if (!OutsideFiles::PlaceNoReplace(path, path + QStringLiteral(".undeletable")))
                state.undeletable.Remember(QFileInfo(path));
        }
        Log(QStringLiteral("detail"), QStringLiteral("monitor/disk"), QStringLiteral("Completed working on file: ") + name);
    }
    return true;
}

}  // namespace RizEdavi
