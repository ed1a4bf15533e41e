// The Net::SNPP client script (tests/servers/snpp/snpp_client.pl) as the
// peer of an SNPP server on 127.0.0.1: a wait until the server accepts
// connections, and one run of the script with its pages ("id=text" each)
// that gives the script's standard output. A script that has not ended
// within a minute fails the test (fatal: callers wrap the run in
// ASSERT_NO_FATAL_FAILURE).
#pragma once

#include "support/Wait.h"
#include "support/paths/TestPaths.h"

#include <gtest/gtest.h>

#include <QProcess>
#include <QTcpSocket>

// True as soon as a connection to the port succeeds.
inline bool snppListening(quint16 port)
{
    return waitFor([&] {
        QTcpSocket probe;
        probe.connectToHost(QStringLiteral("127.0.0.1"), port);
        return probe.waitForConnected(200);
    });
}

inline void runSnppClient(quint16 port, const QStringList& pages, QString& out)
{
    QProcess client;
    client.start(QStringLiteral("perl"), QStringList{ZlTestPaths::SourceDir() + QStringLiteral("/tests/servers/snpp/snpp_client.pl"),
                                                     QString::number(port)} +
                                             pages);
    ASSERT_TRUE(client.waitForFinished(60000));
    out = QString::fromUtf8(client.readAllStandardOutput());
}
