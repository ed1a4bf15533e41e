// The monitor's settings in the user registry: how stored texts and numbers
// read back (flags, "Visible", REG_EXPAND_SZ, -1), a first start, the writer's
// values and what it leaves alone, the connector windows found by caption,
// the listing of the hand-over's value names, and a save the store refuses
// said in a box.
#include "MonitorFixture.h"
#include "monitor/frmSettings.h"
#include "shared/widgets/ZlTwips.h"

#include <QFileInfo>
#include <QPushButton>

#include <functional>

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using namespace ZLMonitor_Module;

class SettingsStore : public MonitorTest {
protected:
    static Registry* User() { return Registry::ForRoot(HKEY_CURRENT_USER); }
    static void PutWindow(const QString& sub, const RegValue& v)
    {
        const QString key = MonitorKey + "\\Windows\\" + sub;
        User()->CreateKey(key);
        User()->SetValue(key, v);
    }
    static RegValue Get(const QString& key, const QString& name)
    {
        RegValue v;
        User()->QueryValue(key, name, &v);
        return v;
    }
};

TEST_F(SettingsStore, StoredValuesReadByTheirTypeRules)
{
    struct Case {
        RegValue stored;
        bool flagAfter;  // alert_error, start value false
    };
    const Case flags[] = {
        {RegValue::Sz("Alert_Error", "TRUE"), true},  {RegValue::Sz("Alert_Error", "1"), true},
        {RegValue::Sz("Alert_Error", "0"), false},    {RegValue::Sz("Alert_Error", "sometimes"), false},
        {RegValue::Sz("Alert_Error", "true", REG_EXPAND_SZ), false}, {RegValue::Dword("Alert_Error", 7), true},
    };
    for (const Case& c : flags) {
        ResetMonitorVariables();
        SetStartValues();
        SetUser("", c.stored);
        get_reg_values();
        EXPECT_EQ(alert_error, c.flagAfter) << c.stored.text.toStdString() << " type " << c.stored.type;
    }
    // A word leaves a flag as it was: true stays true.
    ResetMonitorVariables();
    alert_error = true;
    SetUser("", RegValue::Sz("Alert_Error", "sometimes"));
    get_reg_values();
    EXPECT_TRUE(alert_error);

    struct VisibleCase {
        const char* text;
        bool visible;
    };
    for (const VisibleCase c : {VisibleCase{"TRUE", true}, VisibleCase{" True", false}, VisibleCase{"1", false},
                                VisibleCase{"true", true}}) {
        PutWindow("Scheduler", RegValue::Sz("Visible", c.text));
        get_reg_values();
        EXPECT_EQ(scheduler_window_state.visible, c.visible) << c.text;
    }

    SetUser("", RegValue::Dword("Popup_Warnings", 0xFFFFFFFFu));
    SetUser("", RegValue::Sz("Alert_Not_Empty_Minutes", "15"));  // one value, whatever the case
    SetUser("", RegValue::Sz("ZLM_Port", "10102", REG_EXPAND_SZ));
    monitor_port = 0;
    get_reg_values();
    EXPECT_EQ(popup_warnings, -1);
    EXPECT_EQ(alert_not_empty_minutes, 15);
    EXPECT_EQ(monitor_port, 0);  // REG_EXPAND_SZ reads as missing
}

TEST_F(SettingsStore, FirstStartThenWriterStoresEverythingButTheSender)
{
    SetUserText("QCP_Sender", "night desk");
    SetStartValues();
    get_reg_values();
    EXPECT_TRUE(save_settings);
    EXPECT_TRUE(first_run);
    EXPECT_EQ(alert_not_empty_minutes, 60);
    EXPECT_TRUE(connector_window_state[5].autoscroll);
    EXPECT_EQ(alert_sender, "night desk");

    popup_warnings = -1;
    alert_recipient = "ops";
    monitor_port = 10102;
    put_reg_values();
    EXPECT_EQ(Get(MonitorKey, "Save_Settings").text, "True");
    EXPECT_EQ(Get(MonitorKey, "Popup_Warnings").dword, 0xFFFFFFFFu);
    EXPECT_EQ(Get(MonitorKey, "Popup_Warnings").type, REG_DWORD);
    EXPECT_EQ(Get(MonitorKey, "ZLM_Port").dword, 10102u);
    EXPECT_EQ(Get(MonitorKey, "QCP_Recipient").text, "ops");
    EXPECT_EQ(Get(MonitorKey, "QCP_Sender").text, "night desk");
    EXPECT_EQ(Get(MonitorKey, "Alert_Not_Empty_minutes").dword, 60u);
    // A closed window stores only "Visible": earlier placements stay.
    PutWindow("RovErid", RegValue::Dword("Top", 1234));
    put_reg_values();
    EXPECT_EQ(Get(MonitorKey + "\\Windows\\RovErid", "Visible").text, "False");
    EXPECT_EQ(Get(MonitorKey + "\\Windows\\RovErid", "Top").dword, 1234u);
}

