// The bytes a text column holds, as the engine stores them: the hex of the
// stored value read on the test's own connection (not the driver's reading,
// which would hide a value that is not UTF-8), and on SQLite also the file
// read by Python's sqlite3 module, which fails on such a value (a split
// character pair stored as ED A0 BD) and then fails the test.
#pragma once

#include <gtest/gtest.h>

#include <QByteArray>
#include <QList>
#include <QProcess>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QString>

// db: an open connection to the test's database; sqliteFile: the SQLite
// file, empty on PostgreSQL. Every row of table in the order of orderBy.
inline QList<QByteArray> StoredBytes(QSqlDatabase db, const QString& sqliteFile, const QString& table,
                                     const QString& column, const QString& orderBy)
{
    const bool pg = sqliteFile.isEmpty();
    const QString hex = pg ? QStringLiteral("encode(convert_to(\"%1\"::text, 'UTF8'), 'hex')").arg(column)
                           : QStringLiteral("hex(CAST(\"%1\" AS BLOB))").arg(column);
    const QString sql = QStringLiteral("SELECT %1 FROM \"%2\" ORDER BY \"%3\"").arg(hex, table, orderBy);
    QSqlQuery q(db);
    EXPECT_TRUE(q.exec(sql)) << sql.toStdString() << ": " << q.lastError().text().toStdString();
    QList<QByteArray> stored;
    while (q.next())
        stored << QByteArray::fromHex(q.value(0).toString().toLatin1());
    if (!pg) {
        QProcess python;
        python.start(QStringLiteral("python3"),
                     {QStringLiteral("-c"),
                      QStringLiteral("import sqlite3, sys\n"
                                     "c = sqlite3.connect(sys.argv[1])\n"
                                     "for (v,) in c.execute(sys.argv[2]):\n"
                                     "    print(v.encode('utf-8').hex())\n"),
                      sqliteFile,
                      QStringLiteral("SELECT \"%1\" FROM \"%2\" ORDER BY \"%3\"").arg(column, table, orderBy)});
        EXPECT_TRUE(python.waitForFinished(60000));
        EXPECT_EQ(python.exitCode(), 0) << python.readAllStandardError().toStdString();
        QList<QByteArray> read;
        for (const QByteArray& line : python.readAllStandardOutput().split('\n'))
            if (!line.isEmpty())
                read << QByteArray::fromHex(line);
        EXPECT_EQ(read, stored);
    }
    return stored;
}
