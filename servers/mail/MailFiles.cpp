#include "servers/mail/MailFiles.h"

#include "servers/common/ServerLog.h"
#include "servers/common/TSShared.h"
#include "servers/mail/MailFilters.h"
#include "servers/mail/MailSettings.h"
#include "shared/files/FileMaker.h"
#include "shared/files/FolderMaker.h"
#include "shared/files/HomeFolders.h"
#include "shared/files/OwnFolder.h"
#include "shared/files/WriteAll.h"
#include "shared/text/mdlZLCommonText.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstring>
#include <mutex>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace MailFiles {

namespace {

struct Counter {
    std::mutex lock;
    qint32 value = 0;
    qint32 next()
    {
        std::lock_guard l(lock);
        if (++value > 2000000000)
            value = 1;
        return value;
    }
};

Counter g_file, g_smtp, g_delivery, g_pop, g_collection;

}  // namespace

QString CleanAddress(const QString& text)
{
    QString s = text.trimmed();
    // Positions below are 0-based; the rule's "before the last character"
    // and "follows it" keep their meaning.
    const qsizetype p = s.indexOf(QLatin1Char('<'));
    const qsizetype gt = s.indexOf(QLatin1Char('>'), p < 0 ? 0 : p);
    if (p < s.size() - 1 && gt >= 0 && gt > p)
        s = s.mid(p + 1, gt - p - 1).trimmed();
    const qsizetype q = s.indexOf(QLatin1Char('('));
    const qsizetype e = s.indexOf(QLatin1Char(')'), q < 0 ? 0 : q);
    if (q < s.size() - 1 && e >= 0 && e > q) {
        if (q == 0)
            s = s.mid(e + 1).trimmed();
        else if (e == s.size() - 1)
            s = s.left(q).trimmed();
        else
            s = (s.left(q) + s.mid(e + 1)).trimmed();
    }
    s.remove(QLatin1Char('<')).remove(QLatin1Char('>')).remove(QLatin1Char('(')).remove(QLatin1Char(')'));
    return s;
}

qint32 NextFileNumber() { return g_file.next(); }
qint32 NextSmtpThreadId() { return g_smtp.next(); }
qint32 NextDeliveryThreadId() { return g_delivery.next(); }
qint32 NextPopThreadId() { return g_pop.next(); }
qint32 NextCollectionThreadId() { return g_collection.next(); }

QString DayAndTime(const QDateTime& local)
{
    const qint64 d = QDate(1, 1, 1).daysTo(local.date()) + 1;
    const qint64 t = QTime(0, 0).msecsTo(local.time());
    return QString::number(d) + QString::number(t);
}

QString StampName()
{
    return DayAndTime(QDateTime::currentDateTime()) + QString::number(NextFileNumber());
}

QString HeaderSafe(const QString& text)
{
    QString out = text;
    for (QChar& c : out)
        if (c == QLatin1Char('\r') || c == QLatin1Char('\n') || c.unicode() == 0)
            c = QLatin1Char(' ');
    return out;
}

bool XtsFilter::Keep(const QByteArray& line)
{
    if (!inHeader_)
        return true;
    if (line.isEmpty()) {
        inHeader_ = false;
        return true;
    }
    const bool continuation = line.startsWith(' ') || line.startsWith('\t');
    if (continuation) {
        if (dropping_)
            ++dropped_;
        return !dropping_;
    }
    dropping_ = line.left(4).toLower() == "x-ts";
    if (dropping_)
        ++dropped_;
    return !dropping_;
}

void ExeScan::Line(const QByteArray& line)
{
    const QByteArray l = line.toLower();
    if (l.contains("content-type: application/")) {
        mode_ = true;
        counter_ = 0;
    }
    if (!mode_)
        return;
    ++counter_;
    if (counter_ < 10 && (l.contains(".pif") || l.contains(".scr") || l.contains(".bat")))
        found_ = true;
}

