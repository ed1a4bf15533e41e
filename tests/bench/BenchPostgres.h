// Throw-away PostgreSQL cluster for the benchmarks, one start for all of them.
// start() runs scripts/pg-throwaway.sh, creates a database "zlbench" of its own
// (the cluster's own database is not ours to fill) and returns its connection text;
// it returns an empty text when the cluster would not start. stop() ends the cluster.
// applyConnInfo() puts a "key=value ..." connection text onto a Qt connection.
#pragma once

#include <QFile>
#include <QProcess>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QString>
#include <QStringList>

namespace BenchPostgres {

inline QString script() { return QStringLiteral(ZL_SOURCE_DIR "/scripts/pg-throwaway.sh"); }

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

inline QString start(const QString& state)
{
    if (QProcess::execute(QStringLiteral("bash"), {script(), QStringLiteral("start"), state}) != 0)
        return {};
    QFile f(state + QStringLiteral("/conninfo"));
    f.open(QIODevice::ReadOnly);
    QString info = QString::fromUtf8(f.readAll()).trimmed();
    {
        QSqlDatabase admin = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), QStringLiteral("admin"));
        applyConnInfo(admin, info);
        if (admin.open())
            QSqlQuery(admin).exec(QStringLiteral("CREATE DATABASE zlbench"));
        admin.close();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("admin"));
    info.replace(QStringLiteral("dbname=postgres"), QStringLiteral("dbname=zlbench"));
    return info;
}

inline void stop(const QString& state)
{
    QProcess::execute(QStringLiteral("bash"), {script(), QStringLiteral("stop"), state});
}

// A database of its own on the cluster (from start()'s connection text),
// for a benchmark leg that creates its schema anew.
inline QString FreshDatabase(const QString& info, const QString& name)
{
    {
        QSqlDatabase admin = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), QStringLiteral("legs"));
        applyConnInfo(admin, info);
        if (admin.open())
            QSqlQuery(admin).exec(QStringLiteral("CREATE DATABASE ") + name);
        admin.close();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("legs"));
    QString out = info;
    out.replace(QStringLiteral("dbname=zlbench"), QStringLiteral("dbname=") + name);
    return out;
}

}  // namespace BenchPostgres
