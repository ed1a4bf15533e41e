/*
 * Keeps a copy that did not fit on its target's disk from being tried again at every pass. Copy
 * and Fits first ask waits whether an earlier want of room still holds, then run or judge the
 * copy. A new want of room goes through remember into state.copies_without_room, the set that
 * waits reads. For a copy the caller writes itself, Fits comes before the writing and DidNotFit
 * after its failure.
 */
#include "inputs/ascii/WatchedCopies.h"

#include "inputs/ascii/Acceptance.h"
#include "inputs/ascii/RizEdaviReaders.h"
#include "shared/files/OutsideFiles.h"
#include "shared/files/OwnFolder.h"
#include "shared/files/WriteAll.h"
#include "shared/files/mdlZLCommonFiles.h"

#include <cerrno>
#include <cstring>

#include <sys/stat.h>

namespace RizEdavi::WatchedCopies {

namespace {

// The remembered set's key: the file as it stands, and the folder it was
// to be copied into. Empty when the file is not there to look at.
QString keyOf(const OwnFolder& from, const QString& name, const QString& toPath)
{
    struct stat st {};
    if (!OutsideFiles::LookAtIn(from.Fd(), name, st))
        return QString();
    return FileIdentity(from.Path() + name, st) + QLatin1Char('\n') + toPath;
}

bool waits(RizEdaviState& state, const OwnFolder& from, const QString& name, int toDir, const QString& toPath)
{
    // A file that is gone gives an empty key, which remember never stores, so it does not wait.
    const auto it = state.copies_without_room.find(keyOf(from, name, toPath));
    if (it == state.copies_without_room.end() || !it->waits)
        return false;
    // More room than when it did not fit: worth another try.
    if (RoomOn(toDir) > it->room) {
        // The entry stays with waits off: should the next try fail too, remember finds the key and
        // logs no second line.
        it->waits = false;
        return false;
    }
    return true;
}

void remember(RizEdaviState& state, const OwnFolder& from, const QString& name, int toDir, const QString& toPath,
              int err)
{
    const QString key = keyOf(from, name, toPath);
    if (key.isEmpty())
        return;
    // Asked before operator[] below, which inserts the key and would make every failure look
    // already said.
    const bool said = state.copies_without_room.contains(key);
    RizEdaviState::CopyWithoutRoom& copy = state.copies_without_room[key];
    // Taken anew at each failure: noted at 100 bytes free and failed again at 150, the copy next
    // waits for more than 150.
    copy.room = RoomOn(toDir);
    copy.waits = true;
    if (said)
        return;
    Log(QStringLiteral("general"), QStringLiteral("monitor/disk"),
        QStringLiteral("Unable to copy watched file (%1): %2 to %3 - tried again when the file changes or that disk has more room")
            .arg(QString::fromLocal8Bit(std::strerror(err)), from.Path() + name, toPath));
}

}  // namespace

bool Waits(RizEdaviState& state, const OwnFolder& from, const QString& name, int toDir, const QString& toPath)
{
    return waits(state, from, name, toDir, toPath);
}

bool NoRoom(int err) { return err == ENOSPC || err == EDQUOT || err == EFBIG; }

bool DidNotFit(RizEdaviState& state, const OwnFolder& from, const QString& name, int toDir, const QString& toPath,
               int err)
{
    if (!NoRoom(err))
        return false;
    remember(state, from, name, toDir, toPath, err);
    return true;
}

CopyEnd Copy(RizEdaviState& state, const OwnFolder& from, const QString& name, int toDir, const QString& toPath,
             int tries, const std::function<bool()>& step)
{
    if (waits(state, from, name, toDir, toPath))
        return CopyEnd::Waits;
    int noRoom = 0;
    const bool done = mdlZLCommon::RetryStep(tries, 0.5, [&] {
        if (step())
            return true;
        // Another try would fill the disk again for the same end.
        if (NoRoom(errno))
            noRoom = errno;
        // True here only stops the tries, so done may be true without a copy; noRoom has to be
        // looked at before done.
        return noRoom != 0;
    });
    if (noRoom != 0) {
        remember(state, from, name, toDir, toPath, noRoom);
        return CopyEnd::NoRoom;
    }
    return done ? CopyEnd::Done : CopyEnd::Failed;
}

CopyEnd Fits(RizEdaviState& state, const OwnFolder& from, const QString& name, int toDir, const QString& toPath,
             qint64 need)
{
    if (waits(state, from, name, toDir, toPath))
        return CopyEnd::Waits;
    const qint64 room = RoomOn(toDir);
    // A need equal to the room passes, and a negative room refuses nothing.
    if (room >= 0 && need > room) {
        remember(state, from, name, toDir, toPath, ENOSPC);
        return CopyEnd::NoRoom;
    }
    return CopyEnd::Done;
}

bool MoveToBad(RizEdaviState& state, const OwnFolder& from, const QString& name)
{
    const OwnFolder bad = OpenSubfolder(state, QStringLiteral("bad"));
    if (!bad.IsOpen())
        return false;
    // Waits, NoRoom and Failed all come back as false.
    return Copy(state, from, name, bad.Fd(), bad.Path(), 3, [&] { return bad.MoveFrom(from, name, name); }) ==
           CopyEnd::Done;
}

}  // namespace RizEdavi::WatchedCopies
