// A Python test peer (tests/peers/...) run under /usr/bin/python3 on a free
// loopback port: started with its arguments, ready once it prints "READY",
// ended by closing its standard input (killed if it lingers).
#pragma once

#include <QFile>
#include <QProcess>
#include <QStringList>
#include <QTcpServer>
#include "support/paths/TestPaths.h"
#include "support/ports/TestPorts.h"

class PythonPeer {
public:
    static bool moduleAvailable(const char* module)
    {
        return QFile::exists("/usr/bin/python3") &&
               QProcess::execute("/usr/bin/python3", {"-c", QString("import ") + module}) == 0;
    }

    // script: path under tests/peers; "--port N" is added first.
    bool start(const QString& script, const QStringList& args, quint16 atPort = 0)
    {
        port = atPort ? atPort : ZlTestPorts::FreePort();
        process.setProgram("/usr/bin/python3");
        process.setArguments(QStringList{ZlTestPaths::SourceDir() + "/tests/peers/" + script, "--port",
                                         QString::number(port)} +
                             args);
        process.setProcessChannelMode(QProcess::SeparateChannels);
        process.start();
        if (!process.waitForStarted(10000))
            return false;
        QByteArray out;
        for (int i = 0; i < 300; ++i) {
            process.waitForReadyRead(50);
            out += process.readAllStandardOutput();
            if (out.contains("READY"))
                return true;
            if (process.state() != QProcess::Running)
                return false;
        }
        return false;
    }
    ~PythonPeer()
    {
        if (process.state() == QProcess::NotRunning)
            return;
        process.closeWriteChannel();
        if (!process.waitForFinished(5000))
            process.kill();
        process.waitForFinished(2000);
    }
    QByteArray errors() { return process.readAllStandardError(); }

    QProcess process;
    quint16 port = 0;
};
