#include "servers/mail/SmtpDelivery.h"

#include "connector/mail/DnsControl.h"
#include "connector/mail/MailEncoding.h"
#include "connector/mail/MailHosts.h"
#include "connector/mail/MailKit.h"
#include "connector/mail/ServerReply.h"
#include "servers/common/ServerLog.h"
#include "servers/common/TSShared.h"
#include "servers/common/TSimpleThread.h"
#include "servers/mail/MailFiles.h"
#include "servers/mail/MailServerState.h"
#include "servers/mail/MailSettings.h"
#include "servers/mail/MailTokens.h"
#include "shared/files/FolderMaker.h"
#include "shared/files/OwnFolder.h"
#include "shared/text/ZlText.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <atomic>
#include <limits>
#include <mutex>
#include <stdexcept>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace SmtpDelivery {

namespace {

std::mutex g_hooks;
std::function<QDateTime()> g_clock;
MxLookup g_lookup;

QDateTime now()
{
    std::lock_guard l(g_hooks);
    return g_clock ? g_clock() : QDateTime::currentDateTime();
}

MxLookup lookup()
{
    std::lock_guard l(g_hooks);
    return g_lookup ? g_lookup : DnsMxLookup();
}

bool unset(const QString& dns)
{
    return dns.trimmed().isEmpty() || dns.trimmed() == QLatin1String("0.0.0.0");
}

QStringList hostList(const MailSettings& s, const QString& recipient, TLog& log)
{
    if (s.relay_mail)
        return {s.smtp_relay.trimmed()};
    QString dns1 = s.dns1, dns2 = s.dns2;
    if (unset(dns1) && unset(dns2)) {
        QString first;
        QStringList list;
        MailHosts::GetNetworkDnsList(first, list);
        dns1 = list.value(0, QStringLiteral("0.0.0.0"));
        dns2 = list.value(1, QStringLiteral("0.0.0.0"));
        if (unset(dns1) && unset(dns2))
            log.Add(QStringLiteral("general"), QStringLiteral("Warning - no DNS servers have been configured"));
    }
    QStringList hosts = GetMXHosts(TSShared::GetAddressDomain(recipient), dns1, dns2, lookup());
    if (!s.smtp_relay.trimmed().isEmpty())
        hosts.append(s.smtp_relay.trimmed());
    log.Add(QStringLiteral("detail"),
            QStringLiteral("- MX host list received from ") + dns1 + QStringLiteral(" and ") + dns2 + QStringLiteral(" :"));
    for (const QString& h : hosts)
        log.Add(QStringLiteral("detail"), QStringLiteral("- ") + h);
    return hosts;
}

// The header line's field name in lower case ("" for a continuation line).
QByteArray fieldName(const QByteArray& line)
{
    if (line.startsWith(' ') || line.startsWith('\t'))
        return QByteArray();
    return line.left(std::max<qsizetype>(line.indexOf(':'), 0)).trimmed().toLower();
}

// The value of the header's first field called name (lower case), unfolded.
QByteArray fieldValue(const QList<QByteArray>& header, const QByteArray& name)
{
    for (qsizetype i = 0; i < header.size(); ++i) {
        if (fieldName(header[i]) != name)
            continue;
        QByteArray value = header[i].mid(header[i].indexOf(':') + 1);
        for (qsizetype j = i + 1; j < header.size() && fieldName(header[j]).isEmpty(); ++j)
            value += ' ' + header[j];
        return value.simplified().toLower();
    }
    return QByteArray();
}

// A body with a line longer than a relay takes (a notice or a copy that
// carries a long page) would be refused whole: it goes quoted-printable,
// as the connector sends such a page, with the header saying so. A body
// already encoded otherwise, or made of parts, goes as written: its own
// headers describe it, and a relay's refusal is then the mail's own.
void encodeLongBody(QList<QByteArray>& header, QByteArray& body)
{
    if (MailEncoding::BodyLinesFit(body))
        return;
    const QByteArray type = fieldValue(header, "content-type");
    const QByteArray encoding = fieldValue(header, "content-transfer-encoding");
    if (type.startsWith("multipart/") || type.startsWith("message/") ||
        !(encoding.isEmpty() || encoding == "7bit" || encoding == "8bit" || encoding == "binary"))
        return;
    QList<QByteArray> kept;
    bool dropping = false;
    for (const QByteArray& line : header) {
        const QByteArray name = fieldName(line);
        if (!name.isEmpty() || !dropping)
            dropping = name == "content-transfer-encoding";
        if (!dropping)
            kept << line;
    }
    if (fieldValue(header, "mime-version").isEmpty())
        kept << "MIME-Version: 1.0";
    kept << "Content-Transfer-Encoding: quoted-printable";
    header = kept;
    body = MailEncoding::QPEncodeBytes(body).toLatin1();
}

// The lines of bytes as a line reader gives them: each with its LF (the
// last may lack one).
QList<QByteArray> linesWithEnds(const QByteArray& bytes)
{
    QList<QByteArray> lines;
    qsizetype from = 0;
    while (from < bytes.size()) {
        const qsizetype lf = bytes.indexOf('\n', from);
        const qsizetype end = lf < 0 ? bytes.size() : lf + 1;
        lines.append(bytes.mid(from, end - from));
        from = end;
    }
    return lines;
}

// The claimed MailOut file a delivery thread works on: MailOut opened by
// the home's rule, the file opened inside it by the rule of the family's own
// files and read once. Every later step (its header, the text sent, a
// notice's copy, its age) uses what was read, and every rename, removal and
// new file is made inside MailOut, never by the path looked up again.
struct WorkFile {
    OwnFolder mailOut;
    QString name;  // the ".pro" name
    QByteArray bytes;
    struct stat st {};

