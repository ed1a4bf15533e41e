/*
 * Runs one XMPP session over libstrophe and turns its event loop into blocking calls. Connecting,
 * sending and closing hand work to the library, then turn its loop until the state or the send
 * queue shows how it went; connecting and sending leave the outcome as the last error. Between
 * such calls a timer keeps the loop turning. Library callbacks only set flags and fill queues, and
 * the queued log lines and messages are emitted as signals once the library has returned. Nothing
 * can be sent before an opening has succeeded.
 */
#include "connector/xmpp/XmppClient.h"
#include "shared/net/TlsTrust.h"

#include "connector/core/MessageFormat.h"
#include "connector/line/HttpClient.h"
#include "shared/log/ZlError.h"

#include <QDeadlineTimer>
#include <QHash>

#include <strophe.h>

namespace {

// The certificate-failure callback carries no user data: the client is
// found by its connection.
QHash<xmpp_conn_t*, XmppClient*>& clients()
{
    // Connect adds the entry and releaseConnection removes it, so a client found here still
    // exists. No lock guards the table: clients must stay on one thread.
    static QHash<xmpp_conn_t*, XmppClient*> c;
    return c;
}

// The returned bytes live to the end of the calling expression, so constData() may be passed
// straight into a library call but not kept.
QByteArray utf8(const QString& s) { return s.toUtf8(); }

}  // namespace

std::function<std::unique_ptr<XmppClient>()> XmppClient::Factory;

std::unique_ptr<XmppClient> XmppClient::Make()
{
    // A Factory that is set supplies the client instead of this class; the caller owns the result
    // either way.
    return Factory ? Factory() : std::make_unique<XmppClient>();
}

// Static functions, because the C library calls plain function pointers. The userdata pointer
// leads back to the client, except in certFail, which looks it up by connection.
struct XmppCallbacks {
    static void conn(xmpp_conn_t* conn, xmpp_conn_event_t event, int error, xmpp_stream_error_t* streamError,
                     void* userdata)
    {
        auto* c = static_cast<XmppClient*>(userdata);
        if (event == XMPP_CONN_CONNECT) {
            // Handlers belong to a connection, and every opening makes a new one, so this is
            // registered again each time.
            xmpp_handler_add(conn, &XmppCallbacks::message, nullptr, "message", nullptr, c);
            c->state_ = XmppClient::Connected;
            c->secured_ = xmpp_conn_is_secured(conn) != 0;
            return;
        }
        if (event == XMPP_CONN_RAW_CONNECT)
            return;
        // A session that drops, or an opening that fails.
        c->secured_ = c->secured_ || xmpp_conn_is_secured(conn) != 0;
        // A zero must not wipe the number that the log callback may already have read from a
        // library line.
        if (error != 0)
            c->connectError_ = error;
        if (streamError && streamError->type == XMPP_SE_NOT_AUTHORIZED)
            c->streamErrorNotAuthorized_ = true;
        // Ends the waits that watch the state. The connection itself is released later, by the
        // code that turned the loop, not from inside its own callback.
        c->state_ = XmppClient::Disconnected;
    }

    static int message(xmpp_conn_t*, xmpp_stanza_t* stanza, void* userdata)
    {
        auto* c = static_cast<XmppClient*>(userdata);
        // Only queued here: the form's handler writes rows and logs, which
        // must not run inside the library.
        c->incoming_.append(incomingOf(stanza));
        // A nonzero return keeps the handler registered; zero would remove it after the first
        // message.
        return 1;
    }

    // Copies all it needs into QStrings, so the result outlives the stanza. Both live messages and
    // ReadMessageStanza use it.
    static XmppClient::Incoming incomingOf(xmpp_stanza_t* stanza)
    {
        XmppClient::Incoming in;
        const char* from = xmpp_stanza_get_from(stanza);
        const char* type = xmpp_stanza_get_type(stanza);
        in.from = from ? QString::fromUtf8(from) : QString();
        // XMPP treats a message without a type as "normal".
        in.type = type ? QString::fromUtf8(type) : QStringLiteral("normal");
        if (xmpp_stanza_get_child_by_name(stanza, "body")) {
            // Kept apart from the text, so that an empty body can be told from a message without
            // one.
            in.hasBody = true;
            if (char* body = xmpp_message_get_body(stanza)) {
                in.body = QString::fromUtf8(body);
                // The library allocated this text in the stanza's context, and it must be freed
                // through the same context.
                xmpp_free(xmpp_stanza_get_context(stanza), body);
            }
        }
        return in;
    }

