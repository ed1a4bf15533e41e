// The DNS lookup tool: the machine's internal address, its external address
// as the test resolver sees it (the A record of Test_DNS_MyAddress asked at
// Test_DNS_Resolver), and the A, TXT and MX records of the mail domain at
// the chosen server, written into txtLog; each query waits at most 10 s
// while the window keeps answering. Clipboard copies the output. The page
// stores nothing; a failing step is passed over.
#pragma once

#include "connector/mail/DnsControl.h"
#include "shared/widgets/ZlForm.h"

#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>

namespace zladmin {

class frmDnsLookup : public ZlForm {
    Q_OBJECT
public:
    explicit frmDnsLookup(QWidget* parent);
    void Load() override;
    void ResizeForm() override;
    // The output as written, CR LF line ends.
    QString LogText() const { return log_; }
    // The longest wait of one query, seconds.
    int QueryWaitSeconds = 10;

    QLabel lblDnsServer, lblDomain;
    QLineEdit edtDnsServer, edtDomain;
    QPlainTextEdit txtLog;
    QPushButton btnLookup, btnClipboard;
    DnsControl DNSControl;

    // The first non-loopback IPv4 address of an interface that is up.
    static QString LocalAddress();

public slots:
    void btnLookup_Click();
    void btnClipboard_Click();

private:
    void Append(const QString& text);
    void DNSControl_Answer(qint16 recordType, const QString& data);
    void DNSControl_QueryFinished();
    // Asks, waits; the time-out line when the query did not finish.
    void Ask(qint16 type, const QString& name, const QString& server, const QString& timeoutLine);
    QString log_;
    bool queryFinished_ = false;
    bool externalPending_ = false;
};

}  // namespace zladmin
