#include "shared/files/MessageFileMoves.h"

#include "shared/files/OutsideFiles.h"
#include "shared/files/OwnFolder.h"
#include "shared/files/mdlZLCommonFiles.h"
#include "shared/log/mdlZLErrorLogging.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <functional>

#include <sys/stat.h>
#include <unistd.h>

namespace DialFileMoves {

namespace {

constexpr int kTries = 3;
constexpr double kPause = 0.5;

void logDetail(const QString& text)
{
    mdlZLErrorLogging::LogEvent(QStringLiteral("detail"), QStringLiteral("monitor/disk"),
                                QStringLiteral("general"), text);
}

// The interface's subfolder sub ("process/", "good/", "bad/"), opened
// without following a link; a refusal is logged. Every move and copy is
// made relative to it: whoever may write the interface's folder could
// otherwise swap a subfolder for a link and have our files land, or replace
// one, where it points.
OwnFolder openFolder(const QString& asciiPath, const QString& sub)
{
    OwnFolder folder(asciiPath + sub, OwnFolder::Rule::Owned);
    if (!folder.IsOpen() && !folder.Missing())
        logDetail(folder.RefusalLine());
    return folder;
}

// Runs move; when that fails, removeSource (if any) removes the source so
// that the interface does not find it in process/ again. source and target
// name the two for the log lines. True when the move was made.
bool moveOrRemove(const std::function<bool()>& move, const std::function<bool()>& removeSource, const QString& source,
                  const QString& target)
{
    if (mdlZLCommon::RetryStep(kTries, kPause, move))
        return true;
    logDetail(QStringLiteral("Unable to move ") + source + QStringLiteral(" to ") + target);
    if (!removeSource)
        return false;
    logDetail(QStringLiteral("Removing ") + source);
    if (!mdlZLCommon::RetryStep(kTries, kPause, removeSource))
        logDetail(QStringLiteral("Unable to remove ") + source);
    return false;
}

// The names a file of the folder may take, the first its own: name, then
// name.1, name.2, ... A drop name comes round again (a thousand source names
// a drop name), and a file of an earlier drop of the same name may still
// stand in good/ or bad/: it is never replaced.
QString candidateName(const QString& name, int n)
{
    return n == 0 ? name : name + QLatin1Char('.') + QString::number(n);
}
constexpr int kCandidates = 1000;

// Moves the file by move(name) under the first name of the target that is
// free, and sets placed to it; a name other than its own is said in a line,
// so that a person finds it beside the file that holds its name.
bool moveBeside(const std::function<bool(const QString&)>& move, const QString& source, const QString& targetFolder,
                const QString& name, QString& placed)
{
    for (int n = 0; n < kCandidates; ++n) {
        const QString as = candidateName(name, n);
        if (move(as)) {
            placed = as;
            if (n > 0)
                logDetail(QStringLiteral("Name taken: ") + targetFolder + name + QStringLiteral(" - moved ") + source +
                          QStringLiteral(" to ") + targetFolder + as);
            return true;
        }
        if (errno != EEXIST)
            return false;
    }
    errno = EEXIST;
    return false;
}

bool later(const timespec& a, const timespec& b)
{
    return a.tv_sec != b.tv_sec ? a.tv_sec > b.tv_sec : a.tv_nsec > b.tv_nsec;
}

// The file a folder's run name, name.1, ... got last: the regular file whose
// status changed last (a move or a copy into the folder sets it), the higher
// name on a tie. The run may have holes anywhere (the hourly purge removes
// files a minute old wherever they stand, and a later file fills the first
// free name), so every name is looked at, and neither the first nor the
// highest name says which is newest. Empty when none is a regular file;
// changed is then left as it was.
QString lastPlaced(const OwnFolder& folder, const QString& name, timespec& changed)
{
    QString last;
    for (int n = 0; n < kCandidates; ++n) {
        const QString as = candidateName(name, n);
        struct stat st {};
        if (folder.LookAt(as, st) && S_ISREG(st.st_mode) && (last.isEmpty() || !later(changed, st.st_ctim))) {
            last = as;
            changed = st.st_ctim;
        }
    }
    return last;
}

// Another message of the same file ended the other way first: the file then
// stands in both folders. The file of this drop is the one placed last under
// its names in either folder (drop names come round only after many
// drops): when that is in the target already, nothing is copied. A copy
// already there (a third message of the file) is not made again; a file of
// another drop under the name is left as it is and the copy goes beside it.
// Returns the target's path of the copy, made or found; empty when none.
QString copyFromOther(const QString& asciiPath, const QString& name, const OwnFolder& to, const QString& other)
{
    const OwnFolder from = openFolder(asciiPath, other);
    timespec sourceChanged {}, targetChanged {};
    const QString source = lastPlaced(from, name, sourceChanged);
    if (source.isEmpty() || !to.IsOpen())
        return QString();
    const QString newestHere = lastPlaced(to, name, targetChanged);
    if (!newestHere.isEmpty() && later(targetChanged, sourceChanged))
        return to.Path() + newestHere;
    QByteArray sourceBytes;
    const bool sourceRead = OwnFolder::ReadOwnFileAt(from.Fd(), source, sourceBytes);
    for (int n = 0; n < kCandidates; ++n) {
        const QString as = candidateName(name, n);
        struct stat st {};
        if (to.LookAt(as, st)) {
            QByteArray bytes;
            if (sourceRead && S_ISREG(st.st_mode) && OwnFolder::ReadOwnFileAt(to.Fd(), as, bytes) &&
                bytes == sourceBytes)
                return to.Path() + as;
            continue;
        }
        if (!mdlZLCommon::RetryStep(kTries, kPause, [&] { return to.CopyFrom(from, source, as); }))
            return QString();
        if (n > 0)
            logDetail(QStringLiteral("Name taken: ") + to.Path() + name + QStringLiteral(" - copied ") + from.Path() +
                      source + QStringLiteral(" to ") + to.Path() + as);
        return to.Path() + as;
    }
    return QString();
}

Placed moveDropFile(const QString& asciiPath, const QString& name, const QString& to, const QString& other,
                    IfUnmoved ifUnmoved)
{
    Placed placed;
    if (!IsPlainFileName(name)) {
        // A stored name with a folder part would move files outside the
        // interface's folders.
        logDetail(QStringLiteral("Unable to move ") + name + QStringLiteral(": not a plain file name"));
        return placed;
    }
    const OwnFolder process = openFolder(asciiPath, QStringLiteral("process/"));
    placed.sourceReached = process.IsOpen() || process.Missing();
    const OwnFolder target = openFolder(asciiPath, to);
    if (process.HasFile(name)) {
        placed.fromSource = true;
        const QString source = process.Path() + name;
        QString as;
        if (moveOrRemove(
                [&] {
                    return moveBeside([&](const QString& n) { return target.MoveFrom(process, name, n, true); },
                                      source, asciiPath + to, name, as);
                },
                ifUnmoved == IfUnmoved::Remove ? std::function<bool()>([&] { return process.Remove(name); })
                                               : std::function<bool()>(),
                source, asciiPath + to + name))
            placed.path = asciiPath + to + as;
        return placed;
    }
    placed.path = copyFromOther(asciiPath, name, target, other);
    return placed;
}

void logNotMoved(const QString& path, const QString& cause)
{
    logDetail(QStringLiteral("Message file not moved (") + cause + QStringLiteral("): ") + path);
}

Placed moveMessageFile(const QString& asciiPath, const QString& path, const QString& to, const QString& other)
{
    Placed placed;
    // On this system "\" is a character of a name (the drop road takes such
    // names): the folder is the path up to the last "/", the name the rest.
    const qsizetype cut = path.lastIndexOf(u'/');
    const QString name = path.mid(cut + 1);
    if (!IsPlainFileName(name)) {
        logDetail(QStringLiteral("Unable to move ") + path + QStringLiteral(": not a plain file name"));
        return placed;
    }
    const OwnFolder target = openFolder(asciiPath, to);
    // The file is reached inside its folder as opened along the path that
    // was judged when it was read, no link followed: whoever may write a
    // folder of that path could have swapped it for a link since, and have
    // a file where the link leads moved into good/ or removed.
    const int from = OutsideFiles::OpenResolvedFolder(cut == 0 ? QStringLiteral("/") : path.left(std::max<qsizetype>(cut, 0)));
    const int folderError = from < 0 ? errno : 0;
    const QString source = from < 0 ? QString() : OutsideFiles::ThroughFolder(from, name);
    struct stat st {};
    const bool looked = !source.isEmpty() && OutsideFiles::LookAt(source, st);
    const int fileError = from >= 0 && !looked ? errno : 0;
    if (looked && S_ISREG(st.st_mode)) {
        placed.fromSource = true;
        QString as;
        if (moveOrRemove(
                [&] {
                    return moveBeside([&](const QString& n) { return target.MoveFromPath(source, n, true); }, path,
                                      asciiPath + to, name, as);
                },
                [&] { return OutsideFiles::Remove(source); }, path, asciiPath + to + name))
            placed.path = asciiPath + to + as;
    } else if (folderError == ENOENT || fileError == ENOENT) {
        // Gone from its own place: another message of its group moved it.
        placed.path = copyFromOther(asciiPath, name, target, other);
    } else {
        // It may still stand there: neither moved, removed nor copied over.
        logNotMoved(path, looked ? QStringLiteral("not a regular file")
                                 : QString::fromLocal8Bit(std::strerror(folderError ? folderError : fileError)));
    }
    if (from >= 0)
        ::close(from);
    return placed;
}

}  // namespace

bool IsPlainFileName(const QString& name)
{
    if (name.isEmpty() || name == QStringLiteral(".") || name == QStringLiteral(".."))
        return false;
    for (QChar c : name)
        if (c == u'/' || c == QChar(0))
            return false;
    return true;
}

Placed MoveToGood(const QString& asciiPath, const QString& name, IfUnmoved ifUnmoved)
{
    return moveDropFile(asciiPath, name, QStringLiteral("good/"), QStringLiteral("bad/"), ifUnmoved);
}

Placed MoveToBad(const QString& asciiPath, const QString& name, IfUnmoved ifUnmoved)
{
    return moveDropFile(asciiPath, name, QStringLiteral("bad/"), QStringLiteral("good/"), ifUnmoved);
}

Placed MoveMessageFileToGood(const QString& asciiPath, const QString& path)
{
    return moveMessageFile(asciiPath, path, QStringLiteral("good/"), QStringLiteral("bad/"));
}

Placed MoveMessageFileToBad(const QString& asciiPath, const QString& path)
{
    return moveMessageFile(asciiPath, path, QStringLiteral("bad/"), QStringLiteral("good/"));
}

}  // namespace DialFileMoves