QString CheckRecipient(const SmtpEnvelope& env, const QString& recipient, const MailSettings& s,
                       const MailLists& lists)
{
    const QString r = CleanAddress(recipient).toLower();
    const QString from = CleanAddress(env.Sender).toLower();
    if (MailFilters::IsBlockedRecipient(r, lists))
        return QStringLiteral("553 Recipient Blocked");
    if (MailFilters::IsBlockedSender(from, lists))
        return QStringLiteral("553 Sender Blocked");
    const QString rd = TSShared::GetAddressDomain(r).toLower();
    const QString sd = TSShared::GetAddressDomain(from).toLower();
    if (!s.SmtpAuthAbsent && s.SMTP_Auth == 2)
        return env.Authenticated ? QStringLiteral("OK") : QStringLiteral("530 Authentication required");
    if (env.Authenticated || MailFilters::IsLocalDomain(rd, s.ServerDomain, lists))
        return QStringLiteral("OK");
    // Relaying without AUTH only for a local sender on a trusted client:
    // a sender's domain alone proves nothing.
    if (!s.SmtpAuthAbsent && s.SMTP_Auth == 0 && MailFilters::IsLocalDomain(sd, s.ServerDomain, lists) &&
        MailFilters::IsTrustedRelayClient(env.PeerIp, lists))
        return QStringLiteral("OK");
    return QStringLiteral("530 Authentication required to relay");
}

bool NamesPossibleMailbox(const QString& recipient, const MailSettings& s, const MailLists& lists)
{
    const QString a = CleanAddress(recipient);
    const QString d = TSShared::GetAddressDomain(a);
    if (!MailFilters::IsLocalDomain(d.toLower(), s.ServerDomain, lists))
        return true;  // relayed: the name never becomes a path here
    // An address whose domain names an ad-hoc recipient is filed whole.
    if (MailFilters::IsAdHocUser(d, lists))
        return IsFileName(a) && IsSafeName(d);
    const QString m = TSShared::GetAddressUser(a);
    if (m.toLower() == QLatin1String("mailserver"))
        return true;
    // The lists judged the whole address and the filing takes its parts:
    // they must make that address again ("kim @x", "kim@x y" would page kim).
    return IsMailboxName(m) && IsSafeName(d) && a == m + QLatin1Char('@') + d;
}

QByteArray WorkFileHeader(const SmtpEnvelope& env, const MailSettings& s)
{
    QByteArray h = "Received: from " + env.CodePage.encode(HeaderSafe(env.Sender)) + " by " +
                   s.ServerDomain.toLatin1() + " ; " + TSShared::GetRfc822Date().toLatin1() + "\r\n";
    h += "X-TSSender: " + env.CodePage.encode(HeaderSafe(CleanAddress(env.Sender))) + "\r\n";
    if (env.SpamListed)
        h += "X-TSSPAM: " + HeaderSafe(env.SpamFinding).toLatin1() + "\r\n";
    return h;
}