    QByteArray native(const QString& n) const { return QFile::encodeName(n); }
    // The name still holds the file read: a file put under it since is not
    // the delivery's to remove or rename.
    bool StillHeld() const
    {
        struct stat now {};
        return ::fstatat(mailOut.Fd(), native(name).constData(), &now, AT_SYMLINK_NOFOLLOW) == 0 &&
               now.st_dev == st.st_dev && now.st_ino == st.st_ino;
    }
    bool Remove() const { return StillHeld() && mailOut.Remove(name); }
    bool RenameTo(const QString& to) const
    {
        return StillHeld() &&
               ::renameat(mailOut.Fd(), native(name).constData(), mailOut.Fd(), native(to).constData()) == 0;
    }
    // The name without its ".pro".
    QString Base() const { return name.left(name.size() - 4); }
};

// The file's bytes as they go out: outside "x-ts" header lines dropped, a
// body with an overlong line quoted-printable (encodeLongBody), every line
// end CR LF and every leading "." doubled (DataFormat).
QByteArray outgoingText(const QByteArray& bytes)
{
    QList<QByteArray> header;
    QByteArray body;
    bool inHeader = true;
    bool separated = false;
    for (const QByteArray& l : linesWithEnds(bytes)) {
        if (!inHeader) {
            body += l;
            continue;
        }
        QByteArray bare = l;
        while (bare.endsWith('\n') || bare.endsWith('\r'))
            bare.chop(1);
        if (bare.isEmpty()) {
            inHeader = false;
            separated = true;
        } else if (bare.left(4).toLower() != "x-ts") {
            header << bare;
        }
    }
    encodeLongBody(header, body);
    QByteArray out;
    for (const QByteArray& line : header)
        out += line + "\r\n";
    if (separated)
        out += "\r\n" + body;
    QByteArray text = ServerReply::DataFormat(QString::fromLatin1(out)).toLatin1();
    if (!text.endsWith("\r\n"))
        text += "\r\n";
    return text;
}

void rewriteWithWarning(const WorkFile& w)
{
    QList<QByteArray> lines = linesWithEnds(w.bytes);
    qsizetype at = -1;
    for (qsizetype i = 0; i < lines.size() && at < 0; ++i)
        if (lines.at(i).trimmed().isEmpty())
            at = i;
    if (at < 0)
        at = qMax<qsizetype>(0, lines.size() - 1);
    lines.insert(at, "X-TSWarning: True\r\n");
    // A part made afresh inside MailOut and renamed to the ".rtr" name: a
    // link put at either name is replaced, never written through.
    if (w.mailOut.WriteBytes(w.Base() + QStringLiteral(".rtr"), lines.join()))
        w.Remove();
}

// The age rules shared by both variants, for a file still ".pro".
void ageRules(const WorkFile& w, const MailSettings& s)
{
    const QList<QByteArray> header = ReadHeaderBlock(w.bytes);
    const qint64 ageMs =
        QDateTime::fromMSecsSinceEpoch(qint64(w.st.st_mtim.tv_sec) * 1000 + w.st.st_mtim.tv_nsec / 1000000)
            .msecsTo(now());
    const bool warned = std::any_of(header.begin(), header.end(),
                                    [](const QByteArray& l) { return l.toUpper().startsWith("X-TSWARNING:"); });
    if (ageMs > qint64(3.0 * 86400000)) {
        WriteDeliveryNotice(w.bytes, {QString(), QStringLiteral("Message was undeliverable for over 3 days"),
                                      QStringLiteral("No more attempts will be made for delivery")},
                            QString(), true, s);
        w.Remove();
    } else if (ageMs > qint64(0.042 * 86400000) && !warned) {
        WriteDeliveryNotice(w.bytes, {QString(), QStringLiteral("Message has been undeliverable for over 1 hour"),
                                      QStringLiteral("Delivery attempts will continue to be made for 3 days")},
                            QString(), false, s);
        rewriteWithWarning(w);
    } else {
        w.RenameTo(w.Base() + QStringLiteral(".rtr"));
    }
}

// A line without its LF and one CR before it.
QByteArray bare(QByteArray line)
{
    if (line.endsWith('\n'))
        line.chop(1);
    if (line.endsWith('\r'))
        line.chop(1);
    return line;
}

// The whole time of one reply (the tests' SetReplyTimeoutMs).
std::atomic<qint32> g_replyMs{60000};

// The plain dialogue with one host over the kit's line mode.
class PlainDialogue {
public:
    PlainDialogue(MailKit& kit, TLog& log, QStringList& transcript) : kit_(kit), log_(log), transcript_(transcript) {}

