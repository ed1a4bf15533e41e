// A helper unit: its by-path functions must stand on its list.
namespace mdlZLCommon {
bool ReadFile(const QString& path, QString& text)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly);
}
bool Peek(const QString& path)  // fails: a by-path function 'Peek' of a rule helper
{
    return ::open(QFile::encodeName(path).constData(), O_RDONLY) >= 0;
}
QString AddBackslash(const QString& path)
{
    return path.endsWith(QLatin1Char('/')) ? path : path + QLatin1Char('/');
}
void HandOver()
{
    ::open("/dev/null", O_WRONLY);
}
}
