#include "shared/files/KeptOutcomes.h"
#include "shared/files/WriteAll.h"

#include "shared/files/KeptFile.h"
#include "shared/files/OwnFolder.h"
#include "shared/log/ZlError.h"
#include "shared/log/mdlZLErrorLogging.h"

#include <QDataStream>
#include <QFile>
#include <QFileInfo>

#include <limits>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace KeptOutcomes {

namespace {

// "ZLO4": values, the row's identity, what follows the write and the
// delivery procedure that reached it. "ZLO3", the release before, held all
// but the procedure; "ZLO2" the row's values alone; "ZLO1" was an earlier
// release's file of statement text.
constexpr quint32 kMagic = 0x5a4c4f34;
constexpr quint32 kFollowMagic = 0x5a4c4f33;
constexpr quint32 kValuesMagic = 0x5a4c4f32;
constexpr quint32 kStatementsMagic = 0x5a4c4f31;
// Far above what one connector keeps: one outcome per row it held.
constexpr qint32 kMaxOutcomes = 1000000;
constexpr qint64 kMaxBytes = 256LL * 1024 * 1024;

void line(const QString& text)
{
    mdlZLErrorLogging::LogEvent(QStringLiteral("general"), QStringLiteral("monitor/disk"), QStringLiteral("general"),
                                text);
}

QString accountName(uid_t uid)
{
    if (const passwd* pw = ::getpwuid(uid))
        return QString::fromLocal8Bit(pw->pw_name);
    return QString::number(uid);
}

bool knownKind(quint8 k) { return k >= quint8(Outcome::Kind::Delivered) && k <= quint8(Outcome::Kind::Command); }

struct Fd {
    int fd = -1;
    ~Fd()
    {
        if (fd >= 0)
            ::close(fd);
    }
};

// Why the file opened as fd is not the service's to read; empty when it is.
QString notOwn(int fd)
{
    struct stat st;
    if (::fstat(fd, &st) != 0)
        return QString::fromLocal8Bit(::strerror(errno));
    if (!S_ISREG(st.st_mode))
        return QStringLiteral("no regular file");
    if (st.st_uid != ::geteuid() || (st.st_mode & 077) != 0)
        return QStringLiteral("not the service's own: owner %1, mode %2")
            .arg(accountName(st.st_uid))
            .arg(st.st_mode & 07777, 4, 8, QLatin1Char('0'));
    if (st.st_size > kMaxBytes)
        return QStringLiteral("too large");
    return QString();
}

// As much as could be read: a read that fails part way leaves what came
// before it, to be decoded as far as it is whole.
QByteArray readAll(int fd)
{
    QByteArray bytes;
    ReadUpTo(fd, bytes, std::numeric_limits<qint64>::max());
    return bytes;
}

// The outcomes bytes hold, as many as were whole; whole says whether that
// was all of it.
QList<Outcome> decode(const QByteArray& bytes, bool& whole, bool& statements)
{
    QDataStream s(bytes);
    s.setVersion(QDataStream::Qt_6_4);
    quint32 magic = 0;
    qint32 count = 0;
    s >> magic >> count;
    statements = magic == kStatementsMagic;
    QList<Outcome> out;
    whole = false;
    if ((magic != kMagic && magic != kFollowMagic && magic != kValuesMagic) || count < 0 || count > kMaxOutcomes)
        return out;
    for (qint32 i = 0; i < count; ++i) {
        Outcome o;
        quint8 kind = 0;
        s >> kind >> o.messageId >> o.dialer >> o.time >> o.ordinix >> o.retries >> o.server >> o.recipient >>
            o.carrier >> o.text >> o.zeroRetries;
        if (magic == kMagic || magic == kFollowMagic) {
            qint32 lines = 0;
            s >> o.requested >> o.transaction >> o.why >> lines;
            if (lines < 0 || lines > 64)
                return out;
            for (qint32 l = 0; l < lines && s.status() == QDataStream::Ok; ++l) {
                Line line;
                s >> line.level >> line.destinations >> line.event >> line.text;
                o.lines << line;
            }
            Notice& n = o.notice;
            s >> o.asciiPath >> o.goodFile >> o.messageFile >> n.type >> n.message >> n.errorMessage >>
                n.rovEridEnabled >> n.mailDomain >> n.postmaster >> n.mailOutDir >> n.frm >> n.originalRecipient >>
                n.lastRecipient >> n.carrier >> n.user >> n.pagerId >> n.requested;
            s >> o.badFile >> o.badRecord >> o.badUser >> o.badFrm >> o.badText >> o.badMessageFile;
            if (magic == kMagic)
                s >> o.procedure;
        }
        if (s.status() != QDataStream::Ok || !knownKind(kind) || o.messageId <= 0)
            return out;
        o.kind = Outcome::Kind(kind);
        out << o;
    }
    whole = s.status() == QDataStream::Ok && s.atEnd();
    return out;
}

}  // namespace

