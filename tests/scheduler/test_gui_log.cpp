// The desktop-client log lines: the gui_enabled switch, the level filter,
// destinations, cleaning, the datagrams to local and extra monitor targets,
// and resolution only when a target's configured text changes.
#include "support/UdpCatcher.h"
#include "support/ZlTest.h"

#include "scheduler/GUILogIt.h"
#include "shared/process/ProcessContext.h"
#include "shared/forms/ZlMainForm.h"
#include "shared/log/mdlZLErrorLogging.h"
#include "shared/registry/Registry.h"
#include "shared/registry/mdlZLRegistry.h"

#include <QRegularExpression>

#include <memory>

using namespace mdlZLErrorLogging;
using zlsched::GUILogIt;

namespace {

// The time is optional, so a stamp of a date alone matches too. The patterns below insert this
// text through %1.
const QString kDt = QStringLiteral(R"(\d{4}-\d\d-\d\d( \d\d:\d\d:\d\d)?)");

// These tests need no database. They set the process-wide state in ctx(), call GUILogIt and look
// at where the line went: the GUI, message and own queues, the flushed files, or sockets on
// loopback addresses.
class GuiLogTest : public ZlTest {
protected:
    // The reset comes first, so nothing from an earlier test remains, and InitLogQueues last, once
    // folder, level and module name are set. FormIndex looks the window up by name, so the form
    // has to exist before it.
    void SetUp() override
    {
        ZlTest::SetUp();
        ResetModuleState();
        form = std::make_unique<ZlMainForm>(QStringLiteral("frmZLSched"));
        // With the timer stopped, it cannot fire between a call and its checks; the test of the
        // files calls FlushLogQueues itself.
        form->tmrLog.stop();
        ctx().ModuleName = QStringLiteral("ZLSched");
        ctx().log_to_disk = true;
        ctx().log_level = 1;
        ctx().Log_Dir = home() + QStringLiteral("/Logs/");
        ctx().MainFormIndex = FormIndex(QStringLiteral("frmZLSched"));
        InitLogQueues();
    }
    void TearDown() override
    {
        form.reset();
        ResetModuleState();
        ZlTest::TearDown();
    }
    // Sets the monitor fields directly and bypasses the registry, which only the last test goes
    // through. The port is kept as text.
    void monitorOn(quint16 port)
    {
        ctx().ZLM_Enabled = true;
        ctx().ZLM_Port = QString::number(port);
    }
    std::unique_ptr<ZlMainForm> form;
};

// A line needs both the switch and a sufficient level. Level 1 lets general through, 2 detail as
// well, 3 debug as well. Names match in any case, and an unknown name such as verbose is dropped
// even at 3.
TEST_F(GuiLogTest, SwitchAndLevelTable)
{
    struct Row {
        bool gui;
        int logLevel;
        QString level;
        bool written;
    } rows[] = {
        {false, 3, QStringLiteral("general"), false}, {false, 3, QStringLiteral("debug"), false},
        {true, 1, QStringLiteral("GENERAL"), true},   {true, 1, QStringLiteral("detail"), false},
        {true, 2, QStringLiteral("Detail"), true},    {true, 2, QStringLiteral("debug"), false},
        {true, 3, QStringLiteral("debug"), true},     {true, 3, QStringLiteral("verbose"), false},
    };
    for (const Row& r : rows) {
        // Emptied for each row, so the size afterwards is 0 or 1 for this call alone.
        GuiLogQueue().clear();
        ctx().log_level = r.logLevel;
        GUILogIt(r.gui, r.level, QStringLiteral("disk"), QStringLiteral("general"), QStringLiteral("x"));
        EXPECT_EQ(GuiLogQueue().size(), r.written ? 1 : 0) << r.level.toStdString() << " " << r.logLevel;
    }
}

// Destinations are names joined by slashes, matched in any case. log_to_disk off suppresses the
// GUI line but not the datagram. With monitor and message together two datagrams go out, one for
// each module; message without monitor sends none.
TEST_F(GuiLogTest, DestinationsTable)
{
    struct Row {
        QString destinations;
        bool logToDisk;
        int guiLines;
        int messageLines;
        QStringList datagramModules;
    } rows[] = {
        {QStringLiteral("monitor"), true, 0, 0, {QStringLiteral("ZLGUI")}},
        {QStringLiteral("monitor/disk"), false, 0, 0, {QStringLiteral("ZLGUI")}},
        {QStringLiteral("Monitor/Disk"), true, 1, 0, {QStringLiteral("ZLGUI")}},
        {QStringLiteral("message"), true, 0, 1, {}},
        {QStringLiteral("monitor/message"), true, 0, 1, {QStringLiteral("ZLGUI"), QStringLiteral("Zephlink")}},
        {QStringLiteral("disk/message"), true, 1, 1, {}},
    };
    for (const Row& r : rows) {
        UdpCatcher local;  // a fresh catcher per row
        ASSERT_TRUE(local.ok());
        // Repeated in each row because every new catcher brings its own port.
        monitorOn(local.port());
        GuiLogQueue().clear();
        MessageLogQueue().clear();
        OwnLogQueue().clear();
        ctx().log_to_disk = r.logToDisk;
        GUILogIt(true, QStringLiteral("general"), r.destinations, QStringLiteral("Good"), QStringLiteral("t"));
        const auto got = local.take(r.datagramModules.size(), r.datagramModules.isEmpty() ? 200 : 3000);
        const std::string what = r.destinations.toStdString();
        EXPECT_EQ(GuiLogQueue().size(), r.guiLines) << what;
        EXPECT_EQ(MessageLogQueue().size(), r.messageLines) << what;
        EXPECT_TRUE(OwnLogQueue().isEmpty()) << what;  // never the scheduler's own log
        // Must stop the test on a mismatch: the loop below indexes datagramModules by the
        // datagrams received, and a missing datagram would otherwise just shorten the loop.
        ASSERT_EQ(got.size(), r.datagramModules.size()) << what;
        for (int i = 0; i < got.size(); ++i) {
            // The fields are module, stamp, status and text, closed by a carriage return. The
            // status passed as "Good" arrives in lower case, and the datagrams must come in the
            // row's order, ZLGUI before Zephlink.
            const QRegularExpression form(
                QStringLiteral("^%1\\|%2\\|good\\|t\\r$").arg(r.datagramModules[i], kDt));
            EXPECT_TRUE(form.match(QString::fromLatin1(got[i])).hasMatch()) << what << ": " << got[i].toStdString();
        }
    }
}

// A pipe separates datagram fields and a line break ends a log line, so either one inside the text
// would break the format. Each becomes its decimal character code in angle brackets: | gives
// <124>, CR <13>, LF <10>.
TEST_F(GuiLogTest, LinesAreCleanedAndFlushedToTheirFiles)
{
    UdpCatcher local;
    ASSERT_TRUE(local.ok());
    monitorOn(local.port());
    GUILogIt(true, QStringLiteral("general"), QStringLiteral("monitor/disk/message"), QStringLiteral("general"),
             QStringLiteral("Station: 3|a\r\nb"));
    // The lines wait in the queues until this call, so the files are read only after it.
    FlushLogQueues();
    const QString gui = QString::fromLatin1(readFile(path(QStringLiteral("Logs/ZLGUI.log"))));
    const QString msg = QString::fromLatin1(readFile(path(QStringLiteral("Logs/Zephlink.log"))));
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^%1  Station: 3<124>a<13><10>b\\r\\n$").arg(kDt))
                    .match(gui)
                    .hasMatch())
        << gui.toStdString();
    // The message log's line carries the sending module's name before the text, which the GUI's
    // own file leaves out.
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^%1  ZLGUI Station: 3<124>a<13><10>b\\r\\n$").arg(kDt))
                    .match(msg)
                    .hasMatch())
        << msg.toStdString();
    const auto got = local.take(2);
    ASSERT_EQ(got.size(), 2);
    // Three pipes are the separators; a fourth would be the one from the text, let through
    // uncleaned.
    for (const QByteArray& d : got)
        EXPECT_EQ(d.count('|'), 3) << d.toStdString();  // always four fields
}

