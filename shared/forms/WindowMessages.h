// Window messages between programs: a program's captioned window listens on
// a local socket $ZEPHLINK_HOME/run/<caption> ("/" written "%2F"), and another
// program sends it a message code, a wParam and bytes, and waits (at most 5 s)
// for the 32-bit answer given once the message was handled. A missing window
// or a window that does not answer in time gives no answer, never an error.
#pragma once

#include <QByteArray>
#include <QHash>
#include <QObject>
#include <QString>

#include <functional>
#include <optional>

class QLocalServer;
class QLocalSocket;

namespace WindowMessages {

constexpr quint32 WM_CLOSE = 16;
constexpr quint32 WM_COPYDATA = 74;

// The socket of the window with this caption.
QString SocketPath(const QString& caption);
// True when a window with this caption listens.
bool FindWindow(const QString& caption);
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

    // Starts listening; false when another live window holds the caption or
    // the socket cannot be made.
    bool listen();
    QString caption() const { return caption_; }

    // Delivers one message as if it had come over the socket (used when a
    // program sends to one of its own windows, which a blocking send could
    // never reach).
    quint32 deliver(quint32 message, quint32 wParam, const QByteArray& data);

private:
    void onNewConnection();
    void onReadyRead(QLocalSocket* socket);

    QString caption_;
    Handler handler_;
    QLocalServer* server_ = nullptr;
    QHash<QLocalSocket*, QByteArray> pending_;
};
