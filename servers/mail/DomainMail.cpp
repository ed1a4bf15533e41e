#include "servers/mail/DomainMail.h"

#include "servers/common/ServerLog.h"
#include "servers/common/TSShared.h"
#include "servers/mail/MailFiles.h"
#include "servers/mail/MailFilters.h"
#include "servers/mail/MailSettings.h"
#include "servers/mail/SmtpDelivery.h"
#include "shared/files/FileMaker.h"
#include "shared/files/FolderMaker.h"
#include "shared/files/MailboxFolders.h"
#include "shared/files/OutsideFiles.h"
#include "shared/files/OwnFolder.h"
#include "shared/files/WriteAll.h"
#include "shared/files/mdlZLCommonFiles.h"
#include "shared/process/ServiceHost.h"
#include "shared/text/Cp1252.h"

#include <QDateTime>
#include <QFile>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>
#include <optional>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace DomainMail {

namespace {

const QString kDomainFile = QStringLiteral(".dpc");
const QString kRecord = QStringLiteral(".owed");

// The sorted recipient list: order and duplicates without regard to case.
void addSorted(QStringList& list, const QString& item)
{
    const auto at = std::lower_bound(list.begin(), list.end(), item, [](const QString& a, const QString& b) {
        return a.compare(b, Qt::CaseInsensitive) < 0;
    });
    if (at != list.end() && at->compare(item, Qt::CaseInsensitive) == 0)
        return;
    list.insert(at, item);
}

// The first line of a mailbox's "alias" file, in the codec the alias page
// writes, read inside the mailbox folder as opened: none when there is no
// such file or only one the family does not take as its own (passed over
// with its line in log, as the SMTP filing passes it: the copy stays the
// mailbox's), "" when it is empty or cannot be read.
std::optional<QString> aliasTarget(const FolderMaker::Opened& box, TLog& log)
{
    QByteArray bytes;
    QString passedOver;
    if (!MailFiles::ReadFileIn(box.Fd(), "alias", bytes, 1 << 20, nullptr, &passedOver)) {
        if (!passedOver.isEmpty()) {
            log.Add(QStringLiteral("general"), passedOver);
            return std::nullopt;
        }
        return errno == ENOENT ? std::nullopt : std::optional<QString>(QString());
    }
    const qsizetype end = bytes.indexOf('\n');
    const QStringList lines = MailboxFolders::DecodeNameLines(end < 0 ? bytes : bytes.left(end + 1));
    return lines.isEmpty() ? QString() : lines.first();
}

// The bare addresses of the local domains the header names, in order.
QStringList recipientsOf(int fd, const MailSettings& s, const MailLists& lists)
{
    QList<QByteArray> header = MailFiles::HeaderBlock(fd);
    UnfoldHeaders(header);
    QStringList found;
    for (const char* name : {"TO", "CC", "Resent-To", "Apparently-To"}) {
        QStringList items;
        SplitAddressList(SmtpDelivery::FindHeaderValue(header, QLatin1String(name)), items);
        for (const QString& i : items)
            addSorted(found, i);
    }
    QStringList recipients;
    for (const QString& entry : found) {
        const QString a = MailFiles::CleanAddress(entry);
        if (MailFilters::IsLocalDomain(TSShared::GetAddressDomain(a).toLower(), s.ServerDomain, lists))
            recipients.append(a);
    }
    return recipients;
}

// The record of the copies a domain mailbox file still owes: the address
// of each recipient still owed, one a line, as its header carries it
// (percent-encoded, so that no byte of a header splits a line). An empty
// record of a file that names nobody local owes its bad-message copy.
enum class Record { None, Read, Refused };

QByteArray recordBytes(const QStringList& owed)
{
    QByteArray bytes;
    for (const QString& a : owed)
        bytes += a.toLatin1().toPercentEncoding("@+<>") + '\n';
    return bytes;
}

Record readRecord(int mailIn, const QString& name, QStringList& owed, TLog& log)
{
    QByteArray bytes;
    QString passedOver;
    if (!MailFiles::ReadFileIn(mailIn, QFile::encodeName(name).constData(), bytes, 1 << 24, nullptr, &passedOver)) {
        if (errno == ENOENT)
            return Record::None;
        // Only the service's own record says what was delivered: one another
        // account could have put there would page nobody, or everybody again.
        if (!passedOver.isEmpty()) {
            log.Add(QStringLiteral("general"),
                    QStringLiteral("- Domain mailbox record is not the service's own, file kept: ") + name);
            log.Add(QStringLiteral("general"), passedOver);
            return Record::Refused;
        }
        log.Add(QStringLiteral("general"), QStringLiteral("- Domain mailbox record not readable, file kept: ") + name +
                                               QStringLiteral(" (") + QString::fromLocal8Bit(std::strerror(errno)) +
                                               QLatin1Char(')'));
        return Record::Refused;
    }
    owed.clear();
    for (const QByteArray& line : bytes.split('\n'))
        if (!line.isEmpty())
            owed.append(QString::fromLatin1(QByteArray::fromPercentEncoding(line)));
    return Record::Read;
}

// Replaces the record whole: written under a private name made afresh,
// then renamed over the old one.
bool writeRecord(int mailIn, const QString& name, const QStringList& owed, QString& why)
{
    const QByteArray part = QFile::encodeName(mdlZLCommon::PrivateName(name, "part"));
    const int fd = FileMaker::CreateAt(mailIn, part.constData(), O_WRONLY);
    bool ok = fd >= 0 && WriteAll(fd, recordBytes(owed));
    int err = errno;
    if (fd >= 0 && ::close(fd) != 0 && ok) {
        ok = false;
        err = errno;
    }
    if (ok && ::renameat(mailIn, part.constData(), mailIn, QFile::encodeName(name).constData()) != 0) {
        ok = false;
        err = errno;
    }
    if (!ok) {
        if (fd >= 0)
            ::unlinkat(mailIn, part.constData(), 0);
        why = QString::fromLocal8Bit(std::strerror(err));
    }
    return ok;
}

// What one recipient's turn came to.
enum class Turn { Made, Skipped, Failed };

class Distribution {
public:
    Distribution(const MailSettings& s, const MailLists& lists, TLog& log) : s_(s), lists_(lists), log_(log) {}

