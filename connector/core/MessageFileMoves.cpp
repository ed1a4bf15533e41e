#include "connector/core/MessageFileMoves.h"

#include "shared/files/mdlZLCommonFiles.h"
#include "shared/log/mdlZLErrorLogging.h"

#include <algorithm>

namespace DialFileMoves {

namespace {

constexpr int kTries = 3;
constexpr double kPause = 0.5;

void logDetail(const QString& text)
{
    mdlZLErrorLogging::LogEvent(QStringLiteral("detail"), QStringLiteral("monitor/disk"),
                                QStringLiteral("general"), text);
}

// Moves source to target; when that fails the source is removed so that
// the interface does not find it in process/ again.
void moveOrRemove(const QString& source, const QString& target)
{
    if (mdlZLCommon::MoveFileRetry(source, target, kTries, kPause))
        return;
    logDetail(QStringLiteral("Unable to move ") + source + QStringLiteral(" to ") + target);
    logDetail(QStringLiteral("Removing ") + source);
    if (!mdlZLCommon::DeleteFileRetry(source, kTries, kPause))
        logDetail(QStringLiteral("Unable to remove ") + source);
}

void moveDropFile(const QString& asciiPath, const QString& name, const QString& to, const QString& other)
{
    if (!IsPlainFileName(name)) {
        // A stored name with a folder part would move files outside the
        // interface's folders.
        logDetail(QStringLiteral("Unable to move ") + name + QStringLiteral(": not a plain file name"));
        return;
    }
    const QString source = asciiPath + QStringLiteral("process/") + name;
    const QString target = asciiPath + to + name;
    if (mdlZLCommon::isfile(source)) {
        moveOrRemove(source, target);
        return;
    }
    // Another message of the same file ended the other way first: the file
    // then stands in both folders. The copy's result is not looked at.
    const QString copySource = asciiPath + other + name;
    if (mdlZLCommon::isfile(copySource))
        mdlZLCommon::CopyFileRetry(copySource, target, kTries, kPause);
}

void moveMessageFile(const QString& asciiPath, const QString& path, const QString& to, const QString& other)
{
    const qsizetype cut = std::max(path.lastIndexOf(u'/'), path.lastIndexOf(u'\\'));
    const QString name = path.mid(cut + 1);
    if (!IsPlainFileName(name)) {
        logDetail(QStringLiteral("Unable to move ") + path + QStringLiteral(": not a plain file name"));
        return;
    }
    const QString target = asciiPath + to + name;
    if (mdlZLCommon::isfile(path)) {
        moveOrRemove(path, target);
        return;
    }
    const QString copySource = asciiPath + other + name;
    if (mdlZLCommon::isfile(copySource))
        mdlZLCommon::CopyFileRetry(copySource, target, kTries, kPause);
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
