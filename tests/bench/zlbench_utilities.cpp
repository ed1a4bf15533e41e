// The version reader's speed: VersionInfo loads a second over 2,000 program
// files (the program folder's programs and libraries, copied into a folder
// of the run), beside readelf -n over the same files in the same run, and
// their ratio. The restart's downtime is measured by the restart tests'
// scenario, not here.
//
//   build/bench/zlbench_utilities [files]
#include "utilities/verpeek/VersionInfo.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <cstdio>

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const int count = argc > 1 ? QString::fromLocal8Bit(argv[1]).toInt() : 2000;
    const QString bin = QCoreApplication::applicationDirPath() + QStringLiteral("/../bin/");
    QStringList sources;
    for (const QFileInfo& f : QDir(bin).entryInfoList(QDir::Files | QDir::Executable))
        if (f.size() > 0 && !f.isSymLink())
            sources << f.filePath();
    if (sources.isEmpty()) {
        std::fprintf(stderr, "zlbench_utilities: no programs in %s\n", qPrintable(bin));
        return 1;
    }
    QTemporaryDir dir;
    QStringList files;
    for (int i = 0; i < count; ++i) {
        const QString to = dir.path() + QStringLiteral("/p%1").arg(i);
        // Links keep the folder small: the reader opens each name afresh.
        if (!QFile::link(sources[i % sources.size()], to))
            return 1;
        files << to;
    }
    QElapsedTimer clock;
    clock.start();
    int read = 0;
    for (const QString& f : files) {
        VersionInfo v;
        try {
            v.setFileName(f);
            read += v.FileVersion().isEmpty() ? 0 : 1;
        } catch (const VersionInfoError&) {
        }
    }
    const double ours = files.size() / qMax(0.001, clock.elapsed() / 1000.0);
    clock.restart();
    constexpr int kBatch = 200;  // readelf takes many files at once, as a plain client would
    for (int i = 0; i < files.size(); i += kBatch) {
        QProcess readelf;
        readelf.setStandardOutputFile(QProcess::nullDevice());
        readelf.start(QStringLiteral("readelf"), QStringList{QStringLiteral("-n")} + files.mid(i, kBatch));
        readelf.waitForFinished(600000);
    }
    const double theirs = files.size() / qMax(0.001, clock.elapsed() / 1000.0);
    std::printf("VersionInfo  %10.0f files/s  (%d of %lld with a version)\n", ours, read,
                static_cast<long long>(files.size()));
    std::printf("readelf -n   %10.0f files/s\n", theirs);
    std::printf("ratio VersionInfo/readelf: %.2f\n", ours / theirs);
    return 0;
}
