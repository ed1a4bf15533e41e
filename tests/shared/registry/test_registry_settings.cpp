// The registry settings: loader defaults and conversions, the readers and
// writers by internal name, and the value wrappers' type rules.
#include "shared/process/ProcessContext.h"
#include "shared/registry/Registry.h"
#include "shared/text/mdlZLCommonScramble.h"
#include "shared/registry/mdlZLRegistry.h"

#include "support/ZlTest.h"

#include <ostream>

// GoogleTest looks PrintTo up in the namespace of the argument's type, so it has to stay global
// next to QString, outside the unnamed namespace. With it a failed comparison shows the quoted
// text.
inline void PrintTo(const QString& s, std::ostream* os) { *os << '"' << s.toStdString() << '"'; }

using namespace mdlZLRegistry;

namespace {

// The helpers write through the Registry object itself and not through the mdlZLRegistry functions
// under test, so an error in those functions cannot hide in the preparation.
class RegistrySettings : public ZlTest {
protected:
    Registry& lm() { return *Registry::ForRoot(HKEY_LOCAL_MACHINE); }
    // Creates the key on every call, also when it is already there, so CreateKey has to return 0
    // for an existing key as well. An ASSERT leaves only this helper: after a failed creation the
    // value is not written, but the calling test goes on.
    void put(const QString& key, const RegValue& v)
    {
        ASSERT_EQ(lm().CreateKey(key), 0);
        ASSERT_EQ(lm().SetValue(key, v), 0);
    }
    void sz(const QString& key, const char* name, const QString& text)
    {
        put(key, RegValue::Sz(QLatin1String(name), text));
    }
};

}  // namespace

// Nothing is put into the registry first, so both loaders meet missing keys and have to fill in
// the defaults without an error.
TEST_F(RegistrySettings, NoProductKeyGivesTheDefaults)
{
    LoadSettings();
    LoadMonitorSettings();
    const ProcessContext& c = ctx();
    EXPECT_TRUE(c.Prog_Dir.isEmpty() && c.DB_Dir.isEmpty() && c.Log_Dir.isEmpty() && c.Archive_Dir.isEmpty() &&
                c.Backup_Dir.isEmpty() && c.DB_Password.isEmpty());
    EXPECT_TRUE(c.SyncTimeWithServer);
    EXPECT_EQ(c.DB_Timeout, 2);
    EXPECT_EQ(c.DB_Retries, 3);
    EXPECT_EQ(c.Obfuscate_Msg_Chars, 0);
    EXPECT_TRUE(c.Run_Type.isEmpty());
    EXPECT_FALSE(c.ZLM_Enabled);
    // Target 0 is the local machine and is on without any stored value. Targets 1 to 3 have no
    // address here and stay off.
    EXPECT_EQ(c.ZLM_IP[0], QStringLiteral("127.0.0.1"));
    EXPECT_TRUE(c.MonitorTargetEnabled[0]);
    for (int n = 1; n <= 3; ++n)
        EXPECT_FALSE(c.MonitorTargetEnabled[n]);
}

