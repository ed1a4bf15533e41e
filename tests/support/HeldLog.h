// The lines the program has written to its own log file (its module's log in
// the log folder) since the reader was made, or since Mark(), their times
// off: what a person finds there, written by the program as it is set up,
// never a log switched on by the test.
#pragma once

#include "shared/log/mdlZLErrorLogging.h"
#include "shared/process/ProcessContext.h"
#include "shared/text/Cp1252.h"

#include <QFile>
#include <QString>
#include <QStringList>

class HeldLog {
public:
    HeldLog() { Mark(); }
    HeldLog(const HeldLog&) = delete;
    HeldLog& operator=(const HeldLog&) = delete;

    // Lines written from now on count; those before do not.
    void Mark() { mark_ = QFile(file()).size(); }

    // The lines that hold text.
    QStringList Lines(const QString& text) const
    {
        QFile f(file());
        QStringList out;
        if (!f.open(QIODevice::ReadOnly) || !f.seek(mark_))
            return out;
        for (const QByteArray& line : f.readAll().split('\n'))
            if (const QString l = Cp1252::toUnicode(line.trimmed()); l.contains(text))
                out << l.section(QStringLiteral("  "), 1);
        return out;
    }

private:
    static QString file() { return mdlZLErrorLogging::LogFolder() + ctx().ModuleName + QStringLiteral(".log"); }
    qint64 mark_ = 0;
};
