// The Hayes modem double (peers-bin/hayes) for a test: started on a pty of its own linked at the
// test's path, with a far end when asked (a pty a second peer opens, or a loopback TCP port), ready
// once it prints "READY". Its journal reads back as JSON lines; signals ring, hang up from the far
// side or drop DTR; wires() gives the port the control lines a pty lacks. stop() or destruction
// ends it (SIGTERM, then kill); start() is false when it does not come up.
#pragma once

#include "shared/serial/modCOMM.h"
#include "support/Wait.h"
#include "support/TestSignal.h"

#include <QByteArray>
#include <QDeadlineTimer>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QList>
#include <QProcess>
#include <QStringList>

#include <csignal>
#include <memory>

class HayesPeer {
public:
    HayesPeer() = default;
    HayesPeer(const HayesPeer&) = delete;
    HayesPeer& operator=(const HayesPeer&) = delete;
    ~HayesPeer() { stop(); }

    // program: peers-bin/hayes; line: the link the computer opens; extra:
    // --dial, --accept, --far-pty, ... as the program takes them.
    bool start(const QString& program, const QString& line, const QString& journal, const QStringList& extra = {})
    {
        journal_ = journal;
        process_.start(program, QStringList{QStringLiteral("--pty"), line, QStringLiteral("--journal"), journal} + extra);
        if (!process_.waitForStarted(10000))
            return false;
        QByteArray out;
        const QDeadlineTimer deadline(15000);
        while (!out.contains("READY") && !deadline.hasExpired() && process_.state() == QProcess::Running) {
            process_.waitForReadyRead(100);
            out += process_.readAllStandardOutput();
        }
        return out.contains("READY");
    }
    void stop()
    {
        if (process_.state() == QProcess::NotRunning)
            return;
        process_.terminate();
        if (!process_.waitForFinished(3000))
            process_.kill();
        process_.waitForFinished(3000);
    }
    void signal(int number) const
    {
        TestSignal::Send(process_, number);
    }
    void ring() const { signal(SIGUSR1); }
    void farHangUp() const { signal(SIGUSR2); }
    void dropDtr() const { signal(SIGHUP); }

    QList<QJsonObject> journal() const
    {
        QList<QJsonObject> rows;
        QFile f(journal_);
        if (!f.open(QIODevice::ReadOnly))
            return rows;
        for (const QByteArray& line : f.readAll().split('\n'))
            if (!line.trimmed().isEmpty())
                rows << QJsonDocument::fromJson(line).object();
        return rows;
    }
    // The "text" of every journal row of one kind ("command", "reply", "state").
    QStringList texts(const QString& kind) const
    {
        QStringList out;
        for (const QJsonObject& row : journal())
            if (row.value(QStringLiteral("kind")).toString() == kind)
                out << row.value(QStringLiteral("text")).toString();
        return out;
    }
    // Every byte the computer sent, in order, whatever the mode.
    QByteArray received() const
    {
        QByteArray out;
        for (const QJsonObject& row : journal())
            if (row.value(QStringLiteral("kind")).toString() == QLatin1String("rx"))
                out += QByteArray::fromHex(row.value(QStringLiteral("hex")).toString().toLatin1());
        return out;
    }

    // A port factory for modCOMM: the real serial port, with the DTR wire to
    // the double (lowering DTR drops the double's DTR, and returns once its
    // journal shows it) and carrier detect reported off while DTR is low.
    modCOMM::BackendFactory wires()
    {
        return [this] { return std::make_unique<Wires>(*this, modCOMM::MakeSerialPortBackend()); };
    }

private:
    QProcess process_;
    QString journal_;

    class Wires : public modCOMM::CommBackend {
    public:
        Wires(HayesPeer& peer, std::unique_ptr<modCOMM::CommBackend> port) : peer_(peer), port_(std::move(port)) {}
        int open(const QString& device) override { return port_->open(device); }
        int close() override { return port_->close(); }
        int apply(const modCOMM::LineSettings& ls) override { return port_->apply(ls); }
        int purge() override { return port_->purge(); }
        qint64 waiting() override { return port_->waiting(); }
        int read(qint64 max, int ms, QByteArray& out) override { return port_->read(max, ms, out); }
        int write(const QByteArray& d, int ms, qint64& written) override { return port_->write(d, ms, written); }
        int modemStatus(quint32& bits) override
        {
            if (!dtr_) {
                bits = 0;
                return 0;
            }
            return port_->modemStatus(bits);
        }
        int setLine(int line, bool on) override
        {
            if (line != 2)
                return port_->setLine(line, on);
            if (dtr_ && !on) {
                const qsizetype before = peer_.texts(QStringLiteral("state")).count(QStringLiteral("dtr drop"));
                peer_.dropDtr();
                waitFor([&] { return peer_.texts(QStringLiteral("state")).count(QStringLiteral("dtr drop")) > before; },
                        5000);
            }
            dtr_ = on;
            return 0;
        }

    private:
        HayesPeer& peer_;
        std::unique_ptr<modCOMM::CommBackend> port_;
        bool dtr_ = true;
    };
};
