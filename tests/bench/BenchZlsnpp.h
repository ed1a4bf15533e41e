// The shipped zlsnpp for the SNPP benches: copied into a program folder of its own with an ini
// naming a free loopback port, the folder's "out/" for drop files and the bench's own lines, and
// started headless with that folder as its home. StartZlsnpp says on stderr what failed (the
// copy, the start, a port that never accepted within 20 s) and answers false.
#pragma once

#include "support/FixtureModes.h"
#include "support/Wait.h"
#include "support/ports/TestPorts.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTcpServer>
#include <QTcpSocket>

#include <cstdio>

namespace BenchZlsnpp {

// True once a connection to the port is accepted; each look is a connect attempt of its own.
inline bool PortAccepts(quint16 port)
{
    return waitFor(
        [port] {
            QTcpSocket probe;
            probe.connectToHost(QStringLiteral("127.0.0.1"), port);
            return probe.waitForConnected(200);
        },
        20000);
}

// folder ends with "/"; port is the one zlsnpp listens on.
inline bool StartZlsnpp(QProcess& server, const QString& folder, const QByteArray& iniLines, quint16& port,
                        const char* bench)
{
    FixtureModes::Folder(folder + QStringLiteral("out"));
    const QString built = QCoreApplication::applicationDirPath() + QStringLiteral("/../bin/zlsnpp");
    if (!QFile::copy(built, folder + QStringLiteral("zlsnpp"))) {
        std::fprintf(stderr, "%s: cannot copy %s\n", bench, qPrintable(built));
        return false;
    }
    QFile::setPermissions(folder + QStringLiteral("zlsnpp"), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    port = ZlTestPorts::FreePort();
    // Closed to the group whatever the umask, as README installs it.
    FixtureModes::File(folder + QStringLiteral("zlsnpp.ini"),
                       "[Server]\nPort=" + QByteArray::number(port) + "\nOutputFolder=" + folder.toUtf8() + "out\n" + iniLines);
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    for (const char* v : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM", "INVOCATION_ID"})
        env.remove(QString::fromLatin1(v));
    // Its home is its folder: a server without one refuses to start.
    env.insert(QStringLiteral("ZEPHLINK_HOME"), folder);
    server.setProcessEnvironment(env);
    server.setStandardOutputFile(QProcess::nullDevice());
    server.start(folder + QStringLiteral("zlsnpp"), {});
    if (!server.waitForStarted(10000) || !PortAccepts(port)) {
        std::fprintf(stderr, "%s: zlsnpp did not start\n", bench);
        return false;
    }
    return true;
}

}  // namespace BenchZlsnpp
