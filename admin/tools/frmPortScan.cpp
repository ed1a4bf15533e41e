/*
 * Tests seven services in turn when Scan is pressed and shows each outcome in a check box.
 * btnScan_Click drives the run: it turns settings into hosts, then hands each test to a local step
 * that enables the box, runs the test and sets the tick. The plain tests share the page's one
 * socket, aborted before and after use, while the TLS and HTTP tests are static and open their own
 * connection. SMTP and POP style replies collect in a buffer that ReplyIn consumes line by line.
 * Events run during the waits, so the page's pointer is checked between steps.
 */
#include "admin/tools/frmPortScan.h"

#include "admin/shell/mdlZLAdmin.h"
#include "admin/shell/tadmin.h"
#include "admin/tools/ToolSettings.h"
#include "shared/net/mdlZLCommonNet.h"
#include "shared/process/DataWait.h"
#include "shared/registry/mdlZLRegistry.h"
#include "shared/widgets/ZlTwips.h"

#include <QCoreApplication>
#include <QHostInfo>
#include <QNetworkAccessManager>
#include <QNetworkProxy>
#include <QNetworkProxyFactory>
#include <QNetworkReply>
#include <QPointer>
#include <QSslSocket>
#include <QVBoxLayout>

namespace zladmin {

namespace {

constexpr qint64 LibraryLimitMs = 10000;  // the mail and HTTP tests' own limits

// Ties the socket's signals to DataWait::Wake, so that a wait looks again when something happens
// on the line. The socket is also the context object, so the connections end with it.
void WakeOn(QAbstractSocket& socket)
{
    const auto wake = [] { DataWait::Wake(); };
    QObject::connect(&socket, &QAbstractSocket::connected, &socket, wake);
    QObject::connect(&socket, &QAbstractSocket::readyRead, &socket, wake);
    QObject::connect(&socket, &QAbstractSocket::disconnected, &socket, wake);
    QObject::connect(&socket, &QAbstractSocket::errorOccurred, &socket, wake);
}

// The end of the buffer's first line (the LF after the first CR, else that
// CR, else the first LF), 1-based; 0 when there is no line end yet.
qsizetype FirstLineEnd(const QByteArray& buffer)
{
    const qsizetype cr = buffer.indexOf('\r');
    // For "220 hi\r\n" the CR is at index 6 and an LF follows, so the result is 8, the length of
    // the whole line with its ending.
    if (cr >= 0)
        return (cr + 1 < buffer.size() && buffer[cr + 1] == '\n') ? cr + 2 : cr + 1;
    const qsizetype lf = buffer.indexOf('\n');
    return lf >= 0 ? lf + 1 : 0;
}

// The reply the buffer's complete lines carry: Null while none; the lines
// that cannot carry one (too short, or a continuation "nnn-") are dropped.
VbValue ReplyIn(QByteArray& buffer)
{
    // Each pass either returns or removes one line, so the loop ends. An incomplete last line
    // stays in the buffer for the next read, and so does the line that gave the reply.
    for (qsizetype end = FirstLineEnd(buffer); end > 0; end = FirstLineEnd(buffer)) {
        const QByteArray head = buffer.left(3);
        // The end counts the line ending too, so "\r\n" gives 2 and is dropped. Past this test
        // buffer[3] is sure to exist.
        if (end < 4) {
            buffer.remove(0, end);
            continue;
        }
        // This compares bytes, not numbers: "2xy" passes as well, and toInt makes it 0, which
        // equals no code that a test expects.
        if (head >= "200" && head <= "999") {
            // Of "250-SIZE\r\n250 OK\r\n" the first line is removed here and the second gives 250,
            // so a multi-line answer counts as one reply.
            if (buffer[3] == '-') {
                buffer.remove(0, end);
                continue;
            }
            return VbValue(static_cast<qint32>(head.toInt()));
        }
        if (head.toLower() == "+ok")
            return VbValue(QStringLiteral("+OK"));
        if (head.toLower() == "+er")
            return VbValue(QStringLiteral("+ERR"));
        // A line that carries nothing known blocks the rest: the wait runs out.
        return VbValue::Null();
    }
    return VbValue::Null();
}

// A line-reply dialogue step on a TLS-capable socket: the next reply code,
// 0 at the limit, on a close or past the size limit.
qint32 ReadCode(QSslSocket& socket, QByteArray& buffer, qint64 deadlineMs, const WaitClock& clock)
{
    VbValue reply = VbValue::Null();
    // The deadline is a point in time set by the caller, so successive calls share one allowance.
    // Data is read before the state is tested, which lets a reply that arrived together with the
    // close still count.
    DataWait::Until(clock, deadlineMs, [&] {
        buffer += socket.readAll();
        if (buffer.size() > frmPortScan::ReplyLimit)
            return true;
        reply = ReplyIn(buffer);
        // Still connecting is no end; a connection gone is.
        return !reply.isNull() || socket.state() == QAbstractSocket::UnconnectedState ||
               socket.state() == QAbstractSocket::ClosingState;
    });
    // A "+OK" or "+ERR" is text and no SMTP code, so it fails the step like a missing reply.
    if (buffer.size() > frmPortScan::ReplyLimit || reply.isNull() || reply.isText())
        return 0;
    return reply.toCLng().value_or(0);
}

// Drops the reply line just read so that the next step sees what follows.
void DropFirstLine(QByteArray& buffer) { buffer.remove(0, FirstLineEnd(buffer)); }

}  // namespace

frmPortScan::frmPortScan(QWidget* parent) : ZlForm(QStringLiteral("frmPortScan"), parent)
{
    setWindowTitle(QStringLiteral("Port Scan"));
    auto* column = new QVBoxLayout(this);  // owned by the page
    const QList<QPair<QCheckBox*, const char*>> boxes = {
        {&chkSmtp, "Port 25 (SMTP)"},  {&chkSslTls, "Port 465 (SSL/TLS)"}, {&chkStartTls, "Port 587 (STARTTLS)"},
        {&chkWctp, "Port 80 (WCTP)"}, {&chkPop, "Port 110 (POP)"},        {&chkSnpp, "Port 444 (SNPP)"},
        {&chkDns, "Port 53 (DNS)"}};
    // The names are paired with boxes by index, so both lists need the same order and length. A
    // new service also needs its place in btnScan_Click, in the reset list and in the chain of
    // steps.
    const char* names[] = {"chkSmtp", "chkSslTls", "chkStartTls", "chkWctp", "chkPop", "chkSnpp", "chkDns"};
    int i = 0;
    for (const auto& [box, caption] : boxes) {
        box->setObjectName(QLatin1String(names[i++]));
        box->setText(QLatin1String(caption));
        box->setEnabled(false);
        box->setAttribute(Qt::WA_TransparentForMouseEvents);  // a display only
        box->setFocusPolicy(Qt::NoFocus);
        // The layout makes the page the parent of a box that is also its member. Members are
        // destroyed before the base class deletes children, so a box leaves the parent's list
        // first and is not deleted twice.
        column->addWidget(box);
    }
    btnScan.setObjectName(QStringLiteral("btnScan"));
    btnScan.setText(QStringLiteral("Scan"));
    column->addWidget(&btnScan, 0, Qt::AlignHCenter);
    setDefaultButton(&btnScan);
    connect(&btnScan, &QPushButton::clicked, this, &frmPortScan::btnScan_Click);
    MyWinsock.setObjectName(QStringLiteral("MyWinsock"));
    // Done once here because the same socket serves the successive plain tests; connecting again
    // per test would pile up duplicate wakes.
    WakeOn(MyWinsock);
    resize(ZlTwips::Size(3600, 3600));
}

void frmPortScan::Load()
{
    mdlZLAdmin::center_on_form(this);
    busy_ = false;
}

bool frmPortScan::ConnectSocket(const QString& address, quint16 port)
{
    // A socket can start a new connection only from the unconnected state, so whatever an earlier
    // test left is dropped first.
    MyWinsock.abort();
    MyWinsock.connectToHost(address, port);
    // Fifteen checks of half a second: the wait ends as soon as it connects.
    return DataWait::For(WaitClock::Real(), 7500, [this] {
        // A refused connection falls back to unconnected and ends the wait early too, hence the
        // second state test that tells success from refusal.
        return MyWinsock.state() == QAbstractSocket::ConnectedState ||
               MyWinsock.state() == QAbstractSocket::UnconnectedState;
    }) && MyWinsock.state() == QAbstractSocket::ConnectedState;
}

VbValue frmPortScan::GetTCPResponse(qint32 timeoutSeconds)
{
    QByteArray buffer;
    VbValue reply = VbValue::Null();
    bool flooded = false;
    DataWait::For(WaitClock::Real(), qint64(timeoutSeconds) * 1000, [&] {
        // Reads at most one byte more than the limit leaves room for: 65537 bytes held prove a
        // flood without storing more. Lines that ReplyIn drops free their room again, so the limit
        // is on what is held, not on the total received.
        buffer += MyWinsock.read(ReplyLimit + 1 - buffer.size());
        flooded = buffer.size() > ReplyLimit;
        if (!flooded)
            reply = ReplyIn(buffer);
        return flooded || !reply.isNull() || MyWinsock.state() != QAbstractSocket::ConnectedState;
    });
    // This test comes before the reply is looked at, so a greeting from a peer that has already
    // disconnected still gives -2.
    if (MyWinsock.state() != QAbstractSocket::ConnectedState && MyWinsock.state() != QAbstractSocket::ClosingState)
        return VbValue(qint32(-2));
    if (flooded || reply.isNull())
        return VbValue(qint32(0));
    return reply;
}

bool frmPortScan::PlainTest(const QString& host, quint16 port, const VbValue& expected)
{
    const QString address = host.isEmpty() ? QString() : mdlZLCommon::GetIPAddress(host);
    if (address.isEmpty())
        return false;
    bool ok = ConnectSocket(address, port);
    // An empty expected value skips the reading: for DNS over TCP the server sends nothing
    // unasked, so the connection itself is the result.
    if (ok && !expected.isEmpty())
        ok = GetTCPResponse(15).sameAs(expected);
    MyWinsock.abort();
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
    return ok;
}

bool frmPortScan::SmtpTls(const QString& address, bool implicitTls)
{
    if (address.isEmpty())
        return false;
    const WaitClock clock = WaitClock::Real();
    // One limit covers the whole dialogue. If the greeting takes 6 s, the remaining commands and
    // the handshake have 4 s between them.
    const qint64 deadline = clock.nowMs() + LibraryLimitMs;
    QSslSocket socket;
    WakeOn(socket);
    // WakeOn knows only the signals of a plain socket; the end of the handshake is announced by
    // QSslSocket alone.
    QObject::connect(&socket, &QSslSocket::encrypted, &socket, [] { DataWait::Wake(); });
    // Nothing of worth goes over the line: the handshake itself is the test.
    socket.setPeerVerifyMode(QSslSocket::VerifyNone);
    // The wait also ends when the connection is lost, so isEncrypted is asked once more to tell
    // the two apart.
    const auto encrypted = [&] {
        return DataWait::Until(clock, deadline, [&] {
            return socket.isEncrypted() || socket.state() == QAbstractSocket::UnconnectedState;
        }) && socket.isEncrypted();
    };
    QByteArray buffer;
    if (implicitTls) {
        socket.connectToHostEncrypted(address, 465);
        return encrypted() && ReadCode(socket, buffer, deadline, clock) == 220;
    }
    // No separate wait for the connection is needed, since ReadCode goes on waiting while the
    // socket is still connecting.
    socket.connectToHost(address, 587);
    if (ReadCode(socket, buffer, deadline, clock) != 220)
        return false;
    // ReplyIn leaves the answered line at the front of the buffer. Without this the next ReadCode
    // would see the old 220 again and take it for the answer to EHLO.
    DropFirstLine(buffer);
    socket.write("EHLO " + QHostInfo::localHostName().toLatin1() + "\r\n");
    if (ReadCode(socket, buffer, deadline, clock) != 250)
        return false;
    DropFirstLine(buffer);
    // The extensions listed after EHLO are not examined; the server's answer to this command
    // decides.
    socket.write("STARTTLS\r\n");
    if (ReadCode(socket, buffer, deadline, clock) != 220)
        return false;
    // Encryption may start only after the 220, because until then the server still expects plain
    // text.
    socket.startClientEncryption();
    return encrypted();
}

bool frmPortScan::HttpGet(const QString& host)
{
    if (host.isEmpty())
        return false;
    QNetworkAccessManager http;
    const QString proxyHost = mdlZLRegistry::GetSetting(QStringLiteral("ProxyHost")).toText();
    // Without a proxy setting the direct connection is set explicitly, which keeps an
    // application-wide proxy out of the test. "Use_IE" takes the first system proxy; another value
    // is an HTTP proxy host, with port 0 if ProxyPort is no number.
    if (proxyHost.isEmpty())
        http.setProxy(QNetworkProxy::NoProxy);
    else if (proxyHost == QLatin1String("Use_IE"))
        http.setProxy(QNetworkProxyFactory::systemProxyForQuery().value(0));
    else
        http.setProxy(QNetworkProxy(QNetworkProxy::HttpProxy, proxyHost,
                                    quint16(mdlZLRegistry::GetSetting(QStringLiteral("ProxyPort")).toCLng().value_or(0))));
    QNetworkRequest request(QUrl(QStringLiteral("http://") + host + QLatin1Char('/')));
    request.setHeader(QNetworkRequest::UserAgentHeader, QStringLiteral("Zephlink/7.0.0"));
    request.setRawHeader("Content-Type", "text/html");
    request.setRawHeader("Content-Length", "0");
    request.setTransferTimeout(int(LibraryLimitMs));
    QPointer<QNetworkReply> reply = http.get(request);
    QByteArray body;
    const auto wake = [] { DataWait::Wake(); };
    QObject::connect(reply, &QNetworkReply::readyRead, reply, wake);
    QObject::connect(reply, &QNetworkReply::finished, reply, wake);
    DataWait::For(WaitClock::Real(), LibraryLimitMs, [&] {
        body += reply->read(ReplyLimit + 1 - body.size());
        return reply->isFinished() || body.size() > ReplyLimit;
    });
    // Takes what came in after the last look. If the body is already one byte over the limit, this
    // asks for 0 bytes.
    body += reply->read(ReplyLimit + 1 - body.size());
    reply->abort();
    reply->deleteLater();
    // The status code plays no part: an error page with text in it passes, an empty 200 answer
    // does not.
    return !body.isEmpty() && body.size() <= ReplyLimit;
}

// Handling events here paints the enabled box before the test begins, but may also close the page,
// so step checks its pointer right after.
void frmPortScan::Reached(QCheckBox& box)
{
    box.setEnabled(true);
    QCoreApplication::processEvents();
}

void frmPortScan::Passed(QCheckBox& box, bool ok)
{
    box.setChecked(ok);
    QCoreApplication::processEvents();
}

void frmPortScan::btnScan_Click()
{
    if (busy_)
        return;
    // Set before the first processEvents, since a second press could otherwise start another scan
    // inside this one.
    busy_ = true;
    const QPointer<frmPortScan> self(this);
    for (QWidget* w : {static_cast<QWidget*>(this), static_cast<QWidget*>(MainWindow())})
        if (w)
            w->setCursor(Qt::WaitCursor);
    btnScan.setEnabled(false);
    for (QCheckBox* box : {&chkSmtp, &chkSslTls, &chkStartTls, &chkWctp, &chkPop, &chkSnpp, &chkDns}) {
        box->setEnabled(false);
        box->setChecked(false);
    }
    QCoreApplication::processEvents();
    // Resolved once for the two TLS tests, which take an address; PlainTest takes the host name
    // and resolves it itself.
    const QString smtpHost = TestEndpoint("Test_SMTP_Host");
    const QString smtpAddress = smtpHost.isEmpty() ? QString() : mdlZLCommon::GetIPAddress(smtpHost);
    QString resolver;
    quint16 ignoredPort = 53;
    ResolverEndpoint(resolver, ignoredPort);
    // Each test runs in nested waits, and the page may go away in any of
    // them: nothing of it is touched once it has.
    const auto step = [&](QCheckBox& box, const std::function<bool()>& test) {
        Reached(box);
        if (!self)
            return false;
        const bool ok = test();
        if (self)
            Passed(box, ok);
        // Returns whether the page still exists, not whether the test passed. A failed service
        // therefore does not keep the later ones from being tried.
        return bool(self);
    };
    const bool whole =
        step(chkSmtp, [&] { return PlainTest(smtpHost, 25, VbValue(qint32(220))); }) &&
        step(chkSslTls, [&] { return SmtpTls(smtpAddress, true); }) &&
        step(chkStartTls, [&] { return SmtpTls(smtpAddress, false); }) &&
        step(chkWctp, [&] { return HttpGet(TestEndpoint("Test_WCTP_Host")); }) &&
        step(chkPop, [&] { return PlainTest(TestEndpoint("Test_POP_Host"), 110, VbValue(QStringLiteral("+OK"))); }) &&
        step(chkSnpp, [&] { return PlainTest(TestEndpoint("Test_SNPP_Host"), 444, VbValue(qint32(220))); }) &&
        step(chkDns, [&] { return PlainTest(resolver, 53, VbValue()); });
    if (!whole)
        return;
    for (QWidget* w : {static_cast<QWidget*>(this), static_cast<QWidget*>(MainWindow())})
        if (w)
            w->unsetCursor();
    btnScan.setEnabled(true);
    QCoreApplication::processEvents();
    busy_ = false;
}

}  // namespace zladmin
