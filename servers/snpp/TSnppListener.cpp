/*
 * Carries the page dialogue of a connection, one command line to a turn: RunTurn reads the line,
 * CommandIndex gives its number, and a handler answers. What the client has given so far stands in
 * a Session kept per thread, and its stage decides what is valid next: PAGE gathers pagers, MESS
 * or DATA then takes the text once, and SEND writes the pages and clears the session for another
 * message. Handlers fetch the settings snapshot when they need it, so a swap during a connection
 * shows at a later command, while a login already granted stays.
 */
#include "servers/snpp/TSnppListener.h"

#include "servers/common/PageFile.h"
#include "servers/common/ServerLog.h"
#include "servers/common/TPinInfo.h"
#include "shared/text/Cp1252.h"
#include "shared/text/ZlText.h"


namespace {

constexpr int kLineWait = 60000;
constexpr int kDataLines = 1000;
constexpr int kFilterCut = 15399;
// As many pagers per message as the mail server takes recipients.
constexpr qsizetype kMaxPagers = 500;
// The third failed login ends the connection, as at the mail server.
constexpr int kMaxLoginFailures = 3;

using PageFile::OneLine;
using PageFile::TrimControls;

}  // namespace

// The stage is 0 with no pager taken, 1 once a pager is accepted and 2 once the text is in. PAGE
// is refused at 2, MESS and DATA need exactly 1, and SEND needs 2.
struct TSnppListener::Session {
    int stage = 0;
    QStringList pagers;
    QStringList lines;
    bool loggedIn = false;
    int loginFailures = 0;  // outlives RESE and SEND, as the login does
};

TSnppListener::TSnppListener()
    : TSocketListener({QStringLiteral("SNPP"), QStringLiteral("220 Zephlink SNPP Server Ready"),
                       QStringLiteral("450 Too Many Active SNPP Sessions. Please Try Again Later"),
                       QStringLiteral("ZLSNPPListener.DoExecute: "), QStringLiteral("SNPPListener.DoDisconnect: ")})
{
}

TSnppListener::Session& TSnppListener::session()
{
    // One Session per thread stands in for one per connection, so BeginSession and all turns of a
    // connection must run on the same thread.
    static thread_local Session s;
    return s;
}

void TSnppListener::BeginSession(TcpConnection& connection)
{
    (void)connection;
    // The thread may have served another client before; without this reset its pagers, text and
    // login would pass to the new one.
    session() = Session();
    // With no Login in the settings the session starts as logged in, and PAGE asks for no
    // password.
    session().loggedIn = Settings.Get()->Login.isEmpty();
}

// Only the first four characters count, in either case: "page 12" and "PAGER 12" both give 2. The
// numbers are the table's places plus one, so indexOf's -1 becomes 0. RunTurn's switch and its log
// rules for 2 and 8 depend on this order.
int TSnppListener::CommandIndex(const QString& line)
{
    if (line.size() < 4)
        return 0;
    static const QStringList table = {QStringLiteral("QUIT"), QStringLiteral("PAGE"), QStringLiteral("MESS"),
                                      QStringLiteral("SEND"), QStringLiteral("HELP"), QStringLiteral("RESE"),
                                      QStringLiteral("DATA"), QStringLiteral("LOGI")};
    return int(table.indexOf(line.left(4).toUpper())) + 1;
}

// The search starts behind the four command letters. "PAGE 123" has its blank at 4 and gives
// "123"; "PAGE" has none, and in "PAGE " the blank is the last character, so both return false and
// leave the argument untouched.
bool TSnppListener::Argument(const QString& line, QString& argument)
{
    const qsizetype blank = line.indexOf(QLatin1Char(' '), 4);
    if (blank < 4 || blank >= line.size() - 1)
        return false;
    argument = TrimControls(line.mid(blank + 1));
    return true;
}

