#include "shared/process/StartLines.h"

#include "shared/process/ProgramStart.h"

#include <QDeadlineTimer>
#include <QtGlobal>
#include <QProcess>
#include <QProcessEnvironment>

#include <cerrno>
#include <cstdio>
#include <cstdlib>

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

namespace StartLines {

namespace {

void takeLines(Started& started, QStringList& lines)
{
    for (qsizetype end = started.pending.indexOf('\n'); end >= 0; end = started.pending.indexOf('\n')) {
        QByteArray line = started.pending.left(end);
        started.pending.remove(0, end + 1);
        if (line.endsWith('\r'))
            line.chop(1);
        if (line == kPassed)
            started.passed = true;
        else
            lines << QString::fromLocal8Bit(line);
    }
}

// The toolkit's message handler before KeepToolkitOff, while it is off.
struct ToolkitOff {
    bool off = false;
    QtMessageHandler before = nullptr;
};

ToolkitOff& toolkit()
{
    static ToolkitOff t;
    return t;
}

// A fatal message is the one thing the toolkit says that is why the start
// ended (no platform to show windows on): the program has no line of its
// own then, so that one goes through.
void nowhere(QtMsgType type, const QMessageLogContext& context, const QString& text)
{
    if (type != QtFatalMsg)
        return;
    if (toolkit().before)
        toolkit().before(type, context, text);
    else
        std::fprintf(stderr, "%s\n", text.toLocal8Bit().constData());
}

}  // namespace

void KeepToolkitOff()
{
    if (!std::getenv(kEnvironment) || toolkit().off)
        return;
    toolkit().before = qInstallMessageHandler(nowhere);
    toolkit().off = true;
}

Started Start(const QString& program, const QStringList& args, const QString& workingFolder)
{
    Started started;
    int fds[2] = {-1, -1};
    const bool piped = ::pipe2(fds, O_CLOEXEC) == 0;
    QProcess p;
    p.setProgram(program);
    p.setArguments(args);
    if (!workingFolder.isEmpty())
        p.setWorkingDirectory(workingFolder);
    p.setStandardInputFile(QProcess::nullDevice());
    p.setStandardOutputFile(QProcess::nullDevice());
    if (piped) {
        // The start opens this name in the starting process and gives the
        // child what it opened: the pipe's writing end, under no path of
        // the file system.
        p.setStandardErrorFile(QStringLiteral("/proc/self/fd/%1").arg(fds[1]));
    } else {
        p.setStandardErrorFile(QProcess::nullDevice());
    }
    QProcessEnvironment env = ProgramStart::ChildEnvironment();
    if (piped)
        env.insert(QString::fromLatin1(kEnvironment), QStringLiteral("1"));
    p.setProcessEnvironment(env);
    qint64 pid = 0;
    const bool ok = p.startDetached(&pid);
    if (piped)
        ::close(fds[1]);
    started.pid = ok ? pid : 0;
    if (piped && ok) {
        ::fcntl(fds[0], F_SETFL, ::fcntl(fds[0], F_GETFL) | O_NONBLOCK);
        started.fd = fds[0];
    } else if (piped) {
        ::close(fds[0]);
    }
    return started;
}

bool ReadAvailable(Started& started, QStringList& lines)
{
    if (started.fd < 0)
        return false;
    char buf[4096];
    for (;;) {
        const ssize_t n = ::read(started.fd, buf, sizeof buf);
        if (n > 0) {
            started.pending.append(buf, n);
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        takeLines(started, lines);
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
            return true;
        // The end (or a failing pipe): what is left is the last line.
        if (!started.pending.isEmpty()) {
            started.pending.append('\n');
            takeLines(started, lines);
        }
        started.ended = true;
        Close(started);
        return false;
    }
}

QStringList ReadToEnd(Started& started, int waitMs)
{
    QStringList lines;
    const QDeadlineTimer deadline(waitMs);
    while (ReadAvailable(started, lines)) {
        const qint64 left = deadline.remainingTime();
        if (left <= 0)
            break;
        pollfd pfd{started.fd, POLLIN, 0};
        ::poll(&pfd, 1, int(left));
    }
    Close(started);
    return lines;
}

void Close(Started& started)
{
    if (started.fd >= 0)
        ::close(started.fd);
    started.fd = -1;
}

void HandOver()
{
    if (!std::getenv(kEnvironment))
        return;
    ::unsetenv(kEnvironment);
    std::fprintf(stderr, "%s\n", kPassed);
    std::fflush(stderr);
    const int null = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
    if (null < 0)
        return;
    ::dup2(null, STDERR_FILENO);
    ::close(null);
    if (toolkit().off) {
        qInstallMessageHandler(toolkit().before);
        toolkit().off = false;
    }
}

}  // namespace StartLines
