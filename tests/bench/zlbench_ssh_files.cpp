// Benchmark of the file carriers: 2,000 rows delivered by zlconnector2's
// SendFile into one folder (files per second from the first sent row to the
// last), beside a plain loop that writes the same texts in the same folder
// as a temporary file, fsyncs and renames it. Prints both and the ratio;
// exit 1 when not every row went out as a file.
#include "tests/bench/BenchConnector.h"

#include <QFile>

#include <fcntl.h>
#include <unistd.h>

namespace {

// The plain client: temp-write, fsync, rename, files per second.
double plainLoop(const QString& folder, const QStringList& texts)
{
    QElapsedTimer t;
    t.start();
    int n = 0;
    for (const QString& text : texts) {
        const QByteArray temp = QFile::encodeName(folder + QStringLiteral("/.plain%1.part").arg(n));
        const QByteArray final = QFile::encodeName(folder + QStringLiteral("/plain%1.txt").arg(n++));
        const int fd = ::open(temp.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
        const QByteArray bytes = text.toLatin1();
        if (fd < 0 || ::write(fd, bytes.constData(), size_t(bytes.size())) != bytes.size() || ::fsync(fd) != 0 ||
            ::close(fd) != 0 || ::rename(temp.constData(), final.constData()) != 0)
            return 0;
    }
    return texts.size() / (t.elapsed() / 1000.0);
}

}  // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const int rows = argc > 1 ? std::max(2, std::atoi(argv[1])) : 2000;
    BenchConnector::Home home("ZLBenchFiles");
    if (!home.ok())
        return 2;
    const QString folder = home.path(QStringLiteral("out"));
    QDir().mkpath(folder);
    home.db().Execute(QStringLiteral("INSERT INTO \"users\" (\"user\", \"full_name\") VALUES ('ops', 'Operations')"));
    home.db().Execute(QStringLiteral("INSERT INTO \"carriers\" (\"carrier\", \"dial_type\", \"modem_settings\", "
                                     "\"phone_number\", \"retries\", \"message_limit\", \"max_pin_length\", \"maxchars\") "
                                     "VALUES ('BFILE', 'fil', '.txt', ?, 0, 0, 0, 0)"),
                      -1, {folder});
    QStringList texts;
    for (int i = 0; i < rows; ++i)
        texts << QStringLiteral("Disk %1 full on host %2").arg(i).arg(i % 17);
    home.queue(QStringLiteral("BFILE"), QStringLiteral("ops"), texts);
    const double run = home.Deliver(QStringLiteral("BFILE"), rows);
    const int files = int(QDir(folder).entryList({QStringLiteral("ZLBenchFiles*"), QStringLiteral("ZLConnector2*")},
                                                 QDir::Files)
                              .size());
    const double plain = plainLoop(folder, texts);
    std::printf("delivery files: %d rows, %.1f files/s by SendFile, %.1f files/s by a plain write-fsync-rename loop, "
                "ratio %.3f\n",
                rows, run, plain, plain > 0 ? run / plain : 0.0);
    if (files != rows) {
        std::fprintf(stderr, "%d files for %d rows\n", files, rows);
        return 1;
    }
    return run > 0 ? 0 : 1;
}
