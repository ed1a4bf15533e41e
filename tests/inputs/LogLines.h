// The lines of a module's log file as the input tests read them: split at
// CR LF, each without its stamp (up to the first two spaces); none when the
// file cannot be read. The ASCII interface's log is read as Latin-1, the
// others' as UTF-8.
#pragma once

#include <QFile>
#include <QStringList>

inline QStringList logFileLines(const QString& file, bool latin1 = false)
{
    QFile f(file);
    QStringList out;
    if (!f.open(QIODevice::ReadOnly))
        return out;
    const QByteArray bytes = f.readAll();
    const QString text = latin1 ? QString::fromLatin1(bytes) : QString::fromUtf8(bytes);
    for (const QString& l : text.split(QStringLiteral("\r\n"), Qt::SkipEmptyParts))
        out << l.mid(l.indexOf(QStringLiteral("  ")) + 2);
    return out;
}
