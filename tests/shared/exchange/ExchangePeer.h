// The independent reader and writer of the exchange dialect
// (tests/peers/exchangefile/exchangefile.py), run as a program: its reading
// of a file as JSON, files it writes from JSON rows, and its malformed files.
#pragma once

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QString>
#include <QStringList>
#include "support/paths/TestPaths.h"

struct ExchangePeer {
    static QString script() { return ZlTestPaths::SourceDir() + QStringLiteral("/tests/peers/exchangefile/exchangefile.py"); }

    static QByteArray run(const QStringList& args, const QByteArray& input = {})
    {
        QProcess p;
        p.start(QStringLiteral("/usr/bin/python3"), QStringList{script()} + args);
        p.waitForStarted();
        if (!input.isEmpty())
            p.write(input);
        p.closeWriteChannel();
        p.waitForFinished(120000);
        return p.readAllStandardOutput();
    }
    // {"version": ..., "rows": [[...]], "error": null|"version"|"eof"}
    static QJsonObject read(const QString& file, int n, bool decode = true)
    {
        return QJsonDocument::fromJson(run({decode ? "decode" : "read", file, QString::number(n)})).object();
    }
    static void write(const QString& file, const QJsonArray& rows)
    {
        run({"write", file}, QJsonDocument(rows).toJson(QJsonDocument::Compact));
    }
    static void hostile(const QString& name, const QString& file) { run({"hostile", name, file}); }
};
