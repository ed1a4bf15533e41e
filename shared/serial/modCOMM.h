// Serial ports (COM1 to COM64, usually modems) for the connector's modem
// protocols and the serial input programs: open with line settings, change
// them, close, read what has arrived, write, read carrier detect, set a
// control line, flush. "COMn" resolves through the registry's Ports key to a
// device. No operation throws: each returns 0 (or a count) or an errno number,
// and records the failure, with the step's name, in the module's last error.
#pragma once

#include <QByteArray>
#include <QString>

#include <functional>
#include <memory>

namespace modCOMM {

// Line settings as a device control block holds them.
struct LineSettings {
    qint32 baud = 9600;
    char parity = 'n';  // n e o m s
    int dataBits = 8;   // 5 to 8
    int stopBits = 10;  // tenths: 10, 15, 20
};

// Parses "9600,n,8,1" or "baud=9600 parity=n data=8 stop=1" onto settings;
// values not named keep their old value. False for anything else.
bool BuildCommDCB(const QString& text, LineSettings& settings);

// The port a device is reached through. The real one is a QSerialPort that
// wakes the program's data waits (DataWait::Wake) when bytes arrive; tests
// put an in-process fake in its place for the modem lines a pty lacks.
// Every operation returns 0 or an errno number.
class CommBackend {
public:
    virtual ~CommBackend() = default;
    virtual int open(const QString& device) = 0;
    virtual int close() = 0;
    virtual int apply(const LineSettings& settings) = 0;
    virtual int purge() = 0;
    // Bytes waiting now (after taking in what the device holds).
    virtual qint64 waiting() = 0;
    // Reads up to max bytes, waiting at most timeoutMs for them all.
    virtual int read(qint64 max, int timeoutMs, QByteArray& out) = 0;
    virtual int write(const QByteArray& data, int timeoutMs, qint64& written) = 0;
    // Windows modem status bits: CTS 0x10, DSR 0x20, RING 0x40, RLSD 0x80.
    virtual int modemStatus(quint32& bits) = 0;
    // line 1 break, 2 DTR, 3 RTS.
    virtual int setLine(int line, bool on) = 0;
};

using BackendFactory = std::function<std::unique_ptr<CommBackend>()>;
// nullptr: back to QSerialPort. Ports opened afterwards use the new one.
void SetBackendFactory(BackendFactory factory);
std::unique_ptr<CommBackend> MakeSerialPortBackend();

// The module's last failure; a success leaves it as it was.
struct CommLastError {
    qint32 Code = 0;
    QString Function;
    QString Message;
};
const CommLastError& LastError();

// The device a port name stands for: "COMn" or "\\.\COMn" through the
// registry (default /dev/ttyS(n-1)); anything else is a device path.
QString ResolveDevice(const QString& deviceName);

// The port definition of a settings text "9600,n,8,1": "baud=9600
// parity=n data=8 stop=1" (the first three commas named, a fourth kept).
QString PortDefinition(const QString& portSettings);
qint32 CommOpen(qint16 port, const QString& deviceName, const QString& settings);
qint32 CommSet(qint16 port, const QString& settings);
qint32 CommClose(qint16 port);
// Bytes read (0 when nothing waits, at once), or -1.
qint32 CommRead(qint16 port, QString& data, qint32 requested);
// Bytes written, or -1.
qint32 CommWrite(qint16 port, const QString& data);
qint32 CommReadCD(qint16 port, qint16 mask, bool& state);
qint32 CommSetLine(qint16 port, qint16 line, bool state);
qint32 CommFlush(qint16 port);

qint32 RecordApiError(const QString& function, qint32 code);
qint32 RecordCommError(const QString& function, qint32 code);
QString ApiErrorText(qint32 code);

// Closes every port (tests, program end).
void CloseAll();

}  // namespace modCOMM