QString CopyAndRename(int src, const QString& folder, const QString& base, const QByteArray& prefix,
                      const QString& extension, QString* why)
{
    const auto fail = [why](const QString& text) {
        if (why)
            *why = text;
        return QString();
    };
    const auto failErrno = [&fail] { return fail(QString::fromLocal8Bit(std::strerror(errno))); };
    // The folder is opened once by the home's folder rule (a link on its
    // way is followed only when it is the operator's: a mailbox folder or a
    // spool moved to another disk), and the copy is made and renamed inside
    // what was opened.
    const FolderMaker::Opened dir = FolderMaker::OpenExisting(folder);
    if (!dir.IsOpen())
        return fail(dir.Refused() || dir.Error() == ENOENT ? QStringLiteral("folder ") + dir.Why() : dir.Why());
    const QByteArray tmp = QFile::encodeName(base + QStringLiteral(".tmp"));
    // A leftover of a crash under the name goes first; a link there is
    // removed, never written through.
    ::unlinkat(dir.Fd(), tmp.constData(), 0);
    const int out = FileMaker::CreateAt(dir.Fd(), tmp.constData(), O_WRONLY);
    if (out < 0)
        return failErrno();
    bool ok = prefix.isEmpty() || WriteAll(out, prefix);
    // Read by offset: the source's own position (a work file being written)
    // stays where its writer left it.
    QByteArray chunk(65536, Qt::Uninitialized);
    for (off_t at = 0; ok;) {
        const ssize_t got = ::pread(src, chunk.data(), size_t(chunk.size()), at);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0) {
            ok = got == 0;
            break;
        }
        ok = WriteAll(out, chunk.constData(), got);
        at += got;
    }
    int err = ok ? 0 : errno;
    if (::close(out) != 0 && ok) {
        ok = false;
        err = errno;
    }
    // The rename never replaces: a name taken already counts as a failure.
    if (ok && OwnFolder::RenameNoReplace(dir.Fd(), base + QStringLiteral(".tmp"), dir.Fd(), base + extension) != 0) {
        ok = false;
        err = errno;
    }
    if (!ok) {
        ::unlinkat(dir.Fd(), tmp.constData(), 0);
        errno = err ? err : EIO;
        return failErrno();
    }
    return dir.Path() + base + extension;
}

void RemoveCopy(const QString& path)
{
    const QFileInfo at(path);
    const FolderMaker::Opened dir = FolderMaker::OpenExisting(at.path());
    if (dir.IsOpen())
        ::unlinkat(dir.Fd(), QFile::encodeName(at.fileName()).constData(), 0);
}

QString NotFiledLine(const QString& recipient, const QString& folder, const QString& why)
{
    return QStringLiteral("- Message for ") + HeaderSafe(recipient) + QStringLiteral(" not filed in ") + folder +
           QStringLiteral(": ") + why;
}

bool ReadFileIn(int dirFd, const char* name, QByteArray& bytes, qint64 limit, struct stat* info, QString* passedOver)
{
    return OwnFolder::ReadOwnFileAt(dirFd, QFile::decodeName(name), bytes, passedOver, limit, info);
}

QString MailboxFolder(const MailSettings& s, const QString& name)
{
    return MailboxFolders::FolderIn(s.MailBoxesDir(), name);
}

QString RefusalLineOf(const FolderMaker::Opened& dir)
{
    const QString line = HomeFolders::Refusal(dir.Path());
    return line.isEmpty() ? dir.RefusalLine() : line;
}

FolderUse UseOfFolder(const QString& folder, TLog& log, FolderMaker::Opened* opened)
{
    FolderMaker::Opened dir = FolderMaker::OpenExisting(folder);
    const FolderUse use = dir.IsOpen() ? FolderUse::Usable : dir.Error() == ENOENT ? FolderUse::Missing : FolderUse::Refused;
    if (use == FolderUse::Refused)
        log.Add(QStringLiteral("general"), RefusalLineOf(dir));
    if (opened)
        *opened = std::move(dir);
    return use;
}

bool MailboxFolderUsable(const QString& folder, TLog& log) { return UseOfFolder(folder, log) == FolderUse::Usable; }

namespace {

// Takes the lines at the given places (in ascending order) out of log.
void dropLines(TLog& log, const QList<qsizetype>& at)
{
    for (auto i = at.crbegin(); i != at.crend(); ++i)
        for (QStringList* l : {&log.Levels, &log.Contexts, &log.Times, &log.Messages})
            l->removeAt(*i);
}

}  // namespace