TEST_F(RegistrySettings, NumbersOfTheProductKey)
{
    struct Case {
        const char* what;
        RegValue value;
        int timeout;  // DB_Timeout after loading the value; 2 means it fell back
    };
    // A half goes to the even neighbour, so both 4.5 and 3.5 become 4. The dword 0xFFFFFFFF is
    // read as signed and gives -1, while the text 99999999999 does not fit 32 bits and falls back.
    // Zero counts as no number, but a negative one is kept. The binary case passes its length
    // because the bytes contain zeros.
    const Case cases[] = {
        {"zero text", RegValue::Sz({}, "0"), 2},
        {"a word", RegValue::Sz({}, "soon"), 2},
        {"empty", RegValue::Sz({}, ""), 2},
        {"minus five stays", RegValue::Sz({}, "-5"), -5},
        {"blanks around", RegValue::Sz({}, " 30 "), 30},
        {"half to even down", RegValue::Sz({}, "4.5"), 4},
        {"half to even up", RegValue::Sz({}, "3.5"), 4},
        {"beyond 32 bits", RegValue::Sz({}, "99999999999"), 2},
        {"dword", RegValue::Dword({}, 7), 7},
        {"negative dword", RegValue::Dword({}, 0xFFFFFFFFu), -1},
        {"expand string", RegValue::Sz({}, "9", REG_EXPAND_SZ), 9},
        {"multi string reads empty", RegValue::MultiSz({}, {"5"}), 2},
        {"binary reads empty", RegValue::Binary({}, QByteArray("\x05\x00\x00\x00", 4)), 2},
    };
    for (const Case& c : cases) {
        // The table values have no name, so a copy is named anew for each of the three settings
        // and overwrites what the previous case stored there.
        RegValue v = c.value;
        v.name = QStringLiteral("DB_Timeout");
        put(ProductKey, v);
        v.name = QStringLiteral("DB_Retries");
        put(ProductKey, v);
        v.name = QStringLiteral("Obfuscate_Msg_Chars");
        put(ProductKey, v);
        LoadSettings();
        EXPECT_EQ(ctx().DB_Timeout, c.timeout) << c.what;
        // A timeout of 2 doubles as the mark for a fallback. "soon" must give 2, 3 and 0, while "
        // 30 " must give 30 three times. A new case that really converts to 2 would be taken for a
        // fallback and expect the wrong retries.
        EXPECT_EQ(ctx().DB_Retries, c.timeout == 2 ? 3 : c.timeout) << c.what;
        EXPECT_EQ(ctx().Obfuscate_Msg_Chars, c.timeout == 2 ? 0 : c.timeout) << c.what;
    }
}

TEST_F(RegistrySettings, SyncTimeWithServer)
{
    struct Case {
        const char* text;  // nullptr: no value
        bool expected;
    };
    // Case and surrounding blanks do not matter, but only the word true switches on: "1", "yes"
    // and the empty text all give false. A missing value is different from an empty one and gives
    // true.
    const Case cases[] = {{nullptr, true}, {" TRUE ", true}, {"true", true}, {"False", false},
                          {"yes", false},  {"", false},      {"1", false}};
    for (const Case& c : cases) {
        lm().CreateKey(ProductKey);
        // Removes what the previous case left, so that the nullptr case really finds no value. The
        // results of both calls are not checked, since there may be nothing to delete.
        lm().DeleteValue(ProductKey, QStringLiteral("SyncTimeWithServer"));
        if (c.text)
            sz(ProductKey, "SyncTimeWithServer", QLatin1String(c.text));
        // Starting from the opposite of the expected result makes the test fail if the loader
        // leaves the field untouched.
        ctx().SyncTimeWithServer = !c.expected;
        LoadSettings();
        EXPECT_EQ(ctx().SyncTimeWithServer, c.expected) << (c.text ? c.text : "(missing)");
    }
}

TEST_F(RegistrySettings, FoldersPasswordRunTypeAndArchiveMode)
{
    sz(ProductKey, "Prog_Dir", QStringLiteral("/opt/zl/"));
    sz(ProductKey, "DB_Dir", QStringLiteral("/data/db/"));
    sz(ProductKey, "Log_Dir", QStringLiteral("/data/logs"));  // joined as read: no "/" added
    sz(ProductKey, "Archive_Dir", QStringLiteral("/data/archive/"));
    sz(ProductKey, "Backup_Dir", QStringLiteral("/data/backup/"));
    // The registry holds the password scrambled. LoadSettings has to turn it back, so the context
    // shows the plain text again.
    sz(ProductKey, "DB_Password", mdlZLCommon::Scramble(QStringLiteral("s3cret")));
    sz(ServicesKey, "Run_Type", QStringLiteral("ZLService"));
    LoadSettings();
    EXPECT_EQ(ctx().Prog_Dir, QStringLiteral("/opt/zl/"));
    EXPECT_EQ(ctx().DB_Dir, QStringLiteral("/data/db/"));
    EXPECT_EQ(ctx().Log_Dir, QStringLiteral("/data/logs"));
    EXPECT_EQ(ctx().Backup_Dir, QStringLiteral("/data/backup/"));
    EXPECT_EQ(ctx().DB_Password, QStringLiteral("s3cret"));
    EXPECT_EQ(ctx().Run_Type, QStringLiteral("ZLService"));

    // With ArchiveMode set, the same registry values give another DB_Dir: it now comes from
    // Archive_Dir instead of the stored DB_Dir.
    ctx().ArchiveMode = true;
    LoadSettings();
    EXPECT_EQ(ctx().DB_Dir, QStringLiteral("/data/archive/"));

    // In archive mode only the archive folder is saved.
    ctx().Archive_Dir = QStringLiteral("/new/archive/");
    // This change exists in memory only. Since the save must skip everything but the archive
    // folder, the registry still has to show /opt/zl/ afterwards.
    ctx().Prog_Dir = QStringLiteral("/changed/");
    SaveSettings();
    EXPECT_EQ(QueryValueLM(ProductKey, QStringLiteral("Archive_Dir")), QStringLiteral("/new/archive/"));
    EXPECT_EQ(QueryValueLM(ProductKey, QStringLiteral("Prog_Dir")), QStringLiteral("/opt/zl/"));
}

