#include "servers/mail/PopCollection.h"

#include "connector/mail/MailEncoding.h"
#include "connector/mail/MailKit.h"
#include "servers/common/ServerLog.h"
#include "servers/common/TSShared.h"
#include "servers/common/TSimpleThread.h"
#include "servers/mail/MailFiles.h"
#include "servers/mail/MailServerState.h"
#include "servers/mail/MailSettings.h"
#include "servers/mail/MailWorkFile.h"
#include "servers/mail/MailTokens.h"
#include "shared/db/DBObject.h"
#include "shared/db/RecordSet.h"
#include "shared/log/ZlError.h"
#include "shared/text/ZlText.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>

#include <atomic>
#include <stdexcept>

namespace PopCollection {

namespace {

std::atomic<int> g_replyTimeoutMs{60000};

// The collection's OAuth tokens, shared by every collection thread.
MailTokens& collectionTokens()
{
    static MailTokens tokens(QStringLiteral("POP_Collection_Auth_Token"), QStringLiteral("POP_Collection_Auth_Refresh_Token"));
    return tokens;
}

// What a message may grow to before it is cut and filed as it stands.
constexpr qint64 kMaxMessageBytes = 10240000;
constexpr int kMaxMessageLines = 1000000;

bool stopping()
{
    return MailState().StopCollection.load();
}

void detail(TLog& log, const QString& text)
{
    log.Add(QStringLiteral("detail"), text);
}

// A peer's text as a log line shows it: cut, so that a flooding server
// (a greeting of megabytes) leaves a readable line.
QString peerText(const QByteArray& text)
{
    return ZlText::CutForLog(QString::fromLatin1(text), ZlText::TraceCut);
}

// One line of a listing: the message number and what follows it (the
// UID of a UIDL line, the size of a LIST line), trimmed.
struct UidEntry {
    QByteArray number;
    QString uid;
};

UidEntry entryOf(const QByteArray& line)
{
    const qsizetype blank = line.indexOf(' ');
    if (blank < 0)
        return {line, QString()};
    return {line.left(blank), QString::fromLatin1(line.mid(blank + 1)).trimmed()};
}

// What a session takes of a listing: its first MaxSessionMessages entries
// in listing order; of the rest only their number is kept, so that a
// mailbox of any size costs the same here.
struct Taken {
    QList<UidEntry> entries;
    qint64 left = 0;

    // False when the entry is one past what the session takes.
    bool add(const UidEntry& e)
    {
        if (entries.size() < MaxSessionMessages) {
            entries.append(e);
            return true;
        }
        ++left;
        return false;
    }
};

// The end of a listing's reading: its end line, a line past the listing's
// bounds, or no end at all: a time-out, a lost line or a stop cut it short.
enum class ListingEnd { Read, Over, Cut };

// One collection's dialogue over its line: commands and replies logged,
// waits cut into one-second slices so that a stop ends them.
class Dialogue {
public:
    Dialogue(PopLine& line, TLog& log) : line_(line), log_(log) {}

