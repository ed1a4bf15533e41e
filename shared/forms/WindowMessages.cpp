#include "shared/forms/WindowMessages.h"

#include "shared/files/OwnFolder.h"
#include "shared/files/FolderMaker.h"
#include "shared/log/mdlZLErrorLogging.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QLocalSocket>
#include <QPointer>
#include <QSocketNotifier>
#include <QtEndian>

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The windows of this program, so that a message to one of them is handled
// directly instead of waiting on a socket this thread itself must serve.
QHash<QString, WindowEndpoint*>& ownWindows()
{
    static QHash<QString, WindowEndpoint*> w;
    return w;
}

QString runFolder()
{
    QString home = qEnvironmentVariable("ZEPHLINK_HOME");
    if (home.isEmpty())
        home = QStringLiteral("/var/lib/zephlink");
    return home + QStringLiteral("/run");
}

void putU32(QByteArray& out, quint32 v)
{
    const quint32 le = qToLittleEndian(v);
    out.append(reinterpret_cast<const char*>(&le), 4);
}

quint32 getU32(const QByteArray& in, int at) { return qFromLittleEndian<quint32>(in.constData() + at); }

// What travels for one message: the code, its word and its data's length, then the data.
QByteArray messageFrame(quint32 message, quint32 wParam, const QByteArray& data)
{
    QByteArray frame;
    putU32(frame, message);
    putU32(frame, wParam);
    putU32(frame, quint32(data.size()));
    frame += data;
    return frame;
}

// The socket's name in run/ for a caption.
QString socketName(const QString& caption)
{
    QString name = caption;
    name.replace(QLatin1Char('/'), QLatin1String("%2F"));
    return name;
}

// Connects s to the window's socket, reached inside run/ as its rule opens
// it (root's or ours, whoever asks): only a socket of root's or ours there,
// never what a link at its name leads to.
bool connectTo(const QString& caption, QLocalSocket& s)
{
    const OwnFolder run(runFolder(), OwnFolder::Rule::Family);
    if (!run.IsOpen())
        return false;
    const int fd = OwnFolder::ConnectSocketAt(run.Fd(), socketName(caption));
    if (fd < 0)
        return false;
    if (!s.setSocketDescriptor(fd)) {
        ::close(fd);
        return false;
    }
    return true;
}

constexpr int kHeader = 12;
// A frame larger than this is not a window message; the connection is dropped.
constexpr quint32 kMaxData = 16 * 1024 * 1024;

}  // namespace

namespace WindowMessages {

QString SocketPath(const QString& caption) { return runFolder() + QLatin1Char('/') + socketName(caption); }

QString NameTakenLine(const QString& caption)
{
    const OwnFolder run(runFolder(), OwnFolder::Rule::Family);
    return run.IsOpen() ? OwnFolder::SocketNameRefusal(run.Fd(), socketName(caption), run.Path()) : QString();
}

bool FindWindow(const QString& caption)
{
    if (ownWindows().contains(caption))
        return true;
    QLocalSocket s;
    const bool ok = connectTo(caption, s);
    s.abort();
    return ok;
}

std::optional<quint32> SendMessage(const QString& caption, quint32 message, quint32 wParam,
                                   const QByteArray& data, int timeoutMs)
{
    if (WindowEndpoint* own = ownWindows().value(caption))
        return own->deliver(message, wParam, data);

    QDeadlineTimer deadline(timeoutMs);
    QLocalSocket s;
    if (!connectTo(caption, s))
        return std::nullopt;
    s.write(messageFrame(message, wParam, data));
    // The sender blocks, as a window message's sender does: none of its own
    // events run until the answer comes or the time is up.
    while (s.bytesToWrite() > 0) {
        if (deadline.hasExpired() || !s.waitForBytesWritten(int(qMax<qint64>(1, deadline.remainingTime()))))
            return std::nullopt;
    }
    QByteArray answer;
    while (answer.size() < 4) {
        answer += s.readAll();
        if (answer.size() >= 4)
            break;
        if (deadline.hasExpired() || !s.waitForReadyRead(int(qMax<qint64>(1, deadline.remainingTime()))))
            return std::nullopt;
    }
    return getU32(answer, 0);
}

bool PostMessage(const QString& caption, quint32 message, quint32 wParam, const QByteArray& data)
{
    if (WindowEndpoint* own = ownWindows().value(caption)) {
        // A window of this program gets it on the next turn of the loop, as
        // a posted message would.
        QPointer<WindowEndpoint> target(own);
        QMetaObject::invokeMethod(
            own, [target, message, wParam, data] { if (target) target->deliver(message, wParam, data); },
            Qt::QueuedConnection);
        return true;
    }
    QLocalSocket s;
    if (!connectTo(caption, s))
        return false;
    s.write(messageFrame(message, wParam, data));
    // Written into the socket is delivered; the answer is not awaited.
    while (s.bytesToWrite() > 0)
        if (!s.waitForBytesWritten(1000))
            return false;
    s.disconnectFromServer();
    return true;
}

void EnumWindows(const std::function<qint32(const QString& caption)>& proc)
{
    // run/ holds the family's windows: root's or the service's, whoever asks.
    const OwnFolder run(runFolder(), OwnFolder::Rule::Family);
    const QStringList names = run.IsOpen() ? OwnFolder::EntryNamesAt(run.Fd()) : QStringList();
    for (const QString& name : names) {
        // Only sockets are windows; the single-instance locks lie beside them.
        struct stat st {};
        if (!run.LookAt(name, st) || !S_ISSOCK(st.st_mode))
            continue;
        QString caption = name;
        caption.replace(QLatin1String("%2F"), QLatin1String("/"));
        if (proc(caption) == 0)
            return;
    }
}

}  // namespace WindowMessages

