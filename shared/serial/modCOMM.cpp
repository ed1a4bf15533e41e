/*
 * Runs serial ports by number, each with a place in a static table that holds its backend and line
 * settings. CommOpen resolves the device name, opens a backend, purges it and applies the parsed
 * settings; the other calls work on that backend until CommClose drops it. Backends answer with
 * errno codes, 0 for success, and the Comm functions record a failure as the last error before
 * they return their own result. The backend built in here drives a QSerialPort, and a factory can
 * put another in its place. The table, the last error and the factory are shared by all callers in
 * the process.
 */
#include "shared/serial/modCOMM.h"

#include "shared/text/Cp1252.h"
#include "shared/registry/mdlZLRegistry.h"
#include "shared/process/DataWait.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSerialPort>

#include <array>
#include <cerrno>
#include <cstring>
#include <sys/stat.h>
#include <sys/sysmacros.h>

namespace modCOMM {

namespace {

constexpr int kPorts = 64;
// The most bytes one CommRead takes: with 10000 waiting it asks for 8192 and leaves the rest for
// the next call.
constexpr qint64 kReadBuffer = 8192;
constexpr int kReadTimeoutMs = 1000;
constexpr int kWriteMsPerByte = 1000;

void processPending()
{
    // processEvents needs an application object, so without one this does nothing. Event handlers
    // run inside this call and may use the ports themselves.
    if (QCoreApplication::instance())
        QCoreApplication::processEvents();
}

class SerialPortBackend : public CommBackend {
public:
    SerialPortBackend()
    {
        // A line wait idles until the port has news: data, or the device
        // gone. (Not every error: a pty refuses each modem-status read, and
        // a wake for each would turn the carrier wait into a busy loop.)
        QObject::connect(&port_, &QIODevice::readyRead, [] { DataWait::Wake(); });
        QObject::connect(&port_, &QSerialPort::errorOccurred, [](QSerialPort::SerialPortError e) {
            if (e == QSerialPort::ResourceError)
                DataWait::Wake();
        });
    }

    int open(const QString& device) override
    {
        if (!QFileInfo::exists(device))
            return ENOENT;
        port_.setPortName(device);
        if (port_.open(QIODevice::ReadWrite))
            return 0;
        return errnoOf(port_.error(), port_.errorString());
    }

    int close() override
    {
        port_.close();
        return 0;
    }

    int apply(const LineSettings& s) override
    {
        static const QSerialPort::Parity parities[] = {QSerialPort::NoParity, QSerialPort::EvenParity,
                                                       QSerialPort::OddParity, QSerialPort::MarkParity,
                                                       QSerialPort::SpaceParity};
        // The position in "neoms" is the index into parities: 'e' gives 1, EvenParity. An unknown
        // letter gives -1 and falls back to no parity.
        const int p = QByteArray("neoms").indexOf(s.parity);
        // Stop bits are kept in tenths, so that 1.5 fits an integer as 15; a value other than 15
        // or 20 counts as one stop bit.
        const QSerialPort::StopBits stop = s.stopBits == 20   ? QSerialPort::TwoStop
                                           : s.stopBits == 15 ? QSerialPort::OneAndHalfStop
                                                              : QSerialPort::OneStop;
        bool ok = port_.setBaudRate(s.baud);
        // ok stands behind the call here and below; in front of it, && would skip the remaining
        // settings once one had been refused.
        ok = port_.setDataBits(QSerialPort::DataBits(s.dataBits)) && ok;
        ok = port_.setParity(parities[p < 0 ? 0 : p]) && ok;
        ok = port_.setStopBits(stop) && ok;
        ok = port_.setFlowControl(QSerialPort::NoFlowControl) && ok;
        // Drops the error a refused setting leaves behind, so that later looks at error() do not
        // take it for their own.
        port_.clearError();
        // A pty keeps eight data bits and no parity whatever it is told; the
        // bytes pass all the same, so the test lines accept any settings.
        return ok || isPty() ? 0 : EINVAL;
    }