    // One reply within the reply's time and the reply reader's bounds, each
    // line logged as it comes (cut as every reply line is) and the session
    // log handed on as it grows, so a peer that never ends its reply holds
    // neither the thread nor its memory.
    int reply()
    {
        SmtpReplyReader r;
        const qint32 code = kit_.ReadReply(ReplyLineRule(r), g_replyMs.load(), [this](const QByteArray& line) {
            const QString shown = QString::fromLatin1(bare(line));
            log_.Add(QStringLiteral("detail"),
                     QStringLiteral("< ") + ZlText::CutForLog(shown, ServerReply::LoggedReplyLength));
            ServerLog::HandOverGrownLog(&log_);
        }, [this] {
            // At a stop the answer to an end of data that is out is still
            // waited for: the relay may have the mail (the stop's bound
            // ends that wait, WorkerLines::CloseHeld).
            return MailState().StopDelivery.load() && !kit_.DataEndOut();
        });
        // The kit's note of a reply past a bound.
        if (!kit_.SessionLog.isEmpty()) {
            ServerLog::LogSessionText(log_, kit_.SessionLog);
            kit_.ClearSessionLog();
        }
        if (r.Error)
            throw std::runtime_error("reply without a numeric code");
        last_ = r.Last;
        return code > 0 ? code : 0;
    }
    int command(const QString& line, const QString& shown = QString())
    {
        const QString logged = shown.isEmpty() ? line : shown;
        log_.Add(QStringLiteral("detail"), QStringLiteral("> ") + logged);
        transcript_.append(logged);
        kit_.SendLine(line.toLatin1());
        const int code = reply();
        transcript_.append(last_);
        return code;
    }
    // A credential line: neither logged nor recorded.
    int secret(const QString& line)
    {
        kit_.SendLine(line.toLatin1());
        return reply();
    }
    QString last() const { return last_; }

private:
    MailKit& kit_;
    TLog& log_;
    QStringList& transcript_;
    QString last_;
};

bool relayAuth(PlainDialogue& d, const MailSettings& s)
{
    const QString& mech = s.RelayAuthMechanism;
    using MailEncoding::EncodeBase64;
    if (mech == QLatin1String("plain"))
        return d.command(QStringLiteral("AUTH PLAIN ") +
                             EncodeBase64(QChar(0) + s.RelayAuthUser + QChar(0) + s.RelayAuthPassword),
                         QStringLiteral("AUTH PLAIN")) == 235;
    if (mech == QLatin1String("login"))
        return d.command(QStringLiteral("AUTH LOGIN")) == 334 && d.secret(EncodeBase64(s.RelayAuthUser)) == 334 &&
               d.secret(EncodeBase64(s.RelayAuthPassword)) == 235;
    if (mech == QLatin1String("cram-md5")) {
        if (d.command(QStringLiteral("AUTH CRAM-MD5")) != 334)
            return false;
        const QString challenge = MailEncoding::DecodeBase64(d.last().section(QLatin1Char(' '), 1));
        return d.secret(EncodeBase64(s.RelayAuthUser + QLatin1Char(' ') +
                                     MailEncoding::HmacMd5Hex(s.RelayAuthPassword, challenge))) == 235;
    }
    return true;
}

// The claimed file, still one the family takes as its own (the claim judged
// it; this judges what the thread reads, through the same open): else its
// line, and the file is left as it is.
bool takeWorkFile(const MailSettings& s, const QString& fileName, WorkFile& w)
{
    w.mailOut = OwnFolder(s.MailOutDir());
    w.name = fileName;
    QString line = w.mailOut.Refused() ? w.mailOut.RefusalLine() : QString();
    const int fd = w.mailOut.IsOpen() ? w.mailOut.OpenOwnFile(fileName, w.st, &line) : -1;
    if (fd >= 0) {
        const bool read = OwnFolder::ReadOpened(fd, w.bytes, std::numeric_limits<qint64>::max());
        ::close(fd);
        return read;
    }
    if (!line.isEmpty()) {
        auto* log = new TLog(QStringLiteral("SMTPout"));
        log->Add(QStringLiteral("general"), line);
        ServerLog::HandOver(log);
    }
    return false;
}

struct ThreadEnd {
    ~ThreadEnd() { MailState().DeliveryThreads.Dec(); }
};

TLog* startLog(const QString& text)
{
    auto* log = new TLog(QStringLiteral("SMTPout"));
    log->Add(QStringLiteral("detail"), QString(50, QLatin1Char('>')));
    if (!text.isEmpty())
        log->Add(QStringLiteral("detail"), text);
    return log;
}

QString threadText(const QString& n)
{
    return QStringLiteral(") (Thread ID: ") + n + QLatin1Char(',') +
           QString::number(MailState().DeliveryThreads.GetValue()) + QLatin1Char(')');
}

}  // namespace

