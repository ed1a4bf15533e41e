// The rule unit itself may open by path.
#include <QFile>
bool OwnFolder::ReadOwnFile(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly);
}