    int purge() override
    {
        const bool ok = port_.clear(QSerialPort::AllDirections);
        port_.clearError();
        return ok ? 0 : EIO;
    }

    qint64 waiting() override
    {
        // QSerialPort takes bytes in only while an event loop or a waitFor*
        // runs: look at the device before counting.
        port_.waitForReadyRead(0);
        port_.clearError();
        return port_.bytesAvailable();
    }

    // Collects up to max bytes. The deadline covers all rounds of the loop together, so each wait
    // gets only what is left of it. Running out of time is a success with fewer bytes, perhaps
    // none.
    int read(qint64 max, int timeoutMs, QByteArray& out) override
    {
        out.clear();
        const QDeadlineTimer deadline(timeoutMs);
        for (;;) {
            out += port_.read(max - out.size());
            if (out.size() >= max || deadline.hasExpired())
                break;
            // The remaining time may have run down to 0 since the test above; the wait then still
            // gets 1 ms.
            if (!port_.waitForReadyRead(int(qMax<qint64>(1, deadline.remainingTime())))) {
                if (port_.error() != QSerialPort::TimeoutError && port_.error() != QSerialPort::NoError) {
                    const int e = errnoOf(port_.error(), port_.errorString());
                    port_.clearError();
                    // Bytes that came in before the fault are handed over as a success; the error
                    // is reported only when there are none.
                    return out.isEmpty() ? e : 0;
                }
                port_.clearError();
                // Takes along what arrived just as the wait ran out.
                out += port_.read(max - out.size());
                break;
            }
        }
        return 0;
    }

    // Hands the data to the port's buffer and waits until it has drained or the time is up. From
    // an empty buffer, 100 bytes with 30 still queued at the end give written = 70 and the result
    // 0, so a time-out shows in the count and not in the return code.
    int write(const QByteArray& data, int timeoutMs, qint64& written) override
    {
        written = 0;
        const qint64 n = port_.write(data);
        if (n < 0) {
            const int e = errnoOf(port_.error(), port_.errorString());
            port_.clearError();
            return e;
        }
        const QDeadlineTimer deadline(timeoutMs);
        while (port_.bytesToWrite() > 0 && !deadline.hasExpired()) {
            if (!port_.waitForBytesWritten(int(qMax<qint64>(1, deadline.remainingTime()))))
                break;
        }
        port_.clearError();
        written = n - port_.bytesToWrite();
        return 0;
    }

    int modemStatus(quint32& bits) override
    {
        // pinoutSignals() returns only the signals; whether the read worked shows in error()
        // afterwards. An error left from an earlier call would look like a failure here, so it is
        // cleared first.
        port_.clearError();
        const QSerialPort::PinoutSignals s = port_.pinoutSignals();
        if (port_.error() != QSerialPort::NoError) {
            port_.clearError();
            // ENOTTY marks a pty, which has no modem lines, and EIO a failed read on another
            // device. bits keeps its old value in both cases.
            return isPty() ? ENOTTY : EIO;
        }
        // The values are those of the Windows call GetCommModemStatus, which callers use in their
        // masks: clear-to-send and carrier together give 0x90.
        bits = 0;
        if (s & QSerialPort::ClearToSendSignal)
            bits |= 0x10;
        if (s & QSerialPort::DataSetReadySignal)
            bits |= 0x20;
        if (s & QSerialPort::RingIndicatorSignal)
            bits |= 0x40;
        if (s & QSerialPort::DataCarrierDetectSignal)
            bits |= 0x80;
        return 0;
    }