WindowEndpoint::WindowEndpoint(const QString& caption, Handler handler, QObject* parent)
    : QObject(parent), caption_(caption), handler_(std::move(handler))
{
}

WindowEndpoint::~WindowEndpoint()
{
    if (ownWindows().value(caption_) == this)
        ownWindows().remove(caption_);
    closeSocket();
}

bool WindowEndpoint::listen(mode_t mode)
{
    if (listenFd_ >= 0)
        return true;
    // run/ by the home's rule, made so when missing, before any socket is
    // bound in it: a link or a folder another account put at its name is
    // refused with its line, and no window listens.
    const FolderMaker::Opened run = FolderMaker::Open(runFolder());
    if (!run.IsOpen()) {
        if (run.Refused())
            mdlZLErrorLogging::WriteLogLine(run.RefusalLine());
        return false;
    }
    if (WindowMessages::FindWindow(caption_))
        return false;
    // A socket file left by a program that died is no window: it is taken
    // over inside the folder as opened.
    struct stat bound {};
    QString taken;
    const int fd = OwnFolder::ListenSocketAt(run.Fd(), socketName(caption_), mode, 64, &bound, &taken);
    if (fd < 0) {
        // What stands at the name is left, and the window does not open:
        // its line says what to remove.
        const int err = errno;
        mdlZLErrorLogging::WriteLogLine(
            !taken.isEmpty() ? taken
                             : QStringLiteral("Unable to listen at %1: %2")
                                   .arg(WindowMessages::SocketPath(caption_), QString::fromLocal8Bit(std::strerror(err))));
        return false;
    }
    runFd_ = ::fcntl(run.Fd(), F_DUPFD_CLOEXEC, 0);
    listenFd_ = fd;
    dev_ = bound.st_dev;
    ino_ = bound.st_ino;
    notifier_ = new QSocketNotifier(qintptr(fd), QSocketNotifier::Read, this);
    connect(notifier_, &QSocketNotifier::activated, this, &WindowEndpoint::onNewConnection);
    ownWindows().insert(caption_, this);
    return true;
}

void WindowEndpoint::closeSocket()
{
    delete notifier_;
    notifier_ = nullptr;
    if (listenFd_ >= 0) {
        ::close(listenFd_);
        listenFd_ = -1;
        // Only the socket this window bound: one another program bound at
        // the name since is its own.
        if (runFd_ >= 0)
            OwnFolder::RemoveSocketAt(runFd_, socketName(caption_), dev_, ino_);
    }
    if (runFd_ >= 0) {
        ::close(runFd_);
        runFd_ = -1;
    }
}

quint32 WindowEndpoint::deliver(quint32 message, quint32 wParam, const QByteArray& data)
{
    return handler_ ? handler_(message, wParam, data) : 0;
}

void WindowEndpoint::onNewConnection()
{
    for (;;) {
        const int accepted = ::accept4(listenFd_, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
        if (accepted < 0)
            return;  // none waiting (EAGAIN), or the queue's own failure
        auto* s = new QLocalSocket(this);
        if (!s->setSocketDescriptor(accepted)) {
            ::close(accepted);
            delete s;
            continue;
        }
        pending_.insert(s, QByteArray());
        connect(s, &QLocalSocket::readyRead, this, [this, s] { onReadyRead(s); });
        connect(s, &QLocalSocket::disconnected, this, [this, s] {
            pending_.remove(s);
            s->deleteLater();
        });
        if (s->bytesAvailable() > 0)
            onReadyRead(s);
    }
}

void WindowEndpoint::onReadyRead(QLocalSocket* socket)
{
    if (!pending_.contains(socket))
        return;
    pending_[socket] += socket->readAll();
    for (;;) {
        QByteArray& buf = pending_[socket];
        if (buf.size() < kHeader)
            return;
        const quint32 length = getU32(buf, 8);
        if (length > kMaxData) {
            pending_.remove(socket);
            socket->abort();
            return;
        }
        if (buf.size() < kHeader + int(length))
            return;
        const quint32 message = getU32(buf, 0);
        const quint32 wParam = getU32(buf, 4);
        const QByteArray data = buf.mid(kHeader, int(length));
        buf.remove(0, kHeader + int(length));
        // The handler may close the window (WM_CLOSE) and so destroy this
        // endpoint; keep the socket alive until the answer is written.
        QPointer<QLocalSocket> guard(socket);
        const quint32 result = deliver(message, wParam, data);
        if (!guard)
            return;
        QByteArray answer;
        putU32(answer, result);
        guard->write(answer);
        guard->flush();
        if (!pending_.contains(socket))
            return;
    }
}