bool SmtpReplyReader::Feed(const QByteArray& line)
{
    Last = QString::fromLatin1(line);
    if (line.size() <= 2)
        return false;
    if (line.size() > 3 && line.at(3) == '-')
        return false;
    bool ok = false;
    Code = line.left(3).toInt(&ok);
    if (!ok) {
        Error = true;
        Code = 0;
    }
    return true;
}

ServerReply::LineRule ReplyLineRule(SmtpReplyReader& reader)
{
    return [&reader](QStringView line, bool ended) -> ServerReply::LineVerdict {
        if (!ended)
            return {ServerReply::LineKind::Wait};
        if (reader.Feed(bare(line.toLatin1())))
            return {ServerReply::LineKind::Final, reader.Code};
        return {ServerReply::LineKind::Continuation};
    };
}

QString FindHeaderValue(const QList<QByteArray>& header, const QString& name)
{
    const QByteArray key = name.toUpper().toLatin1() + ':';
    QString value;
    for (const QByteArray& l : header)
        if (l.size() > key.size() && l.left(key.size()).toUpper() == key)
            value = QString::fromLatin1(l.mid(key.size())).trimmed();
    return value;
}

QList<QByteArray> ReadHeaderBlock(const QByteArray& bytes)
{
    // As MailFiles::HeaderBlock reads a descriptor: a line ends at its LF.
    QList<QByteArray> lines;
    for (QByteArray l : linesWithEnds(bytes)) {
        while (l.endsWith('\n') || l.endsWith('\r'))
            l.chop(1);
        if (l.isEmpty())
            break;
        lines.append(l);
    }
    return lines;
}

MxLookup DnsMxLookup()
{
    return [](const QString& domain, const QString& server) {
        QStringList answers;
        DnsControl dns;
        dns.QueryType = 15;
        dns.TimeoutSeconds = 10;
        dns.Answer = [&](qint16 type, const QString& data) {
            if (type == 15 && !data.isEmpty())
                answers.append(data);
        };
        dns.Query(domain, server);
        return answers;
    };
}

QStringList GetMXHosts(const QString& domain, const QString& dns1, const QString& dns2, const MxLookup& lookup)
{
    if (TSShared::IsValidIP(domain))
        return {domain};
    QStringList answers = lookup(domain, dns1);
    if (answers.isEmpty())
        answers = lookup(domain, unset(dns2) ? dns1 : dns2);
    struct Mx {
        int pref;
        QString host;
    };
    QList<Mx> mx;
    for (const QString& a : answers) {
        QString host = a.section(QLatin1Char(' '), 1).trimmed();
        if (host.endsWith(QLatin1Char('.')))
            host.chop(1);
        if (!host.isEmpty())
            mx.append({a.section(QLatin1Char(' '), 0, 0).toInt(), host});
    }
    std::stable_sort(mx.begin(), mx.end(),
                     [](const Mx& a, const Mx& b) { return a.pref != b.pref ? a.pref < b.pref : a.host < b.host; });
    QStringList hosts;
    for (const Mx& m : mx)
        hosts.append(m.host);
    hosts.append(domain);
    return hosts;
}

void SetClock(std::function<QDateTime()> clock)
{
    std::lock_guard l(g_hooks);
    g_clock = std::move(clock);
}

void SetMxLookup(MxLookup l)
{
    std::lock_guard g(g_hooks);
    g_lookup = std::move(l);
}

void SetReplyTimeoutMs(int ms) { g_replyMs = ms > 0 ? ms : 60000; }

