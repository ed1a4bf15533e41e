// The libpq settings every server connection gets unless its connection text
// sets them: TCP keepalive, the user time-out (ms) and the connect time-out
// (s). A server whose host is gone without a word (no FIN, no reset) is then
// met within about 20 s as a lost connection, with its line and the
// reconnect, instead of a wait of minutes in libpq with no line.
#pragma once

#include <QList>

#include <utility>

namespace PostgresWaitBounds {

inline const QList<std::pair<const char*, const char*>>& Defaults()
{
    static const QList<std::pair<const char*, const char*>> bounds = {
        {"keepalives", "1"},       {"keepalives_idle", "5"},        {"keepalives_interval", "5"},
        {"keepalives_count", "3"}, {"tcp_user_timeout", "20000"}, {"connect_timeout", "15"}};
    return bounds;
}

}  // namespace PostgresWaitBounds
