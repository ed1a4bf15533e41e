// The connector's hidden main window: its timers (supervision tick, send
// tick, log flush, orderly stop), the form state the send pass and the
// delivery procedures share, the send pass with its carrier dispatch, the
// claim, the notices and file moves as the form offers them, the closing
// sequence and the form's error handler. Errors of its procedures go to
// errorsub, which retries the failing step or halts the program.
#pragma once
#include "connector/mail/DnsControl.h"
#include "connector/line/TcpControl.h"
#include "connector/line/SshLine.h"
#include "connector/core/OutcomeJournal.h"
#include "shared/forms/FormErrorHandler.h"
#include "shared/db/NVPList.h"
#include "shared/db/TemplateSettings.h"
#include "shared/forms/ZlMainForm.h"
#include <QByteArray>
#include <QDateTime>
#include <QSet>
#include <QStringList>
#include <QTimer>
#include <memory>

class XmppClient;
class XMPPMessage;

class frmDial : public ZlMainForm {
    Q_OBJECT
public:
    explicit frmDial(QObject* parent = nullptr);
    ~frmDial() override;

    // ---- Controls --------------------------------------------------------
    QTimer repeat_timer;
    QTimer tmrSend;
    // The socket control and the XMPP object belong to their protocols;
    // the DNS answers arrive in MxRecords.
    NVPList MxRecords;
    // The connector's one TCP socket of the SMTP and SNPP dialogues, and the
    // DNS control whose query-finished event sets DnsQueryDone.
    TcpControl TCPControl;
    DnsControl DNSControl;
    bool DnsQueryDone = false;
    QByteArray DkimKeyData;
    QByteArray DkimPrivateKey;  // the key text; never logged
    bool DkimKeyLoaded = false;
    QStringList SocketStateNames;

    // ---- Form state --------------------------------------------------------
    std::unique_ptr<RecordSet> CarrierRs;
    std::unique_ptr<RecordSet> MessageRs;
    QString MailOutDir;
    bool StopRequested = false;
    bool SendStopped = false;
    // True while the send tick works (a delivery run may be in a message).
    bool SendRunning = false;
    QString ConnectorNumberText;
    qint16 OpenPort = 0;
    bool PortOpen = false;
    QString PortSettings;  // the settings the open port was last given
    bool Dialer1InUse = false;
    // A run of connector 1 holds control.dialer1_in_use (Dialer1Line).
    bool Dialer1LineHeld = false;
    bool SchedulerRunning = false;
    QDateTime ClockStamp;
    QDateTime LastClockStamp;
    bool ClockSyncPending = true;
    bool FirstTick = true;
    qint32 DialersPoll = 0;
    qint32 DialersReplyPoll = 0;
    qint32 TickLogLevel = 0;
    bool UseDun = false;
    bool CoordinateDun = false;
    qint32 RetryInterval = 0;
    qint32 RetryLimit = 0;
    bool RovEridEnabled = false;
    QString MailDomain;
    QString PostmasterAddress;
    QString DnsServer1;
    QString DnsServer2;
    QString AsciiPath;
    QString TempFolder;
    QString ComputerName;
    QString TapChecksumDigits;
    bool GsmFirstPass = true;  // TextModePending
    QDateTime LastReplyCheck;
    qint32 TickHour = 0;
    qint32 LastReleaseMinute = 0;
    qint32 SendHour = 0;
    // Filled by Send.
    qint32 HangupTries = 3;
    qint32 ModemResetTries = 5;
    qint32 MessageTries = 1;
    qint32 PacketTries = 1;
    qint32 BlockTries = 1;
    qint32 ConnectorPort = 0;
    bool DirectConnect = false;
    bool Dedicated = false;
    QString AssignedCarriers;
    bool GsmReplies = false;
    QString ReplyRecipient;
    QString ReplyCarrier;
    QString ConnectorInitString;
    QString DialPrefix;
    QString CurrentCarrier;
    QString CarrierQuery;
    QString PagerId;

