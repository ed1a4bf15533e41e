// Another program's write lock on the queue, taken from a connection of the
// test's own: every write to the messages table waits (SQLite: the
// database's write lock; PostgreSQL: the messages table), every read passes.
#pragma once

#include <gtest/gtest.h>

#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>

namespace QueueLock {

inline void Hold(QSqlDatabase holder, bool pg)
{
    QSqlQuery q(holder);
    if (pg) {
        ASSERT_TRUE(q.exec("BEGIN"));
        ASSERT_TRUE(q.exec("LOCK TABLE \"messages\" IN EXCLUSIVE MODE")) << q.lastError().text().toStdString();
    } else {
        ASSERT_TRUE(q.exec("BEGIN EXCLUSIVE")) << q.lastError().text().toStdString();
        ASSERT_TRUE(q.exec("UPDATE \"counters\" SET \"unique_id\" = \"unique_id\""));
    }
}

inline void Release(QSqlDatabase holder)
{
    QSqlQuery q(holder);
    ASSERT_TRUE(q.exec("ROLLBACK"));
}

}  // namespace QueueLock
