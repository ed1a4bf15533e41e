/*
 * Tells files apart by what statx reports, inode and birth time, and by a SHA-256 print of their
 * first bytes. An identity is taken either by name inside an open directory or from a file just
 * opened, and the second way adds the print. It is then written as colon-separated text, which
 * place records carry whole and stamp records carry only as the shorter key. Since that text holds
 * no comma, the records can use commas between their own fields.
 */
#include "inputs/ascii/WatchedIdentity.h"

#include "shared/files/OutsideFiles.h"

#include <QCryptographicHash>
#include <QFile>
#include <QStringList>
#include <QtGlobal>

#include <algorithm>
#include <atomic>

#include <fcntl.h>
#include <sys/stat.h>

namespace RizEdavi {

namespace {

// Shared by the whole process and read at each look, so a change leaves identities already taken
// as they were.
std::atomic<bool> birthWithheld{false};

// The identity of what statx found, at dir and name (flags as statx takes
// them).
WatchedIdentity looked(int dir, const char* name, int flags)
{
    WatchedIdentity id;
    struct statx sx {};
    if (::statx(dir, name, flags | AT_SYMLINK_NOFOLLOW | AT_STATX_SYNC_AS_STAT, STATX_INO | STATX_BTIME, &sx) != 0 ||
        (sx.stx_mask & STATX_INO) == 0)
        return id;
    id.inode = sx.stx_ino;
    // A file system that keeps no birth time (or gives it as zero) leaves
    // the inode alone to say which file it is.
    if (!birthWithheld && (sx.stx_mask & STATX_BTIME) != 0 && (sx.stx_btime.tv_sec != 0 || sx.stx_btime.tv_nsec != 0)) {
        id.hasBirth = true;
        id.birthSeconds = sx.stx_btime.tv_sec;
        id.birthNanos = sx.stx_btime.tv_nsec;
    }
    return id;
}

// The nanoseconds are not padded: 5 s and 7 ns give "5.7", two whole numbers around a dot and not
// a decimal fraction. Parse reads them back the same way.
QString birthText(const WatchedIdentity& id)
{
    return id.hasBirth ? QString::number(id.birthSeconds) + QLatin1Char('.') + QString::number(id.birthNanos) : QString();
}

// Twenty digits is the length of the largest unsigned 64-bit number. A 20-digit text can still
// overflow, so callers also check the conversion's ok flag. As no sign gets through, Parse needs
// only upper bounds.
bool digits(QStringView s) { return !s.isEmpty() && s.size() <= 20 && std::all_of(s.begin(), s.end(), [](QChar c) { return c.isDigit() && c.unicode() < 128; }); }

}  // namespace

// The print plays no part here. When either side lacks a birth time, equal inodes are enough.
bool WatchedIdentity::sameFile(const WatchedIdentity& other) const
{
    if (!valid() || inode != other.inode)
        return false;
    if (hasBirth && other.hasBirth)
        return birthSeconds == other.birthSeconds && birthNanos == other.birthNanos;
    return true;
}

// Leaves out the print, so the key stays the same when the file's content changes.
QString WatchedIdentity::key() const { return QString::number(inode) + QLatin1Char(':') + birthText(*this); }

QString WatchedIdentity::text() const
{
    return key() + QLatin1Char(':') + QString::number(covered) + QLatin1Char(':') + QString::fromLatin1(fingerprint);
}

std::optional<WatchedIdentity> WatchedIdentity::Parse(QStringView text)
{
    const QList<QStringView> parts = text.split(QLatin1Char(':'));
    if (parts.size() != 4 || !digits(parts[0]))
        return std::nullopt;
    WatchedIdentity id;
    bool ok = false;
    id.inode = parts[0].toULongLong(&ok);
    if (!ok || id.inode == 0)
        return std::nullopt;
    // An empty part is valid: it is what birthText writes when there is no birth time.
    if (!parts[1].isEmpty()) {
        const QList<QStringView> birth = parts[1].split(QLatin1Char('.'));
        if (birth.size() != 2 || !digits(birth[0]) || !digits(birth[1]))
            return std::nullopt;
        id.hasBirth = true;
        id.birthSeconds = birth[0].toLongLong(&ok);
        bool nanosOk = false;
        id.birthNanos = birth[1].toLongLong(&nanosOk);
        if (!ok || !nanosOk || id.birthNanos > 999999999)
            return std::nullopt;
    }
    if (!digits(parts[2]))
        return std::nullopt;
    id.covered = parts[2].toLongLong(&ok);
    if (!ok || id.covered > kFingerprintBytes)
        return std::nullopt;
    const QByteArray hex = parts[3].toLatin1();
    const bool isHex = std::all_of(hex.begin(), hex.end(), [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); });
    // A SHA-256 print is 64 hex digits. With nothing covered it may be empty or full, because
    // hashing zero bytes also gives 64 digits.
    if (!isHex || (hex.size() != 64 && !(hex.isEmpty() && id.covered == 0)))
        return std::nullopt;
    id.fingerprint = hex;
    return id;
}

WatchedIdentity IdentityAt(int dir, const QString& name)
{
    const QByteArray native = QFile::encodeName(name);
    // A slash would let the name lead out of dir.
    if (name.isEmpty() || name.contains(QLatin1Char('/')))
        return {};
    return looked(dir, native.constData(), 0);
}

QByteArray FingerprintOf(const QByteArray& bytes)
{
    return QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex();
}

WatchedIdentity IdentityWithPrint(int dir, const QString& name, qint64 length)
{
    QFile f;
    if (!OutsideFiles::OpenWhenFreeAt(f, dir, name, false))
        return IdentityAt(dir, name);
    // The look and the bytes are of the one file opened, whatever comes to
    // its name meanwhile.
    WatchedIdentity id = looked(f.handle(), "", AT_EMPTY_PATH);
    // A negative length reads nothing, and a shorter file gives less than asked: length 100 on a
    // 40-byte file makes covered 40.
    const QByteArray first = f.read(qBound<qint64>(0, length, kFingerprintBytes));
    id.covered = first.size();
    id.fingerprint = FingerprintOf(first);
    return id;
}

PlaceRecord ParsePlaceRecord(const QString& line)
{
    const QStringList parts = line.split(QLatin1Char(','));
    PlaceRecord r;
    r.fields = int(parts.size());
    // Missing or unreadable numbers become 0, and position is then raised to 1: "120" gives length
    // 120, position 1 and one field. A third field that fails to parse leaves identity empty while
    // fields stays 3.
    r.length = parts.value(0).toLongLong();
    r.position = qMax<qint64>(1, parts.value(1).toLongLong());
    if (parts.size() == 3)
        r.identity = WatchedIdentity::Parse(parts[2]);
    return r;
}

QString PlaceRecordText(qint64 length, qint64 position, const WatchedIdentity& id)
{
    const QString place = QString::number(length) + QLatin1Char(',') + QString::number(position);
    return id.valid() ? place + QLatin1Char(',') + id.text() : place;
}

StampRecord ParseStampRecord(const QString& line)
{
    // The stamp holds no comma: what follows the first is the key.
    const qsizetype comma = line.indexOf(QLatin1Char(','));
    if (comma < 0)
        return {line, QString()};
    return {line.left(comma), line.mid(comma + 1)};
}

QString StampRecordText(const QString& stamp, const WatchedIdentity& id)
{
    // Without a valid identity no comma is written, and ParseStampRecord then returns an empty
    // key.
    return id.valid() ? stamp + QLatin1Char(',') + id.key() : stamp;
}

void WithholdBirthTimes(bool withhold) { birthWithheld = withhold; }

}  // namespace RizEdavi
