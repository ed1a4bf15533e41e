// The serial input's line of zlbench_lineinputs: records a second that the
// pass (port, record cuts, fields, queueing) takes from a socat pty, as a
// ratio of what a 9600-baud line (8N1: 960 bytes a second) can carry of the
// same records. The far end writes every record at once from a thread, so
// the pass, not the line, sets the pace; a ratio of 1 or more keeps up.
#pragma once

#include "bench/BenchSmoke.h"
#include "inputs/serial/SerialPort.h"
#include "inputs/serial/SerialRecords.h"
#include "shared/db/DBObject.h"
#include "shared/db/RecordSet.h"
#include "shared/db/mdlDatabase.h"
#include "shared/registry/mdlZLRegistry.h"
#include "shared/serial/modCOMM.h"
#include "support/Wait.h"

#include <QElapsedTimer>
#include <QFileInfo>
#include <QProcess>

#include <atomic>
#include <cstdio>
#include <fcntl.h>
#include <poll.h>
#include <thread>
#include <unistd.h>

namespace SerialLineRate {

const int kRecords = BenchSmoke::Size(500, 50);

inline QByteArray records()
{
    QByteArray all;
    for (int i = 0; i < kRecords; ++i)
        all += "\002TO:alice\rFROM:plc\rMSG:Tank " + QByteArray::number(i) + " level 95%\003";
    return all;
}

// The far end of the pty written in full, waiting while the line is full.
inline void writeAll(int fd, const QByteArray& bytes, const std::atomic<bool>* stop = nullptr)
{
    qsizetype done = 0;
    while (done < bytes.size() && !(stop && *stop)) {
        const ssize_t n = ::write(fd, bytes.constData() + done, size_t(qMin<qsizetype>(4096, bytes.size() - done)));
        if (n > 0) {
            done += n;
        } else {
            pollfd p{fd, POLLOUT, 0};
            ::poll(&p, 1, 100);
        }
    }
}

inline bool measure(const char* engine, DBObject& db, const QString& home)
{
    db.Execute(QStringLiteral("UPDATE \"users\" SET \"serial_service\" = TRUE WHERE \"user\" = 'alice'"));
    db.Execute(QStringLiteral("DELETE FROM \"messages\""));
    const QString ours = home + QStringLiteral("/com7"), far = home + QStringLiteral("/dev7");
    QProcess socat;
    socat.start(QStringLiteral("/usr/bin/socat"), {QStringLiteral("pty,raw,echo=0,link=") + ours,
                                                   QStringLiteral("pty,raw,echo=0,link=") + far});
    waitFor([&] { return QFileInfo::exists(ours) && QFileInfo::exists(far); }, 10000);
    if (!QFileInfo::exists(ours)) {
        std::fprintf(stderr, "socat did not start\n");
        return false;
    }
    mdlZLRegistry::CreateKey(mdlZLRegistry::PortsKey, HKEY_LOCAL_MACHINE);
    mdlZLRegistry::SetValue(mdlZLRegistry::PortsKey, QStringLiteral("COM7"), VbValue(ours), REG_SZ);

    SerialState state;
    state.db = &db;
    state.dazazuzaz_port = 7;
    state.RetryInterval = 60;
    state.ExchangeFolder = home + QStringLiteral("/tmp/");
    state.dazazuzaz_record_start_pattern = QString(QChar(2));
    state.dazazuzaz_record_start_offset = -999;
    state.dazazuzaz_record_end_pattern = QString(QChar(3));
    state.dazazuzaz_recipient = {false, QString(), QStringLiteral("TO:"), -999, QStringLiteral("\r"), 0, false};
    state.dazazuzaz_from = {false, QString(), QStringLiteral("FROM:"), -999, QStringLiteral("\r"), 0, false};
    state.dazazuzaz_message = {false, QString(), QStringLiteral("MSG:"), -999, QStringLiteral("~"), 0, false};
    SerialPort port(state);
    ZLGSerial::SerialRecords pass(state, port);
    pass.connection = [&db] { return &db; };
    pass.releaseConnection = [] {};
    pass.requestStop = [&state] { state.StopRequested = true; };
    pass.processOff = [] {};
    pass.clock = [] { return QDateTime::currentDateTime(); };
    pass.LastHour = QDateTime::currentDateTime().time().hour();

    // Held open for the whole run: a closed pty end makes socat drop the line.
    const int fd = ::open(QFile::encodeName(far).constData(), O_RDWR | O_NOCTTY | O_NONBLOCK);
    const QByteArray bytes = records();
    auto count = [&db] {
        return mdlDatabase::NzText(db.OpenRecordset(QStringLiteral("SELECT COUNT(*) FROM \"messages\" WHERE \"station\" = 6 AND \"message\" <> 'first'"))->Fields(0)).toInt();
    };
    // The port opened (and its stale input emptied) before the clock runs.
    state.ReceiveBuffer.clear();
    std::thread writer;
    QElapsedTimer t;
    bool started = false;
    int rows = 0;
    while (rows < kRecords && !state.StopRequested) {
        if (!started && port.PortIsOpen) {
            writer = std::thread([fd, &bytes] { writeAll(fd, bytes); });
            t.start();
            started = true;
        }
        if (!started) {
            // The first pass opens the port, drops what waited and waits for
            // data: a record now and then until that pass has ended.
            std::atomic<bool> done{false};
            std::thread first([&] {
                while (!done) {
                    writeAll(fd, QByteArray("\002TO:alice\rFROM:plc\rMSG:first\003"), &done);
                    pollfd p{fd, 0, 0};
                    ::poll(&p, 1, 200);
                }
            });
            pass.ProcessInput();
            done = true;
            first.join();
            if (!port.PortIsOpen) {
                std::fprintf(stderr, "serial: the pty did not open: %s\n",
                             qPrintable(modCOMM::LastError().Function + QStringLiteral(": ") + modCOMM::LastError().Message));
                break;
            }
            db.Execute(QStringLiteral("DELETE FROM \"messages\""));
            continue;
        }
        pass.ProcessInput();
        rows = count();
        if (t.elapsed() > 120000)
            break;
    }
    const qint64 ms = qMax<qint64>(1, t.elapsed());
    if (writer.joinable())
        writer.join();
    port.Close();
    if (fd >= 0)
        ::close(fd);
    socat.terminate();
    socat.waitForFinished(3000);
    const double perSecond = rows * 1000.0 / double(ms);
    const double lineLimit = 960.0 * kRecords / double(bytes.size());
    std::printf("%-10s serial records at 9600 baud: %.0f records/s, the line carries %.1f records/s, ratio %.1f (%d rows)\n",
                engine, perSecond, lineLimit, perSecond / lineLimit, rows);
    return rows == kRecords;
}

}  // namespace SerialLineRate