    static int certFail(const xmpp_tlscert_t* cert, const char* const errormsg)
    {
        if (XmppClient* c = clients().value(xmpp_tlscert_get_conn(cert)))
            c->certFailure_ = QString::fromUtf8(errormsg ? errormsg : "certificate not trusted");
        return 0;  // never trusted on a failure
    }

    static void log(void* userdata, xmpp_log_level_t level, const char* area, const char* msg)
    {
        if (!msg)
            return;
        auto* c = static_cast<XmppClient*>(userdata);
        // The library refuses a chain it cannot verify without always
        // calling the certificate handler: its own line names the reason.
        const QByteArray text(msg);
        // The first reason found is kept. The 7 skips "result=" itself; without that mark the
        // whole line becomes the reason.
        if (area && qstrcmp(area, "tls") == 0 && text.contains("verification FAILED") && c->certFailure_.isEmpty())
            c->certFailure_ = QString::fromUtf8(text.mid(text.indexOf("result=") >= 0 ? text.indexOf("result=") + 7 : 0));
        if (area && qstrcmp(area, "conn") == 0 && text.contains("Couldn't start TLS"))
            c->tlsFailed_ = true;
        if (area && qstrcmp(area, "auth") == 0 && text.contains("Cannot authenticate"))
            c->streamErrorNotAuthorized_ = true;
        // The prefix is 25 characters long, so "connection failed, error 111" yields 111.
        if (area && qstrcmp(area, "xmpp") == 0 && text.startsWith("connection failed, error ") && c->connectError_ == 0)
            c->connectError_ = text.mid(25).toInt();
        // The checks above come before this filter because they must see lines of every level;
        // only warnings and errors go on to the log queue.
        if (level < XMPP_LEVEL_WARN)
            return;
        const QString line = QString::fromUtf8(area ? area : "") + QStringLiteral(": ") + QString::fromUtf8(msg);
        // Authentication exchanges never reach a log.
        for (const char* secret : {"<auth", "<response", "<challenge", "<success"})
            if (line.contains(QLatin1String(secret)))
                return;
        c->libraryLines_.append(line);
    }
};

XmppClient::XmppClient(QObject* parent) : QObject(parent)
{
    // A static local runs this once per process, however many clients are made.
    static const bool initialised = [] {
        xmpp_initialize();
        return true;
    }();
    (void)initialised;
    // The context keeps a pointer to this record, so it must outlive the context; the destructor
    // frees the context before members go.
    log_ = std::make_unique<xmpp_log_t>();
    log_->handler = &XmppCallbacks::log;
    log_->userdata = this;
    ctx_ = xmpp_ctx_new(nullptr, log_.get());
    if (!ctx_)
        throw ZlError(30000, QStringLiteral("XMPP library could not start"), QStringLiteral("XmppClient"));
    // Only sets the interval; Connect starts the timer once a session is open.
    pumpTimer_.setInterval(100);
    QObject::connect(&pumpTimer_, &QTimer::timeout, this, &XmppClient::Pump);
}

// Emits no signals: whoever wants the messages still queued must call Drain first, as
// frmDial::NewXmppClient does.
XmppClient::~XmppClient()
{
    pumpTimer_.stop();
    if (conn_ && state_ != Disconnected) {
        // A client dropped with its session open still says goodbye.
        xmpp_disconnect(conn_);
        runFor(1000, [this] { return state_ == Disconnected; });
    }
    // The connection was made in the context, so it has to go first.
    releaseConnection();
    if (ctx_)
        xmpp_ctx_free(ctx_);
}

void XmppClient::setError(qint32 number, const QString& text)
{
    lastError_ = number;
    lastErrorText_ = text;
}

void XmppClient::releaseConnection()
{
    if (!conn_)
        return;
    // Removed before the release, so the table never holds a pointer to a freed connection.
    clients().remove(conn_);
    xmpp_conn_release(conn_);
    conn_ = nullptr;
}

