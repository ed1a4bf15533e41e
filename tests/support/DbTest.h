// Database test fixture: each test of a suite instantiated with
// ZL_DB_ENGINES runs twice, on a fresh SQLite file in the test's own
// <DB_Dir> and on a fresh PostgreSQL database of the throw-away cluster
// (CREATE DATABASE per test; DB_Dir then holds the connection-string file).
// The few tables the layer's own tests need are created here.
#pragma once

#include "ZlTest.h"

#include "shared/db/DBObject.h"

#include <QSqlDatabase>

#include <memory>

class DbTest : public ZlTest, public ::testing::WithParamInterface<SqlEngine> {
protected:
    void SetUp() override;
    void TearDown() override;

    SqlEngine engine() const { return GetParam(); }
    bool pg() const { return GetParam() == SqlEngine::Postgres; }
    QString dbDir() const { return path(QStringLiteral("Database/")); }
    // Before CreateNewDatabase: on SQLite the database file and its journals
    // removed, so that the creation starts from nothing; the program folder
    // set to the build's, where the creation scripts lie.
    void prepareCreation();

    // An open connection object (Retries 1, no pass-through).
    std::unique_ptr<DBObject> openDb();
    // A plain engine connection of the test's own, beside the layer (to hold
    // locks, to look at rows). Closed and removed at tear-down.
    QSqlDatabase raw(const QString& name = QStringLiteral("raw"));
    // Runs statements on raw(); fails the test on an error.
    void rawExec(const QString& sql);
    void closeRaw();
    QString rawValue(const QString& sql);

    // The test database's connection text (PostgreSQL).
    QString connectionText() const { return connText_; }
    // The cluster's connection text without a database; empty when absent.
    static QString clusterConnInfo();

    // The layer tests' tables: counters, messages, users and probe.
    virtual void createTables();

private:
    QString pgDb_;
    QString connText_;
    QStringList rawNames_;
};

#define ZL_DB_ENGINES(Suite)                                                                      \
    INSTANTIATE_TEST_SUITE_P(Engines, Suite, ::testing::Values(SqlEngine::Sqlite, SqlEngine::Postgres), \
                             [](const ::testing::TestParamInfo<SqlEngine>& i) {                   \
                                 return i.param == SqlEngine::Sqlite ? "SQLite" : "PostgreSQL";   \
                             })
