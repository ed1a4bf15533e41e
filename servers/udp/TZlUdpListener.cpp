/*
 * Turns arriving datagrams into filed records. HandleDatagram appends the decoded text to the
 * shared buffer, signals the timer to restart, then cuts and files what the delimiter closes;
 * HandleRecordTimeout takes what is still open when the countdown ends. Both file through
 * fileRecord under the settings in force at that moment, and both open a log at the start and hand
 * it over at the end.
 */
#include "servers/udp/TZlUdpListener.h"

#include "servers/common/ServerLog.h"
#include "servers/common/SocketListener.h"
#include "shared/text/Cp1252.h"
#include "shared/text/ZlText.h"

#include <utility>
#include <QLocale>

namespace {
constexpr int kBufferCap = 16384;
}

TZlUdpListener::TZlUdpListener(QObject* parent) : QObject(parent)
{
    UniqueNumber.SetValue(1);
    recordTimer_.setSingleShot(true);
    connect(&recordTimer_, &QTimer::timeout, this, &TZlUdpListener::HandleRecordTimeout);
    // The countdown restarts from every datagram, on the timer's own thread.
    connect(this, &TZlUdpListener::datagramArrived, this, &TZlUdpListener::StartRecordTimer, Qt::QueuedConnection);
    Receiver.OnDatagram = [this](const QByteArray& data, const QString& peer) { HandleDatagram(data, peer); };
}

QString TZlUdpListener::DayNumberText(const QDateTime& when)
{
    // 1 January 1900 at 18:00 is 2 days plus 64,800,000 / 86,400,000 of a day, so 2.75, written
    // "2,75" where the locale has a decimal comma.
    const double days = double(QDate(1899, 12, 30).daysTo(when.date())) + when.time().msecsSinceStartOfDay() / 86400000.0;
    // The locale's decimal separator, never a group separator.
    QString text = QString::number(days, 'g', 15);
    text.replace(QLatin1Char('.'), QLocale().decimalPoint());
    return text;
}

QString TZlUdpListener::PendingText() const
{
    return NewData.GetValue();
}

void TZlUdpListener::StartRecordTimer()
{
    const int interval = Settings.Get()->EndOfRecordTimeout;
    // Stopped first, so that an interval of 0 or less, or a set TerminateThreads, leaves no
    // earlier countdown running.
    recordTimer_.stop();
    if (interval > 0 && !TerminateThreads.load())
        recordTimer_.start(interval);
}

void TZlUdpListener::StopRecordTimer() { recordTimer_.stop(); }

void TZlUdpListener::fileRecord(const QString& record, const QString& timeText)
{
    // The job carries only a plain pointer, so this local must hold the snapshot until FileRecord
    // returns.
    const auto settings = Settings.Get();
    RecordFile::Job job;
    job.settings = settings.get();
    job.record = record;
    // The address is that of the latest datagram, also when the record's text came in several.
    job.peerIp = lastPeer_.GetValue();
    job.timeText = timeText;
    job.decodeRequired = false;
    job.filterPrefix = QString();
    RecordFile::FileRecord(job, UniqueNumber, IncGood);
}

void TZlUdpListener::HandleDatagram(const QByteArray& data, const QString& peerIp)
{
    TSocketListener::ConnectionNumber() = QString::number(UniqueNumber.IncAndGet());
    const QString text = Cp1252::decodeOutside(data);
    lastPeer_.SetValue(peerIp);
    NewData.Append(text);
    emit datagramArrived();
    ServerLog::CurrentLog() = new TLog;
    TSocketListener::LogDetail(QStringLiteral("< ") + ZlText::CutForLog(text, ZlText::TraceCut));
    const QString delimiter = Settings.Get()->EndOfRecordDelimiter;
    try {
        for (;;) {
            QString record;
            bool overLong = false;
            // Here data is the joined buffer, not this datagram, so a delimiter split over two
            // datagrams is still found. With "|" as delimiter, "A|B|C" gives "A", then "B", and
            // leaves "C" for a later datagram or the timer.
            const bool found = NewData.Update([&](QString& data) {
                // An empty delimiter must not be searched for: it would match at 0 and remove
                // nothing, and the loop would never end.
                const qsizetype at = delimiter.isEmpty() ? -1 : data.indexOf(delimiter);
                if (at < 0) {
                    // A buffer that never meets a delimiter is taken as the timer would take it.
                    if (data.size() < kBufferCap)
                        return false;
                    record = std::exchange(data, QString());
                    overLong = true;
                } else {
                    record = data.left(at);
                    data.remove(0, at + delimiter.size());
                }
                return true;
            });
            if (!found)
                break;
            if (record.isEmpty())
                continue;
            if (overLong) {
                TSocketListener::LogDetail(QStringLiteral("- timed out"));
                // With RejectOnTimeout set, the text already taken from the buffer is dropped,
                // with only the log line to show for it.
                if (!Settings.Get()->RejectOnTimeout)
                    fileRecord(record, DayNumberText(QDateTime::currentDateTime()));
                break;
            }
            TSocketListener::LogDetail(QStringLiteral("- end of record found"));
            fileRecord(record, RecordFile::ClockText());
        }
    } catch (const std::exception& e) {
        TSocketListener::LogGeneral(QStringLiteral("Fault: ZLUDPListener.HandleDatagram: ") + QString::fromStdString(e.what()));
    }
    // A caught fault ends up here too, so its lines are still handed over; the pointer is then
    // cleared, as the log has been given away.
    ServerLog::HandOver(ServerLog::CurrentLog());
    ServerLog::CurrentLog() = nullptr;
    TSocketListener::ConnectionNumber().clear();
}

void TZlUdpListener::HandleRecordTimeout()
{
    const QString leftover = NewData.TakeAll();
    ServerLog::CurrentLog() = new TLog;
    bool failed = false;
    if (!leftover.isEmpty()) {
        TSocketListener::LogDetail(QStringLiteral("- timed out"));
        if (!Settings.Get()->RejectOnTimeout) {
            try {
                fileRecord(leftover, DayNumberText(QDateTime::currentDateTime()));
            } catch (const std::exception& e) {
                failed = true;
                TSocketListener::LogGeneral(QStringLiteral("Fault: ZLUDPListener.HandleRecordTimeout: ") +
                                            QString::fromStdString(e.what()));
            }
        }
    }
    ServerLog::HandOver(ServerLog::CurrentLog());
    ServerLog::CurrentLog() = nullptr;
    // After a failure the countdown stays off until the next datagram or activation starts it.
    if (!failed)
        StartRecordTimer();
}