// A fixed Sender keeps the text whole; otherwise the first line may give the name, which is then
// cut from it. "Bob: hello" gives "Bob" and leaves " hello"; "Bob Smith: hi" is cut at the earlier
// blank and leaves "Smith: hi". A colon at index 0 or past 38 is taken as ordinary text.
QString TSnppListener::GetSender(const SnppSettings& s, const QString& peerIp, QStringList& lines)
{
    QString sender;
    if (!s.Sender.trimmed().isEmpty()) {
        sender = s.Sender;
    } else if (s.ExtractSender && !lines.isEmpty()) {
        const QString first = lines.first();
        const qsizetype colon = first.indexOf(QLatin1Char(':'));
        if (colon >= 1 && colon <= 38) {
            qsizetype sep = colon;
            const qsizetype blank = first.indexOf(QLatin1Char(' '));
            if (blank >= 1 && blank < colon)
                sep = blank;
            sender = first.left(sep);
            lines.first() = first.mid(sep + 1);
        }
    }
    // The address replaces the sender last, so a name already cut from the first line stays cut.
    if (s.SenderIsIp)
        sender = peerIp;
    return sender;
}

void TSnppListener::StopTurn(TcpConnection& connection) { doQuit(connection); }

void TSnppListener::RunTurn(TcpConnection& c)
{
    const TcpConnection::LineResult r = c.ReadLine(kLineWait);
    if (r.status == TcpConnection::ReadStatus::Closed) {
        c.Disconnect();
        return;
    }
    // The fault leaves the turn at once; no command is taken from part of an overlong line.
    if (r.status == TcpConnection::ReadStatus::TooLong)
        throw ListenerFault(QStringLiteral("Line longer than 16384 characters"));
    // A read that timed out gives an empty line and command 0; it is logged as such before the
    // time-out is answered below.
    QString line = r.ok() ? Cp1252::decodeOutside(r.line) : QString();
    if (line.endsWith(QLatin1Char('\r')))
        line.chop(1);
    const int command = r.ok() ? CommandIndex(line) : 0;
    // No login text reaches the log: LOGI as its word, PAGE up to its id.
    QString shown = line;
    if (command == 8) {
        shown = line.section(QLatin1Char(' '), 0, 0);
    } else if (command == 2) {
        QString arg;
        if (Argument(line, arg))
            shown = line.section(QLatin1Char(' '), 0, 0) + QLatin1Char(' ') + arg.section(QLatin1Char(' '), 0, 0);
    }
    LogDetail(QStringLiteral("< ") + ZlText::CutForLog(shown, ZlText::TraceCut));
    if (r.status == TcpConnection::ReadStatus::TimedOut) {
        Reply(c, QStringLiteral("421 Session Has Timed Out"));
        doQuit(c);
        return;
    }
    switch (command) {
    case 1: doQuit(c); break;
    case 2: doPage(c, line); break;
    case 3: doMess(c, line); break;
    case 4: doSend(c); break;
    case 5: doHelp(c); break;
    case 6:
        // The temporary is built from the old login and failure count before it is assigned, so
        // both survive while stage, pagers and text are emptied.
        session() = Session{0, {}, {}, session().loggedIn, session().loginFailures};
        c.WriteLine("250 Session Reset");
        break;
    case 7: doData(c); break;
    case 8: doLogi(c, line); break;
    default: Reply(c, QStringLiteral("500 Invalid Command")); break;
    }
}

void TSnppListener::doQuit(TcpConnection& c)
{
    Reply(c, QStringLiteral("221 Zephlink SNPP Server Disconnected"));
    c.Disconnect();
}

void TSnppListener::doHelp(TcpConnection& c)
{
    for (const char* l : {"214 Supported Commands", "214 PAGE", "214 MESS", "214 DATA", "214 SEND", "214 QUIT",
                          "214 RESE", "214 HELP", "250 End of Supported Commands"})
        Reply(c, QString::fromLatin1(l));
}

void TSnppListener::doLogi(TcpConnection& c, const QString& line)
{
    QString arg;
    if (!Argument(line, arg)) {
        Reply(c, QStringLiteral("500 Invalid Command"));
        return;
    }
    // The whole argument must equal Login, case included. An empty Login matches nothing here;
    // BeginSession has already let such a session in.
    const QString login = Settings.Get()->Login;
    if (!login.isEmpty() && arg == login) {
        session().loggedIn = true;
        Reply(c, QStringLiteral("250 Login Accepted"));
    } else {
        loginFailed(c, QStringLiteral("550 Error, Invalid LiginID or Password"));
    }
}

