// The alert hand-off: each alert becomes a Transfer message entry (the next free name Alert1 to
// Alert32000, created new-only) for the ASCII interface to queue, after starting the hand-over's
// StartCommand when it is not running (once a minute at most; one program path, never a shell),
// and optionally the warning popup. Datagram alerts pass a limiter first (a text once in 60 s, 30
// entries in any 60 s), as any host can send datagrams. A lost entry is told in one stderr line.
#pragma once

#include <QList>
#include <QString>

#include <functional>

namespace ZLMonitor_Module {

enum class AlertSource { Monitor, Datagram };

inline qint32 alert_number = 0;

void SendAlert(const QString& text, AlertSource source = AlertSource::Monitor);

// Milliseconds of a steady clock; tests set their own.
inline std::function<qint64()> alertClockMs;
// Where the lines for lost or held alerts go (stderr unless told).
inline std::function<void(const QString&)> alertNotice;

// The limiter of datagram-raised alerts, one per process.
class AlertLimiter {
public:
    static constexpr qint64 kWindowMs = 60000;
    static constexpr int kMostPerWindow = 30;
    // True when the text may become an entry now (and counts it).
    bool Admit(const QString& text, qint64 nowMs);
    int Dropped() const { return dropped_; }
    // True at most once a minute while alerts are held, for the notice line.
    bool NoticeDue(qint64 nowMs);
    void Reset() { *this = AlertLimiter{}; }

private:
    void forget(qint64 nowMs);
    QList<QPair<qint64, QString>> admitted_;
    qint64 lastNoticeMs_ = -kWindowMs;
    int dropped_ = 0;
};

AlertLimiter& alert_limiter();
// Starts of StartCommand are at most one a minute; tests reset it.
void ResetAlertHandOff();

}  // namespace ZLMonitor_Module
