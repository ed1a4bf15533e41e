#include "inputs/ascii/TakenFiles.h"

#include "inputs/ascii/Acceptance.h"
#include "shared/db/DBObject.h"
#include "shared/db/RecordSet.h"
#include "shared/db/mdlDatabase.h"
#include "shared/files/mdlZLCommonFiles.h"
#include "shared/log/ErrorGuard.h"

#include <QDir>
#include <QFile>

namespace RizEdavi::TakenFiles {

namespace {

const QString kTaken = QStringLiteral(".taken");

void logDetail(const QString& text) { Log(QStringLiteral("detail"), QStringLiteral("monitor/disk"), text); }

// Where taken files are kept: process/ when it exists, else the polled
// folder itself (the name never matches the drop pattern).
QString takenFolder(const RizEdaviState& state)
{
    const QString process = state.rizedavi_path + QStringLiteral("process/");
    return mdlZLCommon::isdir(process) ? process : state.rizedavi_path;
}

struct RowsOf {
    int all = 0;
    int sent = 0;    // ended: delivered, or failed for good
    int failed = 0;  // ended with an error
};

RowsOf rowsOf(RizEdaviState& state, const QString& sourceName, const char* procedure)
{
    return Guarded(procedure, [&] {
        RowsOf r;
        auto rs = state.db->OpenRecordset(QStringLiteral("SELECT \"sent\", \"error\" FROM \"messages\" WHERE \"ascii_file\" = ?"),
                                          8, true, true, -1, {sourceName});
        for (; !rs->Eof(); rs->MoveNext()) {
            ++r.all;
            if (rs->Fields(QStringLiteral("sent")).toCBool().value_or(false))
                ++r.sent;
            if (rs->Fields(QStringLiteral("error")).toCBool().value_or(false))
                ++r.failed;
        }
        mdlDatabase::CloseRecordset(state.db, rs);
        return r;
    });
}

// The drop name a source name came from: "alarm.123" was "alarm.asc".
QString dropNameOf(const QString& sourceName)
{
    const qsizetype dot = sourceName.lastIndexOf(QLatin1Char('.'));
    return (dot > 0 ? sourceName.left(dot) : sourceName) + QStringLiteral(".asc");
}

// Whether the message of a taken file has its rows: looked up by its source
// name and its transaction number together, since source names come round
// again (a thousand a drop name) while old rows may still stand.
bool queued(RizEdaviState& state, const QString& sourceName, qint32 transaction, const char* procedure)
{
    return Guarded(procedure, [&] {
        auto rs = state.db->OpenRecordset(
            QStringLiteral("SELECT COUNT(*) AS \"n\" FROM \"messages\" WHERE \"ascii_file\" = ? AND \"transaction\" = ?"), 8,
            true, true, -1, {sourceName, transaction});
        const bool any = !rs->Eof() && rs->Fields(QStringLiteral("n")).toText().toLongLong() > 0;
        mdlDatabase::CloseRecordset(state.db, rs);
        return any;
    });
}

void recoverTaken(RizEdaviState& state, const QString& folder, const char* procedure)
{
    const QStringList names = QDir(folder).entryList({QStringLiteral("*") + kTaken}, QDir::Files | QDir::Hidden);
    for (const QString& name : names) {
        const QString path = folder + name;
        // "<source name>.<transaction>.taken"
        const QString stem = name.left(name.size() - kTaken.size());
        const qsizetype dot = stem.lastIndexOf(QLatin1Char('.'));
        bool numbered = false;
        const qint32 transaction = dot > 0 ? stem.mid(dot + 1).toInt(&numbered) : 0;
        if (!numbered)
            continue;  // not one of ours
        const QString sourceName = stem.left(dot);
        if (queued(state, sourceName, transaction, procedure)) {
            logDetail(QStringLiteral("Taken file already queued, removed: ") + name);
            mdlZLCommon::DeleteFileRetry(path, 3, 0.5);
            continue;
        }
        // Not queued before the stop: it goes back to be read again, under
        // its own name unless a new file took that meanwhile.
        QString target = state.rizedavi_path + dropNameOf(sourceName);
        if (QFile::exists(target))
            target = state.rizedavi_path + sourceName + QStringLiteral(".asc");
        if (!QFile::exists(target) && QFile::rename(path, target))
            logDetail(QStringLiteral("Taken file not queued, returned: ") + target);
        else
            logDetail(QStringLiteral("Unable to return taken file: ") + path);
    }
}

// A run killed inside a copy into process/ or bad/ leaves the hidden
// temporary file, which no rename will ever take into place.
void removeAbandonedCopies(const QString& folder)
{
    if (!mdlZLCommon::isdir(folder))
        return;
    for (const QString& name : QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::System)) {
        if (!mdlZLCommon::IsAbandonedCopy(name))
            continue;
        const bool removed = mdlZLCommon::DeleteFileRetry(folder + name, 3, 0.5);
        logDetail((removed ? QStringLiteral("Unfinished copy removed: ") : QStringLiteral("Unable to remove unfinished copy: ")) +
                  folder + name);
    }
}

// Whether the drop file a copy was made of is back in the polled folder (or
// still taken there): it will be read again and get a copy of its own.
bool dropFileBack(const RizEdaviState& state, const QString& sourceName)
{
    const QString folder = state.rizedavi_path;
    if (QFile::exists(folder + dropNameOf(sourceName)) || QFile::exists(folder + sourceName + QStringLiteral(".asc")))
        return true;
    const QStringList taken = {sourceName + QStringLiteral(".*") + kTaken};
    return !QDir(folder).entryList(taken, QDir::Files | QDir::Hidden).isEmpty() ||
           !QDir(folder + QStringLiteral("process/")).entryList(taken, QDir::Files | QDir::Hidden).isEmpty();
}

// A copy no row names whose drop file is gone: its rows may have ended and
// been purged before the connector moved it. It is kept in bad/ for a person
// to look at, never deleted.
void setAsideUnnamedCopy(const RizEdaviState& state, const QString& name)
{
    const QString process = state.rizedavi_path + QStringLiteral("process/");
    const QString bad = state.rizedavi_path + QStringLiteral("bad/");
    const bool moved = mdlZLCommon::isdir(bad) && !QFile::exists(bad + name) &&
                       mdlZLCommon::MoveFileRetry(process + name, bad + name, 3, 0.5);
    logDetail((moved ? QStringLiteral("Copy of message no row names moved to bad folder: ")
                     : QStringLiteral("Unable to move copy of message no row names: ")) +
              name);
}

// A copy in process/ stays there until a connector ends its row; one killed
// after marking the rows ended never moved it. It goes where the connector
// would have put it: bad/ when a row failed, else good/. A copy without any
// row is what a run killed before its rows committed made when its drop file
// stayed (or went back): that file is queued again under a copy of its own,
// so this one is removed. Without the drop file, its rows ended and went
// (the purge, a delete): the copy is set aside in bad/.
void clearSentCopies(RizEdaviState& state, const char* procedure)
{
    const QString process = state.rizedavi_path + QStringLiteral("process/");
    if (!mdlZLCommon::isdir(process))
        return;
    for (const QString& name : QDir(process).entryList(QDir::Files)) {
        if (name.endsWith(kTaken))
            continue;
        const RowsOf r = rowsOf(state, name, procedure);
        if (r.all == 0 && !dropFileBack(state, name)) {
            setAsideUnnamedCopy(state, name);
            continue;
        }
        if (r.all == 0) {
            const bool removed = mdlZLCommon::DeleteFileRetry(process + name, 3, 0.5);
            logDetail((removed ? QStringLiteral("Copy of unqueued message removed from process folder: ")
                               : QStringLiteral("Unable to remove copy of unqueued message: ")) +
                      name);
            continue;
        }
        if (r.sent < r.all)
            continue;
        const QString to = state.rizedavi_path + (r.failed > 0 ? QStringLiteral("bad/") : QStringLiteral("good/"));
        const bool moved = mdlZLCommon::isdir(to) && !QFile::exists(to + name)
                               ? mdlZLCommon::MoveFileRetry(process + name, to + name, 3, 0.5)
                               : mdlZLCommon::DeleteFileRetry(process + name, 3, 0.5);
        logDetail((moved ? QStringLiteral("Copy of sent message cleared from process folder: ")
                         : QStringLiteral("Unable to clear copy of sent message: ")) +
                  name);
    }
}

}  // namespace

QString Take(const RizEdaviState& state, const QString& path, const QString& sourceName, qint32 transaction)
{
    const QString taken = takenFolder(state) + sourceName + QLatin1Char('.') + QString::number(transaction) + kTaken;
    if (QFile::exists(taken) || !QFile::rename(path, taken))
        return QString();
    return taken;
}

void Recover(RizEdaviState& state, const char* procedure)
{
    if (!mdlZLCommon::isdir(state.rizedavi_path))
        return;
    recoverTaken(state, state.rizedavi_path + QStringLiteral("process/"), procedure);
    recoverTaken(state, state.rizedavi_path, procedure);
    removeAbandonedCopies(state.rizedavi_path + QStringLiteral("process/"));
    removeAbandonedCopies(state.rizedavi_path + QStringLiteral("bad/"));
    clearSentCopies(state, procedure);
}

}  // namespace RizEdavi::TakenFiles