TEST_F(RegistrySettings, MonitorSettings)
{
    struct Case {
        const char* enabled;  // nullptr: value deleted
        bool before;
        bool after;
    };
    // A text that does not convert keeps the switch as last read.
    const Case cases[] = {
        {"True", false, true}, {"FALSE", true, false}, {"1", false, true},  {"0", true, false},
        {"", true, true},      {"maybe", true, true},  {nullptr, true, true}, {nullptr, false, false},
    };
    for (const Case& c : cases) {
        lm().CreateKey(MonitorKey);
        lm().DeleteValue(MonitorKey, QStringLiteral("ZLM_Enabled"));
        if (c.enabled)
            sz(MonitorKey, "ZLM_Enabled", QLatin1String(c.enabled));
        // Has to come before the load, because the previous state is part of the input: "maybe"
        // starting from true stays true.
        ctx().ZLM_Enabled = c.before;
        LoadMonitorSettings();
        EXPECT_EQ(ctx().ZLM_Enabled, c.after) << (c.enabled ? c.enabled : "(deleted)") << " from " << c.before;
    }

    sz(MonitorKey, "ZLM_Port", QStringLiteral("10101"));
    sz(MonitorKey, "ZLM_IP1", QStringLiteral("10.0.0.9"));
    sz(MonitorKey, "ZLM_IP2", QStringLiteral("monitor.example.com"));
    sz(MonitorKey, "ZLM_IP3", QStringLiteral("256.1.1.1"));
    LoadMonitorSettings();
    EXPECT_EQ(ctx().ZLM_Port, QStringLiteral("10101"));
    EXPECT_EQ(ctx().ZLM_IP[2], QStringLiteral("monitor.example.com"));
    EXPECT_TRUE(ctx().MonitorTargetEnabled[1]);
    EXPECT_FALSE(ctx().MonitorTargetEnabled[2]);
    EXPECT_FALSE(ctx().MonitorTargetEnabled[3]);
    // The same switches read by internal name, once in lower and once in upper case, must agree
    // with the context.
    EXPECT_TRUE(GetSetting(QStringLiteral("zlmonitor_ip1_enabled")).toCBool().value());
    EXPECT_FALSE(GetSetting(QStringLiteral("ZLMONITOR_IP2_ENABLED")).toCBool().value());
}