    int setLine(int line, bool on) override
    {
        bool ok = false;
        switch (line) {
        case 1: ok = port_.setBreakEnabled(on); break;
        case 2: ok = port_.setDataTerminalReady(on); break;
        case 3: ok = port_.setRequestToSend(on); break;
        // An unknown line number leaves at once; further down, the pty rule would turn the refusal
        // into a success.
        default: return EINVAL;
        }
        port_.clearError();
        if (ok)
            return 0;
        // A pty has no modem lines and refuses to set them; the test lines
        // over socat pairs must still be usable, and there is nothing to set.
        return isPty() ? 0 : EIO;
    }

private:
    // Turns Qt's errors into errno codes, so that ApiErrorText can find a text for them. The error
    // text is needed only to split PermissionError into two cases.
    static int errnoOf(QSerialPort::SerialPortError e, const QString& text)
    {
        switch (e) {
        case QSerialPort::DeviceNotFoundError: return ENOENT;
        case QSerialPort::PermissionError:
            // Qt reports a port locked by another program as a permission
            // error "while locking the device".
            return text.contains(QLatin1String("lock"), Qt::CaseInsensitive) ? EBUSY : EACCES;
        case QSerialPort::OpenError: return EBUSY;
        case QSerialPort::TimeoutError: return ETIMEDOUT;
        case QSerialPort::UnsupportedOperationError: return EINVAL;
        case QSerialPort::ResourceError: return EIO;
        // NoError lands here too: a call that failed without setting an error still gives a
        // nonzero code and is not taken for a success.
        default: return EIO;
        }
    }

    // Tells a pseudo-terminal by the major number of its device. A port that is not open has no
    // handle and counts as no pty.
    bool isPty() const
    {
        struct stat st {};
        if (port_.handle() < 0 || ::fstat(port_.handle(), &st) != 0)
            return false;
        const unsigned m = major(st.st_rdev);
        return m >= 136 && m <= 143;  // Unix98 pty slaves
    }

