// A Stop event that comes while a halt writes its report, on every halt road
// (the form handler's modem and no-data halts, which clear the carrier and
// let pending events run first; its other halts; the shared modules'
// handler), as a service and as a program: the halt line is in the log
// before the closing runs, the closing runs once, and the halt asks the
// service manager for nothing and waits for nothing, since the stop has come.
#include "support/FixtureModes.h"
#include "support/ProgramEnd.h"
#include "support/UdpCatcher.h"
#include "support/ZlTest.h"

#include "shared/forms/FormErrorHandler.h"
#include "shared/forms/ZlMainForm.h"
#include "shared/log/mdlZLErrorLogging.h"
#include "shared/process/ProcessContext.h"
#include "shared/process/ServiceHost.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <csignal>

namespace {

// A window whose Stop event closes at once, as an input's does outside a
// pass; its closing notes whether the halt line was written before it.
class Window : public ZlMainForm {
public:
    Window() : ZlMainForm(QStringLiteral("frmHalting"))
    {
        connect(&NTService1, &ServiceHost::stopRequested, this, [this] { UnloadForm(); });
    }
    void UnloadForm() override
    {
        ++closings;
        QFile f(logFile);
        haltLineFirst = f.open(QIODevice::ReadOnly) && f.readAll().contains("Program Halted.");
        ZlTerminateProcess(0);
    }
    QString logFile;
    int closings = 0;
    bool haltLineFirst = false;
};

class HaltReport : public ZlTest {
protected:
    void TearDown() override
    {
        ServiceHost::SetSystemctlProgram(oldSystemctl);
        ServiceHost::ForgetStopSignal();
        SetErrorReporter(nullptr);
        ResetProcessContext();
        ZlTest::TearDown();
    }
    QString oldSystemctl = ServiceHost::SystemctlProgram();
};

TEST_F(HaltReport, AStopMetWhileTheHaltReportsClosesOnceAfterTheHaltLine)
{
    enum class Road { CarrierHalt, FormHalt, SharedHalt };
    const struct {
        const char* name;
        Road road;
        const char* runType;
        int number;
    } cases[] = {
        {"modem halt as a service", Road::CarrierHalt, "NTService", 8005},
        {"modem halt as a program", Road::CarrierHalt, "Application", 8005},
        {"no-data halt as a service", Road::CarrierHalt, "NTService", 35758},
        {"form handler's halt as a service", Road::FormHalt, "NTService", 91},
        {"form handler's halt as a program", Road::FormHalt, "Application", 91},
        {"shared handler's halt as a service", Road::SharedHalt, "NTService", 91},
        {"shared handler's halt as a program", Road::SharedHalt, "Application", 91},
    };
    UdpCatcher monitor;
    ASSERT_TRUE(monitor.ok());
    const QString asked = path(QStringLiteral("systemctl.calls"));
    const QString fake = path(QStringLiteral("systemctl"));
    writeFile(fake, QStringLiteral("#!/bin/sh\necho \"$@\" >> '%1'\n").arg(asked).toUtf8());
    QFile::setPermissions(fake, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    ServiceHost::SetSystemctlProgram(fake);
    FixtureModes::Folder(path(QStringLiteral("Logs")));

    for (const auto& k : cases) {
        SCOPED_TRACE(k.name);
        ResetProcessContext();
        mdlZLErrorLogging::ResetModuleState();
        ServiceHost::ForgetStopSignal();
        QFile::remove(asked);
        Window window;
        ZlStartModule(QStringLiteral("ZLHalting"), &window);
        ProcessContext& c = ctx();
        c.Log_Dir = path(QStringLiteral("Logs/"));
        c.Run_Type = QLatin1String(k.runType);
        c.ZLM_Enabled = true;
        c.ZLM_Port = QString::number(monitor.port());
        window.logFile = c.Log_Dir + QStringLiteral("ZLHalting.log");
        QFile::remove(window.logFile);
        double paused = 0;
        c.pauseHook = [&](double s) { paused += s; };
        throwOnExit();

        FormErrorHandler handler;
        handler.classes = FormErrorHandler::ConnectorClasses();
        handler.other = FormErrorHandler::OtherClass();
        handler.unloadForm = [&] { window.UnloadForm(); };
        // The stop comes inside the halt, where clearing the carrier lets
        // events run.
        handler.clearCarrier = [] { ::raise(SIGTERM); };
        const ZlError error(k.number, QStringLiteral("failed"));
        int code = -1;
        try {
            if (k.road == Road::CarrierHalt) {
                // The last try of the last round: this call halts.
                c.ErrorCount = 99;
                c.ErrorStage = 99;
                handler.HandleError(error, QStringLiteral("Procedure: SendTst"));
            } else {
                // The stop is in before the halt begins; its event runs at the
                // report's first yield.
                ::raise(SIGTERM);
                if (k.road == Road::FormHalt)
                    handler.HandleError(error, QStringLiteral("Procedure: repeat_timer"));
                else
                    mdlZLErrorLogging::HandleError(error, QStringLiteral("Procedure: isfile"));
            }
        } catch (const Ended& e) {
            code = e.code;
        }
        QCoreApplication::processEvents();
        EXPECT_EQ(code, 0) << "ended by the closing";
        EXPECT_EQ(window.closings, 1);
        EXPECT_TRUE(window.haltLineFirst);
        EXPECT_FALSE(QFileInfo::exists(asked));
        EXPECT_EQ(paused, 0);
        c.pauseHook = nullptr;
    }
}

}  // namespace