QString FileMessage(const SmtpEnvelope& env, int workFd, bool executable, const MailSettings& s,
                    const MailLists& lists, TLog& log, TLog& spam)
{
    const QString accepted = QStringLiteral("250 Message Accepted");
    const QString notFiled = QStringLiteral("451 Requested action aborted: local error in processing");
    const auto failedCopy = [&] {
        log.Add(QStringLiteral("general"), QLatin1String(kCopyFailedLine));
        return notFiled;
    };
    const QString from = CleanAddress(env.Sender);
    const auto localRecipients = [&](const QString& first) {
        for (const QString& r : env.Recipients) {
            const QString a = CleanAddress(r);
            if (!MailFilters::IsLocalDomain(TSShared::GetAddressDomain(a).toLower(), s.ServerDomain, lists))
                continue;
            if (!first.isEmpty())
                spam.Add(QStringLiteral("general"), first);
            spam.Add(QStringLiteral("general"), QStringLiteral("    From: ") + from + QStringLiteral("  To: ") + a);
        }
    };
    // The spam and virus boxes are optional: without a folder the message is
    // dropped with its line; a folder that is there must take it.
    const auto divert = [&](const char* box, const QString& moved, const QString& dropped) {
        const QString folder = MailboxFolder(s, QLatin1String(box));
        switch (UseOfFolder(folder, log)) {
        case FolderUse::Missing:
            log.Add(QStringLiteral("general"), dropped);
            return accepted;
        case FolderUse::Refused:
            log.Add(QStringLiteral("general"), NotFiledLine(QLatin1String(box), folder, QStringLiteral("folder refused")));
            return failedCopy();
        case FolderUse::Usable:
            break;
        }
        QString why;
        if (CopyAndRename(workFd, folder, StampName(), {}, QStringLiteral(".msg"), &why).isEmpty()) {
            log.Add(QStringLiteral("general"), NotFiledLine(QLatin1String(box), folder, why));
            return failedCopy();
        }
        log.Add(QStringLiteral("general"), moved);
        return accepted;
    };
    if (env.SpamListed) {
        localRecipients(QString());
        return divert("spam", QStringLiteral("*** Message Moved to SPAM Mailbox ***"),
                      QStringLiteral("*** Message Dropped as SPAM ***"));
    }
    if (executable) {
        localRecipients(QStringLiteral("Possible virus because of executable attachment"));
        return divert("virus", QStringLiteral("*** Has Executable Attachement - Message Moved to virus Mailbox ***"),
                      QStringLiteral("*** Has Executable Attachement - Message Dropped ***"));
    }

    QStringList made;
    bool failed = false;
    bool droppedForMailserver = false;
    // "Message Accepted for" is true only once the whole message is filed:
    // a refused one takes those lines back, its 451 says what happened.
    QList<qsizetype> acceptedLines;
    // Every copy must be made where its folder is there; a copy into a
    // mailbox (an alias target's too) is made only where that folder
    // exists, and its absence is a logged skip. MailIn and MailOut copies
    // have no such condition: their folder missing fails the message too.
    const auto copyInto = [&](const QString& recipient, const QString& folder, const QString& base,
                              const QByteArray& prefix, bool onlyIfThere) {
        if (failed)
            return;
        switch (UseOfFolder(folder, log)) {
        case FolderUse::Missing:
            log.Add(QStringLiteral("detail"), QStringLiteral("- Folder not found: ") + folder);
            if (!onlyIfThere) {
                log.Add(QStringLiteral("general"), NotFiledLine(recipient, folder, QStringLiteral("folder is missing")));
                failed = true;
            }
            return;
        case FolderUse::Refused:
            log.Add(QStringLiteral("general"), NotFiledLine(recipient, folder, QStringLiteral("folder refused")));
            failed = true;
            return;
        case FolderUse::Usable:
            break;
        }
        QString why;
        const QString done = CopyAndRename(workFd, folder, base, prefix, QStringLiteral(".msg"), &why);
        if (done.isEmpty()) {
            log.Add(QStringLiteral("general"), NotFiledLine(recipient, folder, why));
            failed = true;
        } else {
            made.append(done);
        }
    };
    for (const QString& r : env.Recipients) {
        if (failed)
            break;
        const QString stamp = DayAndTime(QDateTime::currentDateTime());
        const QString a = CleanAddress(r);
        const QString d = TSShared::GetAddressDomain(a);
        const bool adHoc = MailFilters::IsAdHocUser(d, lists);
        QString m = adHoc ? a : TSShared::GetAddressUser(a);
        if (!MailFilters::IsLocalDomain(d.toLower(), s.ServerDomain, lists)) {
            acceptedLines.append(log.Count());
            log.Add(QStringLiteral("general"), QStringLiteral("Message Accepted for ") + a);
            copyInto(a, s.MailOutDir(), stamp + QString::number(NextFileNumber()),
                     "X-TSTo: " + env.CodePage.encode(HeaderSafe(r)) + "\r\n", false);
            continue;
        }
        if (m.toLower() == QLatin1String("mailserver")) {
            droppedForMailserver = true;
            continue;
        }
        // An ad-hoc address is filed whole, its "@" and all.
        if (!(adHoc ? IsFileName(m) : IsMailboxName(m)) || !IsSafeName(d)) {
            log.Add(QStringLiteral("general"), QStringLiteral("- Recipient names no mailbox: ") + HeaderSafe(a));
            continue;
        }
        droppedForMailserver = false;
        acceptedLines.append(log.Count());
        log.Add(QStringLiteral("general"), QStringLiteral("Message Accepted for ") + m);
        const QString recipient = m;
        const QString box = MailboxFolder(s, m);
        FolderMaker::Opened boxDir;
        const FolderUse use = UseOfFolder(box, log, &boxDir);
        if (use == FolderUse::Refused) {
            log.Add(QStringLiteral("general"), NotFiledLine(recipient, box, QStringLiteral("folder refused")));
            failed = true;
            break;
        }
        if (use == FolderUse::Usable) {
            // The alias file is read inside the folder just judged, never
            // through a link; one that cannot be read sends the copy to the
            // mailbox itself.
            QByteArray owners;
            QString passedOver;
            if (ReadFileIn(boxDir.Fd(), "alias", owners, 1 << 20, nullptr, &passedOver)) {
                // The owners, one a line in the codec the alias page writes.
                for (const QString& line : MailboxFolders::DecodeNameLines(owners)) {
                    m = line;
                    if (!IsSafeName(m)) {
                        log.Add(QStringLiteral("general"), QStringLiteral("- Alias names no mailbox: ") + HeaderSafe(m));
                        continue;
                    }
                    copyInto(recipient, MailboxFolder(s, m), stamp + QString::number(NextFileNumber()), {}, true);
                }
            } else {
                // An alias file another account could have written names
                // nobody: the copy stays the mailbox's own.
                if (!passedOver.isEmpty())
                    log.Add(QStringLiteral("general"), passedOver);
                else if (errno != ENOENT)
                    log.Add(QStringLiteral("detail"), QStringLiteral("- Alias file not read: ") + box +
                                                          QStringLiteral("alias (") +
                                                          QString::fromLocal8Bit(std::strerror(errno)) + QLatin1Char(')'));
                copyInto(recipient, box, stamp + QString::number(NextFileNumber()), {}, true);
            }
        }
        if (IsFileName(m))
            copyInto(recipient, s.MailInDir(),
                     m + QLatin1Char('$') + d + QLatin1Char('$') + stamp + QString::number(NextFileNumber()), {}, false);
    }
    if (failed) {
        for (const QString& f : made)
            RemoveCopy(f);
        dropLines(log, acceptedLines);
        return failedCopy();
    }
    if (droppedForMailserver)
        log.Add(QStringLiteral("detail"), QStringLiteral("- Message addressed to 'mailserver' dropped"));
    return accepted;
}

QList<QByteArray> HeaderBlock(int fd)
{
    QList<QByteArray> lines;
    QFile f;
    if (!f.open(fd, QIODevice::ReadOnly, QFileDevice::DontCloseHandle))
        return lines;
    while (!f.atEnd()) {
        QByteArray l = f.readLine();
        while (l.endsWith('\n') || l.endsWith('\r'))
            l.chop(1);
        if (l.isEmpty())
            break;
        lines.append(l);
    }
    return lines;
}

}  // namespace MailFiles