// Each stored value is chosen to show one conversion rule, and the table below gives the type and
// text that GetSetting makes of it. Many names in the table have no stored value and show the
// default for their type.
TEST_F(RegistrySettings, GetSettingByInternalName)
{
    sz(ProductKey, "Proxy_Port", QStringLiteral("8080x"));
    sz(ProductKey, "Proxy_Host", QStringLiteral("proxy.local"));
    sz(ProductKey, "NoLoginOption", QStringLiteral("TRUE"));
    sz(ProductKey, "VedEzo_Ignore_Restart", QStringLiteral("yes"));  // only "true" counts
    sz(ProductKey, "Forward_Through_Recipient", QStringLiteral("boss"));
    sz(ServicesKey, "Sched_Run", QStringLiteral("True"));
    sz(ServicesKey, "Connector16_Run", QStringLiteral("true"));
    sz(ServicesKey, "Stop", QStringLiteral("tRuE"));
    sz(MonitorKey, "ZLM_IP0", QStringLiteral("10.1.1.1"));
    sz(MonitorKey, "ZLM_Port", QStringLiteral("  99 "));
    put(ProductKey, RegValue::Dword(QStringLiteral("RizEdavi_Unhide"), 1));  // a number is no "true"

    struct Case {
        const char* name;
        int type;
        const char* text;  // the value's text
    };
    const Case cases[] = {
        {"ProxyPort", VbValue::vbDouble, "8080"},
        {"proxyhost", VbValue::vbString, "proxy.local"},
        {"NoLoginOption", VbValue::vbBoolean, "True"},
        {"VedEzoIgnoreRestart", VbValue::vbBoolean, "False"},
        {"DazAzuzazIgnoreRestart", VbValue::vbBoolean, "False"},
        {"rizedaviunhide", VbValue::vbBoolean, "False"},
        {"ForwardThroughRecipient", VbValue::vbString, "boss"},
        {"sched_reg_run", VbValue::vbBoolean, "True"},
        {"roverid_reg_run", VbValue::vbBoolean, "False"},
        {"connector_reg_run_16", VbValue::vbBoolean, "True"},
        {"connector_reg_run_1", VbValue::vbBoolean, "False"},
        {"connector_reg_run_17", VbValue::vbEmpty, ""},
        {"connector_reg_run_016", VbValue::vbEmpty, ""},
        {"zephlink_reg_stop", VbValue::vbBoolean, "True"},
        {"zlmonitor_ip0", VbValue::vbString, "127.0.0.1"},
        {"zlmonitor_ip1", VbValue::vbString, ""},
        {"zlmonitor_port", VbValue::vbDouble, "99"},
        {"zlmonitor_enabled", VbValue::vbBoolean, "False"},
        {"ziplogarchive", VbValue::vbBoolean, "True"},
        {"vedezoidextras", VbValue::vbString, ""},
        {"SubjectDelimiter", VbValue::vbEmpty, ""},
        {"", VbValue::vbEmpty, ""},
    };
    for (const Case& c : cases) {
        const VbValue v = GetSetting(QLatin1String(c.name));
        EXPECT_EQ(v.type(), c.type) << c.name;
        EXPECT_EQ(v.toText(), QLatin1String(c.text)) << c.name;
    }
    // This text depends on the machine running the test, so it is compared with what Qt reports
    // and not with a fixed string.
    EXPECT_EQ(GetSetting(QStringLiteral("windowsversion")).toText(), QSysInfo::prettyProductName());

    // Without a stored value the port is the number 0 and not an empty value.
    lm().DeleteValue(ProductKey, QStringLiteral("Proxy_Port"));
    EXPECT_EQ(GetSetting(QStringLiteral("proxyport")).toText(), QStringLiteral("0"));
    // Zip_Log_Archive: true unless it says false.
    for (const auto& [text, expected] : {std::pair{"false", false}, {"FALSE", false}, {"no", true}, {"", true}}) {
        sz(ProductKey, "Zip_Log_Archive", QLatin1String(text));
        EXPECT_EQ(GetSetting(QStringLiteral("ZipLogArchive")).toCBool().value(), expected) << text;
    }
}

