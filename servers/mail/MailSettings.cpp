#include "servers/mail/MailSettings.h"

#include "servers/common/ServerLog.h"
#include "servers/common/TSShared.h"
#include "shared/db/DBObject.h"
#include "shared/db/RecordSet.h"
#include "shared/files/MailboxFolders.h"
#include "shared/files/mdlZLCommonFiles.h"
#include "shared/log/ZlError.h"
#include "shared/process/mdlZLCommonProcess.h"
#include "shared/registry/Registry.h"
#include "shared/registry/mdlZLRegistry.h"

#include <mutex>

QString MailSettings::MailBoxesDir() const { return MailboxFolders::BoxesDirIn(DB_Dir); }

namespace MailSettingsStore {

namespace {

std::mutex g_lock;
std::shared_ptr<const MailSettings> g_current = std::make_shared<const MailSettings>();

// One value of a key: false when absent; a text value or a REG_DWORD as
// asked, anything else is a type mismatch that ends the reading.
bool readText(const QString& key, const QString& name, QString& out)
{
    Registry* reg = Registry::ForRoot(HKEY_LOCAL_MACHINE);
    RegValue v;
    if (!reg || reg->QueryValue(key, name, &v) != ERROR_SUCCESS)
        return false;
    if (v.type != REG_SZ && v.type != REG_EXPAND_SZ)
        throw ZlError(13, QStringLiteral("Type mismatch"), QStringLiteral("ReadRegistrySettings"));
    out = v.text;
    return true;
}

bool readInt(const QString& key, const QString& name, qint32& out)
{
    Registry* reg = Registry::ForRoot(HKEY_LOCAL_MACHINE);
    RegValue v;
    if (!reg || reg->QueryValue(key, name, &v) != ERROR_SUCCESS)
        return false;
    if (v.type != REG_DWORD)
        throw ZlError(13, QStringLiteral("Type mismatch"), QStringLiteral("ReadRegistrySettings"));
    out = qint32(v.dword);
    return true;
}

qint32 clamp(qint32 v, qint32 lo, qint32 hi)
{
    return v < lo ? lo : (v > hi ? hi : v);
}

bool isTrue(const QString& text)
{
    return text.trimmed().compare(QLatin1String("true"), Qt::CaseInsensitive) == 0;
}

QString folder(const QString& value, const QString& underHome)
{
    if (value.trimmed().isEmpty())
        return mdlZLCommon::HomeFolder() + QLatin1Char('/') + underHome;
    return mdlZLCommon::AddBackslash(value);
}

}  // namespace

std::shared_ptr<const MailSettings> Current()
{
    std::lock_guard l(g_lock);
    return g_current;
}

void Publish(const MailSettings& settings)
{
    {
        std::lock_guard l(g_lock);
        g_current = std::make_shared<const MailSettings>(settings);
    }
    ServerLog::MailLogSettings log;
    log.LogDir = settings.Log_Dir;
    log.LogToDisk = settings.log_to_disk;
    log.Detailed = settings.Detailed();
    log.MonitorEnabled = settings.ZLM_Enabled;
    log.MonitorPort = settings.ZLM_Port;
    log.MonitorIps = settings.ZLM_IPs;
    ServerLog::SetMailLogSettings(log);
}

void ParseRelayAuth(const QString& value, MailSettings& s)
{
    using namespace TSShared;
    s.RelayAuthMechanism = TextBefore(value, QStringLiteral("|"), QStringLiteral("none")).toLower();
    const QString rest = TextAfter(value, QStringLiteral("|"));
    s.RelayAuthUser = TextBefore(rest, QStringLiteral("|"));
    s.RelayAuthPassword = TextAfter(rest, QStringLiteral("|"));
}

void ReadRegistrySettings(MailSettings& s)
{
    const QString& key = mdlZLRegistry::ProductKey;
    QString t;
    if (readText(key, QStringLiteral("DB_Dir"), t) || s.DB_Dir.isEmpty())
        s.DB_Dir = folder(t, QStringLiteral("Database/"));
    t.clear();
    if (readText(key, QStringLiteral("Log_Dir"), t) || s.Log_Dir.isEmpty())
        s.Log_Dir = folder(t, QStringLiteral("Logs/"));
    const auto text = [&](const char* name, QString& target) {
        QString v;
        target = readText(key, QLatin1String(name), v) ? v : QString();
    };
    const auto number = [&](const char* name, qint32& target, qint32 def) {
        qint32 v = def;
        readInt(key, QLatin1String(name), v);
        target = v;
    };
    text("POP_IP", s.POP_IP);
    number("POP_Port", s.POP_Port, 110);
    number("POP_Collection_Port", s.POP_Collection_Port, 110);
    text("POP_Collection_Auth_Token", s.POP_Collection_Auth_Token);
    text("POP_Collection_Auth_Client_Id", s.POP_Collection_Auth_Client_Id);
    text("POP_Collection_Auth_Client_Secret", s.POP_Collection_Auth_Client_Secret);
    text("POP_Collection_Auth_Token_Endpoint", s.POP_Collection_Auth_Token_Endpoint);
    text("POP_Collection_Auth_Refresh_Token", s.POP_Collection_Auth_Refresh_Token);
    text("SMTP_IP", s.SMTP_IP);
    number("SMTP_Port", s.SMTP_Port, 25);
    number("SMTP_Delivery_Port", s.SMTP_Delivery_Port, 25);
    QString force;
    text("SMTP_Delivery_Force_StartTls", force);
    s.SMTP_Delivery_Force_StartTls = isTrue(force);
    text("SMTP_Delivery_Username", s.SMTP_Delivery_Username);
    text("SMTP_Delivery_Password", s.SMTP_Delivery_Password);
    text("SMTP_Delivery_Auth_Token", s.SMTP_Delivery_Auth_Token);
    text("SMTP_Delivery_Auth_Client_Id", s.SMTP_Delivery_Auth_Client_Id);
    text("SMTP_Delivery_Auth_Client_Secret", s.SMTP_Delivery_Auth_Client_Secret);
    text("SMTP_Delivery_Auth_Token_Endpoint", s.SMTP_Delivery_Auth_Token_Endpoint);
    text("SMTP_Delivery_Auth_Refresh_Token", s.SMTP_Delivery_Auth_Refresh_Token);
    qint32 auth = 1;
    s.SmtpAuthAbsent = !readInt(key, QStringLiteral("SMTP_Auth"), auth);
    s.SMTP_Auth = auth;
    QString spam;
    if (readText(key, QStringLiteral("DNS_Spam_List"), spam))
        s.DNS_Spam_List = spam;  // kept when absent
    readInt(key, QStringLiteral("Drop_Msgs_With_Exes"), s.Drop_Msgs_With_Exes);
    number("SMTP_Timeout", s.SMTP_Timeout, 60000);
    s.SMTP_Timeout = clamp(s.SMTP_Timeout, 500, 600000);
    number("POP_Timeout", s.POP_Timeout, 60000);
    s.POP_Timeout = clamp(s.POP_Timeout, 500, 600000);
    for (auto [name, target] : {std::pair{"Max_POP_Collection_Threads", &s.Max_POP_Collection_Threads},
                                std::pair{"Max_SMTP_Delivery_Threads", &s.Max_SMTP_Delivery_Threads},
                                std::pair{"Max_POP_Listener_Threads", &s.Max_POP_Listener_Threads},
                                std::pair{"Max_SMTP_Listener_Threads", &s.Max_SMTP_Listener_Threads}}) {
        number(name, *target, 20);
        *target = clamp(*target, 1, 100);
    }
    QString flag;
    text("SMTP_Accept_Data_On_Timeout", flag);
    s.SMTP_Accept_Data_On_Timeout = isTrue(flag);
    text("SMTP_Full_Logging", flag);
    s.SMTP_Full_Logging = isTrue(flag);
    text("TLS_CA_File", s.TLS_CA_File);
    QString relay;
    text("Relay_Auth", relay);
    ParseRelayAuth(relay, s);

    const QString& mon = mdlZLRegistry::MonitorKey;
    QString enabled;
    readText(mon, QStringLiteral("ZLM_Enabled"), enabled);
    s.ZLM_Enabled = enabled.toLower() == QLatin1String("true");
    QString port;
    readText(mon, QStringLiteral("ZLM_Port"), port);
    bool ok = false;
    const int p = port.trimmed().toInt(&ok);
    s.ZLM_Port = ok && p > 0 && p < 65536 ? quint16(p) : quint16(10101);
    s.ZLM_IPs.clear();
    for (const char* name : {"ZLM_IP1", "ZLM_IP2", "ZLM_IP3"}) {
        QString ip;
        readText(mon, QLatin1String(name), ip);
        s.ZLM_IPs.append(ip);
    }
    QString runType;
    readText(mdlZLRegistry::ServicesKey, QStringLiteral("Run_Type"), runType);
    s.Run_Type = runType.toLower();
}

bool LoadSettings(DBObject& db, MailSettings& s, bool& stopRequested)
{
    try {
        {
            auto rs = db.OpenRecordset(QStringLiteral(
                "SELECT \"domain\", \"mail_processing_interval\", \"relay_mail\", \"smtp_relay\", \"dns1\", \"dns2\", "
                "\"log_to_disk\", \"log_level\", \"postmaster\" FROM \"settings\""));
            if (!rs->Eof()) {
                const VbValue domain = rs->Fields(QStringLiteral("domain"));
                if (domain.isNull())
                    return false;
                s.ServerDomain = domain.toText();
                s.mail_processing_interval = rs->Fields(QStringLiteral("mail_processing_interval")).toCLng().value_or(0);
                s.relay_mail = rs->Fields(QStringLiteral("relay_mail")).toCBool().value_or(false);
                s.smtp_relay = rs->Fields(QStringLiteral("smtp_relay")).toText();
                s.dns1 = rs->Fields(QStringLiteral("dns1")).toText();
                s.dns2 = rs->Fields(QStringLiteral("dns2")).toText();
                s.log_to_disk = rs->Fields(QStringLiteral("log_to_disk")).toCBool().value_or(false);
                s.log_level = rs->Fields(QStringLiteral("log_level")).toCLng().value_or(0);
                const VbValue pm = rs->Fields(QStringLiteral("postmaster"));
                if (pm.isNull())
                    return false;
                s.postmaster = pm.toText();
            }
        }
        auto rs = db.OpenRecordset(QStringLiteral("SELECT \"roverid_run\", \"roverid_pause\" FROM \"control\""));
        if (!rs->Eof())
            stopRequested = !rs->Fields(QStringLiteral("roverid_run")).toCBool().value_or(false) ||
                            rs->Fields(QStringLiteral("roverid_pause")).toCBool().value_or(false);
        return true;
    } catch (const ZlError&) {
        return false;
    }
}

bool LoadAdHocUsers(DBObject& db, QStringList& users)
{
    users.clear();
    try {
        auto rs = db.OpenRecordset(QStringLiteral("SELECT \"user\" FROM \"users\" WHERE \"ad_hoc\" = TRUE"));
        for (; !rs->Eof(); rs->MoveNext())
            users.append(rs->Fields(QStringLiteral("user")).toText());
        return true;
    } catch (const ZlError&) {
        return false;
    }
}

}  // namespace MailSettingsStore
