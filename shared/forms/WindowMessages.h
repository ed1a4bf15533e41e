// Window messages between programs: a program's captioned window listens on
// a local socket $ZEPHLINK_HOME/run/<caption> ("/" written "%2F"), and another
// program sends it a message code, a wParam and bytes, and waits (at most 5 s)
// for the 32-bit answer given once the message was handled. A missing window
// or a window that does not answer in time gives no answer, never an error.
// run/ is the home's: opened by its rule (made by it when missing) before a
// socket is bound, reached or removed, and every socket is bound, reached
// and removed inside the folder as opened (OwnFolder), so a link put at
// run/ or at a window's name never carries a message elsewhere.
#pragma once

#include <QByteArray>
#include <QHash>
#include <QObject>
#include <QString>

#include <functional>
#include <optional>

#include <sys/types.h>

class QLocalSocket;
class QSocketNotifier;

namespace WindowMessages {

constexpr quint32 WM_CLOSE = 16;
constexpr quint32 WM_COPYDATA = 74;

// The socket of the window with this caption.
QString SocketPath(const QString& caption);
// True when a window with this caption listens.
bool FindWindow(const QString& caption);
// The line of what stands at the window's name in run/ and keeps any
// window from listening there (a FIFO, a link, another account's socket:
// OwnFolder::SocketNameRefusal); empty when a window may listen.
QString NameTakenLine(const QString& caption);
// Sends one message and waits for its answer, at most timeoutMs.
std::optional<quint32> SendMessage(const QString& caption, quint32 message, quint32 wParam = 0,
                                   const QByteArray& data = QByteArray(), int timeoutMs = 5000);
// Hands one message to the window and returns without waiting for it to be
// handled; false when no window with this caption took it.
bool PostMessage(const QString& caption, quint32 message, quint32 wParam = 0,
                 const QByteArray& data = QByteArray());
// Calls proc with the caption of each window of this home (each socket in
// the run folder, in name order) until proc answers 0; a window that died
// may still be listed, and a message to it simply fails.
void EnumWindows(const std::function<qint32(const QString& caption)>& proc);

}  // namespace WindowMessages

// The receiving side of one captioned window. The handler runs in the event
// loop when a message arrives; what it returns is the sender's answer.
class WindowEndpoint : public QObject {
    Q_OBJECT
public:
    using Handler = std::function<quint32(quint32 message, quint32 wParam, const QByteArray& data)>;

    WindowEndpoint(const QString& caption, Handler handler, QObject* parent = nullptr);
    ~WindowEndpoint() override;

    // Starts listening, the socket given mode (its owner's alone unless the
    // window serves the family's group too); false when another live window
    // holds the caption, run/ is refused (its line logged) or the socket
    // cannot be made (its line logged: what stands at the name, or the
    // system's error).
    bool listen(mode_t mode = 0600);
    QString caption() const { return caption_; }

    // Delivers one message as if it had come over the socket (used when a
    // program sends to one of its own windows, which a blocking send could
    // never reach).
    quint32 deliver(quint32 message, quint32 wParam, const QByteArray& data);

private:
    void onNewConnection();
    void onReadyRead(QLocalSocket* socket);
    void closeSocket();

    QString caption_;
    Handler handler_;
    // run/ as opened, the listening socket and what it was bound as.
    int runFd_ = -1;
    int listenFd_ = -1;
    dev_t dev_ = 0;
    ino_t ino_ = 0;
    QSocketNotifier* notifier_ = nullptr;
    QHash<QLocalSocket*, QByteArray> pending_;
};