// Shared by LOGI and by PAGE with a wrong password, so tries of both kinds add up in one count.
// The pause comes before the reply, so the client waits for each refusal.
void TSnppListener::loginFailed(TcpConnection& c, const QString& refusal)
{
    c.Pause(LoginFailureDelayMs.load());
    Reply(c, refusal);
    // The count is raised first: failures 1 and 2 return here and leave the connection open, and 3
    // goes on to the log line and the disconnect.
    if (++session().loginFailures < kMaxLoginFailures)
        return;
    LogGeneral(QStringLiteral("- Connection closed after ") + QString::number(session().loginFailures) +
               QStringLiteral(" failed logins from ") + c.PeerIp());
    c.Disconnect();
}

void TSnppListener::doPage(TcpConnection& c, const QString& line)
{
    Session& s = session();
    if (s.stage == 2) {
        Reply(c, QStringLiteral("500 The PAGE Command Is Not Valid Now"));
        return;
    }
    QString arg;
    if (!Argument(line, arg)) {
        Reply(c, QStringLiteral("500 Invalid Command"));
        return;
    }
    const auto settings = Settings.Get();
    // The id ends at the first blank and the rest is the password: "PAGE 123 secret" gives "123"
    // and "secret".
    const qsizetype blank = arg.indexOf(QLatin1Char(' '));
    const QString id = blank >= 0 ? arg.left(blank) : arg;
    const QString password = blank >= 0 ? arg.mid(blank + 1).trimmed() : QString();
    // The password is looked at only until the session is logged in; one accepted PAGE opens the
    // session for the later ones too.
    if (!s.loggedIn && password == settings->Login)
        s.loggedIn = true;
    if (!s.loggedIn) {
        // A password given with the page is a login try like LOGI's.
        if (password.isEmpty())
            Reply(c, QStringLiteral("550 Authentication Required"));
        else
            loginFailed(c, QStringLiteral("550 Authentication Required"));
        return;
    }
    // With 500 pagers held, the next PAGE is refused and the 500 stay valid. An id given twice is
    // held twice and gets two pages.
    if (s.pagers.size() >= kMaxPagers) {
        Reply(c, QStringLiteral("552 Maximum Entries Exceeded"));
        return;
    }
    // With silent rejections an unknown id is accepted like a known one and kept in the list;
    // IncBad still counts it, and doSend finds no recipient for it. A refused id leaves the stage
    // alone, so pagers accepted earlier can still be sent to.
    const bool known = PinList && !PinList->GetRecipient(id).isEmpty();
    if (known || settings->SilentRejections) {
        s.pagers.append(id);
        Reply(c, QStringLiteral("250 Pager ID ") + id + QStringLiteral(" Accepted"));
        s.stage = 1;
    } else {
        Reply(c, QStringLiteral("550 Pager ID ") + id + QStringLiteral(" Not Accepted"));
    }
    if (!known && IncBad)
        IncBad();
}

void TSnppListener::doMess(TcpConnection& c, const QString& line)
{
    Session& s = session();
    if (s.stage == 2) {
        Reply(c, QStringLiteral("503 Message Already Entered"));
        return;
    }
    if (s.stage == 0) {
        Reply(c, QStringLiteral("500 The MESS Command Is Not Valid Now"));
        return;
    }
    QString arg;
    if (!Argument(line, arg)) {
        Reply(c, QStringLiteral("500 Invalid Command"));
        return;
    }
    // A longer text is cut without a word to the client; a limit of 0 or less means none.
    const qint64 max = Settings.Get()->Common.MaxMessageLength;
    if (max > 0)
        arg = ZlText::CutChars(arg, max);
    s.lines.append(arg);
    Reply(c, QStringLiteral("250 Message Text Accepted"));
    s.stage = 2;
}

