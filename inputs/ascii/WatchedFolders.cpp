// The watched-folder scan: for every asciitable row, the files of its folder
// that match its pattern, oldest first, handled by the row's file type:
// moved in as drop files (Standard), read whole (Custom), read as they grow
// (Adding) or whenever they change (Changing). Positions and offset files
// count bytes; the pattern engine sees characters.
#include "shared/files/OutsideFiles.h"
#include "inputs/ascii/Acceptance.h"
#include "inputs/ascii/RizEdaviReaders.h"
#include "inputs/ascii/WatchedCopies.h"
#include "inputs/ascii/WatchedIdentity.h"

#include "shared/db/DBObject.h"
#include "shared/log/ErrorGuard.h"
#include "shared/notices/InputHandOver.h"
#include "shared/process/ProcessContext.h"
#include "shared/db/RecordSet.h"
#include "shared/db/mdlDatabase.h"
#include "shared/files/OwnFolder.h"
#include "shared/files/mdlZLCommonFiles.h"
#include "shared/process/mdlZLCommonFilterProgram.h"
#include "shared/process/mdlZLCommonProcess.h"

#include <QFile>
#include <QRegularExpression>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

namespace RizEdavi {

namespace {

constexpr const char* kProc = "scan_for_files";
constexpr int kMaxFiles = 1000;
constexpr double kBudgetSeconds = 5.0;
constexpr qint64 kChunk = 32000;
constexpr qint64 kSkip = 26000;

// The error mark of the file under work: set when a step failed and the
// error handler returned; the scan goes on with the next statement.
struct FileMark {
    bool set = false;
    int number = 0;
    QString description;
};

template <class Step>
bool marked(FileMark& mark, Step&& step)
{
    try {
        step();
        return true;
    } catch (const ZlError& e) {
        CurrentErrorReporter().HandleError(e, QStringLiteral("Procedure: ") + QLatin1String(kProc));
        mark.set = true;
        mark.number = e.number;
        mark.description = e.description;
        return false;
    }
}

void logDetail(const QString& text) { Log(QStringLiteral("detail"), QStringLiteral("monitor/disk"), text); }
void logGeneral(const QString& text) { Log(QStringLiteral("general"), QStringLiteral("monitor/disk"), text); }

bool ownFile(const QString& name)
{
    return name.endsWith(QStringLiteral(".ptr"), Qt::CaseInsensitive) ||
           name.endsWith(QStringLiteral(".tmp"), Qt::CaseInsensitive);
}

// The offset record of a watched file (its ".ptr" beside it) is the scan's
// own: it is made, read and removed inside the watched folder as the row
// opened it, and believed only as a file the family takes as its own
// (OwnFolder::OpenOwnFileAt), whatever others may do in the folder. A record
// another account put there (a link, a file of its own, one the group may
// write, a FIFO, a second name) would choose what is read again or skipped:
// its watched file is left as it is, said once, until the operator removes
// it. A record someone removed is a missing one: its file is read from its
// start.
struct OffsetRecord {
    bool present = false;
    bool passedOver = false;
    QString line;        // its first line, trimmed
    QDateTime modified;  // whole seconds
};

// A watched folder is another application's, which its group may write
// (OwnFolder::Rule::Watched), and so is its way: every folder on it is
// entered but one any account may write that is not sticky, and no link is
// followed but the operator's own. One refused is said once for the run,
// and its files wait unread. Everything the scan does there, for every file
// type, is done inside the folder as opened here: a level of the way
// swapped for a link after the listing leads no read, removal or move
// elsewhere.
OwnFolder watchedFolder(RizEdaviState& state, const QString& folderPath)
{
    OwnFolder folder(folderPath, OwnFolder::Rule::Watched);
    if (folder.Refused())
        LogFolderRefusalOnce(state, folder);
    return folder;
}

// The name of path's offset record, beside it.
QString offsetName(const QString& path) { return OwnFolder::SplitPath(path).second + QStringLiteral(".ptr"); }

OffsetRecord readOffsetFile(RizEdaviState& state, const OwnFolder& folder, const QString& path)
{
    OffsetRecord r;
    const QString name = offsetName(path);
    QString refusal;
    QByteArray bytes;
    struct stat st {};
    if (folder.IsOpen() && OwnFolder::ReadOwnFileAt(folder.Fd(), name, bytes, &refusal, 4096, &st, folder.Path())) {
        r.present = true;
        const qsizetype end = bytes.indexOf('\n');
        r.line = QString::fromLatin1(end < 0 ? bytes : bytes.left(end + 1)).trimmed();
        r.modified = QDateTime::fromSecsSinceEpoch(st.st_mtim.tv_sec);
        return r;
    }
    // A folder at the name holds no record: the record's write then fails,
    // and the watched file goes the failing file's way, with its lines.
    if (!refusal.isEmpty() && S_ISDIR(st.st_mode))
        return r;
    if (!refusal.isEmpty()) {
        r.passedOver = true;
        if (!state.offset_refusals_logged.contains(refusal)) {
            state.offset_refusals_logged.insert(refusal);
            logGeneral(refusal);
        }
    }
    return r;
}

using KeptPlace = RizEdaviState::KeptPlace;

KeptPlace placeAt(qint64 length, qint64 position, const QString& stamp = QString())
{
    KeptPlace p;
    p.length = length;
    p.position = position;
    p.stamp = stamp;
    return p;
}

// Why folder cannot be written, as an errno (EROFS: a read-only mount;
// EACCES: a folder the service may not write), 0 when it can. Such a folder
// keeps no offset record, nor can a file leave it for bad/ or be handed
// over.
int folderUnwritable(const OwnFolder& folder)
{
    if (!folder.IsOpen())
        return 0;
    struct statvfs vfs {};
    if (::fstatvfs(folder.Fd(), &vfs) == 0 && (vfs.f_flag & ST_RDONLY) != 0)
        return EROFS;
    // The service's own rights, as it writes (root held to modes is held
    // here too).
    if (::faccessat(folder.Fd(), ".", W_OK | X_OK, AT_EACCESS) != 0 &&
        (errno == EACCES || errno == EPERM || errno == EROFS))
        return errno;
    return 0;
}

// The line of a watched file that keeps its place in memory, once for the
// file and the run, with the cause the system gave.
void sayKept(RizEdaviState& state, const QString& path, bool firstSeen)
{
    KeptPlace& kept = state.kept_places[path];
    if (kept.said)
        return;
    kept.said = true;
    const QString cause = QString::fromLocal8Bit(std::strerror(kept.cause));
    const QString tail = firstSeen ? QStringLiteral("what %1 holds now is passed over, its place kept for this run only")
                                   : QStringLiteral("the place in %1 is kept for this run only");
    logGeneral(QStringLiteral("Offset file cannot be written (%1): %2.ptr - ").arg(cause, path) + tail.arg(path));
}

using FirstListing = RizEdaviState::FirstListing;

// Whether the file id stood in its folder at the run's first listing (with
// st: and is as it was listed, the same size and stamp).
bool stoodThere(const FirstListing& listing, const WatchedIdentity& id, const struct stat* st = nullptr)
{
    const auto listed = listing.constFind(id.key());
    if (!id.valid() || listed == listing.cend())
        return false;
    return !st || (listed->size == qint64(st->st_size) && listed->mtime == qint64(st->st_mtim.tv_sec));
}

// Where a file of a folder that keeps no record starts its place, kept in
// memory in its record's stead: from its record when one stands there and is
// believed (fromRecord); where it stands now (standing) when it stood there
// at the run's first listing, for what it holds was read by an earlier run or
// written while none ran, and no record says which; from its start (fresh)
// when it came during the run. recordLine is the record a kept place
// becomes once the folder can be written.
struct FirstPlaces {
    KeptPlace standing;
    KeptPlace fresh;
    std::function<KeptPlace(const QString& recordLine)> fromRecord;
    std::function<QString(const KeptPlace&, const WatchedIdentity&)> recordLine;
};

enum class KeptRoad { Records, Kept, PassedOver };

// The folder part of a watched file's path (its row's fpath).
QString folderOf(const QString& path) { return path.left(path.lastIndexOf(QLatin1Char('/')) + 1); }

// The folder's regular files by inode, listed at most once a pass; anew
// (fresh) when a file was looked for in vain in a listing of before (a
// rotation during the pass), so that no file is taken for gone by it.
const QHash<quint64, QString>& passInodes(RizEdaviState& state, const OwnFolder& folder, const QString& dir,
                                          bool fresh = false)
{
    auto inodes = state.pass_inodes.find(dir);
    if (fresh && inodes != state.pass_inodes.end()) {
        state.pass_inodes.erase(inodes);
        inodes = state.pass_inodes.end();
    }
    if (inodes == state.pass_inodes.end()) {
        QHash<quint64, QString> listed;
        for (const OutsideFiles::Entry& e : OutsideFiles::ListFolderAt(folder.Fd(), QStringLiteral("*"), true))
            if (S_ISREG(e.st.st_mode) && !ownFile(e.name))
                listed.insert(quint64(e.st.st_ino), e.name);
        inodes = state.pass_inodes.insert(dir, listed);
    }
    return *inodes;
}

// A place kept in memory goes with its file: one renamed within its folder
// (a log rotated there) takes it to its new name, where the scan finds it
// when its row reads that name.
void followKept(RizEdaviState& state, const OwnFolder& folder, const QString& path, const KeptPlace& kept)
{
    const QString dir = folderOf(path);
    const QString moved = passInodes(state, folder, dir).value(kept.identity.section(QLatin1Char(':'), 0, 0).toULongLong());
    if (!moved.isEmpty() && dir + moved != path && IdentityAt(folder.Fd(), moved).key() == kept.identity &&
        !state.kept_places.contains(dir + moved))
        state.kept_places.insert(dir + moved, kept);
}

// The place kept at another name of the folder for the file id (renamed
// there before the scan came to its old name), taken to path.
bool takeKeptElsewhere(RizEdaviState& state, const QString& path, const WatchedIdentity& id)
{
    const QString dir = folderOf(path);
    for (auto it = state.kept_places.begin(); it != state.kept_places.end(); ++it) {
        if (it.key() != path && it->identity == id.key() && id.valid() && folderOf(it.key()) == dir) {
            const KeptPlace kept = *it;
            state.kept_places.erase(it);
            state.kept_places.insert(path, kept);
            return true;
        }
    }
    return false;
}

// The causes of a folder that keeps no record (folderUnwritable's).
bool unwritableCause(int cause) { return cause == EROFS || cause == EACCES || cause == EPERM; }

// A folder that keeps no record and can be written now: the place kept for
// path becomes its record at once. False when it cannot be written yet.
bool writeKeptRecord(RizEdaviState& state, const OwnFolder& folder, const QString& path, const FirstPlaces& places)
{
    const KeptPlace kept = state.kept_places.value(path);
    if (!unwritableCause(kept.cause) || folderUnwritable(folder) != 0)
        return false;
    const WatchedIdentity id = IdentityWithPrint(folder.Fd(), OwnFolder::SplitPath(path).second, kept.length);
    if (!folder.WriteBytes(offsetName(path), (places.recordLine(kept, id) + QStringLiteral("\r\n")).toLatin1()))
        return false;
    state.kept_places.remove(path);
    return true;
}

// Which road path's file takes: its records (a folder that can be written),
// the place kept in memory (one that cannot, or whose record could not be
// written), or none (its record passed over). A place kept for another file
// than the one at path now is that file's no more.
KeptRoad keptRoad(RizEdaviState& state, const OwnFolder& folder, const FirstListing& listing, const QString& path,
                  const QString& name, const FirstPlaces& places)
{
    const WatchedIdentity id = IdentityAt(folder.Fd(), name);
    // The record's line is said once for its name and the run.
    bool said = false;
    if (const auto kept = state.kept_places.constFind(path); kept != state.kept_places.cend()) {
        if (kept->identity.isEmpty() || kept->identity == id.key())
            return writeKeptRecord(state, folder, path, places) ? KeptRoad::Records : KeptRoad::Kept;
        said = kept->said;
        const KeptPlace renamed = *kept;
        state.kept_places.remove(path);
        followKept(state, folder, path, renamed);
    }
    const int cause = folderUnwritable(folder);
    if (cause == 0)
        return KeptRoad::Records;
    if (takeKeptElsewhere(state, path, id))
        return KeptRoad::Kept;
    const OffsetRecord record = readOffsetFile(state, folder, path);
    if (record.passedOver)
        return KeptRoad::PassedOver;
    const bool stood = !record.present && stoodThere(listing, id);
    KeptPlace& kept = state.kept_places[path];
    kept = record.present ? places.fromRecord(record.line) : stood ? places.standing : places.fresh;
    kept.cause = cause;
    kept.identity = id.key();
    kept.said = said;
    sayKept(state, path, stood);
    return KeptRoad::Kept;
}

// Moves the place kept for path on, its cause and line as they were.
void movePlace(RizEdaviState& state, const QString& path, const KeptPlace& place)
{
    KeptPlace& kept = state.kept_places[path];
    kept.length = place.length;
    kept.position = place.position;
    kept.stamp = place.stamp;
}

// Causes a record's write meets that pass by themselves: a disk or quota
// that fills and empties again, a disk or share that answers again, the
// descriptors or memory of the machine, a network server gone stale or
// silent. Any other (a folder at the record's name) stays.
bool passingCause(int err)
{
    switch (err) {
    case ENOSPC:
    case EDQUOT:
    case EIO:
    case EMFILE:
    case ENFILE:
    case ENOMEM:
    case ESTALE:
    case ETIMEDOUT:
        return true;
    default:
        return false;
    }
}

// The position the record of path that stands on disk holds (what a start
// would read from), 1 when none stands or it holds a stamp.
qint64 standingPosition(const OwnFolder& folder, const QString& path)
{
    QByteArray bytes;
    if (!folder.IsOpen() || !OwnFolder::ReadOwnFileAt(folder.Fd(), offsetName(path), bytes, nullptr, 4096))
        return 1;
    const qsizetype end = bytes.indexOf('\n');
    const QString line = QString::fromLatin1(end < 0 ? bytes : bytes.left(end)).trimmed();
    if (line.startsWith(QLatin1Char('#')))
        return 1;
    const PlaceRecord saved = ParsePlaceRecord(line);
    return saved.fields >= 2 ? qMax<qint64>(1, saved.position) : 1;
}

// A record that could not be written for a cause that passes: the file is
// no failing file (a full disk must not send an application's live log to
// bad/), its place goes on in memory as a folder that keeps no record keeps
// it, and the record is tried again at the next pass (retryRecord). Said
// once a file and run, when the error handler hears of it too.
void keepUnwritten(RizEdaviState& state, const OwnFolder& folder, const QString& path, const QString& line,
                   const KeptPlace& place, int cause)
{
    KeptPlace& kept = state.kept_places[path];
    kept = place;
    kept.cause = cause;
    kept.said = true;
    kept.identity = IdentityAt(folder.Fd(), OwnFolder::SplitPath(path).second).key();
    RizEdaviState::UnwrittenRecord& record = state.unwritten_records[path];
    if (record.cause == 0)
        record.from = standingPosition(folder, path);
    record.cause = cause;
    record.stamped = line.startsWith(QLatin1Char('#'));
    if (state.passing_causes_heard.contains(path))
        return;
    state.passing_causes_heard.insert(path);
    logGeneral(QStringLiteral("Offset file cannot be written (%1): %2.ptr - the place in %2 is kept in memory and its "
                              "record written once it can be")
                   .arg(QString::fromLocal8Bit(std::strerror(cause)), path));
    CurrentErrorReporter().HandleError(ZlError::fromErrno(cause, path + QStringLiteral(".ptr")),
                                       QStringLiteral("Procedure: ") + QLatin1String(kProc));
}

// Writes path's offset record (a part made afresh and renamed over it: never
// written through a link at its name). One that cannot be written for a
// cause that passes keeps its place in memory (keepUnwritten); for any other
// cause it fails with its own cause, and the place it held is kept for the
// run: when the file cannot go to bad/ either, its reading goes on from
// there.
void writeOffsetFile(RizEdaviState& state, const OwnFolder& folder, const QString& path, const QString& line,
                     const KeptPlace& place)
{
    // A record waiting for its cause to pass is tried again once a pass,
    // not at every piece read.
    if (state.unwritten_records.contains(path) && state.kept_places.contains(path)) {
        movePlace(state, path, place);
        return;
    }
    if (folder.IsOpen() && folder.WriteBytes(offsetName(path), (line + QStringLiteral("\r\n")).toLatin1()))
        return;
    const int cause = !folder.IsOpen() ? EACCES : errno != 0 ? errno : EIO;
    if (passingCause(cause)) {
        keepUnwritten(state, folder, path, line, place, cause);
        return;
    }
    KeptPlace& kept = state.kept_places[path];
    kept = place;
    kept.cause = cause;
    kept.identity = IdentityAt(folder.Fd(), OwnFolder::SplitPath(path).second).key();
    throw ZlError::fromErrno(cause, path + QStringLiteral(".ptr"));
}

void removeOffsetFile(RizEdaviState& state, const OwnFolder& folder, const QString& path)
{
    if (folder.IsOpen())
        folder.Remove(offsetName(path));
    const QString name = OwnFolder::SplitPath(path).second;
    auto& index = state.record_index[folderOf(path)];
    for (auto it = index.begin(); it != index.end();)
        it = it->name == name ? index.erase(it) : std::next(it);
}

QString stampText(const QDateTime& t) { return QLatin1Char('#') + t.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")) + QLatin1Char('#'); }

// The look at a watched file of the folder as opened: a regular file only
// (a link put at its name is none).
bool regularIn(const OwnFolder& folder, const QString& name, struct stat& st)
{
    return OutsideFiles::LookAtIn(folder.Fd(), name, st) && S_ISREG(st.st_mode);
}

QDateTime mtimeOf(const OwnFolder& folder, const QString& name)
{
    struct stat st {};
    if (!OutsideFiles::LookAtIn(folder.Fd(), name, st))
        return QDateTime();
    return QDateTime::fromSecsSinceEpoch(st.st_mtim.tv_sec);
}

qint64 sizeOf(const OwnFolder& folder, const QString& name)
{
    struct stat st {};
    return regularIn(folder, name, st) ? qint64(st.st_size) : 0;
}

// Passes a watched file over for the rest of the run, its line said once.
void passOverForTheRun(RizEdaviState& state, const OwnFolder& folder, const QString& path, const QString& name,
                       const QString& line)
{
    struct stat st {};
    if (!OutsideFiles::LookAtIn(folder.Fd(), name, st))
        return;
    const QString key = FileIdentity(path, st);
    if (!state.undeletable.contains(key))
        logDetail(line);
    state.undeletable.insert(key);
}

// A Standard file this account cannot move out of its folder (err says
// why), left where it stands for the run.
void leaveForTheRun(RizEdaviState& state, const OwnFolder& folder, const QString& path, const QString& name, int err)
{
    passOverForTheRun(state, folder, path, name,
                      QStringLiteral("Unable to move watched file (%1): %2 - left where it stands for this run")
                          .arg(QString::fromLocal8Bit(std::strerror(err)), path));
}

// A source that was handed over but stays is remembered for the run, so it
// is not queued again every pass.
void rememberUndeletable(RizEdaviState& state, const OwnFolder& folder, const QString& path, const QString& name)
{
    passOverForTheRun(state, folder, path, name, QStringLiteral("Unable to remove watched file: ") + path);
}

// Removes a consumed source; one that stays is renamed out of the pattern,
// else remembered for the run.
bool removeSource(RizEdaviState& state, const OwnFolder& folder, const QString& path, const QString& name)
{
    if (OutsideFiles::RemoveRetryAt(folder.Fd(), name))
        return true;
    if (OwnFolder::RenameNoReplace(folder.Fd(), name, folder.Fd(), name + QStringLiteral(".undeletable")) != 0)
        rememberUndeletable(state, folder, path, name);
    return false;
}

enum class LoopEnd { NothingMore, Budget, Error };

struct Reading {
    qint64 position = 1;     // 1-based byte position
    qint64 fixedLength = -1;  // -1: measured anew each turn
    qint64 lengthUsed = 0;
};

// The reading loop: pieces of at most 32,000 bytes handed to ProcessInput.
// The row's budget start is set anew when the loop begins.
LoopEnd readingLoop(RizEdaviState& state, const OwnFolder& folder, const QString& path, const QString& name, Reading& r,
                    FileMark& mark, double& start, const std::function<void(const Reading&)>& bookkeeping)
{
    bool more = true;
    start = SecondsOfDay(state.now());
    // The loop reads the file it began with: one that comes to the name
    // meanwhile (the log rotated under it) is read by a later pass, as a
    // file of its own.
    struct stat first {};
    const bool begun = regularIn(folder, name, first);
    for (;;) {
        if (mark.set)
            return LoopEnd::Error;
        if (!more)
            return LoopEnd::NothingMore;
        if (!BudgetLasts(start, state.now(), kBudgetSeconds))
            return LoopEnd::Budget;
        struct stat st {};
        if (!regularIn(folder, name, st)) {
            more = false;
            continue;
        }
        const qint64 length = r.fixedLength >= 0 ? r.fixedLength : qint64(st.st_size);
        const qint64 size = qMin(length - r.position + 1, kChunk);
        if (size < 1) {
            // Nothing left to read: the loop ends instead of spinning out
            // its budget.
            more = false;
            continue;
        }
        QByteArray bytes;
        qint64 lengthNow = 0;
        bool gone = false;
        if (!marked(mark, [&] {
                QFile f;
                if (!OutsideFiles::OpenWhenFreeAt(f, folder.Fd(), name, false)) {
                    // Gone, or no regular file any more (a link put at its
                    // name since the look): nothing to read there.
                    if (errno == ENOENT || errno == ELOOP || errno == EINVAL) {
                        gone = true;
                        return;
                    }
                    throw ZlError(70, QStringLiteral("Permission denied"), QStringLiteral("scan_for_files"));
                }
                struct stat opened {};
                if (begun && (::fstat(f.handle(), &opened) != 0 || opened.st_ino != first.st_ino)) {
                    gone = true;
                    return;
                }
                f.seek(r.position - 1);
                bytes = f.read(size);
                lengthNow = f.size();
            }))
            continue;
        if (gone) {
            more = false;
            continue;
        }
        bool utf8 = false;
        const QString chunk = DecodeInput(bytes, nullptr, &utf8, r.position - 1 + size < lengthNow);
        const qint32 consumed = ProcessInput(state, chunk, path);
        more = consumed != 0;
        if (consumed > 0) {
            r.position += BytesOfChars(chunk, consumed, utf8);
        } else if (size == kChunk) {
            // A full piece without a complete record is skipped in part.
            r.position += kSkip;
            more = true;
        }
        r.lengthUsed = length;
        marked(mark, [&] { bookkeeping(r); });
        mdlZLCommon::WaitMs(0);
    }
}

// The polled folder opened for one hand-over, closed when it ends.
struct PolledFolder {
    explicit PolledFolder(const QString& path) : fd(OutsideFiles::OpenFolder(path)) {}
    ~PolledFolder()
    {
        if (fd >= 0)
            ::close(fd);
    }
    PolledFolder(const PolledFolder&) = delete;
    PolledFolder& operator=(const PolledFolder&) = delete;
    int fd;
};

// Whether name's file stood in its folder at the run's first listing and is
// as it was listed: a Custom or Standard file of a folder that keeps no
// record is then passed over for the run.
bool stoodAsListed(const OwnFolder& folder, const FirstListing& listing, const QString& name)
{
    struct stat st {};
    return regularIn(folder, name, st) && stoodThere(listing, IdentityAt(folder.Fd(), name), &st);
}

// The drop-file text of a Standard file: the file as it is ("*"), else
// user, CR LF, frm, CR LF, its text, CR LF. False when it cannot be read
// now (it waits for the next pass).
bool dropContent(const WatchRow& row, const OwnFolder& folder, const QString& name, QByteArray& content)
{
    if (row.user == QStringLiteral("*")) {
        QFile f;
        if (!OutsideFiles::OpenWhenFreeAt(f, folder.Fd(), name, true))
            return false;
        content = f.readAll();
        return f.error() == QFileDevice::NoError;
    }
    QString text;
    if (!OutsideFiles::ReadWholeTextAt(folder.Fd(), name, text, true))
        return false;
    content = (row.user + QStringLiteral("\r\n") + row.frm + QStringLiteral("\r\n") + text + QStringLiteral("\r\n")).toUtf8();
    return true;
}

// A Standard file of a folder that will not let it go (err says why),
// handed over as a copy and the source left, remembered for the run: once,
// and again when its size or stamp changes. One that stood there at the
// run's first listing, as it was listed, was handed over by an earlier run
// or came while none ran, and no record says which: it is left where it
// stands for the run.
void handOverCopy(RizEdaviState& state, const WatchRow& row, const OwnFolder& folder, const FirstListing& listing,
                  const QString& path, const QString& name, const QString& target, int polledFd, int err)
{
    if (stoodAsListed(folder, listing, name)) {
        leaveForTheRun(state, folder, path, name, err);
        return;
    }
    // The copy is held to the polled folder's room as a move across disks
    // is: one that cannot fit is neither read in nor written.
    if (polledFd < 0 ||
        WatchedCopies::Fits(state, folder, name, polledFd, state.rizedavi_path, sizeOf(folder, name)) !=
            WatchedCopies::CopyEnd::Done)
        return;
    QByteArray content;
    if (QFile::exists(target) || !dropContent(row, folder, name, content))
        return;  // a drop file of that name still waits, or the file cannot be read yet
    InputHandOver::DropFileFault fault;
    if (InputHandOver::WriteDropFileText(target, content, QStringLiteral(".tmp"), &fault))
        rememberUndeletable(state, folder, path, name);
    else
        WatchedCopies::DidNotFit(state, folder, name, polledFd, state.rizedavi_path, fault.error);
}

void standardFile(RizEdaviState& state, const WatchRow& row, const OwnFolder& folder, const FirstListing& listing,
                  const QString& path, const QString& name, FileMark& mark)
{
    const PolledFolder polled(state.rizedavi_path);
    // A hand-over that waits for room is not begun: no line claims it pass
    // after pass.
    if (polled.fd >= 0 && WatchedCopies::Waits(state, folder, name, polled.fd, state.rizedavi_path))
        return;
    logDetail(QStringLiteral("Moving file to main RizEdavi folder: ") + path);
    const int dot = name.lastIndexOf(QLatin1Char('.'));
    const QString targetName = (dot >= 0 ? name.left(dot) : name) + QStringLiteral(".asc");
    const QString target = state.rizedavi_path + targetName;
    // A file its folder will not let go would be handed over again at every
    // pass were it tried as a move: it is handed over as a copy, once.
    if (const int err = folderUnwritable(folder)) {
        handOverCopy(state, row, folder, listing, path, name, target, polled.fd, err);
        return;
    }
    if (row.user == QStringLiteral("*")) {
        // Never over a drop file that is still waiting: it waits for a later
        // pass instead.
        if (QFile::exists(target))
            return;
        int err = 0;
        OutsideFiles::MoveEnd end = OutsideFiles::MoveEnd::Failed;
        // Across disks the move is a copy, held to the polled folder's room.
        const WatchedCopies::CopyEnd copy =
            polled.fd < 0 ? WatchedCopies::CopyEnd::Failed
                          : WatchedCopies::Copy(state, folder, name, polled.fd, state.rizedavi_path, 3, [&] {
                                end = OutsideFiles::MoveNoReplaceAt(folder.Fd(), name, polled.fd, targetName);
                                err = errno;
                                return end != OutsideFiles::MoveEnd::Failed;
                            });
        if (copy == WatchedCopies::CopyEnd::Waits || copy == WatchedCopies::CopyEnd::NoRoom)
            return;
        if (end == OutsideFiles::MoveEnd::Moved)
            return;
        if (end == OutsideFiles::MoveEnd::SourceStays) {
            // Copied in (another file system) but not removed: the drop
            // file is there, and this one is not handed over again.
            rememberUndeletable(state, folder, path, name);
            return;
        }
        // A folder that will not let its files go (mounted read-only, or
        // one this account may not write) stays so: neither this file nor
        // bad/ can be had, so it is said once with the cause and left where
        // it stands for the run, not failed again every pass.
        if (err == EROFS || err == EACCES || err == EPERM) {
            leaveForTheRun(state, folder, path, name, err);
            return;
        }
        if (!QFile::exists(target))
            marked(mark, [&] { throw ZlError(75, QStringLiteral("Path/File access error"), QStringLiteral("scan_for_files")); });
        return;
    }
    // The drop file holds the whole text: one the polled folder's disk
    // cannot hold is neither read in nor written.
    if (polled.fd >= 0 &&
        WatchedCopies::Fits(state, folder, name, polled.fd, state.rizedavi_path, sizeOf(folder, name)) !=
            WatchedCopies::CopyEnd::Done)
        return;
    QString text;
    if (!OutsideFiles::ReadWholeTextAt(folder.Fd(), name, text, true))
        return;  // read again in the next pass
    if (QFile::exists(target))
        return;  // the polled folder still holds a file of that name
    InputHandOver::DropFileFault fault;
    if (!InputHandOver::WriteDropFileText(target, row.user + QStringLiteral("\r\n") + row.frm + QStringLiteral("\r\n") +
                                                      text + QStringLiteral("\r\n"),
                                          QStringLiteral(".tmp"), &fault)) {
        if (polled.fd >= 0)
            WatchedCopies::DidNotFit(state, folder, name, polled.fd, state.rizedavi_path, fault.error);
        return;
    }
    removeSource(state, folder, path, name);
}


// Keeps a Custom file's place cut by the budget, in a folder that keeps no
// record (cause says why), in memory for the run.
void keepCustomPlace(RizEdaviState& state, const OwnFolder& folder, const QString& path, const QString& name,
                     const KeptPlace& place, int cause)
{
    KeptPlace& kept = state.kept_places[path];
    kept = place;
    kept.cause = cause;
    kept.identity = IdentityAt(folder.Fd(), name).key();
}

void customFile(RizEdaviState& state, const OwnFolder& folder, const FirstListing& listing, const QString& path,
                const QString& name, FileMark& mark, double& start)
{
    logDetail(QStringLiteral("Working on file: ") + path);
    if (OutsideFiles::LockedAt(folder.Fd(), name)) {
        logDetail(QStringLiteral("File in use - skipping"));
        return;
    }
    state.source_name = SourceNameOf(name, false);
    Reading r;
    // A file cut short by the budget resumes where it stopped, as long as it
    // has not changed since: by its record, or by the place kept for the run
    // when the record could not be written.
    const qint64 length = sizeOf(folder, name);
    const QDateTime stamp = mtimeOf(folder, name);
    if (const auto kept = state.kept_places.constFind(path); kept != state.kept_places.cend()) {
        if (kept->length == length && kept->stamp == stampText(stamp))
            r.position = kept->position;
    } else {
        const OffsetRecord record = readOffsetFile(state, folder, path);
        if (record.passedOver)
            return;
        // A record of another file at the name (its identity not this
        // file's) is not believed.
        const PlaceRecord saved = ParsePlaceRecord(record.line);
        const bool itsFile = saved.fields == 2 ||
                             (saved.fields == 3 && saved.identity && saved.identity->sameFile(IdentityAt(folder.Fd(), name)));
        if (record.present && itsFile && saved.length == length && stamp <= record.modified)
            r.position = saved.position;
        // What stood in a folder that keeps no record, as it was listed, was
        // read by an earlier run or came while none ran: passed over.
        const int cause = folderUnwritable(folder);
        if (r.position == 1 && cause != 0 && stoodAsListed(folder, listing, name)) {
            passOverForTheRun(state, folder, path, name,
                              QStringLiteral("Unable to remove watched file (%1): %2 - left where it stands for this run")
                                  .arg(QString::fromLocal8Bit(std::strerror(cause)), path));
            return;
        }
    }
    const LoopEnd end = readingLoop(state, folder, path, name, r, mark, start, [](const Reading&) {});
    if (end == LoopEnd::Budget) {
        const KeptPlace place = placeAt(r.lengthUsed, r.position, stampText(stamp));
        if (state.kept_places.contains(path))
            movePlace(state, path, place);
        else if (const int cause = folderUnwritable(folder))
            keepCustomPlace(state, folder, path, name, place, cause);
        else
            marked(mark, [&] {
                writeOffsetFile(state, folder, path,
                                PlaceRecordText(r.lengthUsed, r.position, IdentityWithPrint(folder.Fd(), name, r.lengthUsed)),
                                place);
            });
        return;
    }
    if (end != LoopEnd::NothingMore)
        return;
    if (!removeSource(state, folder, path, name))
        logDetail(QStringLiteral("Error: Unable to remove ascii file"));
    removeOffsetFile(state, folder, path);
    state.kept_places.remove(path);
}

// An Adding record's place: its length and position.
KeptPlace addingPlace(const QString& line)
{
    const PlaceRecord saved = ParsePlaceRecord(line);
    return placeAt(saved.length, saved.position);
}

using Index = QHash<QString, RizEdaviState::IndexedPlace>;

// Sets id's place in index to name's; at the index's reading (furtherWins)
// the further of two records of one identity (a kill between two writes).
void indexPlace(Index& index, const WatchedIdentity& id, const QString& name, qint64 length, qint64 position,
                bool furtherWins = false)
{
    if (!id.valid())
        return;
    RizEdaviState::IndexedPlace& place = index[id.key()];
    if (furtherWins && !place.name.isEmpty() && place.position >= position)
        return;
    place = {name, length, position, id};
}

// The index of the folder's Adding records (see RizEdaviState), read at
// the first pass that reads a row on it. dir is the folder's path.
Index& recordIndex(RizEdaviState& state, const OwnFolder& folder, const QString& dir)
{
    if (const auto read = state.record_index.find(dir); read != state.record_index.end())
        return *read;
    Index index;
    for (const QString& entry : OwnFolder::EntryNamesAt(folder.Fd())) {
        if (!entry.endsWith(QStringLiteral(".ptr")) || entry.size() <= 4)
            continue;
        const QString name = entry.chopped(4);
        const OffsetRecord record = readOffsetFile(state, folder, dir + name);
        const PlaceRecord saved = record.present ? ParsePlaceRecord(record.line) : PlaceRecord();
        if (saved.identity)
            indexPlace(index, *saved.identity, name, saved.length, saved.position, true);
    }
    return *state.record_index.insert(dir, index);
}

// Whether the first bytes of name's file are those id's fingerprint covers.
bool printMatches(const OwnFolder& folder, const QString& name, const WatchedIdentity& id)
{
    if (id.fingerprint.isEmpty())
        return false;
    const WatchedIdentity now = IdentityWithPrint(folder.Fd(), name, id.covered);
    return now.covered == id.covered && now.fingerprint == id.fingerprint;
}

// Whether the file at name (now, its look) is id's file: the same inode and
// birth time; without a birth time on either side, the same inode and first
// bytes.
bool isFileOf(const OwnFolder& folder, const QString& name, const WatchedIdentity& now, const WatchedIdentity& id)
{
    if (!now.valid() || now.inode != id.inode)
        return false;
    if (now.hasBirth && id.hasBirth)
        return now.sameFile(id);
    return printMatches(folder, name, id);
}

// The name id's file stands at in the folder now, found by one look at its
// inode (the folder listed at most once a pass) and confirmed by its birth
// time or first bytes; empty when it is nowhere.
QString searchByIdentity(RizEdaviState& state, const OwnFolder& folder, const QString& dir, const WatchedIdentity& id)
{
    const auto found = [&](bool fresh) {
        const QString name = passInodes(state, folder, dir, fresh).value(id.inode);
        return !name.isEmpty() && isFileOf(folder, name, IdentityAt(folder.Fd(), name), id) ? name : QString();
    };
    const QString name = found(false);
    return name.isEmpty() ? found(true) : name;
}

// A record whose file is no longer in its folder: said once, only where
// something of it may have been left unread.
void sayLeft(RizEdaviState& state, const QString& path, const PlaceRecord& saved)
{
    if (saved.position > saved.length)
        return;
    const QString line = QStringLiteral("Watched file no longer in its folder: %1 - read to position %2 of at least %3 bytes")
                             .arg(path)
                             .arg(saved.position)
                             .arg(saved.length);
    if (!state.offset_refusals_logged.contains(line)) {
        state.offset_refusals_logged.insert(line);
        logGeneral(line);
    }
}

// Writes the record of name's file (its identity with the fingerprint taken
// again until it covers its bytes) and sets its place in the index.
void recordAdding(RizEdaviState& state, const OwnFolder& folder, const QString& path, const QString& name,
                  qint64 length, qint64 position, WatchedIdentity& id)
{
    // Taken of the file at name only while it is still this one.
    if (id.fingerprint.isEmpty() || (id.covered < kFingerprintBytes && id.covered < length)) {
        const WatchedIdentity printed = IdentityWithPrint(folder.Fd(), name, length);
        if (!id.valid() || printed.sameFile(id))
            id = printed;
    }
    writeOffsetFile(state, folder, path, PlaceRecordText(length, position, id), placeAt(length, position));
    indexPlace(recordIndex(state, folder, folderOf(path)), id, name, length, position);
}

// Reads name's file from r, its record written after every piece.
void readAndRecord(RizEdaviState& state, const OwnFolder& folder, const QString& path, const QString& name, Reading& r,
                   FileMark& mark, double& start)
{
    state.source_name = SourceNameOf(name, false);
    WatchedIdentity id = IdentityAt(folder.Fd(), name);
    readingLoop(state, folder, path, name, r, mark, start,
                [&](const Reading& now) { recordAdding(state, folder, path, name, now.lengthUsed, now.position, id); });
}

// How a file is read on from a place: by its own record at its name (the
// Part's rule: a length as recorded reads nothing this pass), or as a file
// come from another name (Moved: a rotated log, or one that took a place
// from the index) or followed under a name no row reads (Followed), read
// to its end from the place whatever its length was: nothing else will
// make it grow. A Moved file's record is written at its name at once.
enum class PlaceRoad { Named, Moved, Followed };

// Reads name's file on from saved's place: a shorter file than recorded
// from its start, else from the place.
void readFromPlace(RizEdaviState& state, const OwnFolder& folder, const QString& path, const QString& name,
                   const PlaceRecord& saved, PlaceRoad road, FileMark& mark, double& start)
{
    const qint64 length = sizeOf(folder, name);
    const bool nothingNew = road == PlaceRoad::Named ? length == saved.length
                                                     : length >= saved.length && saved.position > length;
    if (nothingNew) {
        if (road == PlaceRoad::Moved) {
            WatchedIdentity id = IdentityAt(folder.Fd(), name);
            marked(mark, [&] { recordAdding(state, folder, path, name, saved.length, saved.position, id); });
        }
        return;
    }
    Reading r;
    r.position = length < saved.length ? 1 : saved.position;
    r.fixedLength = length;
    readAndRecord(state, folder, path, name, r, mark, start);
}

constexpr int kChain = 16;

bool followMoved(RizEdaviState& state, const OwnFolder& folder, const QString& path, const QString& name,
                 const PlaceRecord& saved, FileMark& mark, double& start, int depth);

// The file of saved's record, found at moved: the record that stands at
// moved (the file that was there before it, renamed on in its turn) is
// followed first, then this file is read to its end from its place and its
// record kept at its new name.
void readMoved(RizEdaviState& state, const OwnFolder& folder, const QString& movedPath, const QString& moved,
               const PlaceRecord& saved, FileMark& mark, double& start, int depth)
{
    const OffsetRecord there = readOffsetFile(state, folder, movedPath);
    if (there.passedOver)
        return;
    const PlaceRecord before = there.present ? ParsePlaceRecord(there.line) : PlaceRecord();
    if (before.identity && !before.identity->sameFile(*saved.identity) && depth < kChain &&
        !followMoved(state, folder, movedPath, moved, before, mark, start, depth + 1))
        sayLeft(state, movedPath, before);
    readFromPlace(state, folder, movedPath, moved, saved, PlaceRoad::Moved, mark, start);
}

// The file saved's record at name was for, when name holds another file
// now: known to the index at another name, it is followed there already;
// else it is looked for by its identity and read on (readMoved). False when
// it is nowhere in the folder.
bool followMoved(RizEdaviState& state, const OwnFolder& folder, const QString& path, const QString& name,
                 const PlaceRecord& saved, FileMark& mark, double& start, int depth)
{
    const QString dir = folderOf(path);
    const Index& index = recordIndex(state, folder, dir);
    if (const auto known = index.constFind(saved.identity->key()); known != index.cend() && known->name != name)
        return true;
    const QString moved = searchByIdentity(state, folder, dir, *saved.identity);
    if (moved.isEmpty() || moved == name)
        return false;
    readMoved(state, folder, dir + moved, moved, saved, mark, start, depth);
    return true;
}

// The place the file at name (now, its look) has in the index under another
// name (a rotated file come to a name its row reads too), confirmed by its
// first bytes where a birth time is missing.
std::optional<PlaceRecord> indexedPlace(RizEdaviState& state, const OwnFolder& folder, const QString& path,
                                        const QString& name, const WatchedIdentity& now)
{
    const Index& index = recordIndex(state, folder, folderOf(path));
    const auto known = index.constFind(now.key());
    if (known == index.cend() || known->name == name || !isFileOf(folder, name, now, known->identity))
        return std::nullopt;
    PlaceRecord place;
    place.length = known->length;
    place.position = known->position;
    place.identity = known->identity;
    return place;
}

// Where the file at name is read from, by its record (a folder that can be
// written). A record of its own file gives its place (an older record
// without identity too); one of the same file rewritten in place (its first
// bytes others) its start. A record of another file: that file, found by
// its identity under another name, is read to its end first, and when it is
// nowhere, a file at name with its first bytes and at least its length takes
// its place (a folder copied or restored: new inodes). Then the file at
// name takes the place its identity has in the index, else none (read from
// its start). fromElsewhere: the place is another name's.
std::optional<PlaceRecord> startingPlace(RizEdaviState& state, const OwnFolder& folder, const QString& path,
                                         const QString& name, const OffsetRecord& record, FileMark& mark,
                                         double& start, bool& fromElsewhere)
{
    const WatchedIdentity now = IdentityAt(folder.Fd(), name);
    const qint64 length = sizeOf(folder, name);
    fromElsewhere = false;
    if (record.present) {
        const PlaceRecord saved = ParsePlaceRecord(record.line);
        if (!saved.identity)
            return saved;
        if (isFileOf(folder, name, now, *saved.identity)) {
            const bool rewritten = length != saved.length && length >= saved.identity->covered &&
                                   !saved.identity->fingerprint.isEmpty() && !printMatches(folder, name, *saved.identity);
            return rewritten ? PlaceRecord() : saved;
        }
        if (!followMoved(state, folder, path, name, saved, mark, start, 0)) {
            // Its record then names the file it stands for now.
            fromElsewhere = true;
            if (length >= saved.length && printMatches(folder, name, *saved.identity))
                return saved;
            sayLeft(state, path, saved);
        }
        state.source_name = SourceNameOf(name, false);
    }
    fromElsewhere = true;
    return indexedPlace(state, folder, path, name, now);
}

void addingFile(RizEdaviState& state, const OwnFolder& folder, const FirstListing& listing, const QString& path,
                const QString& name, FileMark& mark, double& start)
{
    state.source_name = SourceNameOf(name, false);
    Reading r;
    const qint64 length = sizeOf(folder, name);
    // Where no record can be written, the place is kept in memory and read
    // as a record would be.
    const FirstPlaces places{placeAt(length, length + 1), placeAt(0, 1), addingPlace,
                             [](const KeptPlace& p, const WatchedIdentity& id) {
                                 return PlaceRecordText(p.length, p.position, id);
                             }};
    const KeptRoad road = keptRoad(state, folder, listing, path, name, places);
    if (road == KeptRoad::PassedOver)
        return;
    if (road == KeptRoad::Kept) {
        const KeptPlace kept = state.kept_places.value(path);
        if (length == kept.length)
            return;
        r.position = length < kept.length ? 1 : kept.position;
        r.fixedLength = length;
        readingLoop(state, folder, path, name, r, mark, start,
                    [&](const Reading& now) { movePlace(state, path, placeAt(now.lengthUsed, now.position)); });
        return;
    }
    const OffsetRecord record = readOffsetFile(state, folder, path);
    if (record.passedOver)
        return;
    bool fromElsewhere = false;
    const std::optional<PlaceRecord> place = startingPlace(state, folder, path, name, record, mark, start, fromElsewhere);
    if (mark.set)
        return;
    if (place) {
        readFromPlace(state, folder, path, name, *place, fromElsewhere ? PlaceRoad::Moved : PlaceRoad::Named, mark, start);
        return;
    }
    // No place: read from the start, the length measured anew each turn.
    readAndRecord(state, folder, path, name, r, mark, start);
}

// Removes the record at path while it is still id's (not one written there
// since for the file that came to the name).
void removeRecordOf(RizEdaviState& state, const OwnFolder& folder, const QString& path, const WatchedIdentity& id)
{
    const OffsetRecord record = readOffsetFile(state, folder, path);
    const PlaceRecord saved = record.present ? ParsePlaceRecord(record.line) : PlaceRecord();
    if (saved.identity && saved.identity->key() == id.key())
        removeOffsetFile(state, folder, path);
    else
        state.record_index[folderOf(path)].remove(id.key());
}

// Whether name matches the row's pattern, as the listing matches it.
bool rowReads(const WatchRow& row, const QString& name)
{
    const QString filter = row.fname == QStringLiteral("*.*") ? QStringLiteral("*") : row.fname;
    return QRegularExpression(QRegularExpression::wildcardToRegularExpression(filter), QRegularExpression::CaseInsensitiveOption)
        .match(name)
        .hasMatch();
}

// The records kept at names no row of the folder reads (a rotated log's new
// name): each file is followed, read as it grows, until it leaves the
// folder; then its record is removed, said once where something may have
// been left unread. The folder's first Adding row does it.
void followRecords(RizEdaviState& state, const QList<WatchRow>& rows, const WatchRow& row, const OwnFolder& folder,
                   const FirstListing& listing, double& start)
{
    const auto first = std::find_if(rows.begin(), rows.end(),
                                    [&](const WatchRow& w) { return w.fpath == row.fpath && w.file_type == 2; });
    if (first == rows.end() || &*first != &row || folderUnwritable(folder) != 0)
        return;
    const Index index = recordIndex(state, folder, row.fpath);
    for (const RizEdaviState::IndexedPlace& place : index) {
        // A file a row reads is read there; its record is looked after here
        // only once nothing stands at its name.
        struct stat st {};
        if (OutsideFiles::LookAtIn(folder.Fd(), place.name, st) &&
            std::any_of(rows.begin(), rows.end(), [&](const WatchRow& w) { return w.fpath == row.fpath && rowReads(w, place.name); }))
            continue;
        const QString path = row.fpath + place.name;
        FileMark mark;
        const WatchedIdentity now = IdentityAt(folder.Fd(), place.name);
        PlaceRecord saved;
        saved.length = place.length;
        saved.position = place.position;
        saved.identity = place.identity;
        if (isFileOf(folder, place.name, now, place.identity))
            readFromPlace(state, folder, path, place.name, saved, PlaceRoad::Followed, mark, start);
        else if (!followMoved(state, folder, path, place.name, saved, mark, start, 0)) {
            sayLeft(state, path, saved);
            removeRecordOf(state, folder, path, place.identity);
        }
        if (mark.set)
            logGeneral(QStringLiteral("Unable to process file: ") + path);
    }
}

// The places kept in memory at names no row of the folder reads (a log
// rotated by rename in a folder that keeps no record, or one whose record
// waits for a cause to pass): each file is read on from its place to its
// end as it grows, as a followed record's file is, until it leaves the
// folder or another file takes its name. The folder's first Adding row
// does it; a "Changing" or "Custom" place (a stamp) has no tail to read.
void followKeptPlaces(RizEdaviState& state, const QList<WatchRow>& rows, const WatchRow& row, const OwnFolder& folder,
                      double& start)
{
    const auto first = std::find_if(rows.begin(), rows.end(),
                                    [&](const WatchRow& w) { return w.fpath == row.fpath && w.file_type == 2; });
    if (first == rows.end() || &*first != &row)
        return;
    QStringList paths;
    for (auto it = state.kept_places.cbegin(); it != state.kept_places.cend(); ++it)
        if (it->stamp.isEmpty() && folderOf(it.key()) == row.fpath)
            paths.append(it.key());
    for (const QString& path : paths) {
        const QString name = OwnFolder::SplitPath(path).second;
        if (std::any_of(rows.begin(), rows.end(), [&](const WatchRow& w) { return w.fpath == row.fpath && rowReads(w, name); }))
            continue;
        const KeptPlace kept = state.kept_places.value(path);
        const WatchedIdentity now = IdentityAt(folder.Fd(), name);
        if (!now.valid() || (!kept.identity.isEmpty() && kept.identity != now.key())) {
            state.kept_places.remove(path);
            state.unwritten_records.remove(path);
            continue;
        }
        const qint64 length = sizeOf(folder, name);
        if (kept.position > length)
            continue;
        FileMark mark;
        Reading r;
        r.position = kept.position;
        r.fixedLength = length;
        state.source_name = SourceNameOf(name, false);
        readingLoop(state, folder, path, name, r, mark, start,
                    [&](const Reading& now) { movePlace(state, path, placeAt(now.lengthUsed, now.position)); });
        if (mark.set)
            logGeneral(QStringLiteral("Unable to process file: ") + path);
    }
}

// A Changing record of another file than the one at name now is none.
bool changingRecordHolds(const OwnFolder& folder, const QString& name, const OffsetRecord& record, const QString& stamp)
{
    if (!record.present)
        return false;
    const StampRecord saved = ParseStampRecord(record.line);
    return saved.stamp == stamp && (saved.key.isEmpty() || saved.key == IdentityAt(folder.Fd(), name).key());
}

void changingFile(RizEdaviState& state, const OwnFolder& folder, const FirstListing& listing, const QString& path,
                  const QString& name, FileMark& mark, double& start)
{
    const QString stamp = stampText(mtimeOf(folder, name));
    const FirstPlaces places{placeAt(0, 1, stamp), placeAt(0, 1),
                             [](const QString& line) { return placeAt(0, 1, ParseStampRecord(line).stamp); },
                             [](const KeptPlace& p, const WatchedIdentity& id) { return StampRecordText(p.stamp, id); }};
    const KeptRoad road = keptRoad(state, folder, listing, path, name, places);
    if (road == KeptRoad::PassedOver)
        return;
    const bool kept = road == KeptRoad::Kept;
    if (kept) {
        if (state.kept_places.value(path).stamp == stamp)
            return;
    } else {
        const OffsetRecord record = readOffsetFile(state, folder, path);
        if (record.passedOver || changingRecordHolds(folder, name, record, stamp))
            return;
    }
    state.source_name = SourceNameOf(name, false);
    Reading r;
    const WatchedIdentity id = IdentityAt(folder.Fd(), name);
    readingLoop(state, folder, path, name, r, mark, start, [&](const Reading&) {
        if (kept)
            movePlace(state, path, placeAt(0, 1, stamp));
        else
            writeOffsetFile(state, folder, path, StampRecordText(stamp, id), placeAt(0, 1, stamp));
    });
}

// The record of path that waits for its cause to pass, tried once more at
// the pass: one that stands is rewritten in place first (its bytes take no
// new block of a full disk), else a record is made anew. Once written, the
// file goes on from its record, as it did before.
void retryRecord(RizEdaviState& state, const OwnFolder& folder, const QString& path)
{
    const auto record = state.unwritten_records.find(path);
    if (record == state.unwritten_records.end())
        return;
    const auto kept = state.kept_places.constFind(path);
    if (kept == state.kept_places.cend()) {
        state.unwritten_records.erase(record);
        return;
    }
    // The record is written in the form a start reads, the file's identity
    // with it, as the scan would have written it.
    const QString watched = OwnFolder::SplitPath(path).second;
    const QString text = record->stamped
                             ? StampRecordText(kept->stamp, IdentityAt(folder.Fd(), watched))
                             : PlaceRecordText(kept->length, kept->position,
                                               IdentityWithPrint(folder.Fd(), watched, kept->length));
    const QByteArray bytes = text.toLatin1() + "\r\n";
    const QString name = offsetName(path);
    if (!folder.IsOpen() || (!folder.RewriteInPlace(name, bytes) && !folder.WriteBytes(name, bytes))) {
        record->cause = !folder.IsOpen() ? EACCES : errno != 0 ? errno : EIO;
        return;
    }
    state.unwritten_records.erase(record);
    state.kept_places.remove(path);
}

// Whether the folder as opened holds a batch file of that name (a link
// there counts, as the program rule then judges it).
bool holdsBatch(const OwnFolder& folder, const QString& name)
{
    struct stat st {};
    return OutsideFiles::LookAtIn(folder.Fd(), name, st) && !S_ISDIR(st.st_mode);
}

void oneFile(RizEdaviState& state, const WatchRow& row, const OwnFolder& folder, const FirstListing& listing,
             const QString& name, double& start)
{
    FileMark mark;
    const QString path = row.fpath + name;
    const QString visible = row.fpath + QStringLiteral("preprocv.bat");
    const QString hidden = row.fpath + QStringLiteral("preproc.bat");
    // A batch file the program rule refused never ran: the file is left
    // unread this pass rather than taken as if it had been pre-processed.
    // The batch is handed the file by its path: the program rule runs one
    // only from a folder whose whole way is root's or the service's and
    // nobody else's to write, where that path names the file opened here.
    bool refused = false;
    if (holdsBatch(folder, QStringLiteral("preprocv.bat"))) {
        logDetail(QStringLiteral("Pre-processing file (visible): ") + name);
        mdlZLCommon::RunBatchFile(visible, path, &refused);
    } else if (holdsBatch(folder, QStringLiteral("preproc.bat"))) {
        logDetail(QStringLiteral("Pre-processing file: ") + name);
        mdlZLCommon::RunBatchFile(hidden, path, &refused);
    }
    if (refused)
        return;
    retryRecord(state, folder, path);
    switch (row.file_type) {
    case 0:
        standardFile(state, row, folder, listing, path, name, mark);
        break;
    case 1:
        customFile(state, folder, listing, path, name, mark, start);
        break;
    case 2:
        addingFile(state, folder, listing, path, name, mark, start);
        break;
    case 3:
        changingFile(state, folder, listing, path, name, mark, start);
        break;
    default:
        break;
    }
    if (mark.set) {
        logGeneral(QStringLiteral("Unable to process file: ") + path);
        logGeneral(QStringLiteral("Error: ") + QString::number(mark.number) + QLatin1Char(' ') + mark.description);
        if (!WatchedCopies::MoveToBad(state, folder, name)) {
            logGeneral(QStringLiteral("Unable to move file to bad folder"));
            // A file whose record could not be written stays where it is:
            // it goes on from the place the record would have held.
            if (state.kept_places.contains(path))
                sayKept(state, path, false);
        } else {
            removeOffsetFile(state, folder, path);
            state.kept_places.remove(path);
            state.unwritten_records.remove(path);
        }
    }
}

// The regular files of the folder as opened that match the row's pattern,
// in name order regardless of case, at most kMaxFiles, then oldest first
// (whole seconds, the listing's order kept among equals). Links are never
// listed: their paths go to links. The scan's own offset and temporary
// files are never watched files, nor is one that was handed over but could
// not be removed: none of them takes a place among the pass's files.
QStringList watchedFiles(const RizEdaviState& state, const WatchRow& row, const OwnFolder& folder, QStringList& links)
{
    QList<OutsideFiles::Entry> files;
    for (const OutsideFiles::Entry& e : OutsideFiles::ListFolderAt(folder.Fd(), row.fname)) {
        if (S_ISLNK(e.st.st_mode))
            links.append(row.fpath + e.name);
        else if (S_ISREG(e.st.st_mode) && files.size() < kMaxFiles && !ownFile(e.name) &&
                 !state.undeletable.contains(FileIdentity(row.fpath + e.name, e.st)))
            files.append(e);
    }
    std::stable_sort(files.begin(), files.end(), [](const OutsideFiles::Entry& a, const OutsideFiles::Entry& b) {
        return a.st.st_mtim.tv_sec < b.st.st_mtim.tv_sec;
    });
    QStringList names;
    for (const OutsideFiles::Entry& e : files)
        names.append(e.name);
    return names;
}

// The run's first listing of the row's folder (see RizEdaviState), made at
// the first pass that reads the row and can read the folder: every regular
// file of it, not only the row's pattern nor only a pass's share. A folder
// whose entries cannot be read now is listed at a later pass: an empty
// listing would take every file for one that came during the run.
FirstListing firstListing(RizEdaviState& state, const WatchRow& row, const OwnFolder& folder)
{
    const QString key = row.fpath + QLatin1Char('\n') + row.fname + QLatin1Char('\n') + QString::number(row.file_type);
    if (const auto listed = state.first_listings.constFind(key); listed != state.first_listings.cend())
        return *listed;
    FirstListing listing;
    if (::faccessat(folder.Fd(), ".", R_OK, AT_EACCESS) != 0)
        return listing;
    for (const OutsideFiles::Entry& e : OutsideFiles::ListFolderAt(folder.Fd(), QStringLiteral("*"), true)) {
        const WatchedIdentity id = S_ISREG(e.st.st_mode) ? IdentityAt(folder.Fd(), e.name) : WatchedIdentity();
        if (id.valid())
            listing.insert(id.key(), {qint64(e.st.st_size), qint64(e.st.st_mtim.tv_sec)});
    }
    state.first_listings.insert(key, listing);
    return listing;
}

// The watched folder the records being read come from, for the copies the
// acceptance makes into process/ and bad/: made inside it as opened.
struct WatchedSource {
    WatchedSource(RizEdaviState& state, const OwnFolder& folder) : state_(state) { state_.source_folder = &folder; }
    ~WatchedSource() { state_.source_folder = nullptr; }
    WatchedSource(const WatchedSource&) = delete;
    WatchedSource& operator=(const WatchedSource&) = delete;

private:
    RizEdaviState& state_;
};

}  // namespace

QList<WatchRow> ReadWatchRows(DBObject& db)
{
    return Guarded(kProc, [&] {
        QList<WatchRow> list;
        auto rs = db.OpenRecordset(
            QStringLiteral("SELECT \"user\", \"frm\", \"fname\", \"fpath\", \"file_type\" FROM \"asciitable\""), 8, true, true);
        for (; !rs->Eof(); rs->MoveNext()) {
            WatchRow w;
            w.user = mdlDatabase::NzText(rs->Fields(QStringLiteral("user")));
            w.frm = mdlDatabase::NzText(rs->Fields(QStringLiteral("frm")));
            w.fname = mdlDatabase::NzText(rs->Fields(QStringLiteral("fname")));
            w.fpath = mdlDatabase::NzText(rs->Fields(QStringLiteral("fpath")));
            w.file_type = rs->Fields(QStringLiteral("file_type")).toCLng().value_or(0);
            list.append(w);
        }
        return list;
    });
}

void scan_for_files(RizEdaviState& state)
{
    ctx().ErrorCount = 0;
    ctx().ErrorStage = 0;
    state.pass_inodes.clear();
    const QList<WatchRow> rows = ReadWatchRows(*state.db);
    for (const WatchRow& row : rows) {
        state.row_recipient = row.user;
        state.row_sender = row.frm;
        if (!mdlZLCommon::isdir(row.fpath)) {
            if (state.first_input_pass)
                logGeneral(QStringLiteral("Unable to access folder: ") + row.fpath);
            continue;
        }
        // Every type's files are listed, read, removed and moved inside
        // the folder as opened here; a folder refused holds no file read
        // this run, and one that cannot be opened none this pass.
        const OwnFolder folder = watchedFolder(state, row.fpath);
        if (!folder.IsOpen())
            continue;
        if (state.unhide_files)
            UnhideFilesAt(folder.Fd(), row.fname);
        const FirstListing listing = firstListing(state, row, folder);
        QStringList links;
        const QStringList names = watchedFiles(state, row, folder, links);
        LogLinksOnce(state, links);
        const WatchedSource source(state, folder);
        double start = SecondsOfDay(state.now());
        for (const QString& name : names) {
            if (!BudgetLasts(start, state.now(), kBudgetSeconds))
                break;
            oneFile(state, row, folder, listing, name, start);
            mdlZLCommon::WaitMs(0);
        }
        followRecords(state, rows, row, folder, listing, start);
        followKeptPlaces(state, rows, row, folder, start);
    }
}

void SayUnwrittenRecords(const RizEdaviState& state)
{
    for (auto it = state.unwritten_records.cbegin(); it != state.unwritten_records.cend(); ++it) {
        const QString& path = it.key();
        const auto kept = state.kept_places.constFind(path);
        if (kept == state.kept_places.cend())
            continue;
        const QString cause = QString::fromLocal8Bit(std::strerror(it->cause));
        QString what;
        if (it->stamped)
            what = QStringLiteral("what %1 holds may be paged again").arg(path);
        else if (kept->position > it->from)
            what = QStringLiteral("what %1 holds from byte %2 to byte %3 may be paged again")
                       .arg(path)
                       .arg(it->from)
                       .arg(kept->position - 1);
        else
            continue;
        logGeneral(QStringLiteral("Offset file not written by the stop (%1): %2.ptr - ").arg(cause, path) + what);
    }
}

}  // namespace RizEdavi