QStringList ClaimMailOut(const QString& dir, const QString& fromExtension, const QString& toExtension, bool remove,
                         QStringList& passedOver)
{
    QStringList claimed;
    const FolderMaker::Opened mailOut = FolderMaker::OpenExisting(dir);
    if (!mailOut.IsOpen())
        return claimed;
    for (const QString& f : OwnFolder::EntryNamesAt(mailOut.Fd())) {
        if (f.size() <= fromExtension.size() || !f.endsWith(fromExtension, Qt::CaseInsensitive))
            continue;
        struct stat st {};
        QString line;
        const int fd = OwnFolder::OpenOwnFileAt(mailOut.Fd(), f, st, &line, mailOut.Path());
        if (fd < 0) {
            // A link, another account's file, one of two names or one open
            // to writing: what another account put in MailOut is neither
            // sent, renamed nor removed.
            if (!line.isEmpty())
                passedOver << line;
            continue;
        }
        ::close(fd);
        const QByteArray from = QFile::encodeName(f);
        if (remove) {
            ::unlinkat(mailOut.Fd(), from.constData(), 0);
            continue;
        }
        const QString to = f.left(f.size() - fromExtension.size()) + toExtension;
        if (::renameat(mailOut.Fd(), from.constData(), mailOut.Fd(), QFile::encodeName(to).constData()) == 0)
            claimed.append(to);
    }
    return claimed;
}

void DeliveryQueue::SMTPQueue(const MailSettings& s, const QDateTime& when)
{
    const QString dir = s.MailOutDir();
    QStringList passedOver;
    queue_ += ClaimMailOut(dir, QStringLiteral(".msg"), QStringLiteral(".pro"), s.SMTP_Delivery_Port == 0, passedOver);
    const int block = when.time().minute() / 10;
    if (block != lastBlock_) {
        lastBlock_ = block;
        queue_ += ClaimMailOut(dir, QStringLiteral(".rtr"), QStringLiteral(".pro"), false, passedOver);
    }
    // Each file passed over is said once, not at every pass of the timer.
    QStringList fresh;
    for (const QString& line : passedOver)
        if (!said_.contains(line))
            fresh << line;
    said_ = QSet<QString>(passedOver.begin(), passedOver.end()) + said_;
    if (fresh.isEmpty())
        return;
    auto* log = new TLog(QStringLiteral("ZLGMail"));
    for (const QString& line : fresh)
        log->Add(QStringLiteral("general"), line);
    ServerLog::HandOver(log);
}

void DeliveryQueue::StartSMTPThreads(const MailSettings& s)
{
    const bool kit = s.SMTP_Delivery_Port == 465 || s.SMTP_Delivery_Port == 587 || s.SMTP_Delivery_Force_StartTls;
    while (!queue_.isEmpty() && MailState().DeliveryThreads.GetValue() < s.Max_SMTP_Delivery_Threads) {
        MailState().DeliveryThreads.Inc();
        const QString name = queue_.takeFirst();
        TSimpleThread::StartWorker([name, kit] {
            if (kit)
                DeliverThroughKit(name);
            else
                DeliverPlain(name);
        });
    }
}

