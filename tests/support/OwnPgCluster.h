// A PostgreSQL cluster of one test alone, for a test that must change what
// the shared throw-away cluster keeps for every other test: who pg_hba.conf
// lets in, or whether the server runs at all. The constructor starts it
// (scripts/pg-throwaway.sh in a state folder of its own), the destructor
// stops and removes it. A step that fails says so in a gtest failure and
// answers false or an empty text; nothing throws.
#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

class OwnPgCluster {
public:
    OwnPgCluster();
    ~OwnPgCluster();
    OwnPgCluster(const OwnPgCluster&) = delete;
    OwnPgCluster& operator=(const OwnPgCluster&) = delete;

    bool started() const { return started_; }
    // The libpq keyword text of the cluster's role zl over TCP on 127.0.0.1,
    // its password included.
    QString connInfo() const { return connInfo_; }
    // The same role and password through the cluster's local socket.
    QString socketConnInfo() const;
    // The same password over TCP for another role.
    QString connInfoAs(const QString& role) const;
    // The cluster's folder: its socket lies there, its data in data/.
    QString folder() const { return folder_; }

    // pg_hba.conf replaced by lines, then the server restarted, so that the
    // next connection meets them.
    bool SetHba(const QByteArray& lines);

private:
    int runScript(const QString& action) const;

    QTemporaryDir state_;
    bool started_ = false;
    QString connInfo_;
    QString folder_;
};
