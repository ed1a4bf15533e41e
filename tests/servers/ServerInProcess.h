// Base of the tests that run one socket server in process on loopback: the
// server's ini in $HOME (port 0, drop files to out/, the log beside it) with
// the test's own keys after, the PIN list where the server reads one, the
// server started and stopped at tear-down, a TCP client on its port, and
// readers of the drop files and the log. A client that cannot connect fails
// the test and is returned all the same.
#pragma once

#include "servers/common/ServerLog.h"

#include "support/FixtureModes.h"
#include "support/ZlTest.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QTcpSocket>

#include <memory>

template <class Server>
class ServerInProcess : public ZlTest {
protected:
    // name: the program's, which names its ini and log files.
    ServerInProcess(QString name, bool pinList) : name_(std::move(name)), pinList_(pinList) {}

    void startServer(const QByteArray& extraIni)
    {
        FixtureModes::Folder(path("out"));
        writeFile(path(name_ + QStringLiteral(".ini")), "[Server]\nPort=0\nOutputFolder=" + path("out").toUtf8() +
                                                            "\nLogfolder=" + home().toUtf8() + "\n" + extraIni);
        if (pinList_)
            writeFile(path("PinInfo.txt"), "\"john\",\"john\",\"ZL_Recipient\"\n\"100\",\"199\",\"ops\"\n");
        server = std::make_unique<Server>();
        server->ProgramFolder = home() + QStringLiteral("/");
        server->Start();
    }
    void stopServer()
    {
        if (server)
            server->Stop();
        server.reset();
    }
    void TearDown() override
    {
        stopServer();
        ZlTest::TearDown();
    }
    std::unique_ptr<QTcpSocket> connectClient()
    {
        auto s = std::make_unique<QTcpSocket>();
        s->connectToHost(QStringLiteral("127.0.0.1"), server->Listener.BoundPort());
        EXPECT_TRUE(s->waitForConnected(10000));
        return s;
    }
    // The texts of the drop files in out/, by name.
    QStringList dropFiles() const
    {
        QStringList out;
        for (const QString& n : QDir(path("out")).entryList({QStringLiteral("*.asc")}, QDir::Files, QDir::Name))
            out << QString::fromUtf8(readFile(path("out/") + n));
        return out;
    }
    QByteArray logText()
    {
        ServerLog::FlushSocketLogs();
        return readFile(path(name_ + QStringLiteral(".log")));
    }

    std::unique_ptr<Server> server;

private:
    QString name_;
    bool pinList_;
};
