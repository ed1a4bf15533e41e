#include <QFile>
bool ReadSettings(const QString& path)
{
    QFile f(path);  // by-path: whatever: a kind nobody listed
    return f.open(QIODevice::ReadOnly);
}
