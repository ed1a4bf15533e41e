/*
 * Reads and creates only through OwnFolder; the timer's start and the locale's system merely share
 * names with process calls.
 */
#include "shared/files/OwnFolder.h"
#include <QTimer>
bool ReadSettings(const QString& path)
{
    QTimer t;
    t.start(100);
    const QLocale locale = QLocale::system();
    return OwnFolder::ReadOwnFile(path, OwnFolder::Rule::Family, bytes);
}
bool MakesItsFolder(const QString& path)
{
    const OwnFolder none = OwnFolder();
    return OwnFolder(path, OwnFolder::Rule::Trusted, 0750).IsOpen();
}
