// One socket server run as a whole program by a test: the built program
// copied into a folder of its own (its settings file and PIN list beside
// it), its unit installed by its switches into the test's unit folder, a run
// as a systemd service under a given service name (no display), the wait
// for its port, and the SIGTERM that ends it. The service events go to a file
// of the test. The destructor kills a run the test left running.
#pragma once

#include "support/FixtureModes.h"
#include "support/TestSignal.h"
#include "support/Wait.h"
#include "support/ports/TestPorts.h"

#include <gtest/gtest.h>

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTcpServer>
#include <QTcpSocket>
#include <QUdpSocket>

#include <signal.h>

class SocketServerRun {
public:
    // folder ends without "/"; built is the program as the build left it.
    SocketServerRun(const QString& folder, const QString& built, const QProcessEnvironment& base)
        : folder_(folder), name_(QFileInfo(built).fileName()), env_(base)
    {
        FixtureModes::Folder(folder_);
        FixtureModes::Folder(folder_ + QStringLiteral("/units"));
        copied_ = QFile::copy(built, Program());
        QFile::setPermissions(Program(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        env_.insert(QStringLiteral("ZEPHLINK_UNIT_DIR"), folder_ + QStringLiteral("/units"));
        env_.insert(QStringLiteral("ZEPHLINK_EVENT_LOG"), folder_ + QStringLiteral("/events.txt"));
        env_.insert(QStringLiteral("ZEPHLINK_SYSTEMCTL"), QStringLiteral("/bin/true"));
        for (const char* v : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
            env_.remove(QString::fromLatin1(v));
    }
    ~SocketServerRun()
    {
        if (process.state() != QProcess::NotRunning) {
            process.kill();
            process.waitForFinished(5000);
        }
    }
    bool Copied() const { return copied_; }
    QString Program() const { return folder_ + QLatin1Char('/') + name_; }
    QString File(const QString& name) const { return folder_ + QLatin1Char('/') + name; }
    QByteArray Read(const QString& name) const
    {
        QFile f(File(name));
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    // A settings or PIN file as the operator installs it (0644 at most,
    // whatever the umask): the servers pass over one their group may write.
    void Write(const QString& name, const QByteArray& data) const { FixtureModes::File(File(name), data); }

    // The program's own switches; its exit status (-1 when it hung).
    int Switches(const QStringList& args)
    {
        QProcess p;
        p.setProcessEnvironment(env_);
        p.start(Program(), args);
        if (!p.waitForFinished(30000))
            return -1;
        return p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    }
    // Runs the program as the systemd service serviceName; true once it
    // serves tcpPort (udp servers: once its start line is in logName).
    bool StartService(const QString& serviceName, quint16 tcpPort, const QString& logName = QString())
    {
        QProcessEnvironment e = env_;
        e.insert(QStringLiteral("INVOCATION_ID"), QStringLiteral("test"));
        e.insert(QStringLiteral("ZEPHLINK_SERVICE_NAME"), serviceName);
        return Start(e, tcpPort, logName);
    }
    // Runs the program as a desktop program would start (no service), with
    // the variables of set added to its environment; as StartService (with
    // neither a port nor a log: true once it runs).
    bool StartDesktop(const QList<QPair<QString, QString>>& set, quint16 tcpPort, const QString& logName = QString())
    {
        QProcessEnvironment e = env_;
        for (const auto& [name, value] : set)
            e.insert(name, value);
        return Start(e, tcpPort, logName);
    }
    bool Start(const QProcessEnvironment& e, quint16 tcpPort, const QString& logName)
    {
        process.setProcessEnvironment(e);
        process.setStandardOutputFile(QProcess::nullDevice());
        process.setStandardErrorFile(File(QStringLiteral("stderr.txt")));
        if (Launcher.isEmpty())
            process.start(Program(), {});
        else
            process.start(Launcher.first(), Launcher.mid(1) << Program());
        if (!process.waitForStarted(10000))
            return false;
        if (tcpPort == 0 && logName.isEmpty())
            return true;
        if (tcpPort == 0)
            return waitFor([&] { return Read(logName).contains("Server started (v"); }, 20000);
        return waitFor([&] {
            QTcpSocket probe;
            probe.connectToHost(QStringLiteral("127.0.0.1"), tcpPort);
            return probe.waitForConnected(200);
        }, 20000);
    }
    // SIGTERM and the wait for the end; true when it ended with status 0.
    bool Terminate()
    {
        TestSignal::Send(process, SIGTERM);
        return process.waitForFinished(30000) && process.exitStatus() == QProcess::NormalExit &&
               process.exitCode() == 0;
    }
    // The last non-empty line of a log file.
    QByteArray LastLine(const QString& logName) const
    {
        const QList<QByteArray> lines = Read(logName).trimmed().split('\n');
        return lines.isEmpty() ? QByteArray() : lines.last().trimmed();
    }
    // Events 110, 105 and 107 were written, in this order.
    bool EventsInOrder() const
    {
        const QByteArray events = Read(QStringLiteral("events.txt"));
        const qsizetype a = events.indexOf("110 "), b = events.indexOf("105 "), c = events.indexOf("107 ");
        return a >= 0 && a < b && b < c;
    }

    // SIGTERM, then the orderly end: status 0, the stop line last in the
    // log, the service events in order.
    ::testing::AssertionResult StopsInOrder(const QString& logName, const QByteArray& stopLine)
    {
        if (!Terminate())
            return ::testing::AssertionFailure() << "no orderly end: " << Read(QStringLiteral("stderr.txt")).toStdString();
        if (!LastLine(logName).endsWith(stopLine))
            return ::testing::AssertionFailure() << "last line: " << LastLine(logName).toStdString();
        if (!EventsInOrder())
            return ::testing::AssertionFailure() << "events: " << Read(QStringLiteral("events.txt")).toStdString();
        return ::testing::AssertionSuccess();
    }
    // True when one of the datagrams starts with prefix ("TCP2|").
    static bool AnyStartsWith(const QList<QByteArray>& datagrams, const QByteArray& prefix)
    {
        for (const QByteArray& d : datagrams)
            if (d.startsWith(prefix))
                return true;
        return false;
    }

    QProcess process;
    // What starts the program when it is not started itself: a launcher
    // and its words, the program's path then added last.
    QStringList Launcher;

private:
    QString folder_;
    QString name_;
    QProcessEnvironment env_;
    bool copied_ = false;
};
