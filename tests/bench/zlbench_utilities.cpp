// The version reader's speed: VersionInfo loads a second over 2,000 program
// files (the program folder's programs and libraries, copied into a folder
// of the run), beside readelf -n over the same files in the same run, and
// their ratio. Then the restart's downtime over the real family (SQLite, a
// program folder and a home of the run): from the end of the last old
// program of the restart's watch list (connector 16 is killed some 1.5 s
// after connector 1, 0.1 s apart) to the new connector's first "Module
// Started", against the fixed 10 s wait plus a cold start of the family
// measured in the same run.
//
//   build/bench/zlbench_utilities [files]
#include "utilities/verpeek/VersionInfo.h"
#include "utilities/zlrestart/mdlRestart.h"

#include "shared/db/DBObject.h"
#include "shared/registry/mdlZLRegistry.h"
#include "support/FixtureModes.h"
#include "support/ProgramProcesses.h"
#include "support/Wait.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <cstdio>

#include <csignal>
#include <poll.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace {

int versionLoads(const QString& bin, int count)
{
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

// The family in a program folder and a home of its own, so that the
// restart's process scan sees nothing of other runs.
class Family {
public:
    explicit Family(const QString& bin) : prog_(root_.path() + QStringLiteral("/prog/"))
    {
        home_ = root_.path() + QStringLiteral("/home");
        FixtureModes::Folder(prog_);
        FixtureModes::Folder(home_);
        qputenv("ZEPHLINK_HOME", home_.toUtf8());
        qputenv("HOME", home_.toUtf8());
        qputenv("ZEPHLINK_UNIT_DIR", (root_.path() + QStringLiteral("/units")).toUtf8());
        for (const char* f : {"zephlink", "zlsched", "zlconnector", "zlsetup", "zlrestart", "zldbmonitor",
                              "create-database-jet-1000.sql", "create-database-sql-1000.sql"}) {
            const QString to = prog_ + QLatin1String(f);
            ok_ = ok_ && QFile::copy(bin + QLatin1String(f), to);
            QFile::setPermissions(to, QFile::permissions(bin + QLatin1String(f)) | QFileDevice::ExeOwner);
        }
        for (int n = 1; ok_ && n <= 16; ++n)
            ok_ = QFile::link(QStringLiteral("zlconnector"), prog_ + QStringLiteral("zlconnector%1").arg(n));
    }
    ~Family()
    {
        if (ok_ && QFileInfo::exists(home_ + QStringLiteral("/Database/zephlink.mdb"))) {
            DBObject db;
            db.Execute(QStringLiteral("UPDATE \"control\" SET \"zephlink_run\" = FALSE"));
            waitFor([&] { return pids().isEmpty(); }, 60000);
        }
        EndEveryProcessIn(prog_);
    }
    bool setUp()
    {
        if (!ok_)
            return false;
        QProcess setup;
        setup.start(prog_ + QStringLiteral("zlsetup"), {});
        if (!setup.waitForFinished(120000) || setup.exitCode() != 0)
            return false;
        mdlZLRegistry::LoadSettings();
        DBObject db;
        db.Execute(QStringLiteral("UPDATE \"settings\" SET \"log_level\" = 3, \"log_to_disk\" = TRUE"));
        return true;
    }
    // Started detached: the restart program ends the first service itself.
    bool start(const char* program) const
    {
        return QProcess::startDetached(prog_ + QLatin1String(program), {}, home_);
    }
    // The processes whose argv[0] lies in the program folder (and is name).
    QList<qint64> pids(const QString& name = QString()) const
    {
        return ProgramProcesses::Ids(ProgramProcesses::Find(prog_, name, true));
    }
    qsizetype connectorStarts() const
    {
        QFile f(home_ + QStringLiteral("/Logs/ZLConnector1.log"));
        return f.open(QIODevice::ReadOnly) ? f.readAll().count("Module Started (v") : 0;
    }

private:
    QTemporaryDir root_;
    QString prog_;
    QString home_;
    bool ok_ = true;
};

// Blocks until every one of pids has ended (a pidfd reads ready at the
// end), or ms have passed; false at the deadline.
bool waitForEnds(const QList<qint64>& pids, int ms)
{
    QElapsedTimer clock;
    clock.start();
    for (qint64 pid : pids) {
        const int fd = int(::syscall(SYS_pidfd_open, pid_t(pid), 0));
        if (fd < 0)
            continue;  // already gone
        pollfd p{fd, POLLIN, 0};
        const int left = int(qMax<qint64>(0, ms - clock.elapsed()));
        const int r = ::poll(&p, 1, left);
        ::close(fd);
        if (r <= 0)
            return false;
    }
    return true;
}

int restartDowntime(const QString& bin)
{
    Family family(bin);
    if (!family.setUp()) {
        std::fprintf(stderr, "zlbench_utilities: the family could not be set up\n");
        return 1;
    }
    QElapsedTimer clock;
    clock.start();
    if (!family.start("zephlink") || !waitFor([&] { return family.connectorStarts() >= 1; }, 180000)) {
        std::fprintf(stderr, "zlbench_utilities: connector 1 did not start\n");
        return 1;
    }
    const double cold = clock.elapsed() / 1000.0;
    // The scheduler comes up before connector 1, connectors 2 to 16 after
    // it; the restart should find them all, and the downtime starts when
    // the last of them has been killed.
    waitFor([&] {
        return !family.pids(QStringLiteral("zlsched")).isEmpty() && !family.pids(QStringLiteral("zlconnector16")).isEmpty();
    }, 60000);
    QList<qint64> old;
    for (const QString& name : mdlRestart::WatchList())
        old << family.pids(name);
    if (!family.start("zlrestart") || !waitForEnds(old, 120000)) {
        std::fprintf(stderr, "zlbench_utilities: the old family did not end\n");
        return 1;
    }
    clock.restart();
    if (!waitFor([&] { return family.connectorStarts() >= 2; }, 180000)) {
        std::fprintf(stderr, "zlbench_utilities: connector 1 did not come back\n");
        return 1;
    }
    const double downtime = clock.elapsed() / 1000.0;
    const double limit = 10.0 + cold;
    std::printf("cold start of the family  %6.2f s (to connector 1's \"Module Started\")\n", cold);
    std::printf("restart downtime          %6.2f s (last old watched program ended to the new \"Module Started\")\n",
                downtime);
    std::printf("limit 10 s + cold start   %6.2f s\n", limit);
    std::printf("ratio downtime/limit: %.2f\n", downtime / limit);
    return 0;
}

}  // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const int count = argc > 1 ? QString::fromLocal8Bit(argv[1]).toInt() : 2000;
    const QString bin = QCoreApplication::applicationDirPath() + QStringLiteral("/../bin/");
    const int versions = versionLoads(bin, count);
    return versions != 0 ? versions : restartDowntime(bin);
}
