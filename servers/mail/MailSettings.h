// The mail server's settings: registry values (folders, listeners, time-outs, thread caps,
// credentials, authentication mode), the settings and control rows and the ad-hoc recipients, read
// by the main thread into one snapshot swapped whole, so connection and worker threads always read
// a consistent, immutable set. A registry value of the wrong type ends ReadRegistrySettings with a
// ZlError; LoadSettings reports failure by its result.
#pragma once

#include <QString>
#include <QStringList>

#include <memory>

class DBObject;

struct MailSettings {
    // Registry, product key.
    QString DB_Dir;   // ends with "/"; empty registry value: $ZEPHLINK_HOME/Database/
    QString Log_Dir;  // ends with "/"; empty: $ZEPHLINK_HOME/Logs/
    QString POP_IP;
    qint32 POP_Port = 110;
    qint32 POP_Collection_Port = 110;
    QString POP_Collection_Auth_Token, POP_Collection_Auth_Client_Id, POP_Collection_Auth_Client_Secret,
        POP_Collection_Auth_Token_Endpoint, POP_Collection_Auth_Refresh_Token;
    QString SMTP_IP;
    qint32 SMTP_Port = 25;
    qint32 SMTP_Delivery_Port = 25;
    bool SMTP_Delivery_Force_StartTls = false;
    QString SMTP_Delivery_Username, SMTP_Delivery_Password, SMTP_Delivery_Auth_Token, SMTP_Delivery_Auth_Client_Id,
        SMTP_Delivery_Auth_Client_Secret, SMTP_Delivery_Auth_Token_Endpoint, SMTP_Delivery_Auth_Refresh_Token;
    bool SmtpAuthAbsent = true;
    qint32 SMTP_Auth = 1;
    QString DNS_Spam_List;
    qint32 Drop_Msgs_With_Exes = 0;
    qint32 SMTP_Timeout = 60000;
    qint32 POP_Timeout = 60000;
    qint32 Max_POP_Collection_Threads = 20;
    qint32 Max_SMTP_Delivery_Threads = 20;
    qint32 Max_POP_Listener_Threads = 20;
    qint32 Max_SMTP_Listener_Threads = 20;
    bool SMTP_Accept_Data_On_Timeout = false;
    bool SMTP_Full_Logging = false;
    QString TLS_CA_File;
    // Relay_Auth as mechanism (lower case), user name and password.
    QString RelayAuthMechanism = QStringLiteral("none");
    QString RelayAuthUser;
    QString RelayAuthPassword;
    // Monitor key.
    bool ZLM_Enabled = false;
    quint16 ZLM_Port = 10101;
    QStringList ZLM_IPs;  // ZLM_IP1..3
    // Services key, lower-cased.
    QString Run_Type;

    // Settings row.
    QString ServerDomain;
    qint32 mail_processing_interval = 0;
    bool relay_mail = false;
    QString smtp_relay;
    QString dns1, dns2;
    bool log_to_disk = true;
    qint32 log_level = 0;
    QString postmaster;

    bool SmtpAuthOffered() const { return SMTP_Auth != 0; }
    bool Detailed() const { return log_level > 1; }

    QString MailInDir() const { return DB_Dir + QStringLiteral("MailIn/"); }
    QString MailOutDir() const { return DB_Dir + QStringLiteral("MailOut/"); }
    // MailBoxes in the spelling on disk (the pages' rule, MailboxFolders).
    QString MailBoxesDir() const;
};

namespace MailSettingsStore {

// The snapshot the threads read; never null.
std::shared_ptr<const MailSettings> Current();
// Publishes a new snapshot and hands its log part to the log flush.
void Publish(const MailSettings& settings);

// The three registry keys into s (absent values keep what s holds, as the
// previous reading left it). Throws ZlError 13 for a value of the wrong type.
void ReadRegistrySettings(MailSettings& s);
// Columns of the settings and control rows; stopRequested from the control
// row. False on any error (values read before it are kept).
bool LoadSettings(DBObject& db, MailSettings& s, bool& stopRequested);
// The keys of the ad-hoc recipients, as stored.
bool LoadAdHocUsers(DBObject& db, QStringList& users);

// Relay_Auth: "mech|user|password" into s.
void ParseRelayAuth(const QString& value, MailSettings& s);

}  // namespace MailSettingsStore