// Turns the loop until done() holds or the time is up. It does not tell which, so callers check
// the state or queue afterwards. The time is tested between turns, so a wait may overrun slightly.
void XmppClient::runFor(int ms, const std::function<bool()>& done)
{
    // Only the outermost call clears the flag. A nested one, from a signal handler that sends,
    // leaves it set, so the timer's Pump stays out until the outer work ends.
    const bool outer = !pumping_;
    pumping_ = true;
    const QDeadlineTimer deadline(ms);
    // A turn without waiting first writes what is queued (a send is then
    // often done at once); only then a wait on the socket, at most 50 ms,
    // which wakes when data comes.
    while (!done() && !deadline.hasExpired()) {
        xmpp_run_once(ctx_, 0);
        if (done())
            break;
        xmpp_run_once(ctx_, 50);
    }
    if (outer)
        pumping_ = false;
}

// Blocks until the session is open, refused or timed out. Failures are left as the last error;
// only a connection object that cannot be made throws.
void XmppClient::Connect(const QString& host)
{
    setError(0, QString());
    // Calling again on an open session is harmless and leaves error 0.
    if (state_ == Connected)
        return;
    if (!Login.contains(QLatin1Char('@'))) {
        setError(ErrLogin, QStringLiteral("Login is not a JID (user@domain)"));
        return;
    }
    releaseConnection();
    conn_ = xmpp_conn_new(ctx_);
    if (!conn_) {
        setError(30000, QStringLiteral("XMPP library could not make a connection"));
        throw ZlError(30000, lastErrorText_, QStringLiteral("XmppClient"));
    }
    clients().insert(conn_, this);
    long flags = XMPP_CONN_FLAG_DISABLE_SM;
    // Implicit security starts TLS with the first byte. Otherwise the session must be upgraded to
    // TLS, and a server that cannot do so fails the opening before the password is used.
    flags |= Security == SecurityImplicit ? XMPP_CONN_FLAG_LEGACY_SSL : XMPP_CONN_FLAG_MANDATORY_TLS;
    xmpp_conn_set_flags(conn_, flags);
    // The resource completes the address: "user@domain" with "zlc3" logs in as "user@domain/zlc3".
    xmpp_conn_set_jid(conn_, utf8(Login + QLatin1Char('/') + Resource).constData());
    xmpp_conn_set_pass(conn_, utf8(Password).constData());
    // The site's CA file is trusted only when the rule takes it, as on every
    // TLS road; one refused is passed over with its line, as one missing.
    const QString caFile = TlsCaFile();
    if (!caFile.isEmpty() && !TlsTrust::CaCertificates(caFile).isEmpty())
        xmpp_conn_set_cafile(conn_, caFile.toLocal8Bit().constData());  // by-path: tls: the XMPP library reads its CA file only by its name; the file was judged by the rule just now
    xmpp_conn_set_certfail_handler(conn_, &XmppCallbacks::certFail);
    // The failure branches below read these marks, so any left from an earlier attempt would give
    // this one the wrong reason.
    certFailure_.clear();
    tlsFailed_ = false;
    connectError_ = 0;
    streamErrorNotAuthorized_ = false;
    secured_ = false;
    // Checked before the cast to quint16, which would wrap 65537 to 1.
    if (Port < 1 || Port > 65535) {
        setError(ErrConnect, QStringLiteral("Invalid port"));
        releaseConnection();
        return;
    }
    // Set before the call, because the wait below ends at the first change away from Connecting.
    state_ = Connecting;
    if (xmpp_connect_client(conn_, utf8(host).constData(), quint16(Port), &XmppCallbacks::conn, this) != XMPP_EOK) {
        state_ = Disconnected;
        setError(ErrConnect, QStringLiteral("Unable to connect to ") + host);
        releaseConnection();
        return;
    }
    runFor(ConnectLimitMs, [this] { return state_ != Connecting; });
    if (state_ == Connected) {
        // Available presence with the priority: without it the server
        // routes no message for the bare address to this session.
        RawSend(QStringLiteral("<presence><priority>") + QString::number(Priority) +
                QStringLiteral("</priority></presence>"));
        // Until now runFor turned the loop; from here the timer picks up incoming messages between
        // calls.
        pumpTimer_.start();
        announce();
        return;
    }
    // Still undecided after the limit: the library gets 2 seconds to close, then the state is
    // forced so that a later Connect starts afresh.
    if (state_ == Connecting) {
        xmpp_disconnect(conn_);
        runFor(2000, [this] { return state_ != Connecting; });
        state_ = Disconnected;
        setError(ErrTimeout, QStringLiteral("Timed out connecting to ") + host);
    } else if (!certFailure_.isEmpty()) {
        setError(ErrTls, QStringLiteral("TLS certificate refused: ") + certFailure_);
    } else if (tlsFailed_) {
        // The branches run from the most specific cause to the least. Once TLS was up, a drop
        // counts as a refused login even when connectError_ is set; with no mark at all, TLS is
        // named.
        setError(ErrTls, QStringLiteral("TLS negotiation with ") + host + QStringLiteral(" failed"));
    } else if (secured_ || streamErrorNotAuthorized_) {
        setError(ErrLogin, QStringLiteral("Login failed for ") + Login);
    } else if (connectError_ != 0) {
        setError(ErrConnect, QStringLiteral("Unable to connect to ") + host + QStringLiteral(": ") +
                                 QString::fromLocal8Bit(strerror(connectError_)));
    } else {
        setError(ErrTls, QStringLiteral("Unable to establish TLS with ") + host);
    }
    // Also drops the table entry; the library lines of the failed opening are then announced, so
    // they still reach the log.
    releaseConnection();
    announce();
}

