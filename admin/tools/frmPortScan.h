// The port test tool: a Scan press tries one outbound connection per protocol the system uses
// (SMTP 25, 465 TLS, 587 STARTTLS, WCTP over HTTP 80, POP 110, SNPP 444, DNS 53) to the registry's
// test hosts and ticks each service that answered as expected; a host not set or not resolved
// skips its test. A peer's answer is kept to 64 KiB, beyond that the test fails. No credential or
// message goes out, so certificates are not judged; nothing is stored or reported.
#pragma once

#include "shared/text/VbValue.h"
#include "shared/widgets/ZlForm.h"

#include <QCheckBox>
#include <QPushButton>
#include <QTcpSocket>

namespace zladmin {

class frmPortScan : public ZlForm {
    Q_OBJECT
public:
    explicit frmPortScan(QWidget* parent);
    void Load() override;

    // The most a peer's reply may hold.
    static constexpr qint64 ReplyLimit = 64 * 1024;

    // The reply on MyWinsock's open connection: the code (200 to 999) of the
    // first complete reply line, "+OK" or "+ERR", 0 (none within the limit,
    // too much, or a failure), or -2 (the connection has gone).
    VbValue GetTCPResponse(qint32 timeoutSeconds);
    // Connects MyWinsock to address:port within 7.5 s; false when it did not.
    bool ConnectSocket(const QString& address, quint16 port);
    // The 465 test (TLS at once, then the 220 greeting) and the 587 test
    // (greeting, EHLO, STARTTLS, handshake); an empty host fails.
    static bool SmtpTls(const QString& address, bool implicitTls);
    // The WCTP test: any non-empty body of GET http://<host>/.
    static bool HttpGet(const QString& host);
    bool Busy() const { return busy_; }

    QCheckBox chkSmtp, chkSslTls, chkStartTls, chkWctp, chkPop, chkSnpp, chkDns;
    QPushButton btnScan;
    QTcpSocket MyWinsock;

public slots:
    void btnScan_Click();

private:
    // The plain TCP test on port; expected "" means the connection alone.
    bool PlainTest(const QString& host, quint16 port, const VbValue& expected);
    void Reached(QCheckBox& box);
    void Passed(QCheckBox& box, bool ok);
    bool busy_ = false;
};

}  // namespace zladmin
