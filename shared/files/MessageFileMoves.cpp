#include "shared/files/MessageFileMoves.h"

#include "shared/files/OwnFolder.h"
#include "shared/files/mdlZLCommonFiles.h"
#include "shared/log/mdlZLErrorLogging.h"

#include <algorithm>
#include <functional>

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

// Another message of the same file ended the other way first: the file then
// stands in both folders. The copy's result is not looked at.
void copyFromOther(const QString& asciiPath, const QString& name, const OwnFolder& to, const QString& other)
{
    const OwnFolder from = openFolder(asciiPath, other);
    if (from.HasFile(name) && to.IsOpen())
        mdlZLCommon::RetryStep(kTries, kPause, [&] { return to.CopyFrom(from, name, name); });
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
        moveOrRemove([&] { return target.MoveFrom(process, name, name); }, [&] { return process.Remove(name); },
                     process.Path() + name, asciiPath + to + name);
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
        moveOrRemove([&] { return target.MoveFromPath(path, name); }, [&] { return mdlZLCommon::DeleteFile(path); }, path,
                     asciiPath + to + name);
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