void XmppClient::Disconnect()
{
    setError(0, QString());
    pumpTimer_.stop();
    if (conn_ && state_ != Disconnected) {
        // Leaving Connected first makes any send during the closing fail with "Not connected".
        state_ = Disconnecting;
        xmpp_disconnect(conn_);
        runFor(5000, [this] { return state_ == Disconnected; });
    }
    // Forced even if the server never answered within 5 seconds.
    state_ = Disconnected;
    releaseConnection();
    announce();
}

void XmppClient::SetStatus(int status, const QString& description)
{
    // Being available is expressed by leaving the type out; only Offline writes one.
    QString stanza = QStringLiteral("<presence") +
                     (status == Offline ? QStringLiteral(" type='unavailable'>") : QStringLiteral(">")) +
                     QStringLiteral("<priority>") + QString::number(Priority) + QStringLiteral("</priority>");
    if (!description.isEmpty())
        stanza += QStringLiteral("<status>") + mdlDial::XmlEscapeValue(description) + QStringLiteral("</status>");
    RawSend(stanza + QStringLiteral("</presence>"));
}

// Success means that the library has written its queue to the socket, not that the server accepted
// the stanza.
bool XmppClient::sendWhole(const char* what)
{
    // The state is tested first, so a session that drops ends the wait at once instead of using up
    // the limit.
    runFor(SendLimitMs, [this] { return state_ != Connected || xmpp_conn_send_queue_len(conn_) == 0; });
    if (state_ != Connected) {
        setError(ErrNotConnected, QStringLiteral("Not connected"));
        return false;
    }
    if (xmpp_conn_send_queue_len(conn_) != 0) {
        setError(ErrSendUnfinished, QString::fromLatin1(what) + QStringLiteral(" not sent within the time limit"));
        return false;
    }
    return true;
}

// The text goes out as it stands: callers must pass well-formed XML with their values already
// escaped.
void XmppClient::RawSend(const QString& stanza)
{
    setError(0, QString());
    if (state_ != Connected || !conn_) {
        setError(ErrNotConnected, QStringLiteral("Not connected"));
        return;
    }
    const QByteArray bytes = utf8(stanza);
    // The length counts UTF-8 bytes, not characters, so it is taken from the converted text.
    xmpp_send_raw(conn_, bytes.constData(), size_t(bytes.size()));
    sendWhole("Stanza");
    announce();
}

void XmppClient::SendMessage(const QString& to, const XMPPMessage& message)
{
    setError(0, QString());
    if (state_ != Connected || !conn_) {
        setError(ErrNotConnected, QStringLiteral("Not connected"));
        return;
    }
    if (!ValidJid(to)) {
        setError(ErrBadAddress, QStringLiteral("Invalid address"));
        return;
    }
    xmpp_stanza_t* stanza = xmpp_message_new(ctx_, message.Type == XMPPMessage::MsgChat ? "chat" : "normal",
                                             utf8(to).constData(), nullptr);
    if (!stanza) {
        setError(30000, QStringLiteral("XMPP library could not make a message"));
        throw ZlError(30000, lastErrorText_, QStringLiteral("XmppClient"));
    }
    // Takes plain text: the library escapes it when writing the stanza, so escaping beforehand
    // would show up in the message.
    xmpp_message_set_body(stanza, utf8(message.Text).constData());
    xmpp_send(conn_, stanza);
    // Gives up only this function's reference, once the library has taken the stanza for sending.
    xmpp_stanza_release(stanza);
    sendWhole("Message");
    announce();
}

