// Throw-away PostgreSQL cluster for the benchmarks, one start for all of them.
// start() runs scripts/pg-throwaway.sh, creates a database of its own (the
// cluster's own database is not ours to fill) and returns its connection
// text; it returns an empty text when the cluster would not start
// (StartSaying() also says so on stderr). In the
// smoke run under CTest (ZL_BENCH_PG_STATE names the test run's cluster) it
// takes a database of this process on that cluster instead of starting one.
// stop() ends the cluster, or drops the databases it lent. applyConnInfo()
// puts a "key=value ..." connection text onto a Qt connection.
#pragma once

#include "support/FixtureModes.h"

#include <QCoreApplication>
#include <QFile>
#include <QProcess>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QString>
#include <QStringList>

#include <cstdio>
#include "support/paths/TestPaths.h"

namespace BenchPostgres {

inline QString script() { return ZlTestPaths::SourceDir() + QStringLiteral("/scripts/pg-throwaway.sh"); }

inline void applyConnInfo(QSqlDatabase& db, const QString& info)
{
    for (const QString& part : info.split(QLatin1Char(' '))) {
        const QString k = part.section(QLatin1Char('='), 0, 0), v = part.section(QLatin1Char('='), 1);
        if (k == QLatin1String("host")) db.setHostName(v);
        if (k == QLatin1String("port")) db.setPort(v.toInt());
        if (k == QLatin1String("dbname")) db.setDatabaseName(v);
        if (k == QLatin1String("user")) db.setUserName(v);
        if (k == QLatin1String("password")) db.setPassword(v);
    }
}

inline QString withDatabase(QString info, const QString& name)
{
    QStringList parts = info.split(QLatin1Char(' '));
    for (QString& part : parts)
        if (part.startsWith(QLatin1String("dbname=")))
            part = QStringLiteral("dbname=") + name;
    return parts.join(QLatin1Char(' '));
}

inline QString databaseOf(const QString& info)
{
    for (const QString& part : info.split(QLatin1Char(' ')))
        if (part.startsWith(QLatin1String("dbname=")))
            return part.mid(7);
    return {};
}

// What start() found: the cluster's own connection text, and whether the
// cluster is the test run's (lent: its databases are dropped, it runs on).
struct Cluster {
    QString adminInfo;
    bool lent = false;
    QStringList made;
};
inline Cluster& cluster()
{
    static Cluster c;
    return c;
}

inline void adminExec(const QString& sql)
{
    {
        QSqlDatabase admin = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), QStringLiteral("zlbench-admin"));
        applyConnInfo(admin, cluster().adminInfo);
        if (admin.open())
            QSqlQuery(admin).exec(sql);
        admin.close();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("zlbench-admin"));
}

// A new database on the cluster, by name; its connection text.
inline QString makeDatabase(const QString& name)
{
    adminExec(QStringLiteral("DROP DATABASE IF EXISTS ") + name + QStringLiteral(" WITH (FORCE)"));
    adminExec(QStringLiteral("CREATE DATABASE ") + name);
    cluster().made << name;
    return withDatabase(cluster().adminInfo, name);
}

inline QString readConnInfo(const QString& state)
{
    QFile f(state + QStringLiteral("/conninfo"));
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()).trimmed() : QString();
}

inline QString start(const QString& state)
{
    Cluster& c = cluster();
    const QString lent = qEnvironmentVariable("ZL_BENCH_PG_STATE");
    c.adminInfo = lent.isEmpty() ? QString() : readConnInfo(lent);
    c.lent = !c.adminInfo.isEmpty();
    if (!c.lent) {
        if (QProcess::execute(QStringLiteral("bash"), {script(), QStringLiteral("start"), state}) != 0)
            return {};
        c.adminInfo = readConnInfo(state);
        if (c.adminInfo.isEmpty())
            return {};
    }
    // Benchmarks that share the test run's cluster run at the same time:
    // each names its databases after its own process.
    return makeDatabase(QStringLiteral("zlbench_%1").arg(QCoreApplication::applicationPid()));
}

// start() with a line on stderr when the cluster would not start.
inline QString StartSaying(const QString& state)
{
    const QString info = start(state);
    if (info.isEmpty())
        std::fprintf(stderr, "could not start the PostgreSQL cluster\n");
    return info;
}

// start() for a database folder the programs read: the SQLite file and its
// journals removed and the connection text written there. Empty, with a
// line on stderr, when the cluster would not start.
inline QString startForFolder(const QString& state, const QString& dbDir)
{
    const QString info = StartSaying(state);
    if (info.isEmpty())
        return info;
    for (const char* f : {"zephlink.mdb", "zephlink.mdb-wal", "zephlink.mdb-shm"})
        QFile::remove(dbDir + QLatin1String(f));
    // The family takes the connection text only as its own file, closed to
    // the group and others whatever the umask.
    FixtureModes::File(dbDir + QStringLiteral("SqlServerConnectionString.txt"), info.toUtf8());
    return info;
}

inline void stop(const QString& state)
{
    Cluster& c = cluster();
    if (c.lent) {
        for (const QString& name : c.made)
            adminExec(QStringLiteral("DROP DATABASE IF EXISTS ") + name + QStringLiteral(" WITH (FORCE)"));
        c.made.clear();
        return;
    }
    QProcess::execute(QStringLiteral("bash"), {script(), QStringLiteral("stop"), state});
}

// A database of its own on the cluster (from start()'s connection text),
// for a benchmark leg that creates its schema anew.
inline QString FreshDatabase(const QString& info, const QString& name)
{
    return makeDatabase(databaseOf(info) + QLatin1Char('_') + name);
}

}  // namespace BenchPostgres