    void File(const FolderMaker::Opened& mailIn, const QString& name, Pass pass);

private:
    Turn recipient(int file, const QString& a, QStringList& made, QString& m);
    bool copyTo(int file, const QString& who, const QString& folder, const QString& base, bool onlyIfThere,
                QStringList& made, const QString& extension = QStringLiteral(".msg"));
    bool badMessage(int file);
    void setAside(const FolderMaker::Opened& mailIn, const QString& name, const QString& recordName, bool hasRecord,
                  const QString& why);

    const MailSettings& s_;
    const MailLists& lists_;
    TLog& log_;
};

// One copy of the file into folder; false when it was owed and not made.
// onlyIfThere spares a copy whose folder is missing (a mailbox's).
bool Distribution::copyTo(int file, const QString& who, const QString& folder, const QString& base, bool onlyIfThere,
                          QStringList& made, const QString& extension)
{
    switch (MailFiles::UseOfFolder(folder, log_)) {
    case MailFiles::FolderUse::Missing:
        log_.Add(QStringLiteral("detail"), QStringLiteral("- Folder not found: ") + folder);
        if (onlyIfThere)
            return true;
        log_.Add(QStringLiteral("general"), MailFiles::NotFiledLine(who, folder, QStringLiteral("folder is missing")));
        return false;
    case MailFiles::FolderUse::Refused:
        log_.Add(QStringLiteral("general"), MailFiles::NotFiledLine(who, folder, QStringLiteral("folder refused")));
        return false;
    case MailFiles::FolderUse::Usable:
        break;
    }
    QString why;
    const QString done = MailFiles::CopyAndRename(file, folder, base, {}, extension, &why);
    if (done.isEmpty()) {
        log_.Add(QStringLiteral("general"), MailFiles::NotFiledLine(who, folder, why));
        return false;
    }
    made.append(done);
    return true;
}

// A recipient's copies: its mailbox's (or its alias target's) and its
// MailIn file. Either both are made, or none is kept. m takes the
// recipient's mailbox name.
Turn Distribution::recipient(int file, const QString& a, QStringList& made, QString& m)
{
    const QString stamp = MailFiles::DayAndTime(QDateTime::currentDateTime());
    const auto number = [] { return QString::number(MailFiles::NextFileNumber()); };
    // The header's bytes came in as Latin-1 characters; the name in them
    // is outside text, UTF-8 or the sender's single-byte code page.
    m = Cp1252::decodeOutside(TSShared::GetAddressUser(a).trimmed().toLatin1());
    // The name heads the MailIn file's name, which the mail input reads
    // back up to its first "$".
    if (!MailboxFolders::IsMailboxName(m)) {
        log_.Add(QStringLiteral("general"), QStringLiteral("- Recipient names no mailbox: ") + MailFiles::HeaderSafe(a));
        return Turn::Skipped;
    }
    const QString box = MailFiles::MailboxFolder(s_, m);
    FolderMaker::Opened boxDir;
    bool ok = true;
    switch (MailFiles::UseOfFolder(box, log_, &boxDir)) {
    case MailFiles::FolderUse::Missing:
        break;
    case MailFiles::FolderUse::Refused:
        log_.Add(QStringLiteral("general"), MailFiles::NotFiledLine(m, box, QStringLiteral("folder refused")));
        ok = false;
        break;
    case MailFiles::FolderUse::Usable:
        if (const std::optional<QString> t = aliasTarget(boxDir, log_); !t) {
            ok = copyTo(file, m, box, stamp + number(), true, made);
        } else if (!t->isEmpty() && MailFiles::IsSafeName(*t)) {
            // A missing alias target is passed over, as a missing mailbox is.
            ok = copyTo(file, m, MailFiles::MailboxFolder(s_, *t), stamp + number(), true, made);
        } else if (!t->isEmpty()) {
            log_.Add(QStringLiteral("general"), QStringLiteral("- Alias names no mailbox: ") + MailFiles::HeaderSafe(*t));
        }
        break;
    }
    if (ok)
        ok = copyTo(file, m, s_.MailInDir(), m + QLatin1Char('$') + stamp + number(), false, made);
    if (!ok) {
        for (const QString& f : made)
            MailFiles::RemoveCopy(f);
        made.clear();
        return Turn::Failed;
    }
    return Turn::Made;
}

// The copy of a file that names nobody local; true when it owes nothing
// more (made, or no such folder: nothing is written then).
bool Distribution::badMessage(int file)
{
    const QString n = QString::number(MailFiles::NextFileNumber());
    log_.Add(QStringLiteral("general"), QStringLiteral("No recipients found in message ") + n + QStringLiteral(".ml"));
    QStringList made;
    return copyTo(file, n + QStringLiteral(".ml"), s_.Log_Dir + QStringLiteral("badmsg/"), n, true, made,
                  QStringLiteral(".ml"));
}

// A file that cannot be opened would be tried, and said, again at every
// tick: it goes out of the distribution's way under a name of its own for a
// person to look at, and its record with it, so that the copies already made
// are not made again once it is mended and given back its name.
void Distribution::setAside(const FolderMaker::Opened& mailIn, const QString& name, const QString& recordName,
                            bool hasRecord, const QString& why)
{
    QString failed;
    const QString placed = OutsideFiles::RenameAsideIn(mailIn.Fd(), name, name + QStringLiteral(".bad"), &failed);
    if (placed.isEmpty()) {
        log_.Add(QStringLiteral("general"), QStringLiteral("- Domain mailbox file not readable (") + why +
                                               QStringLiteral("), kept: ") + name + QStringLiteral(" (not set aside: ") +
                                               failed + QLatin1Char(')'));
        return;
    }
    QString line = QStringLiteral("- Domain mailbox file not readable (") + why + QStringLiteral("), set aside as ") +
                   placed;
    if (hasRecord) {
        const QString placedRecord =
            OutsideFiles::RenameAsideIn(mailIn.Fd(), recordName, recordName + QStringLiteral(".bad"), &failed);
        line += placedRecord.isEmpty() ? QStringLiteral(" (its record not set aside: ") + failed + QLatin1Char(')')
                                       : QStringLiteral(" with its record as ") + placedRecord;
    }
    log_.Add(QStringLiteral("general"), line + QStringLiteral(": ") + name);
}

void Distribution::File(const FolderMaker::Opened& mailIn, const QString& name, Pass pass)
{
    const QString recordName = name.chopped(kDomainFile.size()) + kRecord;
    QStringList owed;
    const Record record = readRecord(mailIn.Fd(), recordName, owed, log_);
    if (record == Record::Refused || (record == Record::Read && pass == Pass::NewFiles))
        return;
    // Only the collection's own file is mail to distribute: one another
    // account put into MailIn while it was open (a link, its own file, a
    // second name, one open to writing) is never read, served or deleted
    // through: it is set aside under its own name, with its line.
    struct stat st {};
    QString passedOver;
    const int file = OwnFolder::OpenOwnFileAt(mailIn.Fd(), name, st, &passedOver, mailIn.Path());
    if (file < 0 || !S_ISREG(st.st_mode)) {
        // Said once: set aside, the entry is out of every later listing. A
        // plain file another account may have written also has the line
        // that names its owner, its mode and the fix.
        const int err = errno;
        const bool link = S_ISLNK(st.st_mode) || (file < 0 && err == ELOOP);
        const bool plain = st.st_mode == 0 || S_ISREG(st.st_mode);
        const QString why = link                  ? QStringLiteral("a link")
                            : !plain              ? QStringLiteral("not a plain file")
                            : !passedOver.isEmpty() ? QStringLiteral("not the collection's own file")
                                                    : QString::fromLocal8Bit(std::strerror(err));
        if (file >= 0)
            ::close(file);
        if (!passedOver.isEmpty() && !link && plain)
            log_.Add(QStringLiteral("general"), passedOver);
        setAside(mailIn, name, recordName, record == Record::Read, why);
        return;
    }
    const QStringList recipients = recipientsOf(file, s_, lists_);
    // Still owed: every recipient of a new file; of a kept one, those its
    // record names (a name twice in the header is owed as often).
    QStringList left;
    for (const QString& a : recipients)
        if (record == Record::None || owed.removeOne(a))
            left.append(a);
    bool done = true;
    if (recipients.isEmpty()) {
        done = badMessage(file);
    } else {
        const QStringList turns = left;
        for (const QString& a : turns) {
            QStringList made;
            QString m;
            const Turn t = recipient(file, a, made, m);
            if (t == Turn::Failed) {
                done = false;
                continue;
            }
            left.removeOne(a);
            // The record says this recipient is served before anything
            // else is done: a later pass must not page it again. A record
            // that cannot be written takes the copies back.
            QString why;
            if (!left.isEmpty() && !writeRecord(mailIn.Fd(), recordName, left, why)) {
                for (const QString& f : made)
                    MailFiles::RemoveCopy(f);
                left.append(a);
                log_.Add(QStringLiteral("general"), MailFiles::NotFiledLine(m, mailIn.Path() + recordName, why));
                done = false;
                break;
            }
            if (t == Turn::Made)
                log_.Add(QStringLiteral("general"), QStringLiteral("Message Collected for ") + m);
        }
        done = done && left.isEmpty();
    }
    QString why;
    if (done) {
        // The file goes first: a record left alone is removed by a later
        // pass, a file left with no record would be delivered again (an
        // empty record owes nothing to a file that names somebody).
        if (::unlinkat(mailIn.Fd(), QFile::encodeName(name).constData(), 0) == 0)
            ::unlinkat(mailIn.Fd(), QFile::encodeName(recordName).constData(), 0);
        else if (!recipients.isEmpty())
            writeRecord(mailIn.Fd(), recordName, {}, why);
    } else {
        // A new file that made no copy at all owes what it owed at first;
        // its record only puts it with the files a later pass tries again.
        if (record == Record::None && left.size() == recipients.size() && !writeRecord(mailIn.Fd(), recordName, left, why))
            log_.Add(QStringLiteral("detail"), QStringLiteral("- Domain mailbox record not written: ") + recordName +
                                                   QStringLiteral(" (") + why + QLatin1Char(')'));
        log_.Add(QStringLiteral("general"), QStringLiteral("- Domain mailbox file kept for the copies it owes: ") + name);
    }
    ::close(file);
}

// The names in MailIn that end with suffix, links too (a link is said to
// be unreadable, never followed).
QStringList namesEndingWith(const FolderMaker::Opened& folder, const QString& suffix)
{
    QStringList names;
    for (const QString& name : OwnFolder::EntryNamesAt(folder.Fd()))
        if (name.endsWith(suffix) && name.size() > suffix.size())
            names << name;
    return names;
}

}  // namespace

