// Test doubles of the TAP line tests: an in-process modem port whose far end
// answers what the program writes, on a virtual clock that the line's pauses
// advance, so dialogue tables of many seconds run at once; and the log of
// the test's connector read back line by line.
#pragma once

#include "support/ZlTest.h"

#include "connector/line/ModemLine.h"
#include "shared/process/ProcessContext.h"
#include "shared/log/mdlZLErrorLogging.h"
#include "shared/serial/modCOMM.h"

#include <QByteArray>
#include <QList>
#include <QStringList>

#include <cerrno>
#include <functional>

struct FakeModem {
    qint64 nowMs = 0;
    QByteArray toPort;    // arrived, waiting to be read
    QByteArray written;   // everything the program wrote
    QList<QByteArray> writes;
    QList<QPair<qint64, QByteArray>> timed;  // arrives at the given virtual time
    quint32 status = 0;
    int reads = 0;
    int polls = 0;  // looks at the port, with or without data
    int applies = 0;
    modCOMM::LineSettings applied;
    int opens = 0, closes = 0;
    // Answers a write of the program (appended to toPort at once).
    std::function<QByteArray(const QByteArray&)> answer;

    void advance(double seconds)
    {
        nowMs += qint64(seconds * 1000.0 + 0.5);
        for (qsizetype i = 0; i < timed.size();) {
            if (timed[i].first <= nowMs) {
                toPort += timed[i].second;
                timed.removeAt(i);
            } else {
                ++i;
            }
        }
    }
    void arriveAfter(double seconds, const QByteArray& bytes) { timed.append({nowMs + qint64(seconds * 1000), bytes}); }
    LineClock clock()
    {
        LineClock c;
        c.nowMs = [this] { return nowMs; };
        c.pause = [this](double s) { advance(s); };
        return c;
    }
};

class FakeModemBackend : public modCOMM::CommBackend {
public:
    explicit FakeModemBackend(FakeModem* m) : m_(m) {}
    int open(const QString&) override
    {
        ++m_->opens;
        return 0;
    }
    int close() override
    {
        ++m_->closes;
        return 0;
    }
    int apply(const modCOMM::LineSettings& ls) override
    {
        ++m_->applies;
        m_->applied = ls;
        return 0;
    }
    int purge() override { m_->toPort.clear(); return 0; }
    qint64 waiting() override
    {
        ++m_->polls;
        return m_->toPort.size();
    }
    int read(qint64 max, int, QByteArray& out) override
    {
        ++m_->reads;
        out = m_->toPort.left(max);
        m_->toPort.remove(0, out.size());
        return 0;
    }
    int write(const QByteArray& d, int, qint64& written) override
    {
        m_->written += d;
        m_->writes << d;
        written = d.size();
        if (m_->answer)
            m_->toPort += m_->answer(d);
        return 0;
    }
    int modemStatus(quint32& bits) override { bits = m_->status; return 0; }
    int setLine(int, bool) override { return 0; }

private:
    FakeModem* m_;
};

// A test with a modem line on an open fake port 7 in virtual time, and the
// connector's disk log.
class TapLineTest : public ZlTest {
protected:
    FakeModem modem;
    qint16 openPort = 7;
    bool portOpen = false;
    std::unique_ptr<ModemLine> line;

    void SetUp() override
    {
        ZlTest::SetUp();
        ctx().ModuleName = QStringLiteral("ZLConnector2");
        ctx().log_to_disk = true;
        ctx().log_level = 3;
        ctx().Log_Dir = home() + QStringLiteral("/Logs/");
        mdlZLErrorLogging::InitLogQueues();
        modCOMM::SetBackendFactory([this] { return std::make_unique<FakeModemBackend>(&modem); });
        ASSERT_EQ(modCOMM::CommOpen(7, QStringLiteral("/dev/fake"), QStringLiteral("1200,e,7,1")), 0);
        portOpen = true;
        line = std::make_unique<ModemLine>(openPort, portOpen);
        line->Clock = modem.clock();
    }
    void TearDown() override
    {
        line.reset();
        modCOMM::CloseAll();
        modCOMM::SetBackendFactory(nullptr);
        ZlTest::TearDown();
    }
    // The connector's log lines so far, without their date and time.
    QStringList logLines()
    {
        mdlZLErrorLogging::FlushLogQueues();
        QStringList out;
        const QString text = QString::fromLatin1(readFile(path(QStringLiteral("Logs/ZLConnector2.log"))));
        for (const QString& l : text.split(QStringLiteral("\r\n"), Qt::SkipEmptyParts)) {
            // "yyyy-MM-dd HH:mm:ss  text"
            out << (l.size() > 21 ? l.mid(21) : l);
        }
        return out;
    }
};
