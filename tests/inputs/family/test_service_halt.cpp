// A halt inside an input pass in the run mode "NTService", for every input
// program on both engines. Each program starts in this process as its entry
// starts it (its window, the module start, its main2 and live timers), a
// table its pass reads is taken away so that the pass halts on a database
// error, and systemctl is a stand-in that answers the halt's stop request as
// the service manager does, with SIGTERM. The Stop event that comes back
// while the halt waits runs the window's closing at once: "Module Stopped"
// once, the closing's "stopped" datagram after the halt's own, the ASCII
// interface's published running state cleared, the state column left as the
// halt wants it, and the end well before the halt's 30 s are out.
//
// The other order: SIGTERM comes while the pass retries its failing read,
// so that its Stop event is put off to the end of the pass, and the pass
// then halts. The service manager is stopping the unit already and sends
// nothing more (systemctl is a stand-in that answers nothing): the halt
// runs the closing itself, after its line, without asking again.
#include "database/SchemaTest.h"
#include "inputs/LogLines.h"
#include "peers/tapcaller/TapCaller.h"
#include "support/FixtureModes.h"
#include "support/InstallRegistry.h"
#include "support/ProgramEnd.h"
#include "support/PtyPair.h"
#include "support/SignalOnText.h"
#include "support/UdpCatcher.h"

#include "inputs/ascii/frmRizEdavi.h"
#include "inputs/ascii/mdlZLGAscii.h"
#include "inputs/mail/frmZLGMail.h"
#include "inputs/mail/mdlZLGMail.h"
#include "inputs/serial/frmZLGSerial.h"
#include "inputs/serial/mdlZLGSerial.h"
#include "inputs/tap/frmZLGTap.h"
#include "inputs/tap/mdlZLGTap.h"
#include "inputs/web/frmZLGWeb.h"
#include "inputs/web/mdlZLGWeb.h"
#include "shared/log/mdlZLErrorLogging.h"
#include "shared/notices/InputHandOver.h"
#include "shared/process/ServiceHost.h"
#include "shared/registry/mdlZLRegistry.h"

#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QTimer>

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <atomic>
#include <functional>
#include <memory>
#include <thread>
#include <vector>

namespace {

using namespace mdlZLRegistry;

// The program as its entry starts it: the window, the module start, the
// window's handler as the reporter, the load, then main2, which opens the
// database and switches the tick on.
template <class Form>
std::unique_ptr<ZlMainForm> startProgram(const QString& module, void (*main2)())
{
    auto form = std::make_unique<Form>();
    ZlStartModule(module, form.get());
    SetErrorReporter(&form->errorsub);
    form->Form_Load();
    main2();
    return form;
}

// What talks to the program on its line while it runs: a device that sends
// a record each second (the serial input waits for data before its pass
// reads the database), or a TAP caller that presses Enter until it is
// prompted, logs on and sends one page. Either ends at once when told.
class LinePeer {
public:
    enum class Kind { None, Device, TapCaller };
    LinePeer(Kind kind, int fd) : stop_(::eventfd(0, EFD_CLOEXEC))
    {
        if (kind == Kind::Device)
            thread_ = std::thread([this, fd] { device(fd); });
        if (kind == Kind::TapCaller)
            thread_ = std::thread([this, fd] { caller(fd); });
    }
    ~LinePeer()
    {
        const uint64_t one = 1;
        const ssize_t n = ::write(stop_, &one, sizeof one);
        (void)n;
        if (thread_.joinable())
            thread_.join();
        ::close(stop_);
    }
    bool PageSent() const { return pageSent_; }

private:
    // True when the stop came within ms.
    bool stopWithin(int ms) const
    {
        pollfd p{stop_, POLLIN, 0};
        return ::poll(&p, 1, ms) > 0;
    }
    void device(int fd)
    {
        do {
            const ssize_t n = ::write(fd, "page\r\n", 6);
            (void)n;
        } while (!stopWithin(1000));
    }
    void caller(int fd)
    {
        TapCaller c;
        c.Attach(fd);
        // A line opened after the first Enter never saw it: pressed again
        // until the prompt comes.
        bool prompted = false;
        for (int i = 0; i < 30 && !prompted && !stopWithin(0); ++i) {
            c.Send(QByteArray(1, TapCaller::CR));
            prompted = c.Expect("ID=", 1000);
        }
        if (!prompted)
            return;
        c.Logon(QByteArray());
        if (!c.Expect(QByteArray() + TapCaller::ESC + "[p" + TapCaller::CR, 20000))
            return;
        c.Send(TapCaller::Block({"123", "hello"}));
        pageSent_ = true;
    }

