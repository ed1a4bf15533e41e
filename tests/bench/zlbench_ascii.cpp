// Benchmarks of the ASCII interface on SQLite: a drop pass of 100 files with
// three recipients each (files per second; the run fails unless one pass
// takes all 100), FindPattern with single wildcards over a 32,000-character
// piece (time per call) and the rebuild of the Recipients list for 10,000
// users (ms per rebuild).
#include "bench/BenchSmoke.h"
#include "database/DatabaseCreation.h"
#include "inputs/ascii/Acceptance.h"
#include "inputs/ascii/RizEdaviReaders.h"
#include "inputs/ascii/RizEdaviState.h"
#include "shared/db/DBObject.h"
#include "shared/process/ProcessContext.h"
#include "shared/registry/Registry.h"
#include "shared/text/mdlZLCommonPattern.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <memory>
#include "support/FixtureModes.h"
#include "support/paths/TestPaths.h"

namespace {

QString g_home;
std::unique_ptr<DBObject> g_db;
bool g_failed = false;
const int kUsers = BenchSmoke::Size(10000, 500);
const int kPasses = BenchSmoke::Size(5, 1);

// A wrong result skips the benchmark and fails the run.
void fail(benchmark::State& st, const char* why)
{
    g_failed = true;
    st.SkipWithError(why);
}

void setUpDatabase()
{
    ctx().DB_Dir = g_home + QStringLiteral("/Database/");
    FixtureModes::Folder(ctx().DB_Dir);
    ctx().Prog_Dir = ZlTestPaths::BinDir() + QLatin1Char('/');  // the creation scripts, as installed
    g_db = std::make_unique<DBObject>();
    if (!CreateNewDatabase(*g_db))
        qFatal("database creation failed");
    for (const char* u : {"john", "mary", "joe"})
        g_db->Execute(QStringLiteral("INSERT INTO \"users\" (\"user\", \"ascii_service\") VALUES (?, TRUE)"), -1,
                      {QString::fromLatin1(u)});
}

void BM_DropPass(benchmark::State& st)
{
    RizEdaviState state;
    state.db = g_db.get();
    state.rizedavi_path = g_home + QStringLiteral("/P/");
    for (const char* sub : {"P/process", "P/bad", "P/good"})
        FixtureModes::Folder(g_home + QLatin1Char('/') + QLatin1String(sub));
    state.SendNotifications = [](const QString&, const QString&, const QString&, bool, const QString&) {};
    for (auto _ : st) {
        st.PauseTiming();
        for (int i = 0; i < 100; ++i) {
            QFile f(state.rizedavi_path + QStringLiteral("f%1.asc").arg(i));
            f.open(QIODevice::WriteOnly);
            f.write("john,mary;joe\r\nbench\r\nServer down on host 17\r\n");
        }
        st.ResumeTiming();
        RizEdavi::check_for_messages(state);
        st.PauseTiming();
        if (!QDir(state.rizedavi_path).entryList({QStringLiteral("*.asc")}, QDir::Files).isEmpty())
            fail(st, "one pass did not take all 100 files");
        st.ResumeTiming();
    }
    st.counters["files/s"] = benchmark::Counter(100.0 * st.iterations(), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_DropPass)->Unit(benchmark::kMillisecond)->Iterations(kPasses);

void BM_FindPatternSingleWildcards(benchmark::State& st)
{
    QString target(32000, QLatin1Char('a'));
    target.replace(31990, 5, QStringLiteral("xbycz"));
    const mdlZLCommon::PatternSymbols sym;
    for (auto _ : st) {
        QString pattern = QStringLiteral("x?y?z");
        QString match;
        benchmark::DoNotOptimize(mdlZLCommon::FindPattern(pattern, target, match, sym));
    }
}
BENCHMARK(BM_FindPatternSingleWildcards)->Unit(benchmark::kMicrosecond);

void BM_RecipientsRebuild(benchmark::State& st)
{
    g_db->Transaction([&] {
        for (int i = 0; i < kUsers; ++i)
            g_db->Execute(QStringLiteral("INSERT INTO \"users\" (\"user\", \"ascii_service\") VALUES (?, TRUE)"), -1,
                          {QStringLiteral("user%1").arg(i, 5, 10, QLatin1Char('0'))});
    });
    RizEdaviState state;
    state.db = g_db.get();
    for (auto _ : st)
        RizEdavi::UpdateIntegrationRecipients(state);
    const int n = int(Registry::ForRoot(HKEY_LOCAL_MACHINE)->Values(QStringLiteral("SOFTWARE\\Tessarin\\Transfer\\Recipients")).size());
    if (n < kUsers)
        fail(st, "the list is incomplete");
}
BENCHMARK(BM_RecipientsRebuild)->Unit(benchmark::kMillisecond)->Iterations(kPasses);

}  // namespace

int main(int argc, char** argv)
{
    QTemporaryDir dir;
    g_home = dir.path();
    qputenv("ZEPHLINK_HOME", g_home.toUtf8());
    qputenv("HOME", g_home.toUtf8());
    QCoreApplication app(argc, argv);
    ctx().ModuleName = QStringLiteral("ZLGAscii");
    ctx().log_to_disk = false;
    setUpDatabase();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    g_db.reset();
    return g_failed ? 1 : 0;
}
