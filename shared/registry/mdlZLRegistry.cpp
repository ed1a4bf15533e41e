#include "shared/registry/mdlZLRegistry.h"
#include "shared/registry/MachineFileProblem.h"

#include "shared/files/HomeFolders.h"
#include "shared/files/OwnFolder.h"
#include "shared/process/ProcessContext.h"
#include "shared/net/mdlZLCommonNet.h"
#include "shared/text/mdlZLCommonScramble.h"
#include "shared/text/mdlZLCommonText.h"

namespace mdlZLRegistry {

namespace {

// Every loader step stands alone: one that fails is passed over and the
// next one runs.
template <class Step>
void skipOnFailure(Step&& step)
{
    try {
        step();
    } catch (...) {
    }
}

// VB's Trim: blanks only.
// The registry's yes/no test: the stored text, lower-cased, is "true".
bool trueTest(const QString& key, const QString& valueName)
{
    return QueryValueLM(key, valueName).toLower() == QLatin1String("true");
}

// The text as a 32-bit number, halves to even; 0 when it is no number.
qint32 toLong(const QString& text)
{
    return VbValue(text).toCLng().value_or(0);
}

QString queryText(qint32 root, const QString& key, const QString& valueName)
{
    RegKeyHandle h = OpenKey(root, key, KEY_READ);
    VbValue value;
    QueryValueEx(h, valueName, value);
    CloseKey(h);
    return value.toText();
}

void setValueUnder(qint32 root, const QString& key, const QString& valueName, const VbValue& value, qint32 type)
{
    RegKeyHandle h = OpenKey(root, key, KEY_WRITE_MASK);
    // Results are not tested: a key that did not open simply takes nothing.
    SetValueEx(h, valueName, type, value);
    CloseKey(h);
}

// The run switches of the Services key, by internal name.
struct NamePair {
    const char* internal;
    const char* value;
};

const NamePair kRunSwitches[] = {
    {"sched_reg_run", "Sched_Run"},       {"rizedavi_reg_run", "RizEdavi_Run"},
    {"roverid_reg_run", "RovErid_Run"},   {"zovera_reg_run", "ZovEra_Run"},
    {"vedezo_reg_run", "VedEzo_Run"},     {"dazazuzaz_reg_run", "DazAzuzaz_Run"},
};

const NamePair kProductSwitches[] = {
    {"rizedaviunhide", "RizEdavi_Unhide"},
    {"dazazuzazignorerestart", "DazAzuzaz_Ignore_Restart"},
    {"vedezoignorerestart", "VedEzo_Ignore_Restart"},
    {"noadminbackupprompt", "No_Admin_Backup_Prompt"},
};

// "connector_reg_run_7" -> 7; 0 for anything but 1 to 16 written plainly.
int connectorNumber(const QString& name)
{
    const QLatin1String prefix("connector_reg_run_");
    if (!name.startsWith(prefix))
        return 0;
    const QString digits = name.mid(prefix.size());
    for (int n = 1; n <= 16; ++n)
        if (digits == QString::number(n))
            return n;
    return 0;
}

VbValue lookupSetting(const QString& n)
{
    const auto L = [](const char* s) { return QString::fromLatin1(s); };
    if (n == L("zlmonitor_enabled"))
        return VbValue(trueTest(MonitorKey, L("ZLM_Enabled")));
    if (n == L("zlmonitor_port"))
        return VbValue(Val(QueryValueLM(MonitorKey, L("ZLM_Port"))));
    if (n == L("zlmonitor_ip0"))
        return VbValue(QStringLiteral("127.0.0.1"));
    for (int i = 1; i <= 3; ++i) {
        if (n == QStringLiteral("zlmonitor_ip%1").arg(i))
            return VbValue(QueryValueLM(MonitorKey, QStringLiteral("ZLM_IP%1").arg(i)));
        if (n == QStringLiteral("zlmonitor_ip%1_enabled").arg(i))
            return VbValue(mdlZLCommon::IsValidIP(ctx().ZLM_IP[i]));  // as last loaded
    }
    if (n == L("zephlink_reg_stop"))
        return VbValue(trueTest(ServicesKey, L("Stop")));
    for (const NamePair& p : kRunSwitches)
        if (n == L(p.internal))
            return VbValue(trueTest(ServicesKey, L(p.value)));
    if (const int c = connectorNumber(n))
        return VbValue(trueTest(ServicesKey, QStringLiteral("Connector%1_Run").arg(c)));
    if (n == L("nologinoption"))
        return VbValue(trueTest(ProductKey, L("NoLoginOption")));
    if (n == L("ziplogarchive"))
        return VbValue(QueryValueLM(ProductKey, L("Zip_Log_Archive")).toLower() != L("false"));
    if (n == L("proxyhost"))
        return VbValue(QueryValueLM(ProductKey, L("Proxy_Host")));
    if (n == L("proxyport"))
        return VbValue(Val(QueryValueLM(ProductKey, L("Proxy_Port"))));
    if (n == L("vedezoidextras"))
        return VbValue(QueryValueLM(ProductKey, L("VedEzoIdExtras")));
    if (n == L("windowsversion"))
        return VbValue(QueryValueLM(WindowsVersionKey, L("ProductName")));
    for (const NamePair& p : kProductSwitches)
        if (n == L(p.internal))
            return VbValue(trueTest(ProductKey, L(p.value)));
    if (n == L("forwardthroughrecipient"))
        return VbValue(QueryValueLM(ProductKey, L("Forward_Through_Recipient")));
    return VbValue();
}

}  // namespace

// ---- Loaders ----------------------------------------------------------------

void LoadSettings()
{
    ProcessContext& c = ctx();
    skipOnFailure([&] { c.Prog_Dir = QueryValueLM(ProductKey, QStringLiteral("Prog_Dir")); });
    skipOnFailure([&] { c.DB_Dir = QueryValueLM(ProductKey, QStringLiteral("DB_Dir")); });
    skipOnFailure([&] { c.Log_Dir = QueryValueLM(ProductKey, QStringLiteral("Log_Dir")); });
    skipOnFailure([&] { c.Archive_Dir = QueryValueLM(ProductKey, QStringLiteral("Archive_Dir")); });
    skipOnFailure([&] { c.Backup_Dir = QueryValueLM(ProductKey, QStringLiteral("Backup_Dir")); });
    skipOnFailure([&] { c.DB_Password = mdlZLCommon::Unscramble(QueryValueLM(ProductKey, QStringLiteral("DB_Password"))); });
    skipOnFailure([&] {
        c.SyncTimeWithServer = true;
        if (ValueExists(ProductKey, QStringLiteral("SyncTimeWithServer"), HKEY_LOCAL_MACHINE) == QLatin1String("True"))
            c.SyncTimeWithServer =
                mdlZLCommon::TrimBlanks(QueryValueLM(ProductKey, QStringLiteral("SyncTimeWithServer"))).toLower() == QLatin1String("true");
    });
    // Only 0 and texts that are no number fall back; a negative number stays.
    skipOnFailure([&] {
        c.DB_Timeout = toLong(QueryValueLM(ProductKey, QStringLiteral("DB_Timeout")));
        if (c.DB_Timeout == 0)
            c.DB_Timeout = 2;
    });
    skipOnFailure([&] {
        c.DB_Retries = toLong(QueryValueLM(ProductKey, QStringLiteral("DB_Retries")));
        if (c.DB_Retries == 0)
            c.DB_Retries = 3;
    });
    skipOnFailure([&] { c.Run_Type = QueryValueLM(ServicesKey, QStringLiteral("Run_Type")); });
    skipOnFailure([&] { c.Obfuscate_Msg_Chars = toLong(QueryValueLM(ProductKey, QStringLiteral("Obfuscate_Msg_Chars"))); });
    // The archive program works on the archive database.
    if (c.ArchiveMode)
        c.DB_Dir = c.Archive_Dir;
}

void LoadMonitorSettings()
{
    ProcessContext& c = ctx();
    // A text that does not convert (empty or missing) keeps the switch as
    // last read.
    skipOnFailure([&] {
        if (auto on = VbValue(QueryValueLM(MonitorKey, QStringLiteral("ZLM_Enabled"))).toCBool())
            c.ZLM_Enabled = *on;
    });
    skipOnFailure([&] { c.ZLM_Port = QueryValueLM(MonitorKey, QStringLiteral("ZLM_Port")); });
    c.ZLM_IP[0] = QStringLiteral("127.0.0.1");
    c.MonitorTargetEnabled[0] = true;
    for (int n = 1; n <= 3; ++n)
        skipOnFailure([&] { c.ZLM_IP[n] = QueryValueLM(MonitorKey, QStringLiteral("ZLM_IP%1").arg(n)); });
    // A host name is never a target: only dotted addresses.
    for (int n = 1; n <= 3; ++n)
        skipOnFailure([&] { c.MonitorTargetEnabled[n] = mdlZLCommon::IsValidIP(c.ZLM_IP[n]); });
}

// ---- Settings by internal name ----------------------------------------------

VbValue GetSetting(const QString& name)
{
    try {
        return lookupSetting(name.toLower());
    } catch (...) {
        return VbValue(QString());
    }
}

void SetSetting(const QString& name, const VbValue& value)
{
    try {
        CreateKey(ProductKey, HKEY_LOCAL_MACHINE);
        CreateKey(ServicesKey, HKEY_LOCAL_MACHINE);
        const ProcessContext& c = ctx();
        const QString n = name.toLower();
        const auto put = [](const QString& key, const QString& valueName, const QString& text) {
            SetValue(key, valueName, VbValue(text), REG_SZ);
        };
        // The folders: the in-memory folder is written, whatever was passed
        // (every caller sets it first and passes the same folder).
        if (n == QLatin1String("zledir"))
            put(ProductKey, QStringLiteral("DB_Dir"), c.DB_Dir);
        else if (n == QLatin1String("progdir"))
            put(ProductKey, QStringLiteral("Prog_Dir"), c.Prog_Dir);
        else if (n == QLatin1String("logdir"))
            put(ProductKey, QStringLiteral("Log_Dir"), c.Log_Dir);
        else if (n == QLatin1String("archdir"))
            put(ProductKey, QStringLiteral("Archive_Dir"), c.Archive_Dir);
        else if (n == QLatin1String("backdir"))
            put(ProductKey, QStringLiteral("Backup_Dir"), c.Backup_Dir);
        else if (n == QLatin1String("db_password"))
            put(ProductKey, QStringLiteral("DB_Password"), mdlZLCommon::Scramble(value.toText()));
        else if (n == QLatin1String("run_type"))
            put(ServicesKey, QStringLiteral("Run_Type"), value.toText());
        else {
            for (const NamePair& p : kRunSwitches)
                if (n == QLatin1String(p.internal))
                    put(ServicesKey, QString::fromLatin1(p.value), value.toText());
            if (const int k = connectorNumber(n))
                put(ServicesKey, QStringLiteral("Connector%1_Run").arg(k), value.toText());
        }
    } catch (...) {
    }
}

void SaveSettings()
{
    try {
        CreateKey(ProductKey, HKEY_LOCAL_MACHINE);
        CreateKey(MonitorKey, HKEY_LOCAL_MACHINE);
        CreateKey(ServicesKey, HKEY_LOCAL_MACHINE);
        const ProcessContext& c = ctx();
        const auto put = [](const QString& key, const char* valueName, const QString& text) {
            SetValue(key, QString::fromLatin1(valueName), VbValue(text), REG_SZ);
        };
        if (c.ArchiveMode) {
            put(ProductKey, "Archive_Dir", c.Archive_Dir);
            return;
        }
        put(ProductKey, "Prog_Dir", c.Prog_Dir);
        put(ProductKey, "DB_Dir", c.DB_Dir);
        put(ProductKey, "Log_Dir", c.Log_Dir);
        put(ProductKey, "Archive_Dir", c.Archive_Dir);
        put(ProductKey, "Backup_Dir", c.Backup_Dir);
        put(ProductKey, "DB_Password", mdlZLCommon::Scramble(c.DB_Password));
        put(ServicesKey, "Run_Type", c.Run_Type);
        put(MonitorKey, "ZLM_Enabled", c.ZLM_Enabled ? QStringLiteral("True") : QStringLiteral("False"));
        put(MonitorKey, "ZLM_Port", c.ZLM_Port);
        put(MonitorKey, "ZLM_IP1", c.ZLM_IP[1]);
        put(MonitorKey, "ZLM_IP2", c.ZLM_IP[2]);
        put(MonitorKey, "ZLM_IP3", c.ZLM_IP[3]);
    } catch (...) {
    }
}

// ---- Wrappers ---------------------------------------------------------------

QString QueryValueLM(const QString& key, const QString& valueName)
{
    return queryText(HKEY_LOCAL_MACHINE, key, valueName);
}

QString QueryValueCU(const QString& key, const QString& valueName)
{
    return queryText(HKEY_CURRENT_USER, key, valueName);
}

QString ValueExists(const QString& key, const QString& valueName, qint32 root)
{
    RegKeyHandle h = OpenKey(root, key, KEY_READ);
    if (!h.valid())
        return QStringLiteral("False");
    VbValue value;
    const bool found = QueryValueEx(h, valueName, value) == ERROR_SUCCESS;
    CloseKey(h);
    return found ? QStringLiteral("True") : QStringLiteral("False");
}

void SetValue(const QString& key, const QString& valueName, const VbValue& value, qint32 type)
{
    setValueUnder(HKEY_LOCAL_MACHINE, key, valueName, value, type);
}

void SetValueCU(const QString& key, const QString& valueName, const VbValue& value, qint32 type)
{
    setValueUnder(HKEY_CURRENT_USER, key, valueName, value, type);
}

void CreateKey(const QString& key, qint32 root)
{
    if (Registry* r = Registry::ForRoot(root))
        r->CreateKey(key);
}

void DeleteValue(qint32 root, const QString& key, const QString& valueName)
{
    RegKeyHandle h = OpenKey(root, key, KEY_WRITE_MASK);
    if (!h.valid())
        return;
    Registry::ForRoot(root)->DeleteValue(h.path, valueName);
    CloseKey(h);
}

void DeleteAllValues(qint32 root, const QString& key)
{
    QString path = key;
    if (path.endsWith(u'\\'))
        path.chop(1);
    Registry* r = Registry::ForRoot(root);
    if (!r)
        return;
    RegKeyHandle h = OpenKey(root, path, KEY_WRITE_MASK);
    if (h.valid()) {
        // Always the first value left, until none is left.
        for (;;) {
            const QList<RegValue> values = r->Values(path);
            if (values.isEmpty())
                break;
            if (r->DeleteValue(path, values.first().name) != ERROR_SUCCESS) {
                CloseKey(h);
                return;  // the key stays
            }
        }
        CloseKey(h);
    }
    // Then the key itself, through its parent (the root for a top-level key);
    // a key with subkeys is refused and stays.
    const qsizetype cut = path.lastIndexOf(u'\\');
    const QString parent = cut < 0 ? QString() : path.left(cut);
    RegKeyHandle p = OpenKey(root, parent, KEY_WRITE_MASK);
    if (p.valid())
        r->DeleteKey(path);
    CloseKey(p);
}

QString EnumSubKey(qint32 root, const QString& key, qint32 index)
{
    RegKeyHandle h = OpenKey(root, key, KEY_READ);
    if (!h.valid())
        return QString();
    const QStringList names = Registry::ForRoot(root)->SubKeys(h.path);
    CloseKey(h);
    return index >= 0 && index < names.size() ? names[index] : QString();
}

QString EnumValueName(qint32 root, const QString& key, qint32 index)
{
    RegKeyHandle h = OpenKey(root, key, KEY_READ);
    if (!h.valid() || index < 0)
        return QString();
    const QList<RegValue> values = Registry::ForRoot(root)->Values(h.path);
    CloseKey(h);
    if (index >= values.size() || values[index].name.size() > 254)
        return QString();
    return values[index].name;
}

RegKeyHandle OpenKey(qint32 root, const QString& key, qint32 access)
{
    Registry* r = Registry::ForRoot(root);
    if (!r || r->OpenKey(key) != ERROR_SUCCESS)
        return RegKeyHandle{};
    return RegKeyHandle{root, RegTree::normalizePath(key)};
}

void CloseKey(RegKeyHandle& key) { key = RegKeyHandle{}; }

qint32 QueryValueEx(const RegKeyHandle& key, const QString& valueName, VbValue& value)
{
    Registry* r = key.valid() ? Registry::ForRoot(key.root) : nullptr;
    if (!r)
        return ERROR_INVALID_HANDLE;
    RegValue v;
    const qint32 rc = r->QueryValue(key.path, valueName, &v);
    if (rc != ERROR_SUCCESS)
        return rc;
    switch (v.type) {
    case REG_SZ:
    case REG_EXPAND_SZ:  // taken without expansion
        value = VbValue(v.text);
        return ERROR_SUCCESS;
    case REG_DWORD:
        value = VbValue(qint32(v.dword));
        return ERROR_SUCCESS;
    default:
        return -1;
    }
}

qint32 SetValueEx(const RegKeyHandle& key, const QString& valueName, qint32 type, const VbValue& value)
{
    RegValue v;
    if (type == REG_SZ) {
        v = RegValue::Sz(valueName, value.toText());
    } else if (type == REG_DWORD) {
        // The conversion comes first and raises into the caller, whether
        // the key opened or not.
        const qint32 n = *value.convertTo(VbValue::vbLong).toCLng();
        v = RegValue::Dword(valueName, quint32(n));
    } else {
        return 0;
    }
    Registry* r = key.valid() ? Registry::ForRoot(key.root) : nullptr;
    if (!r)
        return ERROR_INVALID_HANDLE;
    return r->SetValue(key.path, v);
}

QString ComPortDevice(int n)
{
    if (n < 1)
        return QString();
    const QString device = QueryValueLM(PortsKey, QStringLiteral("COM%1").arg(n));
    return device.isEmpty() ? QStringLiteral("/dev/ttyS%1").arg(n - 1) : device;
}

QString MachineFileProblem()
{
    const Registry* reg = Registry::ForRoot(HKEY_LOCAL_MACHINE);
    const QString why = reg ? reg->ReadProblem() : QString();
    if (why.isEmpty())
        return QString();
    const QString line = QStringLiteral("Registry file ") + reg->fileName() + QLatin1Char(' ') + why;
    // Not read for its folder, which this account may not enter: the
    // folder, its owner and mode, and who may start the program.
    if (!reg->RefusedByRule())
        return HomeFolders::UnopenableSettingsFolder(OwnFolder::SplitPath(reg->fileName()).first, line, true);
    return line;
}

QString MachineFileUnread()
{
    const Registry* reg = Registry::ForRoot(HKEY_LOCAL_MACHINE);
    return reg && reg->Unread() ? MachineFileProblem() : QString();
}

}  // namespace mdlZLRegistry

namespace mdlZLCommon {

bool RegistryWritable()
{
    bool result = false;
    try {
        // A machine that has never been set up has no maker key yet; creating
        // it is part of the write test, not a reason to refuse.
        mdlZLRegistry::CreateKey(mdlZLRegistry::MakerKey, HKEY_LOCAL_MACHINE);
        mdlZLRegistry::SetValue(mdlZLRegistry::MakerKey, QStringLiteral("Test"), VbValue(QStringLiteral("Test")), REG_SZ);
        result = mdlZLRegistry::QueryValueLM(mdlZLRegistry::MakerKey, QStringLiteral("Test")) == QLatin1String("Test");
        mdlZLRegistry::DeleteValue(HKEY_LOCAL_MACHINE, mdlZLRegistry::MakerKey, QStringLiteral("Test"));
    } catch (...) {
    }
    return result;
}

}  // namespace mdlZLCommon
