// An X display number nobody serves, for the programs' start where DISPLAY
// names a display no X server answers: no socket of that number (named or
// abstract) and nothing listening on its TCP port. Empty when every number
// tried is in use.
#pragma once

#include <QFile>
#include <QString>
#include <QTcpSocket>

inline QString UnservedDisplay()
{
    QFile unix(QStringLiteral("/proc/net/unix"));
    const QByteArray sockets = unix.open(QIODevice::ReadOnly) ? unix.readAll() : QByteArray();
    for (int n = 97; n < 200; ++n) {
        const QByteArray socketName = "/tmp/.X11-unix/X" + QByteArray::number(n);
        if (sockets.contains(socketName + '\n') || QFile::exists(QString::fromLatin1(socketName)))
            continue;
        QTcpSocket probe;
        probe.connectToHost(QStringLiteral("127.0.0.1"), quint16(6000 + n));
        if (probe.waitForConnected(200))
            continue;
        return QStringLiteral(":%1").arg(n);
    }
    return QString();
}
