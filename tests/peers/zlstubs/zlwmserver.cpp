// A captioned window for tests: zlwmserver --caption C [--answer N]
// Listens as window C, appends "message wParam data" per message to
// $ZEPHLINK_HOME/wm.log, answers N (default 0), and ends on WM_CLOSE.
// Prints "ready" once it listens.
#include "shared/forms/WindowMessages.h"

#include <QCoreApplication>
#include <QFile>
#include <QTimer>

#include <cstdio>

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    QString caption = QStringLiteral("ZL DB Monitor");
    quint32 answer = 0;
    for (int i = 1; i + 1 < args.size(); ++i) {
        if (args[i] == QLatin1String("--caption"))
            caption = args[++i];
        else if (args[i] == QLatin1String("--answer"))
            answer = args[++i].toUInt();
    }
    const QString log = qEnvironmentVariable("ZEPHLINK_HOME") + QStringLiteral("/wm.log");
    WindowEndpoint window(caption, [&](quint32 message, quint32 wParam, const QByteArray& data) {
        QFile f(log);
        if (f.open(QIODevice::Append)) {
            f.write(QByteArray::number(message) + ' ' + QByteArray::number(wParam) + ' ' + data + '\n');
        }
        if (message == WindowMessages::WM_CLOSE)
            QTimer::singleShot(0, &app, &QCoreApplication::quit);
        return answer;
    });
    if (!window.listen()) {
        std::printf("cannot listen\n");
        return 1;
    }
    std::printf("ready\n");
    std::fflush(stdout);
    return app.exec();
}
