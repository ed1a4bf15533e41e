#include "inputs/ascii/TakenFiles.h"

#include "shared/files/MessageFileMoves.h"
#include "shared/files/OutsideFiles.h"
#include "inputs/ascii/Acceptance.h"
#include "shared/db/DBObject.h"
#include "shared/db/RecordSet.h"
#include "shared/db/mdlDatabase.h"
#include "shared/files/OwnFolder.h"
#include "shared/files/mdlZLCommonFiles.h"
#include "shared/input/TakenNames.h"
#include "shared/log/ErrorGuard.h"

#include <QDir>
#include <QFile>

namespace RizEdavi::TakenFiles {

namespace {

const QString& kTaken = TakenNames::Suffix;

void logDetail(const QString& text) { Log(QStringLiteral("detail"), QStringLiteral("monitor/disk"), text); }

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

// Where a taken file that was not queued goes back to: its own name in the
// polled folder unless a new file took that meanwhile; empty when both are
// taken.
QString returnTarget(const RizEdaviState& state, const QString& sourceName)
{
    QString target = state.rizedavi_path + dropNameOf(sourceName);
    if (QFile::exists(target))
        target = state.rizedavi_path + sourceName + QStringLiteral(".asc");
    return QFile::exists(target) ? QString() : target;
}

// What a taken file found at the start needs: removed when its rows are
// there, else back to be read again.
template <typename Remove, typename Return>
void recoverTaken(RizEdaviState& state, const QString& folder, const QStringList& names, const char* procedure,
                  Remove remove, Return giveBack)
{
    TakenNames::Settling s;
    s.folder = folder;
    s.queued = [&](const TakenNames::Taken& t) { return queued(state, t.sourceName, t.transaction, procedure); };
    s.remove = [&](const TakenNames::Taken& t) { remove(t.name); };
    s.giveBack = [&](const TakenNames::Taken& t) {
        const QString target = returnTarget(state, t.sourceName);
        return !target.isEmpty() && giveBack(t.name, target) ? target : QString();
    };
    s.log = logDetail;
    TakenNames::Settle(names, s);
}

void recoverTakenInProcess(RizEdaviState& state, const OwnFolder& process, const char* procedure)
{
    recoverTaken(
        state, process.Path(), process.FileNames(), procedure,
        [&](const QString& name) { mdlZLCommon::RetryStep(3, 0.5, [&] { return process.Remove(name); }); },
        [&](const QString& name, const QString& target) { return process.MoveOutTo(name, target); });
}

void recoverTakenInPolled(RizEdaviState& state, const char* procedure)
{
    const QString folder = state.rizedavi_path;
    recoverTaken(
        state, folder, OutsideFiles::EntryNames(folder, QStringLiteral("*") + kTaken), procedure,
        [&](const QString& name) { OutsideFiles::RemoveRetry(folder + name); },
        [&](const QString& name, const QString& target) { return OutsideFiles::PlaceNoReplace(folder + name, target); });
}

// A run killed inside a copy into process/ or bad/ leaves the hidden
// temporary file, which no rename will ever take into place.
void removeAbandonedCopies(const OwnFolder& folder)
{
    QStringList failed;
    for (const QString& name : folder.RemoveAbandonedParts(false, &failed))
        logDetail(QStringLiteral("Unfinished copy removed: ") + folder.Path() + name);
    for (const QString& name : failed)
        logDetail(QStringLiteral("Unable to remove unfinished copy: ") + folder.Path() + name);
}

// Whether the drop file a copy was made of is back in the polled folder (or
// still taken there): it will be read again and get a copy of its own.
bool dropFileBack(const RizEdaviState& state, const OwnFolder& process, const QString& sourceName)
{
    const QString folder = state.rizedavi_path;
    if (QFile::exists(folder + dropNameOf(sourceName)) || QFile::exists(folder + sourceName + QStringLiteral(".asc")))
        return true;
    if (!OutsideFiles::EntryNames(folder, sourceName + QStringLiteral(".*") + kTaken).isEmpty())
        return true;
    for (const TakenNames::Taken& t : TakenNames::In(process.FileNames()))
        if (t.sourceName == sourceName)
            return true;
    return false;
}

// The interface's folder as the shared moves take it, ending with "/".
QString asciiPathOf(const RizEdaviState& state) { return mdlZLCommon::AddBackslash(state.rizedavi_path); }

// A copy no row names whose drop file is gone: its rows may have ended and
// been purged before the connector moved it. It is kept in bad/ for a person
// to look at, never deleted: one that cannot move stays in process/. An
// earlier drop's file under the name in bad/ stays; the copy goes beside it.
void setAsideUnnamedCopy(RizEdaviState& state, const QString& name)
{
    const bool moved = !DialFileMoves::MoveToBad(asciiPathOf(state), name, DialFileMoves::IfUnmoved::Keep).path.isEmpty();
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
void clearSentCopies(RizEdaviState& state, const OwnFolder& process, const char* procedure)
{
    for (const QString& name : process.FileNames()) {
        if (name.endsWith(kTaken) || name.startsWith(QLatin1Char('.')))
            continue;
        const RowsOf r = rowsOf(state, name, procedure);
        if (r.all == 0 && !dropFileBack(state, process, name)) {
            setAsideUnnamedCopy(state, name);
            continue;
        }
        if (r.all == 0) {
            const bool removed = mdlZLCommon::RetryStep(3, 0.5, [&] { return process.Remove(name); });
            logDetail((removed ? QStringLiteral("Copy of unqueued message removed from process folder: ")
                               : QStringLiteral("Unable to remove copy of unqueued message: ")) +
                      name);
            continue;
        }
        if (r.sent < r.all)
            continue;
        // The move every program makes: an earlier drop's file under the
        // name stays, and the copy goes beside it; one that cannot move is
        // removed, as the connector does.
        if (r.failed > 0)
            DialFileMoves::MoveToBad(asciiPathOf(state), name);
        else
            DialFileMoves::MoveToGood(asciiPathOf(state), name);
        const bool cleared = !process.HasFile(name);
        logDetail((cleared ? QStringLiteral("Copy of sent message cleared from process folder: ")
                         : QStringLiteral("Unable to clear copy of sent message: ")) +
                  name);
    }
}

}  // namespace

bool TakenFile::Remove() const
{
    if (!process_.IsOpen())
        return OutsideFiles::RemoveRetry(Path());
    return mdlZLCommon::RetryStep(3, 0.5, [&] { return process_.Remove(name_); });
}

TakenFile Take(RizEdaviState& state, const QString& path, const QString& sourceName, qint32 transaction)
{
    const QString name = TakenNames::Of(sourceName, transaction);
    // Taken into process/ when it is there and ours, else beside itself in
    // the polled folder (the name never matches the drop pattern). A process/
    // refused is said once; the file is taken all the same.
    OwnFolder process = OpenSubfolder(state, QStringLiteral("process"));
    if (process.IsOpen()) {
        if (!process.MoveFromPath(path, name, true))
            return TakenFile();
        const QString folder = process.Path();
        return TakenFile(std::move(process), folder, name);
    }
    const QString taken = state.rizedavi_path + name;
    if (!OutsideFiles::PlaceNoReplace(path, taken))
        return TakenFile();
    return TakenFile(OwnFolder(), state.rizedavi_path, name);
}

void Recover(RizEdaviState& state, const char* procedure)
{
    if (!mdlZLCommon::isdir(state.rizedavi_path))
        return;
    const OwnFolder process = OpenSubfolder(state, QStringLiteral("process"));
    recoverTakenInProcess(state, process, procedure);
    recoverTakenInPolled(state, procedure);
    removeAbandonedCopies(process);
    removeAbandonedCopies(OpenSubfolder(state, QStringLiteral("bad")));
    clearSentCopies(state, process, procedure);
}

}  // namespace RizEdavi::TakenFiles