// The user's settings folder open to a group that is not the user's alone
// (a group another account may be in): the store refuses it, so
// nothing is saved, and the monitor says why in a box with the folder's
// line and its fix, on the settings window's Apply and at its end alike;
// mended as the line says, the settings are saved and nothing is said.
TEST_F(SettingsStore, SettingsInAFolderTheGroupMayWriteAreNotSavedAndABoxSaysWhy)
{
    const passwd* pw = ::getpwuid(::geteuid());
    const QString me = pw ? QString::fromLocal8Bit(pw->pw_name) : QString::number(::geteuid());
    const QString folder = QFileInfo(User()->fileName()).absolutePath() + QLatin1Char('/');
    const QString line = QStringLiteral("Folder is writable by its group - not used: %1 (owner %2, mode 0770; fix: chmod "
                                        "g-w,o-w %1, then remove the entries another account put in it)")
                             .arg(folder, me);
    Start();
    struct Road {
        const char* name;
        std::function<void()> save;
    };
    const Road roads[] = {
        {"the settings window's Apply",
         [&] {
             prompt.onWindow("frmSettings", [&](QWidget& w) {
                 auto& s = static_cast<zlmonitor::frmSettings&>(w);
                 Screenshot(s, "frmSettings");
                 s.Command1->click();
             });
             board->settings_Click();
         }},
        {"the monitor's end", [&] { EXPECT_THROW(board->ExitSequence(), MonitorExit); }},
    };
    for (const Road& r : roads) {
        SCOPED_TRACE(r.name);
        ASSERT_EQ(::chmod(QFile::encodeName(folder).constData(), 0770), 0);
        // A group that is not the user's alone (a private group whose one
        // member is the user would let nobody else write).
        if (::geteuid() == 0) {
            ASSERT_EQ(::chown(QFile::encodeName(folder).constData(), uid_t(-1), 4242), 0);
        }
        alert_not_empty_minutes = 61;
        prompt.answer("ZL Monitor", ZlAnswer::OK);
        r.save();
        ASSERT_EQ(prompt.titles().count("ZL Monitor"), 1) << prompt.titles().join(",").toStdString();
        const ScriptedPrompt::Box box = prompt.boxes.at(int(prompt.titles().indexOf("ZL Monitor")));
        EXPECT_EQ(box.text, "Settings not saved in " + User()->fileName() + ": " + line);
        EXPECT_EQ(box.icon, ZlIcon::Warning);
        EXPECT_NE(Get(MonitorKey, "Alert_Not_Empty_minutes").dword, 61u);
        EXPECT_TRUE(prompt.drained());
        prompt.boxes.clear();

        ASSERT_EQ(::chmod(QFile::encodeName(folder).constData(), 0700), 0);
        put_reg_values();
        EXPECT_TRUE(prompt.boxes.isEmpty());
        EXPECT_EQ(Get(MonitorKey, "Alert_Not_Empty_minutes").dword, 61u);
        User()->SetValue(MonitorKey, RegValue::Dword("Alert_Not_Empty_minutes", 60));
    }
}

TEST_F(SettingsStore, ConnectorWindowIsStoredUnderItsOwnNumberOnly)
{
    Start();
    board->action("view_dialer10")->trigger();
    zlmonitor::ModuleLogWindow* one = board->logWindow(zlmonitor::ConnectorWindowIndex(1));
    ASSERT_TRUE(one);
    EXPECT_EQ(one->windowTitle(), "Connector1 - autoscroll");
    zlmonitor::SetTop(*one, 3000);
    zlmonitor::SetTop(*board->logWindow(zlmonitor::ConnectorWindowIndex(10)), 4500);
    put_reg_values();
    // A place is stored as the screen holds it, to the pixel of the font's scale.
    const auto onScreen = [](int twips) { return unsigned(ZlTwips::FromPixelsY(ZlTwips::ToPixelsY(twips))); };
    EXPECT_EQ(Get(MonitorKey + "\\Windows\\Connector1", "Top").dword, onScreen(3000));
    EXPECT_EQ(Get(MonitorKey + "\\Windows\\Connector10", "Top").dword, onScreen(4500));
    EXPECT_EQ(Get(MonitorKey + "\\Windows\\Connector1", "AutoScroll").text, "True");
    EXPECT_EQ(Get(MonitorKey + "\\Windows\\Connector11", "Top").type, REG_NONE);
}

TEST_F(SettingsStore, EnumValueNameListsInWriteOrder)
{
    const QString groups = InputHandOver::TransferKey + "\\Groups";
    mdlZLRegistry::CreateKey(groups, HKEY_LOCAL_MACHINE);
    for (const char* n : {"zeta", "alpha", "mid"})
        mdlZLRegistry::SetValue(groups, n, VbValue(QString()), REG_SZ);
    mdlZLRegistry::SetValue(groups, QString(255, 'n'), VbValue(QString()), REG_SZ);
    QStringList names;
    for (int i = 0; i < 5; ++i)
        names << EnumValueName(HKEY_LOCAL_MACHINE, groups, i);
    EXPECT_EQ(names, (QStringList{"zeta", "alpha", "mid", "", ""}));
    EXPECT_EQ(EnumValueName(HKEY_LOCAL_MACHINE, "SOFTWARE\\Nowhere", 0), "");
}

}  // namespace
