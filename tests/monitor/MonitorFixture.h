// The monitor in process for its tests: a fresh home, the scripted prompt,
// the monitor's variables back at their start, HKCU ZLM_Port on a free UDP
// port, and helpers that load the board, send datagrams in the family's
// format (over loopback or straight into the receiver) and run the line
// timer until the receiver has handed everything over. Screenshots go to
// <build>/screenshots/monitor/.
#pragma once

#include "support/FixtureModes.h"
#include "support/ScriptedPrompt.h"
#include "support/ports/TestPorts.h"
#include "support/Wait.h"
#include "support/ZlTest.h"

#include "monitor/AlertHandOff.h"
#include "monitor/ModuleLogWindow.h"
#include "monitor/Placement.h"
#include "monitor/StatusBoard.h"
#include "monitor/WindowState.h"
#include "monitor/ZLMonitor_Module.h"
#include "monitor/status_monitor.h"
#include "monitor/udp_input_form.h"
#include "shared/forms/ZlMainForm.h"
#include "shared/notices/InputHandOver.h"
#include "shared/process/ProcessContext.h"

#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QUdpSocket>

#include <memory>
#include "support/paths/TestPaths.h"

struct MonitorExit {
    int code;
};

// Base is ZlTest or a fixture built on it (the database families).
template <class Base>
class MonitorOn : public Base {
protected:
    void SetUp() override
    {
        Base::SetUp();
        if (this->HasFatalFailure())
            return;
        ZLMonitor_Module::ResetMonitorVariables();
        ZLMonitor_Module::ResetAlertHandOff();
        ZLMonitor_Module::alertNotice = [this](const QString& line) { notices << line; };
        ZLMonitor_Module::alertClockMs = [this] { return clockMs; };
        zlmonitor::CommandLine.clear();
        ctx().LogEnabled = false;
        ctx().exitHook = [](int code) { throw MonitorExit{code}; };
        port = ZlTestPorts::FreePort();
        mdlZLRegistry::CreateKey(ZLMonitor_Module::MonitorKey, HKEY_CURRENT_USER);
        SetUser("ZLM_Port", RegValue::Dword(QStringLiteral("ZLM_Port"), quint32(port)));
    }

    void TearDown() override
    {
        board.reset();
        ZLMonitor_Module::alertNotice = nullptr;
        ZLMonitor_Module::alertClockMs = nullptr;
        ctx().exitHook = nullptr;
        Base::TearDown();
    }

    static void SetUser(const char* name, const RegValue& value)
    {
        (void)name;
        Registry::ForRoot(HKEY_CURRENT_USER)->SetValue(ZLMonitor_Module::MonitorKey, value);
    }
    static void SetUserText(const char* name, const QString& text)
    {
        SetUser(name, RegValue::Sz(QLatin1String(name), text));
    }

    // Loads and shows the board as the start-up does.
    zlmonitor::status_monitor& Start()
    {
        ZLMonitor_Module::SetStartValues();
        board = std::make_unique<zlmonitor::status_monitor>();
        board->Load();
        board->show();
        return *board;
    }

    zlmonitor::udp_input_form& udp() { return *board->udp(); }

    static QByteArray Line(const QString& module, const QString& kind, const QString& text)
    {
        return (module + QStringLiteral("|2026-12-19 10:00:00|") + kind + QLatin1Char('|') + text).toLatin1() + '\r';
    }

    // Straight into the receiver, then one pass of the line timer.
    void Feed(const QList<QByteArray>& datagrams)
    {
        for (const QByteArray& d : datagrams)
            udp().Receive(d);
        udp().tmrData_Timer();
    }
    void Feed(const QString& module, const QString& kind, const QString& text = QString())
    {
        Feed({Line(module, kind, text)});
    }

    // Over loopback to the bound port; waits until the board saw them all.
    void SendOverLoopback(const QList<QByteArray>& datagrams, const std::function<bool()>& seen)
    {
        QUdpSocket sender;
        for (const QByteArray& d : datagrams)
            sender.writeDatagram(d, QHostAddress::LocalHost, port);
        ASSERT_TRUE(waitFor(seen));
    }

    QString Box(const char* name) const { return board->box(QLatin1String(name))->text(); }
    qint32 Color(const char* name) const { return board->LabelColor(QLatin1String(name)); }

    // The messages of the Transfer entries written, by entry name.
    QMap<QString, QString> Entries() const
    {
        QMap<QString, QString> out;
        Registry* reg = Registry::ForRoot(HKEY_LOCAL_MACHINE);
        for (const QString& name : reg->SubKeys(InputHandOver::MessagesKey)) {
            RegValue v;
            reg->QueryValue(InputHandOver::MessagesKey + QLatin1Char('\\') + name, QStringLiteral("Message"), &v);
            out.insert(name, v.text);
        }
        return out;
    }
    QStringList AlertTexts() const { return Entries().values(); }

    void AlertsTo(const QString& recipient)
    {
        ZLMonitor_Module::alert_recipient = recipient;
    }

    // A hand-over StartCommand in a folder whose path holds blanks: a
    // script that appends its argument count to started.txt.
    QString MakeRecorder()
    {
        const QString dir = this->path("start dir");
        FixtureModes::Folder(dir);
        const QString script = dir + "/start hand over.sh";
        this->writeFile(script,
                        QStringLiteral("#!/bin/sh\necho \"$#\" >> '%1'\n").arg(this->path("started.txt")).toUtf8());
        QFile::setPermissions(script, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        mdlZLRegistry::CreateKey(InputHandOver::TransferKey, HKEY_LOCAL_MACHINE);
        Registry::ForRoot(HKEY_LOCAL_MACHINE)->SetValue(InputHandOver::TransferKey, RegValue::Sz("StartCommand", script));
        return script;
    }
    QStringList Starts() const
    {
        return QString::fromUtf8(this->readFile(this->path("started.txt"))).split('\n', Qt::SkipEmptyParts);
    }

    static void Screenshot(QWidget& w, const QString& name)
    {
        const QString dir = ZlTestPaths::BinDir() + QStringLiteral("/../screenshots/monitor");
        FixtureModes::Folder(dir);
        w.grab().save(dir + QLatin1Char('/') + name + QStringLiteral(".png"));
    }

    ScriptedPrompt prompt;
    std::unique_ptr<zlmonitor::status_monitor> board;
    quint16 port = 0;
    QStringList notices;
    qint64 clockMs = 1000000;
};

using MonitorTest = MonitorOn<ZlTest>;
