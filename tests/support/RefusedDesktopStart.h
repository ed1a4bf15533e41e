// A desktop program started for a test with a display (offscreen) whose
// start is refused: it writes its line on standard error and then shows
// it in a box that waits for the user's OK, so the program does not end by
// itself. The standard error read until text is there (woken by each
// write, at most ms), the program's end then made by the test that started
// it; whether it still waited at its box when the text came.
#pragma once

#include <QDeadlineTimer>
#include <QProcess>
#include <QString>

#include <algorithm>

struct RefusedDesktopStart {
    QString err;
    bool waitedAtItsBox = false;
};

inline RefusedDesktopStart ReadRefusedDesktopStart(QProcess& p, const QString& text, int ms = 30000)
{
    RefusedDesktopStart r;
    p.setReadChannel(QProcess::StandardError);
    const QDeadlineTimer deadline(ms);
    for (;;) {
        r.err += QString::fromLocal8Bit(p.readAllStandardError());
        if (r.err.contains(text) || p.state() == QProcess::NotRunning || deadline.hasExpired())
            break;
        p.waitForReadyRead(int(std::max<qint64>(1, deadline.remainingTime())));
    }
    r.waitedAtItsBox = r.err.contains(text) && p.state() == QProcess::Running;
    if (p.state() != QProcess::NotRunning)
        p.kill();
    p.waitForFinished(5000);
    return r;
}