TEST_F(GuiLogTest, ExtraTargetsValidOnlyAndResolvedOnChange)
{
    // One port setting serves all targets, so the three catchers share the port and differ only in
    // their loopback address.
    UdpCatcher local;
    UdpCatcher one(QStringLiteral("127.0.0.2"), local.port());
    UdpCatcher two(QStringLiteral("127.0.0.3"), local.port());
    ASSERT_TRUE(local.ok() && one.ok() && two.ok());
    mdlZLRegistry::CreateKey(mdlZLRegistry::MonitorKey, HKEY_LOCAL_MACHINE);
    const auto set = [](const char* name, const QString& v) {
        mdlZLRegistry::SetValue(mdlZLRegistry::MonitorKey, QString::fromLatin1(name), VbValue(v), 1);
    };
    set("ZLM_Enabled", QStringLiteral("true"));
    set("ZLM_Port", QString::number(local.port()));
    set("ZLM_IP1", QStringLiteral("localhost"));  // a name, not a dotted address
    set("ZLM_IP2", QStringLiteral("127.0.0.3"));
    // Carries the registry values into ctx(), where the text "true" has to end up as a set
    // ZLM_Enabled.
    mdlZLRegistry::LoadMonitorSettings();
    ASSERT_TRUE(ctx().ZLM_Enabled);

    GUILogIt(true, QStringLiteral("general"), QStringLiteral("monitor"), QStringLiteral("running"), QString());
    EXPECT_EQ(local.take(1).size(), 1);
    EXPECT_EQ(two.take(1).size(), 1);
    EXPECT_TRUE(one.take(1, 200).isEmpty());
    // The index follows the setting's number, so 2 belongs to ZLM_IP2.
    EXPECT_EQ(MonitorTargetName(2), QStringLiteral("127.0.0.3"));

    // The configured text changes: resolved again, sent to the new address.
    ctx().ZLM_IP[2] = QStringLiteral("127.0.0.2");
    // Nothing is reloaded in between: the call itself has to notice that the text in ctx() differs
    // from the one it resolved before.
    GUILogIt(true, QStringLiteral("general"), QStringLiteral("monitor"), QStringLiteral("running"), QString());
    EXPECT_EQ(one.take(1).size(), 1);
    EXPECT_EQ(MonitorTargetAddress(2), QStringLiteral("127.0.0.2"));
    // The one datagram expected here is from the first call. Two are asked for so that a second,
    // sent to the old address, would show.
    EXPECT_EQ(two.take(2, 200).size(), 1);  // nothing more there
}

}  // namespace
