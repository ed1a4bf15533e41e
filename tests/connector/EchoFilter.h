// An echoing filter program for the delivery tests: installed as zlfilter in
// a program folder, it writes its exchange file back unchanged and keeps a
// copy of the bytes it was handed beside its settings file, so a test sees
// both what reached the peer and what the filter read. A delivery whose text
// comes out changed shows the exchange file's form is wrong.
#pragma once
#include <QFile>
#include <QString>

namespace EchoFilter {

inline void write(const QString& file, const QByteArray& data)
{
    QFile f(file);
    if (f.open(QIODevice::WriteOnly))
        f.write(data);
}

// Installs the program as <progDir>/zlfilter and writes its settings file.
inline void Install(const QString& progDir, const QString& settingsFile)
{
    write(progDir + QStringLiteral("/zlfilter"),
                      "#!/bin/sh\n"
                      "umask 027\n"  // the programs' own, as the family starts it
                      "s=\"${1#settingsfile=}\"\n"
                      "for a; do w=\"$a\"; done\n"
                      "cp \"$w\" \"$s.seen\"\n"
                      "cat \"$w\" > \"$w.t\" && mv \"$w.t\" \"$w\"\n");
    QFile::setPermissions(progDir + QStringLiteral("/zlfilter"),
                          QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    write(settingsFile, "echo");
}

// The template settings that make a carrier run the filter program.
inline QString TemplateSettings(const QString& settingsFile)
{
    return QStringLiteral("Filter = ") + settingsFile + QStringLiteral("\r\nUseFilterDll = False\r\n");
}

// The bytes the filter was handed last ("" when it never ran).
inline QByteArray Seen(const QString& settingsFile)
{
    QFile f(settingsFile + QStringLiteral(".seen"));
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// What a run with the echoing filter must show: the filter read the text's
// Windows-1252 bytes (with CR LF only where withLineEnd) and gave back
// what it read, so the text was not changed ("Message updated by filter").
#define EXPECT_ECHOED_UNCHANGED(settingsFile, ownLog, withLineEnd)                                      \
    do {                                                                                              \
        EXPECT_EQ(EchoFilter::Seen(settingsFile),                                                     \
                  EchoFilter::TextBytes() + ((withLineEnd) ? QByteArray("\r\n") : QByteArray()));     \
        EXPECT_FALSE((ownLog).contains(QLatin1String("Message updated by filter"))) << (ownLog).toStdString(); \
    } while (0)

// A text with characters of Windows-1252's upper half, and its bytes there.
inline QString Text() { return QStringLiteral("caf\u00e9 \u20ac5"); }
inline QByteArray TextBytes() { return QByteArray("caf\xe9 \x80" "5"); }

}  // namespace EchoFilter
