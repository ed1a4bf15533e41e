#include "servers/common/EventSink.h"

#include "shared/files/PickedFile.h"

#include <QFile>

#include <syslog.h>

namespace EventSink {

void WriteEvent(const QString& ident, int id, const QString& text)
{
    const QString file = qEnvironmentVariable("ZEPHLINK_EVENT_LOG");
    if (!file.isEmpty()) {
        // The file a person named for the events (a test's or a stand-in
        // for the system log), written with their rights.
        QFile f;
        if (PickedFile::Open(f, file, QIODevice::WriteOnly | QIODevice::Append))
            f.write((QString::number(id) + QLatin1Char(' ') + text + QLatin1Char('\n')).toUtf8());
        return;
    }
    // openlog keeps the pointer: the ident must live as long as the process.
    static QByteArray identBytes;
    identBytes = ident.toUtf8();
    ::openlog(identBytes.constData(), LOG_PID, LOG_DAEMON);
    ::syslog(LOG_INFO, "%d %s", id, text.toUtf8().constData());
    ::closelog();
}

}  // namespace EventSink