TEST_F(RegistrySettings, SetSettingByInternalName)
{
    // The keys are created by the call itself.
    ctx().DB_Dir = QStringLiteral("/in/memory/db/");
    // For this name the passed value is ignored and the folder held in the context is written, so
    // the registry must show /in/memory/db/.
    SetSetting(QStringLiteral("zledir"), VbValue(QStringLiteral("/ignored/")));
    EXPECT_EQ(QueryValueLM(ProductKey, QStringLiteral("DB_Dir")), QStringLiteral("/in/memory/db/"));

    SetSetting(QStringLiteral("DB_Password"), VbValue(QStringLiteral("abc")));
    // The call takes the plain password and stores the scrambled form, the one LoadSettings
    // expects to find.
    EXPECT_EQ(QueryValueLM(ProductKey, QStringLiteral("DB_Password")), QStringLiteral("198070134"));
    SetSetting(QStringLiteral("run_type"), VbValue(QStringLiteral("NTService")));
    // The number at the end of the internal name moves into the middle of the value name:
    // Connector_Reg_Run_3 is stored as Connector3_Run. Booleans are stored as the words True and
    // False.
    SetSetting(QStringLiteral("Connector_Reg_Run_3"), VbValue(true));
    SetSetting(QStringLiteral("zovera_reg_run"), VbValue(false));
    SetSetting(QStringLiteral("SubjectDelimiter"), VbValue(QStringLiteral("x")));
    EXPECT_EQ(QueryValueLM(ServicesKey, QStringLiteral("Run_Type")), QStringLiteral("NTService"));
    EXPECT_EQ(QueryValueLM(ServicesKey, QStringLiteral("Connector3_Run")), QStringLiteral("True"));
    EXPECT_EQ(QueryValueLM(ServicesKey, QStringLiteral("ZovEra_Run")), QStringLiteral("False"));
    EXPECT_TRUE(GetSetting(QStringLiteral("connector_reg_run_3")).toCBool().value());

    RegValue v;
    ASSERT_EQ(lm().QueryValue(ServicesKey, QStringLiteral("Connector3_Run"), &v), 0);
    EXPECT_EQ(v.type, REG_SZ);
    // The two values are DB_Dir and DB_Password. The three run settings went to ServicesKey, and
    // SubjectDelimiter was dropped without an error.
    EXPECT_EQ(lm().Values(ProductKey).size(), 2);  // nothing for the unknown name

    ctx().DB_Password = QStringLiteral("abc");
    ctx().ZLM_Enabled = true;
    ctx().ZLM_Port = QStringLiteral("10101");
    SaveSettings();
    EXPECT_EQ(QueryValueLM(MonitorKey, QStringLiteral("ZLM_Enabled")), QStringLiteral("True"));
    EXPECT_EQ(QueryValueLM(MonitorKey, QStringLiteral("ZLM_Port")), QStringLiteral("10101"));
    // No test step gave ZLM_IP3 an address, but saving writes the value all the same. ValueExists
    // answers with the text True or False, not with a bool.
    EXPECT_EQ(ValueExists(MonitorKey, QStringLiteral("ZLM_IP3"), HKEY_LOCAL_MACHINE), QStringLiteral("True"));
    // Clears the context so that the password can only come back from the registry. This checks
    // that scrambling on save and unscrambling on load fit together.
    ResetProcessContext();
    LoadSettings();
    EXPECT_EQ(ctx().DB_Password, QStringLiteral("abc"));
}