void DeliverPlain(const QString& fileName)
{
    ThreadEnd end;
    const auto s = MailSettingsStore::Current();
    WorkFile w;
    if (!takeWorkFile(*s, fileName, w))
        return;
    try {
        const QString n = QString::number(MailFiles::NextDeliveryThreadId());
        const QList<QByteArray> header = ReadHeaderBlock(w.bytes);
        const QString sender = MailFiles::CleanAddress(FindHeaderValue(header, QStringLiteral("From")));
        const QString recipient = MailFiles::CleanAddress(FindHeaderValue(header, QStringLiteral("X-TSTo")));
        if (!TSShared::IsValidAddress(recipient)) {
            w.Remove();
            return;
        }
        TLog* log = startLog(QStringLiteral("> SMTP Delivery Session Started (To: ") + recipient + threadText(n));
        QStringList hosts = hostList(*s, recipient, *log);
        QString mta;
        bool first = true, permanent = false, delivered = false;
        QStringList transcript;
        const auto fatal = [&](int code) {
            if (first && code >= 500 && code <= 599)
                permanent = true;
        };
        while (!hosts.isEmpty() && !delivered && !permanent && !MailState().StopDelivery.load()) {
            const QString host = hosts.takeFirst();
            log->Add(QStringLiteral("detail"), QStringLiteral("> Attempting to deliver message to ") + host);
            MailKit kit;
            const WorkerLine line(kit);
            kit.ConnectTimeout = 30;
            PlainDialogue d(kit, *log, transcript);
            try {
                if (kit.Open(host, quint16(s->SMTP_Delivery_Port)) && !MailState().StopDelivery.load()) {
                    log->Add(QStringLiteral("detail"), QStringLiteral("> Connection To Server Established"));
                    const int greeting = d.reply();
                    transcript.append(QStringLiteral("Connection Established to ") + host);
                    transcript.append(d.last());
                    fatal(greeting);
                    if (greeting == 220 && kit.IsSmtpConnected()) {
                        if (mta.isEmpty())
                            mta = host;
                        int code = d.command(QStringLiteral("Ehlo ") + s->ServerDomain);
                        if (code != 250 && kit.IsSmtpConnected()) {
                            fatal(code);
                            code = d.command(QStringLiteral("Helo ") + s->ServerDomain);
                        }
                        fatal(code);
                        if (code == 250 && s->relay_mail && !relayAuth(d, *s)) {
                            log->Add(QStringLiteral("detail"), QStringLiteral("> Quit"));
                            transcript.append(QStringLiteral("Quit"));
                            kit.SendLine("Quit");
                        } else if (code == 250) {
                            code = d.command(QStringLiteral("Mail From:<") + sender + QLatin1Char('>'));
                            if (code == 250)
                                code = d.command(QStringLiteral("Rcpt To:<") + recipient + QLatin1Char('>'));
                            if (code == 250)
                                code = d.command(QStringLiteral("Data"));
                            bool quitSent = false;
                            if (code == 354) {
                                kit.SendData(outgoingText(w.bytes));
                                // A stop that came first has ended the line:
                                // the end of data never goes out then.
                                code = kit.HoldForDataAnswer() ? d.command(QStringLiteral("."), QStringLiteral("..."))
                                                               : 0;
                                if (code == 0 && kit.IsSmtpConnected()) {
                                    // No answer to the end of data in its wait: the
                                    // relay still owes it, and replies come in order,
                                    // so the first one after QUIT is the data's (a 250
                                    // there delivered the mail), then QUIT's own. A
                                    // stop meanwhile waits for it too, within its bound.
                                    quitSent = true;
                                    code = d.command(QStringLiteral("Quit"));
                                    if (code != 0)
                                        d.reply();
                                }
                                kit.DataAnswerIn();
                            }
                            fatal(code);
                            if (code == 250) {
                                delivered = true;
                                if (!quitSent)
                                    d.command(QStringLiteral("Quit"));
                                log->Add(QStringLiteral("general"), QStringLiteral("Message Sent to ") + recipient);
                            }
                        }
                    }
                }
            } catch (const std::exception&) {
                // A lost connection or a reply without a code ends this host.
            }
            kit.DataAnswerIn();
            // A stop waits for no goodbye: the dialogue said QUIT already
            // where it ended in order.
            if (MailState().StopDelivery.load())
                kit.DropConnection();
            else
                kit.CloseSmtpConnection();
            log->Add(QStringLiteral("detail"), QStringLiteral("> Disconnected From Server"));
            first = false;
        }
        ServerLog::HandOver(log);
        if (delivered) {
            w.Remove();
        } else if (permanent) {
            WriteDeliveryNotice(w.bytes, transcript, mta, true, *s);
            w.Remove();
        } else {
            ageRules(w, *s);
        }
    } catch (const std::exception& e) {
        ServerLog::LogFault(QStringLiteral("SMTPSend: ") + QString::fromLocal8Bit(e.what()));
    }
}

namespace {

// The delivery's tokens, shared by every delivery thread.
MailTokens& deliveryTokens()
{
    static MailTokens tokens(QStringLiteral("SMTP_Delivery_Auth_Token"), QStringLiteral("SMTP_Delivery_Auth_Refresh_Token"));
    return tokens;
}

bool refreshTokens(const MailSettings& s, QString& token, QString& refresh, TLog& log)
{
    return deliveryTokens().Refresh({s.SMTP_Delivery_Auth_Client_Id, s.SMTP_Delivery_Auth_Client_Secret,
                                     s.SMTP_Delivery_Auth_Token_Endpoint, s.TLS_CA_File},
                                    token, refresh, log);
}

}  // namespace

