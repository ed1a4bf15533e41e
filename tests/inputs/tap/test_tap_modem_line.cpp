// zlgtap on a modem line. The real program against the Hayes modem double
// on a pty as COM8, on both engines: the init string answered OK or ERROR
// is sent ("Init string sent"), one answered by nothing is not ("Unable to
// send init string"); a pty has no carrier-detect line, so each run then
// halts with "Unable to communicate on COM8 - program halted" and ends. In
// process, over a port whose carrier detect follows the test: the carrier
// opens the call, and its end drops DTR, waits for the carrier to go and
// closes the port.
#include "inputs/tap/ZlgTapProgram.h"
#include "support/HayesPeer.h"

#include "inputs/tap/TapLine.h"
#include "shared/log/mdlZLErrorLogging.h"
#include "shared/process/ProcessContext.h"
#include "shared/serial/modCOMM.h"

namespace {

class ZlgTapModemLine : public ZlgTapProgram {
protected:
    QString lineKind() const override { return QStringLiteral("ATS0=1"); }
    bool startsAtOnce() const override { return false; }
    // Runs the program until it ends by itself; its log.
    QString runToTheEnd()
    {
        startProgram();
        const bool ended = waitFor([&] { return proc.state() == QProcess::NotRunning; }, 60000);
        EXPECT_TRUE(ended) << log().toStdString();
        if (!ended) {
            proc.kill();
            proc.waitForFinished(5000);
        }
        return log();
    }
};
ZL_DB_ENGINES(ZlgTapModemLine);

TEST_P(ZlgTapModemLine, InitStringAnswers)
{
    struct Case {
        const char* name;
        QStringList hayes;  // empty: no modem on the line
        bool sent;
    };
    const Case cases[] = {
        {"answered OK", {"--accept", "ATS0=1"}, true},
        {"answered ERROR", {"--accept", "ATZ"}, true},
        {"not answered", {}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QFile::remove(path(QStringLiteral("Logs/ZLGTap.log")));
        HayesPeer modem;
        if (!c.hayes.isEmpty()) {
            ASSERT_TRUE(modem.start(binDir() + QStringLiteral("/../peers-bin/hayes"), path(QStringLiteral("modem")),
                                    path(QStringLiteral("hayes.jsonl")), c.hayes));
            portIs(path(QStringLiteral("modem")));
        } else {
            portIs(path(QStringLiteral("com8")));  // the pair's end: nothing answers
        }
        const QString l = runToTheEnd();
        EXPECT_TRUE(l.contains(QStringLiteral("Sending init string"))) << l.toStdString();
        EXPECT_EQ(l.contains(QStringLiteral("Init string sent")), c.sent) << l.toStdString();
        EXPECT_EQ(l.contains(QStringLiteral("Unable to send init string")), !c.sent) << l.toStdString();
        EXPECT_TRUE(l.contains(QStringLiteral("Unable to communicate on COM8 - program halted"))) << l.toStdString();
        EXPECT_FALSE(l.contains(QStringLiteral("New connection accepted")));
        if (!c.hayes.isEmpty()) {
            EXPECT_TRUE(modem.texts(QStringLiteral("command")).contains(QStringLiteral("ATS0=1")));
        }
    }
}

// A modem port whose carrier detect the test controls: DTR down ends the
// call (the carrier goes with it); the init string is answered OK.
struct CdPort {
    bool carrier = false;
    bool dtr = false;
    int statusReads = 0;
    int carrierAtRead = 3;  // the call comes on this status read
    QByteArray toProgram;
    QStringList events;
};

class CdBackend : public modCOMM::CommBackend {
public:
    explicit CdBackend(CdPort* p) : p_(p) {}
    int open(const QString&) override { return note("open"); }
    int close() override { return note("close"); }
    int apply(const modCOMM::LineSettings&) override { return 0; }
    int purge() override
    {
        p_->toProgram.clear();
        return 0;
    }
    qint64 waiting() override { return p_->toProgram.size(); }
    int read(qint64 max, int, QByteArray& out) override
    {
        out = p_->toProgram.left(max);
        p_->toProgram.remove(0, out.size());
        return 0;
    }
    int write(const QByteArray& d, int, qint64& written) override
    {
        written = d.size();
        note("write " + d.trimmed());
        if (d.endsWith('\r') && d.startsWith("AT"))
            p_->toProgram += "\r\nOK\r\n";
        return 0;
    }
    int modemStatus(quint32& bits) override
    {
        if (p_->dtr && ++p_->statusReads == p_->carrierAtRead) {
            p_->carrier = true;
            note("carrier");
        }
        bits = p_->carrier ? 0x80 : 0;
        return 0;
    }
    int setLine(int line, bool on) override
    {
        note(QStringLiteral("line %1 %2").arg(line).arg(on ? "on" : "off").toLatin1());
        if (line == 2) {
            p_->dtr = on;
            if (!on && p_->carrier) {
                p_->carrier = false;
                note("carrier lost");
            }
        }
        return 0;
    }

private:
    int note(const QByteArray& e)
    {
        p_->events << QString::fromLatin1(e);
        return 0;
    }
    CdPort* p_;
};

class TapModemLineInProcess : public ZlTest {
protected:
    CdPort port;
    void SetUp() override
    {
        ZlTest::SetUp();
        ctx().ModuleName = QStringLiteral("ZLGTap");
        ctx().log_to_disk = true;
        ctx().log_level = 2;
        ctx().Log_Dir = home() + QStringLiteral("/Logs/");
        mdlZLErrorLogging::InitLogQueues();
        modCOMM::SetBackendFactory([this] { return std::make_unique<CdBackend>(&port); });
    }
    void TearDown() override
    {
        modCOMM::CloseAll();
        modCOMM::SetBackendFactory(nullptr);
        ZlTest::TearDown();
    }
    QString log()
    {
        mdlZLErrorLogging::FlushLogQueues();
        return QString::fromUtf8(readFile(path(QStringLiteral("Logs/ZLGTap.log"))));
    }
};

TEST_F(TapModemLineInProcess, CarrierOpensTheCallAndDtrEndsIt)
{
    TapState state;
    state.vedezo_port = 8;
    state.vedezo_modem_settings = QStringLiteral("9600,n,8,1");
    state.vedezo_init_string = QStringLiteral("ATS0=1");
    state.DeriveLineKind();
    ASSERT_FALSE(state.DirectLine);
    TapLine line(state);
    ASSERT_TRUE(line.WaitForConnection()) << log().toStdString();
    EXPECT_TRUE(line.PortIsOpen);
    const QStringList opened = port.events;
    EXPECT_EQ(opened, (QStringList{"open", "line 3 on", "line 2 on", "write ATS0=1", "carrier"}));
    line.HangUp();
    const QStringList ended = port.events.mid(opened.size());
    EXPECT_EQ(ended, (QStringList{"line 2 off", "carrier lost", "close"}));
    EXPECT_FALSE(line.PortIsOpen);
    const QString l = log();
    for (const char* text : {"Sending init string", "Init string sent", "Waiting for a new connection",
                             "New connection accepted"})
        EXPECT_TRUE(l.contains(QLatin1String(text))) << text << "\n" << l.toStdString();
}

}  // namespace
