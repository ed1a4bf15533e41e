#include <QSqlDatabase>
void OpenDatabase(QSqlDatabase& db, const QString& file)
{
    db.setDatabaseName(file);  // by-path: sqlite: the database file's folder was judged at the start
}
