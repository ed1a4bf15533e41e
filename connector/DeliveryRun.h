// The one delivery run engine every protocol configures: connect, claim due
// rows one at a time, confirm, look up the recipient, format, filter,
// transmit, write each row's outcome, disconnect, reconnect at the message
// limit (at most 3 failing reconnects), then the run's outcome on the
// carrier. A protocol supplies the hooks and a variance record; errors of
// the engine's statements go to the connector's error handler.
#pragma once
#include "shared/RecordSet.h"
#include "shared/TemplateSettings.h"
#include <QString>
#include <memory>

class frmDial;

class DeliveryRun {
public:
    enum class Transmit { Accepted, Failed, Permanent };
    struct Variance {
        bool cutToMaxChars = false;     // raw record and web protocols
        bool successNotice = true;
        bool moveMessageFile = false;   // delivers from a message file
        bool carrierRetryLimitNotice = true;
        bool reconnectAtLimit = true;
        QString carrierFailoverText = QStringLiteral("Carrier failover - message redirected from: ");
        QString recipientFailoverText = QStringLiteral("Recipient Failover: message redirected from: ");
    };

    DeliveryRun(frmDial& form, const char* procedureName);
    virtual ~DeliveryRun();
    void Run();

    // ---- Hooks ----------------------------------------------------------
    virtual bool connect() = 0;
    virtual Transmit transmit(const QString& subject, const QString& body) = 0;
    virtual void disconnect() = 0;
    virtual QString recipientId();
    virtual bool runCountsAsFailed() const { return !RunDelivered && RunFailing; }
    virtual QString failureText() const { return QStringLiteral("Message not accepted"); }

    Variance variance;
    // Run state.
    bool RunDelivered = false;
    bool RunFailing = true;
    bool PermanentFailure = false;
    bool ReconnectPending = false;
    qint32 OrdinixNumber = 0;
    qint32 MessagesSinceConnect = 0;
    QString MessageFile;        // the message file of the row in work
    QString TextSent;           // the formatted text of the row in work
    std::unique_ptr<RecordSet> UserRs;
    TemplateSettings Merged, CarrierTs, ConnectorTs, GlobalTs;

protected:
    frmDial& f;
    const char* procedure;

private:
    void formatMessage();
    void applyFilter(QString& text);
    void success();
    void aborted();
    void failure();
    void retryLater();
    void noRecipient();
    void finalFailure(const QString& reason, bool permanent);
    void runOutcome();
    QString logLine(const char* prefix, bool withSent) const;
    qint32 messageId() const;
    QString field(const char* name) const;
    void exec(const QString& sql, const QVariantList& params = {});
};