void DeliverThroughKit(const QString& fileName)
{
    ThreadEnd end;
    const auto s = MailSettingsStore::Current();
    WorkFile w;
    if (!takeWorkFile(*s, fileName, w))
        return;
    try {
        const QString n = QString::number(MailFiles::NextDeliveryThreadId());
        TLog* log = startLog(QString());
        const QList<QByteArray> header = ReadHeaderBlock(w.bytes);
        const QString to = FindHeaderValue(header, QStringLiteral("X-TSTo"));
        const QString tsSender = FindHeaderValue(header, QStringLiteral("X-TSSender"));
        // The address after the first "<", taken without its ">".
        QString address = to.contains(QLatin1Char('<')) ? to.section(QLatin1Char('<'), 1) : to;
        address = address.remove(QLatin1Char('>')).trimmed();
        QString from = MailFiles::CleanAddress(tsSender);
        if (from.isEmpty())
            from = MailFiles::CleanAddress(FindHeaderValue(header, QStringLiteral("From")));
        log->Add(QStringLiteral("detail"), QStringLiteral("> SMTP Delivery Session Started (To: ") + to +
                                               QStringLiteral("  From:") + tsSender + QStringLiteral("  File: ") +
                                               fileName + threadText(n));
        if (!TSShared::IsValidAddress(address)) {
            // A notice to nowhere would only bring a notice about itself.
            ServerLog::HandOver(log);
            w.Remove();
            return;
        }
        const int port = s->SMTP_Delivery_Port;
        const bool ssl = port == 465;
        const bool startTls = !ssl && (port == 587 || s->SMTP_Delivery_Force_StartTls);
        log->Add(QStringLiteral("detail"), QStringLiteral("> Using port ") + QString::number(port) +
                                               (startTls ? QStringLiteral(" and STARTTLS")
                                                         : (ssl ? QStringLiteral(" and TLS") : QString())));
        QString token, refresh;
        deliveryTokens().Current(s->SMTP_Delivery_Auth_Token, s->SMTP_Delivery_Auth_Refresh_Token, token, refresh);
        if (!token.isEmpty())
            log->Add(QStringLiteral("detail"), QStringLiteral("> Using OAuth authentication"));
        const QByteArray mime = outgoingText(w.bytes);
        QStringList hosts = hostList(*s, address, *log);
        QStringList transcript;
        bool done = false;
        while (!hosts.isEmpty() && !done && !MailState().StopDelivery.load()) {
            const QString host = hosts.takeFirst();
            log->Add(QStringLiteral("detail"), QStringLiteral("> Attempting to deliver message to ") + host);
            MailKit kit;
            const WorkerLine line(kit);
            kit.ConnectTimeout = 10;
            kit.HeloHostname = s->ServerDomain;
            kit.SmtpHost = host;
            kit.SmtpPort = port;
            kit.SmtpSsl = ssl;
            kit.StartTls = startTls;
            kit.CaFile = s->TLS_CA_File;
            kit.SmtpUsername = s->SMTP_Delivery_Username;
            kit.SmtpPassword = token.isEmpty() ? s->SMTP_Delivery_Password : QString();
            kit.OAuth2AccessToken = token;
            // Whole seconds, rounded up (the tests' short wait too).
            kit.ReplyTimeout = (g_replyMs.load() + 999) / 1000;
            bool connected = false, sent = false;
            for (int attempt = 0; attempt < 2 && !sent; ++attempt) {
                connected = kit.SmtpConnect();
                if (connected && attempt == 0) {
                    log->Add(QStringLiteral("detail"), QStringLiteral("> Connection To Server Established"));
                    transcript.append(QStringLiteral("> Connection Established to ") + host);
                }
                if (connected)
                    sent = kit.SendMime(from, address, mime);
                if (sent || kit.LastSmtpStatus != 535 || token.isEmpty() || attempt == 1)
                    break;
                ServerLog::LogSessionText(*log, kit.SessionLog);
                kit.ClearSessionLog();
                if (!refreshTokens(*s, token, refresh, *log))
                    break;
                kit.CloseSmtpConnection();
                kit.OAuth2AccessToken = token;
            }
            if (!connected) {
                log->Add(QStringLiteral("detail"), QStringLiteral("> Unable to connect to server"));
                transcript.append(QStringLiteral("> Unable to connect to server ") + host);
            }
            const auto take = [&](const QString& said) {
                for (const QString& line : said.split(QLatin1Char('\n'), Qt::SkipEmptyParts))
                    if (!line.contains(QLatin1String("(CENSORED)")))
                        transcript.append(line.trimmed());
            };
            take(kit.SessionLog);
            qint32 status = kit.LastSmtpStatus;
            // No answer to the end of data in its wait: the relay still owes
            // it, and replies come in order, so the first one in QUIT's wait
            // is the data's (a 250 there delivered the mail, a 5xx refused it
            // for good, its line the transcript's last), never QUIT's.
            if (!sent && kit.DataReplyOwed())
                kit.OwedDataReply = [&, from = kit.SessionLog.size()](qint32 code) {
                    sent = code == 250;
                    status = code;
                    take(kit.SessionLog.mid(from));
                };
            kit.CloseSmtpConnection();
            kit.OwedDataReply = nullptr;
            ServerLog::LogSessionText(*log, kit.SessionLog);
            kit.ClearSessionLog();
            if (sent) {
                done = true;
                log->Add(QStringLiteral("detail"), QStringLiteral("> Message Sent to ") + to);
                w.Remove();
            } else if (status >= 500 && status <= 599) {
                done = true;
                WriteDeliveryNotice(w.bytes, transcript, QString(), true, *s);
                w.Remove();
            } else if (hosts.isEmpty()) {
                ageRules(w, *s);
            }
        }
        ServerLog::HandOver(log);
    } catch (const std::exception& e) {
        ServerLog::LogFault(QStringLiteral("SslSMTPSend: ") + QString::fromLocal8Bit(e.what()));
    }
}