void UnfoldHeaders(QList<QByteArray>& lines)
{
    for (qsizetype i = 1; i < lines.size();) {
        const QByteArray& l = lines.at(i);
        if (!l.isEmpty() && (l.at(0) == ' ' || l.at(0) == '\t')) {
            lines[i - 1] += l;
            lines.removeAt(i);
        } else {
            ++i;
        }
    }
}

void SplitAddressList(const QString& value, QStringList& list)
{
    QString item;
    bool inBrackets = false;
    for (const QChar c : value) {
        if (c == QLatin1Char('<'))
            inBrackets = true;
        else if (c == QLatin1Char('>'))
            inBrackets = false;
        if (c == QLatin1Char(',')) {
            if (!inBrackets) {
                list.append(item.trimmed());
                item.clear();
            }
            continue;
        }
        item += c;
    }
    if (!item.trimmed().isEmpty())
        list.append(item.trimmed());
}

Pass OwedPace::Tick(qint64 nowMs)
{
    if (lastOwed_ && nowMs - *lastOwed_ < kEveryMs)
        return Pass::NewFiles;
    lastOwed_ = nowMs;
    return Pass::WithOwedCopies;
}

Pass OwedPace::AfterCollection(qint64 nowMs)
{
    lastOwed_ = nowMs;
    return Pass::WithOwedCopies;
}