    // ---- Procedures ----------------------------------------------------------
    void Form_Load();
    // What runs of this connector's number that ended without their removal
    // left in tmp/: only once the single-instance lock is held, when no
    // run of that number can still be going.
    void RemoveLeftoverFaxFolders();
    // The closing sequence; ends the process (the XMPP client disconnected
    // first). fromUnload: the window's unload, else the service's Stop event.
    [[noreturn]] void Close(bool fromUnload);
    void UnloadForm() override { Close(true); }
    bool StopAcknowledged() const override { return SendStopped; }
    void Send();
    void CarrierPass();
    void MissingCarrier();
    // The reply poll of the reply carrier (serial GSM modem), and its TCP
    // and SSH readers; the reply carrier's merged templates.
    void CheckForReplies();
    void TcpCheckForReplies();
    void SshCheckForReplies();
    TemplateSettings ReplyCarrierSettings(const char* procedure);
    // The delivery procedures of "eml" and "snp" carriers.
    void SendSMTP2();
    void SendSNPP();
    // The delivery procedures of "pst" and "get" (HTTP) carriers.
    void SendPost();
    void SendGet();
    // The endpoint text split before its first "/" into host and path (a
    // final "/" alone is dropped); nothing trimmed, no scheme known.
    static void BreakupHostAndPath(const QString& endpoint, QString& host, QString& path);
    // WCTP's request and reply shown in the log one line per entry, and the
    // character-data escaping of "&", "<" and ">" (nothing else changed).
    static void SendWCTPToLog(const QString& text);
    static QString XMLText(QString& text);
    // The delivery procedure of "wct" carriers (WCTP 1.1 over HTTP or HTTPS).
    void SendWCTP();
    // AWS Signature Version 4 pieces as lower-case hex; an empty text when a
    // step fails (the request then carries a signature that does not match).
    static QString GetAwsSigningKey(const QString& secretKey, const QString& dateStamp, const QString& region, const QString& service);
    static QString GetAwsSignature(const QString& signingKeyHex, const QString& stringToSign);
    static QString GetAwsHash(const QString& text);
    // SNS Publish ("sns" carriers) and the carrier lookup of "data247".
    void SendAwsSns();
    void SendData247();
    void SendFile();
    // "tcp" carriers (raw TCP records, or handed to SSH or UDP) and the raw text
    // delivery over SSH.
    void SendTCP();
    void SendSSH();
    // Raw records as UDP datagrams ("tcp" carriers with TcpProtocol "udp").
    void SendUDP();
    // "fax" (fax modem) and "fxs" (fax service) carriers.
    void SendFax();
    void SendFaxSrv();
    // The fax control's status event: the last status code logged, and
    // whether the page went out (status 18) since the send was set up.
    qint32 LastFaxStatus = 0;
    bool FaxStatus18Seen = false;
    // The delivery procedures of "tap" (modem) and "tip" (TCP) carriers.
    void SendTAP();
    void SendTAPIP();
    // The delivery procedure of "ucp" carriers (a UCP centre over the modem).
    void SendUCP();
    void SendSerial();
    void SendTone();
    // The delivery procedures of "gsm" (serial) and "gip" (TCP) carriers,
    // and the SSH run a "gip" carrier is handed to.
    void SendGSM();
    void SendGSMIP();
    void SendGSMSSH();
    // Claims the next due row of CurrentCarrier: its message_id (the row as
    // claimed in ClaimedRs), or -1.
    qint32 GetNextMessage();
    std::unique_ptr<RecordSet> ClaimedRs;
    OutcomeJournal OutcomeFile;
    // Outcomes the database would not take in time, written first at the
    // next send pass; OutcomeDeadlineMs is how long an outcome is retried
    // through another writer's lock before it is kept.
    // <DB_Dir>zlconnector<N>.outcomes of this connector.
    OutcomeJournal& Outcomes();
    int OutcomeDeadlineMs = 60000;
    // The kept outcomes written: false while the database still holds them
    // back (or a stop came meanwhile).
    bool WriteKeptOutcomes();
    // What the outcome's wait asks after each held attempt: whether a stop
    // has come, which keeps the outcome for the next start at once.
    std::function<bool()> StopAsked() const
    {
        return [this] { return StopRequested; };
    }
    // The SSH dialogues' session steps as the form offers them (the line
    // does the work; SshChannel is the channel the opening gave).
    bool OpenSshSession(SshLine& SshControl, const SshSessionOptions& options);
    void CloseSshSession(SshLine& SshControl);
    void SendSSHData(SshLine& SshControl, qint32 SshChannel, const QByteArray& DataOut, bool ClearBuffer, bool Mask);
    qint32 WaitForSshData(SshLine& SshControl, qint32 SshChannel, float Wait, bool GetDataAfter, bool WaitForAnything);
    // Notices with the row fields of row (MessageRs when nullptr; empty
    // fields when neither stands on a row).
    void SendNotifications(const QString& message, qint32 NotificationType, const QString& ErrorMessage,
                           const RecordSet* row = nullptr);
    // The same notice as values, for an outcome that sends it once written
    // (OutcomeWrites::Complete), whoever writes it.
    KeptOutcomes::Notice NoticeOf(const QString& message, qint32 NotificationType, const QString& ErrorMessage,
                                  const RecordSet* row = nullptr) const;
    void MoveToGood(const QString& name);
    void MoveToBad(const QString& name);
    void MoveMessageFileToGood(const QString& path);
    void MoveMessageFileToBad(const QString& path);
    // errorsub: the connector's handler, installed as the program's reporter.
    FormErrorHandler errorsub;
    // Module start's hand-over.
    void StartSupervision();
    // Codes already reported as not available (one line per process).
    QSet<QString> UnavailableReported;

    // ---- XMPP (connector/xmpp, connector/replies) ------------------------------
    // The one client of delivery and replies (made by XmppClient::Factory),
    // the chat message object, the host of the last login and the account
    // (phone_number, modem_settings, username, password) SendXMPP last
    // logged in with; empty at start.
    std::unique_ptr<XmppClient> XMPPControl;
    std::unique_ptr<XMPPMessage> XmppMessage;
    QString XmppHost;
    QStringList XmppSessionAccount;
    // A new client with the start-up settings in place of the old one,
    // which first announces what it received.
    void NewXmppClient();
    void SendXMPP();
    // The reply poll of an "xmp" reply carrier: logs the client in when it
    // is disconnected. Every chat message on the session becomes a reply.
    void XmppCheckForReplies();
    void XmppReceiveReply(const QString& sender, const QString& text);
    // The library has no rewriting hooks: the texts pass unchanged.
    static void XMPPControl_PreTranslateCommand(QString&) {}
    static void XMPPControl_PreTranslateReply(QString&) {}

public slots:
    void repeat_timer_Timer();
    void tmrSend_Timer();
    void NTService1_Start();
    void NTService1_Stop();
    void XMPPControl_IncomingMessage(const QString& from, const QString& name, const QString& type,
                                     const QString& body, bool hasBody);

private:
    void pauseHandshake(std::unique_ptr<RecordSet>& ownRs);
    void clockSynchronisation();
    void readControl(std::unique_ptr<RecordSet>& controlRs);
    void writeOwnState(bool state);
};

// The one connector window of the process (nullptr before it is made).
frmDial* DialForm();