    int stop_;
    std::atomic<bool> pageSent_{false};
    std::thread thread_;
};

struct Input {
    const char* module;
    const char* prefix;  // of the control columns
    const char* table;   // read by the pass, taken away before the start
    const char* step;    // the pass's procedure that halts on it
    bool stateLeft;      // the halt leaves <prefix>state as it was
    LinePeer::Kind peer;
    std::function<std::unique_ptr<ZlMainForm>()> start;
};

// The five inputs, each with a table its pass reads and the procedure that
// halts when it is gone.
const std::vector<Input>& familyInputs()
{
    using K = LinePeer::Kind;
    static const std::vector<Input> inputs = {
        {"ZLGAscii", "rizedavi_", "asciitable", "scan_for_files", true, K::None,
         [] { return startProgram<frmRizEdavi>(QStringLiteral("ZLGAscii"), &mdlZLGAscii::main2); }},
        {"ZLGMail", "roverid_", "templates", "repeat_timer", true, K::None,
         [] { return startProgram<frmZLGMail>(QStringLiteral("ZLGMail"), &mdlZLGMail::main2); }},
        {"ZLGWeb", "zovera_", "templates", "check_for_messages", true, K::None,
         [] { return startProgram<frmZLGWeb>(QStringLiteral("ZLGWeb"), &mdlZLGWeb::main2); }},
        // The COM inputs' own handler leaves no halted mark: their closing
        // writes the state false as after any other stop.
        {"ZLGSerial", "dazazuzaz_", "templates", "ProcessInput", false, K::Device,
         [] { return startProgram<frmZLGSerial>(QStringLiteral("ZLGSerial"), &mdlZLGSerial::main2); }},
        {"ZLGTap", "vedezo_", "users", "ProcessInput", false, K::TapCaller,
         [] { return startProgram<frmZLGTap>(QStringLiteral("ZLGTap"), &mdlZLGTap::main2); }},
    };
    return inputs;
}

class ServiceHalt : public SchemaTest {
protected:
    void SetUp() override
    {
        SchemaTest::SetUp();
        if (!PtyPair::available())
            GTEST_SKIP() << "socat missing";
        db = created();
        db->CloseDb();
        monitor = std::make_unique<UdpCatcher>();
        ASSERT_TRUE(monitor->ok());
        for (const char* sub : {"prog", "Logs/badmsg", "P/process", "P/good", "P/bad", "Cgi", "Database/MailOut"})
            FixtureModes::Folder(path(QLatin1String(sub)));
        RegisterAppInstall({dbDir(), path(QStringLiteral("Logs/")), path(QStringLiteral("prog/")), monitor->port()});
        SetValue(ServicesKey, QStringLiteral("Run_Type"), VbValue(QStringLiteral("NTService")), REG_SZ);
        ASSERT_TRUE(pty.start(path(QStringLiteral("com8")), path(QStringLiteral("far8"))));
        CreateKey(PortsKey, HKEY_LOCAL_MACHINE);
        SetValue(PortsKey, QStringLiteral("COM8"), VbValue(path(QStringLiteral("com8"))), REG_SZ);
        far = pty.openFar();
        ASSERT_GE(far, 0);

        // The service manager's answer to "systemctl stop": SIGTERM.
        const QString fake = path(QStringLiteral("systemctl"));
        writeFile(fake, QStringLiteral("#!/bin/sh\necho \"$@\" >> '%1'\nkill -TERM $PPID\n").arg(calls()).toUtf8());
        QFile::setPermissions(fake, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        oldSystemctl = ServiceHost::SystemctlProgram();
        ServiceHost::SetSystemctlProgram(fake);

        rawExec(QStringLiteral(
            "UPDATE \"settings\" SET \"log_level\" = 2, \"log_to_disk\" = TRUE, \"retry_interval\" = 60, "
            "\"roverid_enabled\" = TRUE, \"domain\" = 'example.com', \"postmaster\" = '', \"roverid_poll\" = 1, "
            "\"rizedavi_poll\" = 1, \"rizedavi_reg_int\" = TRUE, \"rizedavi_path\" = '%1', \"zovera_poll\" = 1, "
            "\"zoveracgi_path\" = '%2', \"dazazuzaz_settings\" = '9600,n,8,1', \"dazazuzaz_port\" = 8, "
            "\"vedezo_init_string\" = 'direct', \"vedezo_modem_settings\" = '9600,n,8,1', \"vedezo_port\" = 8")
                    .arg(path(QStringLiteral("P/")), path(QStringLiteral("Cgi/"))));
        rawExec(QStringLiteral("INSERT INTO \"users\" (\"user\", \"tap_service\", \"web_service\") VALUES ('123', TRUE, TRUE)"));
        // A form file as the web-form programs leave it, long standing still.
        const QString form = path(QStringLiteral("Cgi/f1.msg"));
        writeFile(form, "# formdock\r\n# 127.0.0.1\r\n\r\nUSER=123\r\nSUBJECT=s\r\nFRM=web desk\r\nMSG=hello\r\n");
        QFile f(form);
        ASSERT_TRUE(f.open(QIODevice::ReadWrite));
        ASSERT_TRUE(f.setFileTime(QDateTime::currentDateTime().addSecs(-120), QFileDevice::FileModificationTime));
    }
    void TearDown() override
    {
        if (far >= 0)
            ::close(far);
        pty.stop();
        ServiceHost::SetSystemctlProgram(oldSystemctl);
        ctx().exitHook = nullptr;
        db.reset();
        SchemaTest::TearDown();
    }
    QString calls() const { return path(QStringLiteral("systemctl.calls")); }
    bool yes(const QString& sql)
    {
        const QString v = rawValue(sql).toLower();
        return v == QLatin1String("1") || v == QLatin1String("true");
    }
    int datagrams(const QString& module, const char* event)
    {
        int n = 0;
        for (const QByteArray& d : monitor->take(0, 0)) {
            const QList<QByteArray> f = d.split('|');
            n += f.size() >= 3 && f[0] == module.toLatin1() && f[2] == event ? 1 : 0;
        }
        return n;
    }

    std::unique_ptr<DBObject> db;
    std::unique_ptr<UdpCatcher> monitor;
    PtyPair pty;
    int far = -1;
    QString oldSystemctl;
};

TEST_P(ServiceHalt, AHaltInAPassEndsThroughTheStopEventWithItsClosing)
{
    for (const Input& in : familyInputs()) {
        const QString module = QLatin1String(in.module);
        const QString prefix = QLatin1String(in.prefix);
        const QString table = QLatin1String(in.table);
        SCOPED_TRACE(in.module);
        ResetProcessContext();
        mdlZLErrorLogging::ResetModuleState();
        ServiceHost::ForgetStopSignal();
        throwOnExit();
        QFile::remove(calls());
        rawExec(QStringLiteral("UPDATE \"control\" SET \"%1run\" = TRUE, \"%1pause\" = FALSE, \"%1state\" = TRUE, "
                               "\"sched_state\" = FALSE")
                    .arg(prefix));
        rawExec(QStringLiteral("ALTER TABLE \"%1\" RENAME TO \"%1_gone\"").arg(table));

        int code = -1;
        {
            std::unique_ptr<ZlMainForm> form;
            LinePeer peer(in.peer, far);
            try {
                form = in.start();
                QEventLoop loop;
                QTimer::singleShot(60000, &loop, &QEventLoop::quit);
                loop.exec();
            } catch (const Ended& e) {
                code = e.code;
            }
            SetErrorReporter(nullptr);
            form.reset();
            if (in.peer == LinePeer::Kind::TapCaller) {
                EXPECT_TRUE(peer.PageSent());
            }
        }
        // From the halt's stop request to the end.
        const qint64 afterTheRequest = QFileInfo(calls()).lastModified().msecsTo(QDateTime::currentDateTime());
        rawExec(QStringLiteral("ALTER TABLE \"%1_gone\" RENAME TO \"%1\"").arg(table));

        EXPECT_EQ(code, 0) << "ended by the halt's own end, not the closing";
        EXPECT_LT(afterTheRequest, 10000);
        const QStringList l = logFileLines(path(QStringLiteral("Logs/") + module + QStringLiteral(".log")), true);
        const QString text = l.join(QLatin1Char('\n'));
        const QStringList halts = l.filter(QStringLiteral("Program Halted. Database error: 3078 "));
        ASSERT_EQ(halts.size(), 1) << text.toStdString();
        EXPECT_TRUE(halts[0].endsWith(QStringLiteral(" in Procedure: ") + QLatin1String(in.step))) << halts[0].toStdString();
        EXPECT_EQ(l.count(QStringLiteral("Module Stopped")), 1) << text.toStdString();
        EXPECT_EQ(readFile(calls()), "stop --no-block " + ServiceHost::UnitName().toUtf8() + "\n");
        // The halt's "stopped" and the closing's.
        EXPECT_EQ(datagrams(module, "stopped"), 2);
        EXPECT_EQ(yes(QStringLiteral("SELECT \"%1state\" FROM \"control\"").arg(prefix)), in.stateLeft);
    }
    // The ASCII interface published its running state at its first tick;
    // its closing cleared it.
    EXPECT_EQ(QueryValueLM(InputHandOver::TransferKey, QStringLiteral("Running")), QStringLiteral("0"));
}

TEST_P(ServiceHalt, AStopPutOffToTheEndOfAPassIsClosedByTheHaltThatEndsIt)
{
    // A stop job already under way: a second request gets no second SIGTERM.
    const QString silent = path(QStringLiteral("systemctl-silent"));
    writeFile(silent, QStringLiteral("#!/bin/sh\necho \"$@\" >> '%1'\n").arg(calls()).toUtf8());
    QFile::setPermissions(silent, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    ServiceHost::SetSystemctlProgram(silent);
    for (const Input& in : familyInputs()) {
        const QString module = QLatin1String(in.module);
        const QString prefix = QLatin1String(in.prefix);
        const QString table = QLatin1String(in.table);
        const QString logFile = path(QStringLiteral("Logs/") + module + QStringLiteral(".log"));
        SCOPED_TRACE(in.module);
        ResetProcessContext();
        mdlZLErrorLogging::ResetModuleState();
        ServiceHost::ForgetStopSignal();
        throwOnExit();
        QFile::remove(calls());
        rawExec(QStringLiteral("UPDATE \"control\" SET \"%1run\" = TRUE, \"%1pause\" = FALSE, \"%1state\" = TRUE, "
                               "\"sched_state\" = FALSE")
                    .arg(prefix));
        rawExec(QStringLiteral("ALTER TABLE \"%1\" RENAME TO \"%1_gone\"").arg(table));

        int code = -1;
        qint64 afterTheStop = -1;
        {
            std::unique_ptr<ZlMainForm> form;
            LinePeer peer(in.peer, far);
            // SIGTERM once the pass's read has failed and waits to be tried again.
            SignalOnText stop(logFile, " - Retrying...", TestSignal::Now(::getpid()));
            try {
                form = in.start();
                QEventLoop loop;
                QTimer::singleShot(60000, &loop, &QEventLoop::quit);
                loop.exec();
            } catch (const Ended& e) {
                code = e.code;
            }
            ASSERT_TRUE(stop.Sent());
            afterTheStop = stop.MsSinceSent();
            SetErrorReporter(nullptr);
            form.reset();
        }
        rawExec(QStringLiteral("ALTER TABLE \"%1_gone\" RENAME TO \"%1\"").arg(table));

        EXPECT_EQ(code, 0) << "ended by the closing";
        // The data layer's last tries and the closing; the halt's 30 s pause
        // or the stop timer's 21 ticks would both lie past this.
        EXPECT_LT(afterTheStop, 15000);
        const QStringList l = logFileLines(logFile, true);
        const QString text = l.join(QLatin1Char('\n'));
        const QStringList halts = l.filter(QStringLiteral("Program Halted. Database error: 3078 "));
        ASSERT_EQ(halts.size(), 1) << text.toStdString();
        EXPECT_TRUE(halts[0].endsWith(QStringLiteral(" in Procedure: ") + QLatin1String(in.step))) << halts[0].toStdString();
        ASSERT_EQ(l.count(QStringLiteral("Module Stopped")), 1) << text.toStdString();
        EXPECT_LT(l.indexOf(halts[0]), l.indexOf(QStringLiteral("Module Stopped"))) << text.toStdString();
        EXPECT_FALSE(QFile::exists(calls())) << "asked the service manager again: " << readFile(calls()).toStdString();
        // The halt's "stopped" and the closing's.
        EXPECT_EQ(datagrams(module, "stopped"), 2);
        EXPECT_EQ(yes(QStringLiteral("SELECT \"%1state\" FROM \"control\"").arg(prefix)), in.stateLeft);
        if (module == QLatin1String("ZLGAscii")) {
            EXPECT_EQ(QueryValueLM(InputHandOver::TransferKey, QStringLiteral("Running")), QStringLiteral("0"));
        }
    }
}

ZL_DB_ENGINES(ServiceHalt);

}  // namespace
