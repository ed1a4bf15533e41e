#include "shared/files/MessageFileMoves.h"

#include "shared/files/OutsideFiles.h"
#include "shared/files/OwnFolder.h"
#include "shared/files/mdlZLCommonFiles.h"
#include "shared/log/mdlZLErrorLogging.h"

#include <algorithm>
#include <cerrno>
#include <functional>

#include <sys/stat.h>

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

// Runs move; when that fails, removeSource removes the source so that the
// interface does not find it in process/ again. source and target name the
// two for the log lines.
void moveOrRemove(const std::function<bool()>& move, const std::function<bool()>& removeSource, const QString& source,
                  const QString& target)
{
    if (mdlZLCommon::RetryStep(kTries, kPause, move))
        return;
    logDetail(QStringLiteral("Unable to move ") + source + QStringLiteral(" to ") + target);
    logDetail(QStringLiteral("Removing ") + source);
    if (!mdlZLCommon::RetryStep(kTries, kPause, removeSource))
        logDetail(QStringLiteral("Unable to remove ") + source);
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
// free; a name other than its own is said in a line, so that a person finds
// it beside the file that holds its name.
bool moveBeside(const std::function<bool(const QString&)>& move, const QString& source, const QString& targetFolder,
                const QString& name)
{
    for (int n = 0; n < kCandidates; ++n) {
        const QString as = candidateName(name, n);
        if (move(as)) {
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

bool sameBytes(const OwnFolder& a, const QString& aName, const OwnFolder& b, const QString& bName)
{
    QByteArray x, y;
    return OwnFolder::ReadOwnFileAt(a.Fd(), aName, x) && OwnFolder::ReadOwnFileAt(b.Fd(), bName, y) && x == y;
}

// The file of this drop among a folder's names for it: the last of the run
// name, name.1, ... that stands there, since a file goes to the first free
// one (the run's earlier names hold earlier drops); empty when none of the
// run is a regular file.
QString lastPlaced(const OwnFolder& folder, const QString& name)
{
    QString last;
    struct stat st {};
    for (int n = 0; n < kCandidates && folder.LookAt(candidateName(name, n), st); ++n)
        if (S_ISREG(st.st_mode))
            last = candidateName(name, n);
    return last;
}

// Another message of the same file ended the other way first: the file then
// stands in both folders. A copy already there (a third message of the file)
// is not made again; a file of another drop under the name is left as it
// is and the copy goes beside it. The copy's result is not looked at.
void copyFromOther(const QString& asciiPath, const QString& name, const OwnFolder& to, const QString& other)
{
    const OwnFolder from = openFolder(asciiPath, other);
    const QString source = lastPlaced(from, name);
    if (source.isEmpty() || !to.IsOpen())
        return;
    for (int n = 0; n < kCandidates; ++n) {
        const QString as = candidateName(name, n);
        struct stat st {};
        if (to.LookAt(as, st)) {
            if (S_ISREG(st.st_mode) && sameBytes(from, source, to, as))
                return;
            continue;
        }
        if (mdlZLCommon::RetryStep(kTries, kPause, [&] { return to.CopyFrom(from, source, as); }) && n > 0)
            logDetail(QStringLiteral("Name taken: ") + to.Path() + name + QStringLiteral(" - copied ") + from.Path() +
                      source + QStringLiteral(" to ") + to.Path() + as);
        return;
    }
}

void moveDropFile(const QString& asciiPath, const QString& name, const QString& to, const QString& other)
{
    if (!IsPlainFileName(name)) {
        // A stored name with a folder part would move files outside the
        // interface's folders.
        logDetail(QStringLiteral("Unable to move ") + name + QStringLiteral(": not a plain file name"));
        return;
    }
    const OwnFolder process = openFolder(asciiPath, QStringLiteral("process/"));
    const OwnFolder target = openFolder(asciiPath, to);
    if (process.HasFile(name)) {
        const QString source = process.Path() + name;
        moveOrRemove(
            [&] {
                return moveBeside([&](const QString& as) { return target.MoveFrom(process, name, as, true); }, source,
                                  asciiPath + to, name);
            },
            [&] { return process.Remove(name); }, source, asciiPath + to + name);
        return;
    }
    copyFromOther(asciiPath, name, target, other);
}

void moveMessageFile(const QString& asciiPath, const QString& path, const QString& to, const QString& other)
{
    const qsizetype cut = std::max(path.lastIndexOf(u'/'), path.lastIndexOf(u'\\'));
    const QString name = path.mid(cut + 1);
    if (!IsPlainFileName(name)) {
        logDetail(QStringLiteral("Unable to move ") + path + QStringLiteral(": not a plain file name"));
        return;
    }
    const OwnFolder target = openFolder(asciiPath, to);
    if (mdlZLCommon::isfile(path)) {
        moveOrRemove(
            [&] {
                return moveBeside([&](const QString& as) { return target.MoveFromPath(path, as, true); }, path,
                                  asciiPath + to, name);
            },
            [&] { return OutsideFiles::Remove(path); }, path, asciiPath + to + name);
        return;
    }
    copyFromOther(asciiPath, name, target, other);
}

}  // namespace

bool IsPlainFileName(const QString& name)
{
    if (name.isEmpty() || name == QStringLiteral(".") || name == QStringLiteral(".."))
        return false;
    for (QChar c : name)
        if (c == u'/' || c == u'\\' || c == QChar(0))
            return false;
    return true;
}

void MoveToGood(const QString& asciiPath, const QString& name)
{
    moveDropFile(asciiPath, name, QStringLiteral("good/"), QStringLiteral("bad/"));
}

void MoveToBad(const QString& asciiPath, const QString& name)
{
    moveDropFile(asciiPath, name, QStringLiteral("bad/"), QStringLiteral("good/"));
}

void MoveMessageFileToGood(const QString& asciiPath, const QString& path)
{
    moveMessageFile(asciiPath, path, QStringLiteral("good/"), QStringLiteral("bad/"));
}

void MoveMessageFileToBad(const QString& asciiPath, const QString& path)
{
    moveMessageFile(asciiPath, path, QStringLiteral("bad/"), QStringLiteral("good/"));
}

}  // namespace DialFileMoves