void DistributeDomainMail(const MailSettings& s, const MailLists& lists, int pauseMs, Pass pass)
{
    // MailIn as the folder rule finds it now: one loosened since the start
    // gives nothing away and takes nothing in.
    const FolderMaker::Opened mailIn = FolderMaker::OpenExisting(s.MailInDir());
    if (!mailIn.IsOpen())
        return;
    const QStringList names = namesEndingWith(mailIn, kDomainFile);
    const QStringList records = namesEndingWith(mailIn, kRecord);
    const auto hasRecord = [&](const QString& n) { return records.contains(n.chopped(kDomainFile.size()) + kRecord); };
    const bool fresh = std::any_of(names.begin(), names.end(), [&](const QString& n) { return !hasRecord(n); });
    if (!fresh && (pass == Pass::NewFiles || records.isEmpty()))
        return;
    auto log = std::make_unique<TLog>(QStringLiteral("ZLGMail"));
    if (fresh && pauseMs > 0)
        ServiceHost::WaitUnlessStopSignalled(pauseMs);
    Distribution d(s, lists, *log);
    for (const QString& n : names)
        if (pass == Pass::WithOwedCopies || !hasRecord(n))
            d.File(mailIn, n, pass);
    // A record whose file is gone is what a stop between the two removals
    // left.
    if (pass == Pass::WithOwedCopies)
        for (const QString& r : records)
            if (!names.contains(r.chopped(kRecord.size()) + kDomainFile))
                ::unlinkat(mailIn.Fd(), QFile::encodeName(r).constData(), 0);
    if (log->Count() > 0)
        ServerLog::HandOver(log.release());
}

}  // namespace DomainMail