    void send(const QByteArray& command, const QString& shown = QString())
    {
        detail(log_, QStringLiteral("> ") + (shown.isEmpty() ? QString::fromLatin1(command) : shown));
        line_.Send(command);
    }
    // One line; TimedOut after timeoutMs, Closed when the line has gone.
    PopLine::Read read(QByteArray& got, int timeoutMs)
    {
        for (int waited = 0; waited < timeoutMs && !stopping(); waited += 1000) {
            const PopLine::Read r = line_.Receive(got, qMin(1000, timeoutMs - waited));
            if (r == PopLine::Read::Closed)
                lost_ = true;
            if (r != PopLine::Read::TimedOut)
                return r;
        }
        return PopLine::Read::TimedOut;
    }
    // True once a read found the line gone: nothing more can be said on it.
    bool lost() const { return lost_; }
    // A reply line; a time-out or a lost line gives the empty reply.
    QByteArray reply(bool logged = true, int timeoutMs = -1)
    {
        QByteArray got;
        if (read(got, timeoutMs < 0 ? g_replyTimeoutMs.load() : timeoutMs) != PopLine::Read::Line)
            got.clear();
        if (logged)
            detail(log_, QStringLiteral("< ") + peerText(got));
        return got;
    }
    bool ok(const QByteArray& r) const { return ReplyStatus(r) == QLatin1String("+OK") && !stopping(); }
    bool command(const QByteArray& c, const QString& shown = QString())
    {
        send(c, shown);
        return ok(reply());
    }
    // The lines of a listing up to "." or an empty line (whole lines, each
    // trimmed), handed to take as they come, so that nothing of it piles up
    // here. The reading stops at the first line past the listing's bounds,
    // which the log line names: no mailbox shows such a line. A listing that
    // ends without its end line (the wait for a line ran out, the line went,
    // also in the middle of a line, or the stop came) is cut short, and the
    // log line says so. Either way the caller uses none of it: a part of a
    // listing would prune the seen list of messages that are still there,
    // and the next collection would page them again. uids says the lines
    // carry unique ids.
    template <typename Take>
    ListingEnd listing(bool uids, Take take)
    {
        qint64 lines = 0;
        for (;;) {
            QByteArray l;
            const PopLine::Read r = read(l, g_replyTimeoutMs.load());
            if (r != PopLine::Read::Line)
                return cut(r, lines);
            if (l.size() > MaxListingLineOctets)
                return over(QStringLiteral("- Listing line too long - more than ") +
                            QString::number(MaxListingLineOctets + 2) + QStringLiteral(" octets"));
            l = l.trimmed();
            if (l.isEmpty() || l == ".")
                return ListingEnd::Read;
            if (++lines > MaxListingLines)
                return over(QStringLiteral("- Listing too long - more than ") + QString::number(MaxListingLines) +
                            QStringLiteral(" lines"));
            const UidEntry e = entryOf(l);
            if (uids && e.uid.size() > MaxUidChars)
                return over(QStringLiteral("- Unique id too long - more than ") + QString::number(MaxUidChars) +
                            QStringLiteral(" characters"));
            take(l, e);
        }
    }
    PopLine& line() { return line_; }

private:
    ListingEnd over(const QString& bound)
    {
        log_.Add(QStringLiteral("general"), bound + QStringLiteral(": collection failed"));
        return ListingEnd::Over;
    }
    ListingEnd cut(PopLine::Read r, qint64 lines)
    {
        const QString why = stopping()                    ? QStringLiteral("stopped")
                            : r == PopLine::Read::Closed ? QStringLiteral("connection to server dropped")
                                                         : QStringLiteral("timed out");
        log_.Add(QStringLiteral("general"), QStringLiteral("- Listing cut short - ") + why + QStringLiteral(" after ") +
                                                QString::number(lines) +
                                                QStringLiteral(" lines: collection failed, nothing changed"));
        return ListingEnd::Cut;
    }