    QSerialPort port_;
};

// Between calls, backend is set exactly while open is true. dcb outlives a close, so a settings
// text that names only the speed takes the other values from the port's previous use.
struct Entry {
    bool open = false;
    std::unique_ptr<CommBackend> backend;
    LineSettings dcb;
};

// One place more than there are ports, so that the port number serves as the index; place 0 stays
// unused.
std::array<Entry, kPorts + 1>& table()
{
    static std::array<Entry, kPorts + 1> t;
    return t;
}

// Holds the latest failure. A successful call does not clear it, so it says something about a call
// only when that call has failed.
CommLastError& lastError()
{
    static CommLastError e;
    return e;
}

BackendFactory& factory()
{
    static BackendFactory f;
    return f;
}

// A port number outside 1 to 64: run-time error 9 under the bare name.
bool badPort(qint16 port, const char* operation)
{
    // True means refused, with the error already recorded; the caller then leaves with its own
    // failure value. This must come before table() is indexed.
    if (port >= 1 && port <= kPorts)
        return false;
    lastError() = {9, QString::fromLatin1(operation), QStringLiteral("Subscript out of range")};
    return true;
}

// An operation on a closed entry fails as an invalid handle did.
qint32 notOpen(const char* function) { return RecordApiError(QString::fromLatin1(function), EBADF); }

}  // namespace

// An empty factory brings back the built-in backend. Ports already open keep the backend they
// have.
void SetBackendFactory(BackendFactory f) { factory() = std::move(f); }

std::unique_ptr<CommBackend> MakeSerialPortBackend() { return std::make_unique<SerialPortBackend>(); }

const CommLastError& LastError() { return lastError(); }

// Accepts "baud=9600 parity=n data=8 stop=1" or "9600,n,8,1". The work is done on a copy that is
// written back only at the end, so a text that fails halfway leaves settings untouched. Items the
// text does not name keep their values.
bool BuildCommDCB(const QString& text, LineSettings& settings)
{
    LineSettings s = settings;
    auto setParity = [&](const QString& v) {
        if (v.size() != 1 || !QByteArray("neoms").contains(v[0].toLower().toLatin1()))
            return false;
        s.parity = v[0].toLower().toLatin1();
        return true;
    };
    auto setBaud = [&](const QString& v) {
        bool ok = false;
        const int b = v.toInt(&ok);
        if (!ok || b <= 0)
            return false;
        s.baud = b;
        return true;
    };
    auto setData = [&](const QString& v) {
        bool ok = false;
        const int d = v.toInt(&ok);
        if (!ok || d < 5 || d > 8)
            return false;
        s.dataBits = d;
        return true;
    };
    auto setStop = [&](const QString& v) {
        if (v == QLatin1String("1"))
            s.stopBits = 10;
        else if (v == QLatin1String("1.5"))
            s.stopBits = 15;
        else if (v == QLatin1String("2"))
            s.stopBits = 20;
        else
            return false;
        return true;
    };
    const QString t = text.trimmed();
    if (t.isEmpty())
        return false;
    if (t.contains(QLatin1Char('='))) {
        const QStringList words = t.split(QRegularExpression(QStringLiteral("\\s+")), Qt::SkipEmptyParts);
        for (const QString& w : words) {
            const int eq = w.indexOf(QLatin1Char('='));
            // A word without "=" gives -1, one with nothing before it 0; either fails the whole
            // text, as does an unknown key, for which ok stays false.
            if (eq <= 0)
                return false;
            const QString key = w.left(eq).toLower();
            const QString value = w.mid(eq + 1);
            bool ok = false;
            if (key == QLatin1String("baud"))
                ok = setBaud(value);
            else if (key == QLatin1String("parity"))
                ok = setParity(value);
            else if (key == QLatin1String("data"))
                ok = setData(value);
            else if (key == QLatin1String("stop"))
                ok = setStop(value);
            if (!ok)
                return false;
        }
    } else {
        // The mode form: rate, parity, data bits, stop bits.
        const QStringList parts = t.split(QLatin1Char(','));
        // Items may be left off at the end: "9600,n" keeps the data and stop bits. An empty item
        // in the middle, as in "9600,,8", fails.
        if (parts.size() > 4)
            return false;
        if (!setBaud(parts[0].trimmed()))
            return false;
        if (parts.size() > 1 && !setParity(parts[1].trimmed()))
            return false;
        if (parts.size() > 2 && !setData(parts[2].trimmed()))
            return false;
        if (parts.size() > 3 && !setStop(parts[3].trimmed()))
            return false;
    }
    settings = s;
    return true;
}

QString ResolveDevice(const QString& deviceName)
{
    // Matches "COM3", "com3:" and "\\.\COM12"; other names, such as a /dev path, go back
    // unchanged.
    static const QRegularExpression com(QStringLiteral("^(?:\\\\\\\\\\.\\\\)?COM(\\d+):?$"),
                                        QRegularExpression::CaseInsensitiveOption);
    const QRegularExpressionMatch m = com.match(deviceName.trimmed());
    if (!m.hasMatch())
        return deviceName;
    // A number too large for an int gives 0, for which ComPortDevice returns an empty text; the
    // built-in backend then reports ENOENT.
    const int n = m.captured(1).toInt();
    return mdlZLRegistry::ComPortDevice(n);
}

// Turns "9600,n,8,1" into "baud=9600 parity=n data=8 stop=1". Each round replaces the first comma
// left, so the names must stand in this order. A fifth item stays inside the stop value, which
// BuildCommDCB then refuses.
QString PortDefinition(const QString& portSettings)
{
    QString definition = QStringLiteral("baud=") + portSettings;
    for (const char* name : {" parity=", " data=", " stop="}) {
        const qsizetype comma = definition.indexOf(QLatin1Char(','));
        if (comma < 0)
            break;
        definition.replace(comma, 1, QLatin1String(name));
    }
    return definition;
}

qint32 CommOpen(qint16 port, const QString& deviceName, const QString& settings)
{
    if (badPort(port, "CommOpen"))
        return 9;
    Entry& e = table()[port];
    if (e.open) {
        lastError() = {-1, QStringLiteral("CommOpen"), QStringLiteral("Port in use.")};
        return -1;
    }
    e.backend = factory() ? factory()() : MakeSerialPortBackend();
    // Another program holding the device (its lock file) fails here, like
    // the original's exclusive open.
    if (const int err = e.backend->open(ResolveDevice(deviceName))) {
        // Puts the entry back to unused, so that a later CommOpen can try again.
        e.backend.reset();
        return RecordApiError(QStringLiteral("CommOpen (CreateFile)"), err);
    }
    // From here on the port counts as open, even when a later step fails: the caller then gets an
    // error code but still has to call CommClose, or the next CommOpen answers -1.
    e.open = true;
    if (const int err = e.backend->purge())
        return RecordApiError(QStringLiteral("CommOpen (PurgeComm)"), err);
    if (!BuildCommDCB(settings, e.dcb))
        return RecordApiError(QStringLiteral("CommOpen (BuildCommDCB)"), EINVAL);
    if (const int err = e.backend->apply(e.dcb))
        return RecordApiError(QStringLiteral("CommOpen (SetCommState)"), err);
    return 0;
}

// Starts from the settings the entry holds, so "baud=19200" changes the speed alone. A text that
// does not parse reaches neither the entry nor the device.
qint32 CommSet(qint16 port, const QString& settings)
{
    if (badPort(port, "CommSet"))
        return 9;
    Entry& e = table()[port];
    if (!e.open)
        return notOpen("CommSet (GetCommState)");
    if (!BuildCommDCB(settings, e.dcb))
        return RecordApiError(QStringLiteral("CommSet (BuildCommDCB)"), EINVAL);
    if (const int err = e.backend->apply(e.dcb))
        return RecordApiError(QStringLiteral("CommSet (SetCommState)"), err);
    return 0;
}

qint32 CommClose(qint16 port)
{
    if (badPort(port, "CommClose"))
        return 9;
    Entry& e = table()[port];
    // Closing a closed port is a success, which lets CloseAll go through the numbers without
    // asking.
    if (!e.open)
        return 0;
    // When the backend fails to close, the entry stays open and keeps its backend, so the close
    // can be repeated.
    if (const int err = e.backend->close())
        return RecordApiError(QStringLiteral("CommClose (CloseHandle)"), err);
    e.backend.reset();
    e.open = false;
    return 0;
}

// Returns the number of bytes read, 0 when nothing is waiting and -1 on failure, with data empty
// in the last two cases.
qint32 CommRead(qint16 port, QString& data, qint32 requested)
{
    data.clear();
    if (badPort(port, "CommRead"))
        return -1;
    // Runs before the entry is looked at, because an event handler may close the port; the test of
    // e.open then sees it.
    processPending();
    Entry& e = table()[port];
    if (!e.open) {
        notOpen("CommRead (ClearCommError)");
        return -1;
    }
    const qint64 waiting = e.backend->waiting();
    // With nothing waiting the call ends here instead of entering the timed read, so polling a
    // quiet line stays quick.
    if (waiting < 1)
        return 0;
    // What is waiting, all of it (up to the queue size): asking for more
    // than that would hold every poll of a dialogue for the read time-out.
    (void)requested;
    const qint64 count = qMin(waiting, kReadBuffer);
    QByteArray bytes;
    if (const int err = e.backend->read(count, kReadTimeoutMs, bytes)) {
        RecordCommError(QStringLiteral("CommRead (ReadFile)"), err);
        return -1;
    }
    data = Cp1252::toUnicode(bytes);
    return qint32(bytes.size());
}

// Returns the bytes that went out, which can be fewer than asked for when the time runs out, or -1
// on failure. A refused port number gives 0, with error 9 in LastError.
qint32 CommWrite(qint16 port, const QString& data)
{
    if (badPort(port, "CommWrite"))
        return 0;
    Entry& e = table()[port];
    if (!e.open) {
        RecordCommError(QStringLiteral("CommWrite (WriteFile)"), EBADF);
        return -1;
    }
    const QByteArray bytes = Cp1252::fromUnicode(data);
    qint64 written = 0;
    // The time allowed grows with the length: 20 bytes get 20000 ms. The cap of one hour, reached
    // at 3600 bytes, also keeps the value within an int.
    const int err = e.backend->write(bytes, int(qMin<qint64>(bytes.size() * kWriteMsPerByte, 3600000)), written);
    processPending();
    if (err) {
        RecordCommError(QStringLiteral("CommWrite (WriteFile)"), err);
        return -1;
    }
    // Further rounds give events that were posted while handling earlier ones a chance to run
    // before the caller goes on.
    for (int i = 0; i < 10; ++i)
        processPending();
    return qint32(written);
}

// Sets state when at least one line in mask is on: 0x80 asks for the carrier, 0x30 for
// clear-to-send or data-set-ready. On failure state keeps its old value, so the result has to be
// checked first.
qint32 CommReadCD(qint16 port, qint16 mask, bool& state)
{
    if (badPort(port, "CommReadCD"))
        return 9;
    Entry& e = table()[port];
    if (!e.open)
        return notOpen("CommReadCD (GetCommModemStatus)");
    quint32 bits = 0;
    if (const int err = e.backend->modemStatus(bits))
        return RecordApiError(QStringLiteral("CommReadCD (GetCommModemStatus)"), err);
    // The step over quint16 stops the sign from spreading: a mask of -1 becomes 0xFFFF, not
    // 0xFFFFFFFF.
    state = (bits & quint32(quint16(mask))) != 0;
    return 0;
}

// line is passed on unchecked; the built-in backend knows 1 for break, 2 for DTR and 3 for RTS,
// and answers EINVAL to others.
qint32 CommSetLine(qint16 port, qint16 line, bool state)
{
    if (badPort(port, "CommSetLine"))
        return 9;
    Entry& e = table()[port];
    if (!e.open)
        return notOpen("CommSetLine (EscapeCommFunction)");
    if (const int err = e.backend->setLine(line, state))
        return RecordApiError(QStringLiteral("CommSetLine (EscapeCommFunction)"), err);
    return 0;
}

// Throws away bytes in both directions; what is still queued for sending is dropped, not sent
// first.
qint32 CommFlush(qint16 port)
{
    if (badPort(port, "CommFlush"))
        return 9;
    Entry& e = table()[port];
    if (!e.open)
        return notOpen("CommFlush (PurgeComm)");
    if (const int err = e.backend->purge())
        return RecordApiError(QStringLiteral("CommFlush (PurgeComm)"), err);
    return 0;
}

// Gives back the code it was handed, so that a caller can record the failure and leave in one
// return statement.
qint32 RecordApiError(const QString& function, qint32 code)
{
    lastError() = {code, function, ApiErrorText(code)};
    return code;
}

qint32 RecordCommError(const QString& function, qint32 code)
{
    // Linux keeps no error flags to lift as ClearCommError did; the line
    // stays usable after a failed transfer, and the flags are reported as 0.
    lastError() = {code, function, ApiErrorText(code) + QStringLiteral("  COMM Error Flags = 0")};
    return code;
}

// Only for errno codes. The codes 9 and -1 set by badPort and CommOpen bring their own texts; on
// Linux 9 is also EBADF, so a refused port number and a closed port differ in the text, not in the
// code.
QString ApiErrorText(qint32 code)
{
    return QString::fromLocal8Bit(std::strerror(code)).trimmed();
}

// A port that fails to close does not stop the rest; LastError then holds the last failure of the
// round.
void CloseAll()
{
    for (int p = 1; p <= kPorts; ++p)
        CommClose(qint16(p));
}

}  // namespace modCOMM
