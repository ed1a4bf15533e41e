// The TAP dialogue over a fake line: the paging terminal's side is the
// input, one piece (its length in the byte before it) in answer to each
// thing the connector writes, on a virtual clock so that the dialogue's
// time-outs cost nothing. The login and a message of three packets run to
// their end, whatever the terminal says.
#include "FuzzInput.h"

#include "connector/line/ModemLine.h"
#include "connector/tap/TapLogin.h"
#include "connector/tap/TapTransmit.h"
#include "shared/serial/modCOMM.h"

namespace {

// The terminal: answers each write with the input's next piece.
struct Terminal {
    fuzz::Input* in = nullptr;
    QByteArray waiting;
    qint64 nowMs = 0;
};

class TerminalPort : public modCOMM::CommBackend {
public:
    explicit TerminalPort(Terminal* t) : t_(t) {}
    int open(const QString&) override { return 0; }
    int close() override { return 0; }
    int apply(const modCOMM::LineSettings&) override { return 0; }
    int purge() override
    {
        t_->waiting.clear();
        return 0;
    }
    qint64 waiting() override { return t_->waiting.size(); }
    int read(qint64 max, int, QByteArray& out) override
    {
        out = t_->waiting.left(max);
        t_->waiting.remove(0, out.size());
        return 0;
    }
    int write(const QByteArray& data, int, qint64& written) override
    {
        written = data.size();
        const int length = t_->in->byte();
        for (int i = 0; i < length && !t_->in->empty(); ++i)
            t_->waiting += char(t_->in->byte());
        return 0;
    }
    int modemStatus(quint32& bits) override
    {
        bits = 0x80 | 0x20 | 0x10;  // carrier, DSR, CTS: the line is up
        return 0;
    }
    int setLine(int, bool) override { return 0; }

private:
    Terminal* t_;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzz::Setup();
    fuzz::Input in(data, size);
    Terminal terminal;
    terminal.in = &in;
    modCOMM::SetBackendFactory([&] { return std::make_unique<TerminalPort>(&terminal); });
    qint16 port = 7;
    bool open = modCOMM::CommOpen(7, QStringLiteral("/dev/fake"), QStringLiteral("1200,e,7,1")) == 0;
    {
        ModemLine line(port, open);
        // No idle: every wait is pauses of virtual time.
        LineClock clock;
        clock.nowMs = [&] { return terminal.nowMs; };
        clock.pause = [&](double s) { terminal.nowMs += qint64(s * 1000.0) + 1; };
        line.Clock = clock;
        TapLoginSettings login;
        login.Password = QStringLiteral("secret");
        if (TapLogin(line, login)) {
            TapTransmission tap(line);
            tap.BlockTries = 2;
            tap.PacketTries = 2;
            tap.MessageTries = 2;
            tap.Reconnect = [&] { return TapLogin(line, login); };
            tap.RejectMessage = [] {};
            tap.StartConnection();
            tap.StartMessage();
            tap.SendPackets({QByteArray("first"), QByteArray("second\x1a\x41"), QByteArray(300, 'x')},
                            QByteArray("5551234"), 7);
        }
    }
    modCOMM::CloseAll();
    modCOMM::SetBackendFactory(nullptr);
    return 0;
}
