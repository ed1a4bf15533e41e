// The servers' service events (the event log's stand-in): one information
// event with its id goes to syslog(3) under the service's ident, or, when
// ZEPHLINK_EVENT_LOG names a file, is appended there as "<id> <text>" (so
// tests can read it). Failures are passed over.
#pragma once

#include <QString>

namespace EventSink {

void WriteEvent(const QString& ident, int id, const QString& text);

}  // namespace EventSink