void TSnppListener::doData(TcpConnection& c)
{
    Session& s = session();
    if (s.stage == 2) {
        Reply(c, QStringLiteral("503 Message Already Entered"));
        return;
    }
    if (s.stage == 0) {
        Reply(c, QStringLiteral("500 The DATA Command Is Not Valid Now"));
        return;
    }
    Reply(c, QStringLiteral("354 Ready For Message - End With <CRLF>'.'<CRLF>"));
    bool ended = false;
    // The closing dot needs a read of its own, so at most 999 text lines fit. A time-out, or 1000
    // lines without the dot, leaves ended false, and the client gets 554 and is disconnected.
    for (int n = 0; n < kDataLines; ++n) {
        const TcpConnection::LineResult r = c.ReadLine(kLineWait);
        if (r.status == TcpConnection::ReadStatus::TooLong)
            throw ListenerFault(QStringLiteral("Line longer than 16384 characters"));
        if (r.status == TcpConnection::ReadStatus::Closed)
            throw TcpClosedError(TcpClosedError::Kind::ClosedGracefully, "closed");
        if (!r.ok())
            break;
        QString l = Cp1252::decodeOutside(r.line);
        if (l == QLatin1String(".")) {
            ended = true;
            break;
        }
        // The lone dot was tested above, so what is left is a doubled or leading dot: ".." becomes
        // "." and ".abc" becomes "abc".
        if (l.size() >= 2 && l.startsWith(QLatin1Char('.')))
            l = l.mid(1);
        s.lines.append(l);
    }
    QString joined;
    for (const QString& l : s.lines)
        joined += l + QStringLiteral("\r\n");
    LogDetail(QStringLiteral("< ") + ZlText::CutForLog(joined, ZlText::TraceCut));
    if (ended) {
        Reply(c, QStringLiteral("250 Message Text Accepted"));
        s.stage = 2;
    } else {
        Reply(c, QStringLiteral("554 End Of Message Text Not Found"));
        doQuit(c);
    }
}

// The job holds pointers into s, so s must outlive the WritePage call. An empty result means there
// is no written name for doSend to log.
QString TSnppListener::writeDropFile(const SnppSettings& s, const QString& text)
{
    PageFile::Job job;
    job.common = &s.Common;
    job.instanceTag = s.InstanceTag;
    job.filter = &s.Filter;
    job.content = text;
    job.filterCut = kFilterCut;
    job.filterPrefix = QStringLiteral("- ");
    return PageFile::WritePage(job, UniqueNumber, IncGood);
}

void TSnppListener::doSend(TcpConnection& c)
{
    Session& s = session();
    if (s.stage != 2) {
        Reply(c, QStringLiteral("503 Error, Incomplete Information, Can't Send Yet"));
        return;
    }
    // One snapshot serves the whole SEND, so all its pages are made under the same settings.
    const auto settings = Settings.Get();
    // Called once, before the loop, because it may cut the name from the first line; called per
    // pager it could cut the text again for each page.
    const QString sender = OneLine(GetSender(*settings, c.PeerIp(), s.lines));
    QStringList outcomes;
    for (const QString& id : s.pagers) {
        const QString recipient = PinList ? PinList->GetRecipient(id) : QString();
        if (recipient.isEmpty()) {
            // The client was told the id and the message were accepted
            // (rejections are silent): this line is all that says the page
            // went nowhere.
            outcomes.append(QStringLiteral("Message Not Accepted: no recipient for Pager ID ") + id);
            continue;
        }
        // The page is the recipient line, the sender line, then the message lines. The sender line
        // is written even when empty, so the text starts on the third line.
        const QString first = PageFile::RecipientLine(recipient, id);
        QString text = OneLine(first) + QStringLiteral("\r\n") + sender + QStringLiteral("\r\n");
        for (const QString& l : s.lines)
            text += l + QStringLiteral("\r\n");
        // A fault thrown here skips the reply, the outcome lines and the reset below; pages
        // written for earlier pagers remain.
        const QString written = writeDropFile(*settings, text);
        if (!written.isEmpty())
            outcomes.append(QStringLiteral("Message Accepted: ") + written);
    }
    Reply(c, QStringLiteral("250 Message Accepted"));
    for (const QString& o : outcomes)
        LogGeneral(o);
    // The login and its failure count carry over, so the client can start the next message with
    // PAGE.
    s = Session{0, {}, {}, s.loggedIn, s.loginFailures};
}