TEST_F(RegistrySettings, ValueWrappersTypeRules)
{
    // SetValue writes only into an existing key.
    SetValue(ProductKey, QStringLiteral("A"), VbValue(QStringLiteral("x")), REG_SZ);
    // Shows that the write above did not create the key on the way; it was dropped without an
    // error.
    EXPECT_EQ(lm().OpenKey(ProductKey), ERROR_FILE_NOT_FOUND);

    CreateKey(ProductKey, HKEY_LOCAL_MACHINE);
    // The requested registry type decides what is stored: 2.5 as a dword is rounded to the even 2,
    // and the number 42 as REG_SZ becomes text.
    SetValue(ProductKey, QStringLiteral("Num"), VbValue(2.5), REG_DWORD);
    SetValue(ProductKey, QStringLiteral("Text"), VbValue(qint32(42)), REG_SZ);
    SetValue(ProductKey, QStringLiteral("Multi"), VbValue(QStringLiteral("x")), REG_MULTI_SZ);  // not written
    EXPECT_THROW(SetValue(ProductKey, QStringLiteral("Bad"), VbValue(QStringLiteral("word")), REG_DWORD), ZlError);
    // A text that is no number throws even when the key is missing, although a convertible value
    // is silently dropped in that case.
    EXPECT_THROW(SetValue(QStringLiteral("No\\Such"), QStringLiteral("Bad"), VbValue(QStringLiteral("word")), REG_DWORD), ZlError);

    RegValue v;
    ASSERT_EQ(lm().QueryValue(ProductKey, QStringLiteral("Num"), &v), 0);
    EXPECT_EQ(v.type, REG_DWORD);
    EXPECT_EQ(v.dword, 2u);
    ASSERT_EQ(lm().QueryValue(ProductKey, QStringLiteral("Text"), &v), 0);
    EXPECT_EQ(v.type, REG_SZ);
    EXPECT_EQ(lm().QueryValue(ProductKey, QStringLiteral("Multi"), &v), ERROR_FILE_NOT_FOUND);

    put(ProductKey, RegValue::MultiSz(QStringLiteral("M"), {QStringLiteral("a")}));
    put(ProductKey, RegValue::Binary(QStringLiteral("B"), "ab"));
    RegKeyHandle h = OpenKey(HKEY_LOCAL_MACHINE, ProductKey);
    ASSERT_TRUE(h.valid());
    // The three failing reads below must not touch the output, so it starts with a recognisable
    // text. Types the reader does not support give -1, a missing value gives the system error
    // code.
    VbValue out(QStringLiteral("unchanged"));
    EXPECT_EQ(QueryValueEx(h, QStringLiteral("M"), out), -1);
    EXPECT_EQ(QueryValueEx(h, QStringLiteral("B"), out), -1);
    EXPECT_EQ(QueryValueEx(h, QStringLiteral("missing"), out), ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(out.toText(), QStringLiteral("unchanged"));
    // Value names are found regardless of case: the value was written as Num. A dword comes back
    // as a vbLong.
    EXPECT_EQ(QueryValueEx(h, QStringLiteral("num"), out), 0);
    EXPECT_EQ(out.type(), VbValue::vbLong);
    EXPECT_EQ(SetValueEx(h, QStringLiteral("X"), REG_BINARY, VbValue(QStringLiteral("x"))), 0);
    CloseKey(h);
    // CloseKey makes the caller's handle invalid, so using it again is reported as an error.
    EXPECT_EQ(QueryValueEx(h, QStringLiteral("num"), out), ERROR_INVALID_HANDLE);
    EXPECT_EQ(QueryValueLM(ProductKey, QStringLiteral("M")), QString());
    EXPECT_EQ(QueryValueLM(ProductKey, QStringLiteral("B")), QString());
    // M is in the registry, but its type cannot be read by these functions, so ValueExists reports
    // False. A True therefore means readable, not merely present.
    EXPECT_EQ(ValueExists(ProductKey, QStringLiteral("M"), HKEY_LOCAL_MACHINE), QStringLiteral("False"));
    EXPECT_EQ(ValueExists(ProductKey, QStringLiteral("num"), HKEY_LOCAL_MACHINE), QStringLiteral("True"));
    EXPECT_EQ(ValueExists(ProductKey, QStringLiteral("num"), HKEY_CURRENT_USER), QStringLiteral("False"));

    // The machine and the user roots are two stores.
    CreateKey(QStringLiteral("SOFTWARE\\Tessarin\\Zephlink\\Window"), HKEY_CURRENT_USER);
    // The key had to be created first, since SetValueCU is used here on the same terms as
    // SetValue. The number is stored as text and is read back through a path and a name in lower
    // case.
    SetValueCU(QStringLiteral("SOFTWARE\\Tessarin\\Zephlink\\Window"), QStringLiteral("Top"), VbValue(qint32(120)), REG_SZ);
    EXPECT_EQ(QueryValueCU(QStringLiteral("software\\tessarin\\zephlink\\window"), QStringLiteral("top")), QStringLiteral("120"));
    EXPECT_EQ(QueryValueLM(QStringLiteral("SOFTWARE\\Tessarin\\Zephlink\\Window"), QStringLiteral("Top")), QString());
    DeleteValue(HKEY_CURRENT_USER, QStringLiteral("SOFTWARE\\Tessarin\\Zephlink\\Window"), QStringLiteral("TOP"));
    EXPECT_EQ(QueryValueCU(QStringLiteral("SOFTWARE\\Tessarin\\Zephlink\\Window"), QStringLiteral("Top")), QString());
}

// Port n maps to the device numbered one lower, so 1 gives ttyS0 and 64 gives ttyS63. Zero is no
// port and gives an empty string.
TEST_F(RegistrySettings, ComPortDevice)
{
    EXPECT_EQ(ComPortDevice(1), QStringLiteral("/dev/ttyS0"));
    EXPECT_EQ(ComPortDevice(64), QStringLiteral("/dev/ttyS63"));
    EXPECT_EQ(ComPortDevice(0), QString());
    // An entry under PortsKey replaces the default device for that port only, so COM4 still
    // follows the rule.
    sz(PortsKey, "COM3", path(QStringLiteral("com3")));
    EXPECT_EQ(ComPortDevice(3), path(QStringLiteral("com3")));
    EXPECT_EQ(ComPortDevice(4), QStringLiteral("/dev/ttyS3"));
}