void XmppClient::Pump()
{
    // The timer can fire while a handler runs its own event loop; the flag then keeps the library
    // from being entered twice.
    if (pumping_ || state_ == Disconnected || !ctx_)
        return;
    pumping_ = true;
    // Zero wait, so the timer never holds up the application's event loop.
    xmpp_run_once(ctx_, 0);
    pumping_ = false;
    // The session dropped during this turn. The connection is released now that the library has
    // returned, and messages received before the drop are still announced below.
    if (state_ == Disconnected) {
        pumpTimer_.stop();
        releaseConnection();
    }
    announce();
}

// Emits what is already queued without turning the library loop.
void XmppClient::Drain() { announce(); }

void XmppClient::announce()
{
    // Announced after the library returned, in the order received; a
    // handler that pumps again only queues behind these.
    const bool outer = !pumping_;
    pumping_ = true;
    while (!libraryLines_.isEmpty())
        emit LibraryLog(libraryLines_.takeFirst());
    while (!incoming_.isEmpty()) {
        // Taken off the queue before the emit, so a handler that causes a nested announce
        // continues with the next message and repeats none.
        const Incoming in = incoming_.takeFirst();
        emit IncomingMessage(in.from, nameOf(in.from), in.type, in.body, in.hasBody);
    }
    if (outer)
        pumping_ = false;
}

QString XmppClient::nameOf(const QString& from)
{
    // The resource is cut first because it may itself contain "@": "host/a@b" gives "host", and
    // "user@host/x" gives "user".
    QString name = from.section(QLatin1Char('/'), 0, 0);
    if (name.contains(QLatin1Char('@')))
        name = name.section(QLatin1Char('@'), 0, 0);
    return name;
}

// Reads one message from text without a session. Returns false for unreadable text or another kind
// of stanza, and then leaves the output arguments untouched.
bool XmppClient::ReadMessageStanza(const QByteArray& xml, QString& from, QString& name, QString& type, QString& body,
                                   bool& hasBody)
{
    const XmppClient client;  // its library context parses the text
    // A copy of its own: the library reads up to a NUL, which a QByteArray
    // made over raw data need not have.
    const QByteArray text(xml.constData(), xml.size());
    xmpp_stanza_t* stanza = xmpp_stanza_new_from_string(client.ctx_, text.constData());
    if (!stanza)
        return false;
    // The name belongs to the stanza, so it is compared before the release.
    const char* tag = xmpp_stanza_get_name(stanza);
    const bool message = tag && qstrcmp(tag, "message") == 0;
    if (message) {
        const Incoming in = XmppCallbacks::incomingOf(stanza);
        from = in.from;
        name = nameOf(in.from);
        type = in.type;
        body = in.body;
        hasBody = in.hasBody;
    }
    xmpp_stanza_release(stanza);
    return message;
}

bool XmppClient::ValidJid(const QString& jid)
{
    // Only the first slash separates: "a@b/c/d" has the resource "c/d".
    const qsizetype slash = jid.indexOf(QLatin1Char('/'));
    const QString bare = slash < 0 ? jid : jid.left(slash);
    if (slash >= 0) {
        const QString resource = jid.mid(slash + 1);
        if (resource.isEmpty())
            return false;
        // Blanks are allowed in a resource, control characters are not.
        for (QChar c : resource)
            if (c.unicode() < 0x20 || c.unicode() == 0x7f)
                return false;
    }
    // Without "@" the whole bare part is the domain, so "host" passes. "@host" and "a@" fail for
    // an empty part, and "a@b@c" because its domain would be "b@c".
    const qsizetype at = bare.indexOf(QLatin1Char('@'));
    const QString local = at < 0 ? QString() : bare.left(at);
    const QString domain = at < 0 ? bare : bare.mid(at + 1);
    if ((at >= 0 && local.isEmpty()) || domain.isEmpty() || domain.contains(QLatin1Char('@')))
        return false;
    static const QString forbiddenInLocal = QStringLiteral("\"&'/:<>@");
    for (QChar c : local)
        if (forbiddenInLocal.contains(c))
            return false;
    // Covers both local part and domain: no blanks, control characters or Unicode spaces.
    for (QChar c : bare)
        if (c.unicode() <= 0x20 || c.unicode() == 0x7f || c.isSpace())
            return false;
    return true;
}
