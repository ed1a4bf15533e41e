// Changes to the table definitions of the open database, for the conversions of old databases:
// tables, columns of the old engine's kinds (yes/no 1, integer 3, long 4, date 8, text 10 with a
// width, memo 12), indexes, renames, widths and whole-table rebuilds that keep their rows, in the
// DDL form of the creation scripts, so a converted table reads like a created one. Failures raise
// the engine's ZlError; a missing table or column raises 3265 ("Item not found in this collection.").
#pragma once

#include "shared/db/DBObject.h"

#include <QList>
#include <QString>
#include <QStringList>

class DbSchema {
public:
    enum Type { dbCounter = 0, dbBoolean = 1, dbInteger = 3, dbLong = 4, dbDate = 8, dbText = 10, dbMemo = 12 };

    struct Field {
        QString name;
        int type = dbText;
        int width = 0;  // text only
    };

    explicit DbSchema(DBObject& db) : db_(db) {}

    // One column of a CREATE TABLE or ADD COLUMN: type, the default given as
    // an SQL literal (none when empty), then the rule that keeps the kind.
    // A yes/no column is never NULL; the columns this class adds read false.
    static QString Definition(const QString& column, int type, int width, bool pg,
                              const QString& defaultSql = QString());
    static QString FalseDefault(bool pg);

    bool TableExists(const QString& table);
    bool ColumnExists(const QString& table, const QString& column);
    // The declared width of a text column; -1 for one without; 3265 when the
    // column is missing.
    int Width(const QString& table, const QString& column);

    void AddTable(const QString& table, const QList<Field>& fields);
    void AddColumn(const QString& table, const QString& column, int type, int width = 0);
    void AddIndex(const QString& name, const QString& table, const QStringList& columns);
    // Indexes over the column go with it.
    void DropColumn(const QString& table, const QString& column);
    void DropIndex(const QString& name);
    void RenameColumn(const QString& table, const QString& from, const QString& to);
    // Every value kept; a value longer than the new width is refused (3163).
    void SetWidth(const QString& table, const QString& column, int width);
    // The table made anew from its column definitions (as Definition gives
    // them), with every row of the columns old and new share, and its
    // indexes made again.
    void RebuildTable(const QString& table, const QStringList& definitions);

private:
    bool pg() const { return db_.Engine() == SqlEngine::Postgres; }
    void exec(const QString& sql);
    void requireColumn(const QString& table, const QString& column);
    // The server's length rules of a column: their texts, or their names.
    QStringList lengthRules(const QString& table, const QString& column, bool names = false);
    QList<DBObject::IndexInfo> indexesOn(const QString& table, const QString& column);
    void makeIndex(const DBObject::IndexInfo& ix);

    DBObject& db_;
};
