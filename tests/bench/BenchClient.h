// What the desktop client's benchmarks share: the plain engine connection
// beside the layer's, and the client's start-up road run on a prepared home
// to the send window (false, said on standard output, when it ends first).
#pragma once

#include "bench/BenchAdmin.h"
#include "bench/BenchPostgres.h"

#include "client/core/ClientSettings.h"
#include "client/core/QCNet.h"

#include <QSqlDatabase>

#include <cstdio>

namespace BenchClient {

inline QSqlDatabase PlainConnection(const QString& root, const QString& pgInfo)
{
    QSqlDatabase db;
    if (pgInfo.isEmpty()) {
        db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("plain"));
        db.setDatabaseName(root + QStringLiteral("Database/zephlink.mdb"));
    } else {
        db = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), QStringLiteral("plain"));
        BenchPostgres::applyConnInfo(db, pgInfo);
    }
    db.open();
    return db;
}

inline void ClosePlain(QSqlDatabase& plain)
{
    plain.close();
    plain = QSqlDatabase();
    QSqlDatabase::removeDatabase(QStringLiteral("plain"));
}

// The client pointed at root's database, its clock left local, the road run
// with prompt answering.
inline bool StartClient(const QString& root, ZlPrompt& prompt)
{
    using namespace mdlZLRegistry;
    qputenv("XDG_RUNTIME_DIR", root.toUtf8());
    CreateKey(kClientKey, HKEY_CURRENT_USER);
    SetValueCU(kClientKey, QStringLiteral("DB_Dir"), VbValue(root + QStringLiteral("Database/")), REG_SZ);
    SetValueCU(kClientKey, QStringLiteral("SyncTimeWithServer"), VbValue(QStringLiteral("False")), REG_SZ);
    SetPrompt(&prompt);
    QCNet::OwnFolderForTest = root;
    try {
        QCNet::main();
        return true;
    } catch (const BenchAdmin::Ended& e) {
        std::printf("  the road ended with %d\n", e.code);
        SetPrompt(nullptr);
        return false;
    }
}

}  // namespace BenchClient
