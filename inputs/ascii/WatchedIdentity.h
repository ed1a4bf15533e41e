// The identity of a watched file: what follows it under any name in its
// folder, as the readers of rotated logs follow a file. Its inode and, where
// the file system keeps one, its birth time say which file it is; the
// fingerprint (a SHA-256 of its first bytes, at most 1,024) finds it again
// where neither lasts (a folder copied or restored). No device number: a
// record lies in its file's folder, and devices are numbered anew at mount
// time. A look that fails gives an identity that is none (valid() false).
#pragma once

#include <QByteArray>
#include <QString>
#include <QStringView>

#include <optional>

namespace RizEdavi {

struct WatchedIdentity {
    quint64 inode = 0;
    bool hasBirth = false;
    qint64 birthSeconds = 0;
    qint64 birthNanos = 0;
    qint64 covered = 0;      // the bytes the fingerprint covers
    QByteArray fingerprint;  // SHA-256 of them, lower-case hex; empty: none taken

    bool valid() const { return inode != 0; }
    // The same file: the same inode, and the same birth time where both
    // looks have one.
    bool sameFile(const WatchedIdentity& other) const;
    // The key the run's memory holds it by: its inode and birth time.
    QString key() const;
    // The record's form, "ino:bsec.bnsec:n:hex" ("ino::n:hex" without a
    // birth time).
    QString text() const;
    // An identity of that form; nothing for any other text.
    static std::optional<WatchedIdentity> Parse(QStringView text);
};

// How many first bytes a fingerprint covers at most.
constexpr qint64 kFingerprintBytes = 1024;

// The identity of name in the folder open at dir (never following a link),
// without a fingerprint.
WatchedIdentity IdentityAt(int dir, const QString& name);
// The SHA-256 (lower-case hex) of bytes.
QByteArray FingerprintOf(const QByteArray& bytes);
// The identity of name with the fingerprint of its first min(length,
// kFingerprintBytes) bytes; without one when the file cannot be read.
WatchedIdentity IdentityWithPrint(int dir, const QString& name, qint64 length);

// An Adding record (a Custom file's place cut by the budget the same):
// "length,position,identity". An older one without the identity, or with
// one that does not read, is read by its first two fields, as before.
struct PlaceRecord {
    qint64 length = 0;
    qint64 position = 1;
    std::optional<WatchedIdentity> identity;
    int fields = 0;  // how many the text held
};
PlaceRecord ParsePlaceRecord(const QString& line);
QString PlaceRecordText(qint64 length, qint64 position, const WatchedIdentity& id);
// A Changing record: its stamp text ("#yyyy-MM-dd HH:mm:ss#"), a comma and
// the file's identity key (inode and birth time); an older one holds the
// stamp alone (key empty).
struct StampRecord {
    QString stamp;
    QString key;
};
StampRecord ParseStampRecord(const QString& line);
QString StampRecordText(const QString& stamp, const WatchedIdentity& id);

// A seam for the tests: true withholds every birth time, as a file system
// that keeps none does.
void WithholdBirthTimes(bool withhold);

}  // namespace RizEdavi