QString FileOf(const QString& dbDir, int connector)
{
    return dbDir + QStringLiteral("zlconnector") + QString::number(connector) + QStringLiteral(".outcomes");
}

QByteArray Encode(const QList<Outcome>& outcomes)
{
    QByteArray bytes;
    QDataStream s(&bytes, QIODevice::WriteOnly);
    s.setVersion(QDataStream::Qt_6_4);
    s << kMagic << qint32(outcomes.size());
    for (const Outcome& o : outcomes) {
        s << quint8(o.kind) << o.messageId << o.dialer << o.time << o.ordinix << o.retries << o.server << o.recipient
          << o.carrier << o.text << o.zeroRetries;
        s << o.requested << o.transaction << o.why << qint32(o.lines.size());
        for (const Line& line : o.lines)
            s << line.level << line.destinations << line.event << line.text;
        const Notice& n = o.notice;
        s << o.asciiPath << o.goodFile << o.messageFile << n.type << n.message << n.errorMessage << n.rovEridEnabled
          << n.mailDomain << n.postmaster << n.mailOutDir << n.frm << n.originalRecipient << n.lastRecipient
          << n.carrier << n.user << n.pagerId << n.requested;
        s << o.badFile << o.badRecord << o.badUser << o.badFrm << o.badText << o.badMessageFile;
        s << o.procedure;
    }
    return bytes;
}

Reading Read(const QString& path, bool setAside)
{
    Reading r;
    const QFileInfo info(path);
    // Opened inside its folder as the rule opens that, never through a link.
    const OwnFolder folder(info.absolutePath());
    if (!folder.IsOpen()) {
        if (!folder.Missing()) {
            r.whole = false;
            if (setAside)
                line(folder.RefusalLine());
        }
        return r;
    }
    Fd in;
    in.fd = ::openat(folder.Fd(), QFile::encodeName(info.fileName()).constData(),
                     O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (in.fd < 0 && errno == ENOENT)
        return r;
    QString why = in.fd < 0 ? (errno == ELOOP ? QStringLiteral("a link") : QString::fromLocal8Bit(::strerror(errno)))
                            : notOwn(in.fd);
    bool statements = false;
    if (why.isEmpty()) {
        bool whole = false;
        r.outcomes = decode(readAll(in.fd), whole, statements);
        if (!whole)
            why = statements ? QStringLiteral("statements of an earlier release, not used") : QStringLiteral("damaged");
    } else {
        // Nothing of a file that is not the service's own is used.
        r.outcomes.clear();
    }
    if (why.isEmpty())
        return r;
    r.whole = false;
    if (!setAside)
        return r;
    // Kept for a person to look at, beside any set aside before, and never
    // replaced by the next save.
    const QString placed = KeptFile::SetAside(path);
    line(QStringLiteral("Kept outcomes file not readable (") + why + QStringLiteral("): ") + path +
         QStringLiteral(" set aside as ") + placed);
    return r;
}

}  // namespace KeptOutcomes