void WriteDeliveryNotice(const QByteArray& original, const QStringList& transcript, const QString& remoteMta,
                         bool failure, const MailSettings& s)
{
    const QList<QByteArray> header = ReadHeaderBlock(original);
    const QString sender = MailFiles::CleanAddress(FindHeaderValue(header, QStringLiteral("From")));
    const QString failedTo = MailFiles::CleanAddress(FindHeaderValue(header, QStringLiteral("X-TSTo")));
    if (sender == s.postmaster)
        return;
    QStringList addressees;
    if (!sender.isEmpty())
        addressees.append(sender);
    // A notice about a notice goes to the postmaster only, and not when the
    // failed notice was the postmaster's own: notices must never loop.
    if (!s.postmaster.isEmpty() && !(sender.isEmpty() && failedTo == s.postmaster))
        addressees.append(s.postmaster);
    const QByteArray& body = original;
    // The notices are made inside MailOut as the home's rule opens it.
    const OwnFolder mailOut(s.MailOutDir());
    const QString t = MailFiles::CleanAddress(FindHeaderValue(header, QStringLiteral("To")));
    const auto stamp = [] { return QDateTime::currentDateTime().toString(QStringLiteral("ddMMyyHHmmss")); };
    const QString date = TSShared::GetRfc822Date();
    for (const QString& a : addressees) {
        const QString boundary = stamp() + QString::number(MailFiles::NextFileNumber()) + QLatin1Char('.') + s.ServerDomain;
        QStringList l;
        l << QStringLiteral("Message-Id: <") + stamp() + QString::number(MailFiles::NextFileNumber()) + QLatin1Char('@') +
                 s.ServerDomain + QLatin1Char('>')
          << QStringLiteral("Date: ") + date << QStringLiteral("X-TSTo: ") + a << QStringLiteral("To: ") + a
          << QStringLiteral("From: <>") << QStringLiteral("Subject: Undeliverable Mail")
          << QStringLiteral("MIME-Version: 1.0")
          << QStringLiteral("Content-Type: multipart/report; report-type=delivery-status;")
          << QStringLiteral("        boundary=\"") + boundary + QLatin1Char('"')
          << (failure ? QStringLiteral("Auto-Submitted: auto-generated (failure)")
                      : QStringLiteral("Auto-Submitted: auto-generated (warning)"))
          << QString() << QStringLiteral("This is a MIME-encapsulated message") << QString()
          << QStringLiteral("--") + boundary << QString()
          << (failure ? QStringLiteral("The following address had permanent fatal errors: ") + t
                      : QStringLiteral("The following address has been unreachable: ") + t)
          << QString() << QStringLiteral("More detailed information follows:");
        l += transcript;
        l << QString() << QStringLiteral("--") + boundary << QStringLiteral("Content-Type: message/delivery-status")
          << QString() << QStringLiteral("Reporting-MTA: dns; ") + s.ServerDomain
          << QStringLiteral("Received-From-MTA: dns; ") + remoteMta << QStringLiteral("Arrival-Date: ") + date
          << QString() << QStringLiteral("Final Recipient: RFC822; ") + t << QStringLiteral("Action: Failed")
          << QStringLiteral("Status: 5.1.1") << QStringLiteral("Remote-MTA: dns; ") + remoteMta
          << QStringLiteral("Diagnostic-Code: smtp; ") + transcript.value(transcript.size() - 1)
          << QStringLiteral("Last-Attempt-Date: ") + date << QString() << QStringLiteral("--") + boundary
          << QStringLiteral("Content-Type: message/rfc822") << QString();
        QByteArray text;
        for (const QString& line : l)
            text += MailFiles::HeaderSafe(line).toLatin1() + "\r\n";
        text += body;
        if (!body.endsWith('\n'))
            text += "\r\n";
        text += " \r\n--" + boundary.toLatin1() + "--\r\n";
        // A hidden part made afresh and renamed to the ".msg" name: the
        // claim never takes half a notice, nor writes through a link.
        mailOut.WriteBytes(stamp() + QString::number(MailFiles::NextFileNumber()) + QStringLiteral(".msg"), text);
    }
}

}  // namespace SmtpDelivery