    PopLine& line_;
    TLog& log_;
    bool lost_ = false;
};

// The outcome of one download.
enum class Download { Ended, TimedOut, Dropped };

// Streams one message after a positive RETR into the work file: dot-
// unstuffed, a bare LF inside a line made a line break, outside x-ts header
// lines dropped, cut at the line or byte limit. withEnd writes the final
// "." line as the plain collection's files carry it.
Download download(Dialogue& d, MailWorkFile& out, bool withEnd, TLog& log)
{
    MailFiles::XtsFilter xts;
    bool header = true, ended = false, failed = false;
    qint64 bytes = 0;
    int lines = 0;
    const auto write = [&](const QByteArray& part) {
        if (!out.Write(part + "\r\n"))
            failed = true;
        bytes += part.size() + 2;
    };
    Download result = Download::Ended;
    while (!ended && !failed && lines < kMaxMessageLines && bytes < kMaxMessageBytes && !stopping()) {
        QByteArray got;
        const PopLine::Read r = d.read(got, g_replyTimeoutMs.load());
        if (r == PopLine::Read::TimedOut) {
            log.Add(QStringLiteral("detail"), QStringLiteral("- Timed out waiting for message data"));
            result = Download::TimedOut;
            break;
        }
        if (r == PopLine::Read::Closed) {
            result = Download::Dropped;
            break;
        }
        ++lines;
        got.replace("\r\n", "\r").replace('\n', '\r');
        for (QByteArray part : got.split('\r')) {
            if (part == ".") {
                ended = true;
                break;
            }
            if (part.size() >= 2 && part.startsWith(".."))
                part.remove(0, 1);
            if (header) {
                if (part.isEmpty()) {
                    header = false;
                } else {
                    const QByteArray l = part.trimmed().toLower();
                    if (l.startsWith("from:") || l.startsWith("to:") || l.startsWith("subject:"))
                        detail(log, QStringLiteral("< ") + peerText(part));
                }
            }
            if (xts.Keep(part))
                write(part);
        }
    }
    detail(log, QStringLiteral("< ..."));
    if (xts.Dropped() > 0)
        detail(log, QStringLiteral("- Outside X-TS header lines dropped: ") + QString::number(xts.Dropped()));
    if (!ended && !failed && result == Download::Ended && (lines >= kMaxMessageLines || bytes >= kMaxMessageBytes)) {
        log.Add(QStringLiteral("detail"), QStringLiteral("- Reached message length limit - truncated"));
        ended = true;
    }
    if (!failed && ended && result == Download::Ended && withEnd)
        write(".");
    // The lines are written in blocks: the last one's failure is the
    // download's too.
    if (!out.Flush())
        failed = true;
    if (failed || (!ended && result == Download::Ended))
        result = Download::Dropped;
    if (result == Download::Dropped && !stopping())
        log.Add(QStringLiteral("detail"), QStringLiteral("- Connection to server dropped"));
    return result;
}

// Files a finished work file for the account; false when it is not filed
// (a name that names no file, or a copy that failed), and then none of its
// copies is kept.
bool fileMessage(const TPOPMailbox& box, int work, const MailSettings& s, TLog& log, bool plain)
{
    using MailFiles::CopyAndRename;
    using MailFiles::IsSafeName;
    const QString stamp = MailFiles::DayAndTime(QDateTime::currentDateTime());
    const auto number = [] { return QString::number(MailFiles::NextFileNumber()); };
    // A copy that should be made and cannot fails the whole filing: the
    // message stays on the server (no DELE, no seen UID) and nothing of it
    // stays here, so the next collection files it once.
    const auto notFiled = [&](const QString& recipient, const QString& folder, const QString& why) {
        log.Add(QStringLiteral("general"), MailFiles::NotFiledLine(recipient, folder, why));
        log.Add(QStringLiteral("general"), QLatin1String(MailFiles::kCopyFailedLine));
        return false;
    };
    QString why;
    if (box.IsDomainMailbox) {
        if (!IsSafeName(box.Account)) {
            log.Add(QStringLiteral("general"),
                    QStringLiteral("- Account names no file: ") + MailFiles::HeaderSafe(box.Account));
            return false;
        }
        if (CopyAndRename(work, s.MailInDir(), box.Account + QLatin1Char('$') + stamp + number(), {},
                          QStringLiteral(".dpc"), &why)
                .isEmpty())
            return notFiled(box.Account, s.MailInDir(), why);
        return true;
    }
    if (!IsSafeName(box.Owner)) {
        log.Add(QStringLiteral("general"), QStringLiteral("- Owner names no file: ") + MailFiles::HeaderSafe(box.Owner));
        return false;
    }
    // The local mailbox exists already: it is taken by the rule its folder
    // was stored by, whatever a newer rule for typed names says of it.
    const bool safeMailbox = MailboxFolders::IsFileName(box.LocalMailbox);
    QString copy;
    if (box.HasLocalMailbox) {
        const QString folder = MailFiles::MailboxFolder(s, box.LocalMailbox);
        if (!safeMailbox) {
            log.Add(QStringLiteral("general"),
                    QStringLiteral("- Local mailbox names no folder: ") + MailFiles::HeaderSafe(box.LocalMailbox));
        } else {
            switch (MailFiles::UseOfFolder(folder, log)) {
            case MailFiles::FolderUse::Missing:
                break;  // the copy is made only where the folder exists
            case MailFiles::FolderUse::Refused:
                return notFiled(box.Owner, folder, QStringLiteral("folder refused"));
            case MailFiles::FolderUse::Usable:
                copy = CopyAndRename(work, folder, stamp + number(), {}, QStringLiteral(".msg"), &why);
                if (copy.isEmpty())
                    return notFiled(box.Owner, folder, why);
                break;
            }
        }
    }
    // The mail interface finds the owner by the mailbox name the file
    // carries (a stored name whole, "@" and all); a mailbox renamed away
    // from the owner's key would refuse every collected message filed under
    // the key. The key a database already holds ("jsmith@corp") need only
    // stand in a file name.
    const QString name = safeMailbox ? box.LocalMailbox : box.Owner;
    if (!MailboxFolders::IsFileName(name)) {
        log.Add(QStringLiteral("general"), QStringLiteral("- Owner names no file: ") + MailFiles::HeaderSafe(name));
        if (!copy.isEmpty())
            MailFiles::RemoveCopy(copy);
        return false;
    }
    if (CopyAndRename(work, s.MailInDir(), name + QLatin1Char('$') + stamp + number(), {}, QStringLiteral(".msg"), &why)
            .isEmpty()) {
        if (!copy.isEmpty())
            MailFiles::RemoveCopy(copy);
        return notFiled(box.Owner, s.MailInDir(), why);
    }
    // Said once the message is here: a copy that failed leaves it on the
    // server, collected by a later pass.
    if (plain)
        log.Add(QStringLiteral("general"), QStringLiteral("Message Collected for ") + box.Owner);
    return true;
}

// RETR of one message, its download and filing; true when it was filed.
// ended is false when the line can carry no more commands.
bool retrieve(Dialogue& d, TPOPMailbox& box, const QByteArray& number, const MailSettings& s, TLog& log,
              bool plain, bool& goOn)
{
    // Made before the message is asked for: a MailIn that takes nothing now
    // (loosened since the start) leaves the message on the server for a
    // pass that can take it.
    MailWorkFile work;
    if (!work.Create(s.MailInDir())) {
        log.Add(QStringLiteral("general"), QStringLiteral("- Message not taken: ") + work.Why());
        goOn = false;
        return false;
    }
    d.send("RETR " + number);
    const QByteArray r = d.reply(plain ? false : true);
    if (plain)
        detail(log, QStringLiteral("< ..."));
    if (!d.ok(r))
        return false;
    bool filed = false;
    try {
        const Download got = download(d, work, plain, log);
        if (got == Download::Ended) {
            if (!plain)
                log.Add(QStringLiteral("general"), QStringLiteral("> Message retrieved for ") + box.Owner);
            filed = fileMessage(box, work.Fd(), s, log, plain);
        } else {
            goOn = false;  // a broken message ends the session; nothing of it is kept
        }
    } catch (const std::exception&) {
        goOn = false;
    }
    return filed;
}

// The line that tells a session left messages for the next pass; said
// only when the session went through all it took.
void sessionLimitReached(const Taken& taken, bool goOn, TLog& log)
{
    if (taken.left > 0 && goOn && !stopping())
        detail(log, QStringLiteral("- Session limit of ") + QString::number(MaxSessionMessages) +
                        QStringLiteral(" messages reached: the rest wait for the next collection"));
}

// The seen list against a UIDL listing as it streams by: a listed UID that
// was collected before is passed over (as often as the list holds it), any
// other is new; afterwards the seen UIDs the server no longer lists leave
// the list. The UIDs are keyed case-folded, as they compare without regard
// to letter case, so a listing of any size costs one look-up a line.
class SeenPruning {
public:
    explicit SeenPruning(const QStringList& seen)
    {
        counts_.reserve(seen.size());
        for (const QString& u : seen)
            ++counts_[u.toCaseFolded()].seen;
    }
    // True when the listed UID was collected before.
    bool seenBefore(const QString& uid)
    {
        const auto it = counts_.find(uid.toCaseFolded());
        if (it == counts_.end() || it->listed == it->seen)
            return false;
        ++it->listed;
        return true;
    }
    // Drops from the box's seen list what the listing did not show.
    void prune(TPOPMailbox& box)
    {
        QStringList kept;
        kept.reserve(box.SeenUidls.size());
        for (const QString& u : std::as_const(box.SeenUidls)) {
            Counts& c = counts_[u.toCaseFolded()];
            if (c.kept < c.listed) {
                ++c.kept;
                kept.append(u);
            }
        }
        if (kept.size() != box.SeenUidls.size()) {
            box.SeenUidls = std::move(kept);
            box.UidlsChanged = true;
        }
    }

private:
    struct Counts {
        qint32 seen = 0;
        qint32 listed = 0;
        qint32 kept = 0;
    };
    QHash<QString, Counts> counts_;
};

// Reads a UIDL listing: what the session takes of the entries, pruned
// against the seen list unless the account is emptied; listed counts the
// listing's lines. Only a listing read to its end prunes the seen list; an
// empty one empties it only when pruneEmpty says so.
ListingEnd readUidl(Dialogue& d, TPOPMailbox& box, Taken& taken, qint64& listed, bool pruneEmpty)
{
    listed = 0;
    if (box.RemoveFromServer)
        return d.listing(true, [&](const QByteArray&, const UidEntry& e) {
            ++listed;
            taken.add(e);
        });
    SeenPruning seen(box.SeenUidls);
    const ListingEnd end = d.listing(true, [&](const QByteArray&, const UidEntry& e) {
        ++listed;
        if (!seen.seenBefore(e.uid))
            taken.add(e);
    });
    if (end == ListingEnd::Read && (listed > 0 || pruneEmpty))
        seen.prune(box);
    return end;
}

void startLog(TLog& log, const TPOPMailbox& box, const QString& session)
{
    detail(log, QString(50, QLatin1Char('>')));
    detail(log, QStringLiteral("> POP Collection Session Started (Account: ") + box.Account + QLatin1Char('@') +
                    box.Server + QStringLiteral(") (Thread ID: ") + session + QLatin1Char(')'));
}

// XOAUTH2's initial response: user, the bearer token, two ^A.
QByteArray xoauth2(const QString& user, const QString& token)
{
    return ("user=" + user.toUtf8() + "\x01" + "auth=Bearer " + token.toUtf8() + "\x01\x01").toBase64();
}

// The kit's socket as the collection's line.
class KitLine : public PopLine {
public:
    KitLine(const QString& host, quint16 port, bool tls, const QString& caFile) : host_(host), port_(port), tls_(tls)
    {
        kit_.CaFile = caFile;
        kit_.ConnectTimeout = 30;
    }
    bool Connect() override { return tls_ ? kit_.OpenTls(host_, port_) : kit_.Open(host_, port_); }
    void Send(const QByteArray& line) override { kit_.SendLine(line); }
    Read Receive(QByteArray& line, int timeoutMs) override
    {
        if (kit_.ReadLine(line, timeoutMs))
            return Read::Line;
        return kit_.IsSmtpConnected() ? Read::TimedOut : Read::Closed;
    }
    // The dialogue says QUIT itself when the session ended in order: QUIT
    // commits the session's deletions, so a failed one ends without it.
    void Close() override { kit_.DropConnection(); }

private:
    MailKit kit_;
    const WorkerLine line_{kit_};
    QString host_;
    quint16 port_;
    bool tls_;
};

void collect(TPOPMailbox* box)
{
    // The thread's end hands the account back, whatever happened.
    struct End {
        TPOPMailbox* box;
        ~End()
        {
            MailState().CollectedMailboxes.Add(box);
            MailState().CollectionThreads.Dec();
        }
    } end{box};
    const auto s = MailSettingsStore::Current();
    const bool tls = s->POP_Collection_Port == 995;
    auto* log = new TLog(QStringLiteral("POPin"));
    try {
        KitLine line(box->Server, quint16(s->POP_Collection_Port), tls, s->TLS_CA_File);
        if (tls)
            SslPOPRetrieve(*box, line, *s, *log);
        else
            POPRetrieve(*box, line, *s, *log);
        ServerLog::HandOver(log);
    } catch (const std::exception& e) {
        ServerLog::HandOver(log);
        ServerLog::LogFault((tls ? QStringLiteral("SslPOPRetrieve: ") : QStringLiteral("POPRetrieve: ")) +
                            QString::fromLocal8Bit(e.what()));
    }
}

}  // namespace

QString ReplyStatus(const QByteArray& reply)
{
    return reply.size() >= 3 && reply.left(3).toUpper() == "+OK" ? QStringLiteral("+OK") : QStringLiteral("+ERR");
}

std::optional<int> StatCount(const QByteArray& reply)
{
    const QByteArray rest = reply.mid(4);
    const qsizetype blank = rest.indexOf(' ');
    if (blank < 0)
        return std::nullopt;
    bool ok = false;
    const int n = rest.left(blank).toInt(&ok);
    return ok ? std::optional<int>(n) : std::nullopt;
}

void SetReplyTimeoutMs(int ms)
{
    g_replyTimeoutMs = ms > 0 ? ms : 60000;
}

QString UidlText(const QStringList& uids)
{
    QString text;
    for (const QString& u : uids)
        text += u + QStringLiteral("\r\n");
    return text;
}

void POPRetrieve(TPOPMailbox& box, PopLine& line, const MailSettings& s, TLog& log)
{
    box.UidlsChanged = false;
    startLog(log, box, QString::number(MailFiles::NextCollectionThreadId()));
    Dialogue d(line, log);
    const auto body = [&] {
        if (!line.Connect() || stopping())
            return false;  // nothing said, nothing to end
        detail(log, QStringLiteral("> Connection To Server Established"));
        if (!d.ok(d.reply()) || !d.command("USER " + box.Account.toUtf8()) ||
            !d.command("PASS " + TSShared::Unscramble(box.Password).toUtf8(), QStringLiteral("PASS ********")))
            return true;
        d.send("STAT");
        const QByteArray stat = d.reply();
        if (!d.ok(stat))
            return true;
        const std::optional<int> count = StatCount(stat);
        if (!count)
            return false;  // a STAT reply without its blank ends it at once
        if (*count <= 0)
            return true;
        bool goOn = true;
        Taken taken;
        if (box.RemoveFromServer) {
            if (!d.command("LIST"))
                return true;
            // Only the lines the session takes are logged; the rest wait
            // for later passes and would only swell the log.
            const ListingEnd end = d.listing(false, [&](const QByteArray& l, const UidEntry& e) {
                if (taken.add(e))
                    detail(log, QStringLiteral("< ") + peerText(l));
            });
            if (end == ListingEnd::Over)
                return false;  // a flooding peer gets no word more
            if (end == ListingEnd::Cut)
                return !d.lost();  // nothing fetched, nothing deleted: the next collection tries again
            if (taken.left > 0)
                detail(log, QStringLiteral("< ... (") + QString::number(taken.left) + QStringLiteral(" more)"));
            for (const UidEntry& e : std::as_const(taken.entries)) {
                if (stopping() || !goOn)
                    break;
                if (retrieve(d, box, e.number, s, log, true, goOn)) {
                    d.send("DELE " + e.number);
                    d.reply();
                }
            }
            sessionLimitReached(taken, goOn, log);
            return true;
        }
        d.send("UIDL");
        if (!d.ok(d.reply(false)))
            return true;
        detail(log, QStringLiteral("< ..."));
        qint64 listed = 0;
        const ListingEnd end = readUidl(d, box, taken, listed, true);
        if (end == ListingEnd::Over)
            return false;
        if (end == ListingEnd::Cut)
            return !d.lost();  // the seen list stays as stored: the next collection tries again
        for (const UidEntry& e : std::as_const(taken.entries)) {
            if (stopping() || !goOn)
                break;
            box.UidlsChanged = true;
            if (retrieve(d, box, e.number, s, log, true, goOn))
                box.SeenUidls.append(e.uid);
        }
        sessionLimitReached(taken, goOn, log);
        if (stopping())
            box.UidlsChanged = false;  // collected again after the next start
        return true;
    };
    bool quit = false;
    try {
        quit = body();
    } catch (const std::exception&) {
        quit = true;
    }
    if (quit && !stopping()) {
        d.send("QUIT");
        d.reply(true, 1000);
    }
    line.Close();
    detail(log, QStringLiteral("> Disconnected From Server"));
}

namespace {

// The TLS session; errors inside the dialogue end it, others escape.
void sslSession(TPOPMailbox& box, PopLine& line, const MailSettings& s, TLog& log, QString& trace)
{
    box.UidlsChanged = false;
    startLog(log, box, QString::number(MailFiles::NextFileNumber()));
    QString token, refresh;
    collectionTokens().Current(s.POP_Collection_Auth_Token, s.POP_Collection_Auth_Refresh_Token, token, refresh);
    if (!token.isEmpty())
        detail(log, QStringLiteral("> Using OAuth authentication"));
    trace += QStringLiteral(", before create mail obj");
    Dialogue d(line, log);
    trace += QStringLiteral(", after create mail obj");
    const auto login = [&] {
        if (!d.ok(d.reply()))
            return false;
        if (token.isEmpty())
            return d.command("USER " + box.Account.toUtf8()) &&
                   d.command("PASS " + TSShared::Unscramble(box.Password).toUtf8(), QStringLiteral("PASS ********"));
        d.send("AUTH XOAUTH2 " + xoauth2(box.Account, token), QStringLiteral("AUTH XOAUTH2 ********"));
        QByteArray r = d.reply();
        if (r.startsWith("+ ") || r == "+") {
            // The server's error details come as a challenge; an empty
            // answer ends the exchange.
            d.send("");
            r = d.reply();
        }
        return d.ok(r);
    };
    bool flooded = false;
    bool cut = false;
    try {
        if (line.Connect() && !stopping()) {
            detail(log, QStringLiteral("> SSL Connection To Server Established"));
            if (login()) {
                detail(log, QStringLiteral("> Logged into mailbox"));
                d.send("UIDL");
                Taken taken;
                qint64 listed = 0;
                const ListingEnd end =
                    d.ok(d.reply()) ? readUidl(d, box, taken, listed, false) : ListingEnd::Read;
                flooded = end == ListingEnd::Over;
                cut = end == ListingEnd::Cut;
                if (flooded || cut) {
                    // The collection has failed; nothing of the listing is used.
                } else if (listed == 0) {
                    detail(log, QStringLiteral("> No new messages"));
                } else {
                    if (!box.RemoveFromServer && taken.entries.isEmpty())
                        detail(log, QStringLiteral("> No new messages"));
                    bool goOn = true;
                    for (const UidEntry& e : std::as_const(taken.entries)) {
                        if (stopping() || !goOn)
                            break;
                        if (!box.RemoveFromServer)
                            box.UidlsChanged = true;
                        detail(log, QStringLiteral("> Retrieving message with UIDL: ") +
                                        ZlText::CutForLog(e.uid, ZlText::TraceCut));
                        if (!retrieve(d, box, e.number, s, log, false, goOn)) {
                            detail(log, QStringLiteral("> Unable to retrieve message"));
                        } else if (box.RemoveFromServer) {
                            d.send("DELE " + e.number);
                            d.reply();
                        } else {
                            box.SeenUidls.append(e.uid);
                        }
                    }
                    sessionLimitReached(taken, goOn, log);
                }
            } else {
                detail(log, QStringLiteral("> Unable to log into mailbox"));
                if (!token.isEmpty())
                    collectionTokens().Refresh({s.POP_Collection_Auth_Client_Id, s.POP_Collection_Auth_Client_Secret,
                                                s.POP_Collection_Auth_Token_Endpoint, s.TLS_CA_File},
                                               token, refresh, log);
            }
            // The session's deletions take effect only with its orderly end;
            // a peer that floods gets no word more, nor a line that is gone.
            if (!flooded && !(cut && d.lost())) {
                d.send("QUIT");
                d.reply(true, 1000);
            }
        }
    } catch (const std::exception&) {
        // A broken session ends here; its deletions never took effect.
    }
    trace += QStringLiteral(", before end session");
    line.Close();
    trace += QStringLiteral(", after end session");
    detail(log, QStringLiteral("> Disconnected From Server"));
}

}  // namespace

void SslPOPRetrieve(TPOPMailbox& box, PopLine& line, const MailSettings& s, TLog& log)
{
    // The steps passed so far, for the error line when one escapes the
    // session: it tells where a worker broke off.
    QString trace = QStringLiteral("procedure start");
    try {
        sslSession(box, line, s, log, trace);
    } catch (const std::exception&) {
        log.Add(QStringLiteral("general"),
                QStringLiteral("Error whlle working on mailbox: ") + box.Account + QLatin1Char('@') + box.Server);
        log.Add(QStringLiteral("general"), QStringLiteral("Debug trace: ") + trace);
        throw;
    }
}

void CollectionPasses::POPQueue(DBObject& db, const MailSettings& s, const QDateTime& now)
{
    if (s.POP_Collection_Port == 0)
        return;
    if (lastCollection_ && now <= lastCollection_->addSecs(qint64(s.mail_processing_interval) * 60))
        return;
    lastCollection_ = now;
    try {
        auto rs = db.OpenRecordset(QStringLiteral(
            "SELECT \"zluser\", \"mailuser\", \"password\", \"server\", \"remove\", \"domain_mailbox\", \"uidl\" "
            "FROM \"mailboxes\" WHERE COALESCE(\"server\", '') <> ''"));
        for (; !rs->Eof(); rs->MoveNext()) {
            const QString mailuser = rs->Fields(QStringLiteral("mailuser")).toText();
            const QString server = rs->Fields(QStringLiteral("server")).toText();
            const QString key = mailuser + QLatin1Char('|') + server;
            if (queued_.contains(key))
                continue;  // still queued or being collected
            auto box = std::make_unique<TPOPMailbox>();
            box->Key = key;
            box->Server = server;
            box->Password = rs->Fields(QStringLiteral("password")).toText();
            box->RemoveFromServer = rs->Fields(QStringLiteral("remove")).toCBool().value_or(false);
            box->SeenUidls = rs->Fields(QStringLiteral("uidl")).toText().split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
            const QString domainMailbox = rs->Fields(QStringLiteral("domain_mailbox")).toText();
            if (!domainMailbox.isEmpty()) {
                box->IsDomainMailbox = true;
                box->Account = domainMailbox;
            } else {
                box->Owner = rs->Fields(QStringLiteral("zluser")).toText();
                box->Account = mailuser;
                auto local = db.OpenRecordset(QStringLiteral("SELECT \"local_mailbox\", \"mailuser\" FROM \"mailboxes\" "
                                                             "WHERE \"zluser\" = ? AND COALESCE(\"server\", '') = '' "
                                                             "LIMIT 1"),
                                              8, true, true, -1, {box->Owner});
                if (!local->Eof()) {
                    box->HasLocalMailbox = local->Fields(QStringLiteral("local_mailbox")).toCBool().value_or(false);
                    box->LocalMailbox = local->Fields(QStringLiteral("mailuser")).toText();
                }
            }
            queued_.append(key);
            queue_.push_back(std::move(box));
        }
    } catch (const ZlError&) {
        // The pass ends here; what was read stays queued.
    }
}

void CollectionPasses::StartPOPThreads(const MailSettings& s)
{
    while (MailState().CollectionThreads.GetValue() < s.Max_POP_Collection_Threads && !queue_.empty()) {
        TPOPMailbox* box = queue_.front().release();
        queue_.pop_front();
        MailState().CollectionThreads.Inc();
        TSimpleThread::StartWorker([box] { collect(box); });
    }
}

bool CollectionPasses::FinishPOPMailboxes(DBObject* db)
{
    bool took = false;
    while (TPOPMailbox* raw = MailState().CollectedMailboxes.TakeFirst()) {
        std::unique_ptr<TPOPMailbox> box(raw);
        took = true;
        if (box->UidlsChanged && db) {
            try {
                const QString column = box->IsDomainMailbox ? QStringLiteral("domain_mailbox") : QStringLiteral("mailuser");
                db->ExecuteOnce(QStringLiteral("UPDATE \"mailboxes\" SET \"uidl\" = ? WHERE \"") + column +
                                    QStringLiteral("\" = ? AND \"server\" = ?"),
                                {UidlText(box->SeenUidls), box->Account, box->Server});
            } catch (const ZlError&) {
                // The list is lost; its messages may be collected again.
            }
        }
        queued_.removeAll(box->Key);
    }
    return took;
}

void CollectionPasses::FreeQueue()
{
    for (const auto& box : queue_)
        queued_.removeAll(box->Key);
    queue_.clear();
}

}  // namespace PopCollection
