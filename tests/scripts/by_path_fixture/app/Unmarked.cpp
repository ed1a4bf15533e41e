/*
 * Hands plain names to file and process calls, none of them carrying a by-path marker.
 */
#include <QFile>
#include <QProcess>
bool ReadSettings(const QString& path)
{
    // QFile inComment(path); is no call
    const char* text = "QFile inString(path)";
    QFile f(path);
    return f.open(QIODevice::ReadOnly) && text;
}
void Run(const QString& program)
{
    QProcess p;
    p.start(program, {});
    ::unlink("/tmp/x");
}
void Rename(QFile& file, VersionInfo* info, const QString& path)
{
    file.setFileName(path);
    // Same method name as above, but info is no QFile.
    info->setFileName(path);
}
