// Benchmark of the interface settings pages on both engines: the mail
// page's Enable For Everyone for 10,000 recipients and 1,000 groups against
// the same inserts from a plain client (python3's sqlite3, psql) in one
// transaction (ratio target at least 0.3); the lookup table's Apply of
// 10,000 pairs against the plain client's insert of them (at least 0.5); the
// web page's Disable and Enable For Everyone over 10,000 page folders
// against a plain loop of the same renames (at least 0.5). Prints each
// figure; no arguments.
#include "bench/BenchAdminRoad.h"
#include "bench/BenchPostgres.h"

#include "admin/interfaces/InterfacePages.h"
#include "admin/interfaces/edit_roverid.h"
#include "admin/interfaces/edit_zovera.h"
#include "admin/interfaces/frmLookup.h"
#include "admin/shell/mdlZLAdmin.h"
#include "admin/shell/tadmin.h"
#include "shared/db/mdlDatabase.h"
#include "shared/webpages/WebPages.h"

#include <QElapsedTimer>
#include <QProcess>
#include <QTemporaryDir>

#include <cstdio>

namespace {

using namespace BenchAdmin;

const int kRecipients = BenchSmoke::Size(10000, 200);
const int kGroups = BenchSmoke::Size(1000, 20);
const int kPairs = BenchSmoke::Size(10000, 200);
const int kPages = BenchSmoke::Size(10000, 200);

QStringList Keys(const char* stem, int count)
{
    QStringList keys;
    for (int i = 0; i < count; ++i)
        keys << QLatin1String(stem) + QString::number(i);
    return keys;
}

void FillUsers(DBObject& db)
{
    const QString no = db.Engine() == SqlEngine::Postgres ? QStringLiteral("FALSE") : QStringLiteral("0");
    const QString yes = db.Engine() == SqlEngine::Postgres ? QStringLiteral("TRUE") : QStringLiteral("1");
    Fill(db, QStringLiteral("users"), QStringLiteral("\"user\", \"group\""), QStringLiteral("('user%1', ") + no + ')',
         kRecipients);
    Fill(db, QStringLiteral("users"), QStringLiteral("\"user\", \"group\""), QStringLiteral("('group%1', ") + yes + ')',
         kGroups);
}

// The statements as a plain client sends them, one transaction.
QString Script(const QStringList& statements)
{
    return QStringLiteral("BEGIN;\n") + statements.join(";\n") + ";\nCOMMIT;\n";
}

// Runs the script through python3's sqlite3 or psql; its milliseconds, -1 on failure.
double PlainClient(const QString& pgInfo, const QString& script, const QString& root)
{
    QFile f(root + QStringLiteral("plain.sql"));
    f.open(QIODevice::WriteOnly);
    f.write(script.toUtf8());
    f.close();
    QProcess p;
    QElapsedTimer t;
    t.start();
    if (pgInfo.isEmpty())
        p.start(QStringLiteral("python3"),
                {QStringLiteral("-c"),
                 QStringLiteral("import sqlite3,sys\nc=sqlite3.connect(sys.argv[1], isolation_level=None)\n"
                                "c.executescript(open(sys.argv[2]).read())\n"),
                 root + QStringLiteral("Database/zephlink.mdb"), f.fileName()});
    else
        p.start(QStringLiteral("psql"), {pgInfo, QStringLiteral("-q"), QStringLiteral("-v"),
                                         QStringLiteral("ON_ERROR_STOP=1"), QStringLiteral("-f"), f.fileName()});
    if (!p.waitForFinished(600000) || p.exitCode() != 0) {
        std::printf("  plain client failed: %s\n", p.readAllStandardError().constData());
        return -1;
    }
    return double(t.elapsed());
}

void Ratio(const char* what, double plainMs, double pageMs, double target, bool& ok)
{
    const double ratio = plainMs / qMax(1.0, pageMs);
    std::printf("  %-58s %10.2f (target at least %.2f)\n", what, ratio, target);
    ok = ok && plainMs >= 0 && BenchSmoke::Limit(ratio >= target);
}

void EnableForEveryone(const QString& pgInfo, const QString& root, bool& ok)
{
    const QStringList recipients = Keys("user", kRecipients);
    const QStringList groups = Keys("group", kGroups);
    QElapsedTimer t;
    t.start();
    const qint32 skipped = zladmin::edit_roverid::EnableForEveryone(recipients, groups);
    const double pageMs = double(t.elapsed());
    mdlZLAdmin::HideWait();
    ok = ok && skipped == 0;
    mdlZLAdmin::AdminDb->Execute(QStringLiteral("DELETE FROM \"mailboxes\""));
    QStringList statements;
    const QString f = mdlDatabase::SqlFalse();
    for (const QString& key : recipients + groups)
        statements
            << QStringLiteral(
                   "INSERT INTO \"mailboxes\" (\"zluser\", \"mailuser\", \"local_mailbox\", \"password\", "
                   "\"server\", \"remove\", \"domain_mailbox\", \"uidl\") SELECT '%1', '%1', %2, '', '', %2, '', "
                   "'' WHERE NOT EXISTS (SELECT 1 FROM \"mailboxes\" WHERE \"server\" = '' AND (\"zluser\" = "
                   "'%1' OR \"mailuser\" = '%1'))")
                   .arg(key, f);
    statements << QStringLiteral("UPDATE \"users\" SET \"mail_service\" = ") + mdlDatabase::SqlTrue();
    const double plainMs = PlainClient(pgInfo, Script(statements), root);
    Report("Enable For Everyone, 10000 recipients + 1000 groups (ms)", pageMs, "ms", 0);
    Report("the same inserts from a plain client (ms)", plainMs, "ms", 0);
    Ratio("ratio plain / page", plainMs, pageMs, 0.3, ok);
}

void LookupApply(const QString& pgInfo, const QString& root, bool& ok)
{
    mdlZLAdmin::ParseField = 11;
    double pageMs = 0;
    {
        zladmin::frmLookup dialog(zladmin::MainWindow());
        dialog.Load();
        for (int i = 0; i < kPairs; ++i)
            zladmin::AddCells(dialog.LookupGrid, {QStringLiteral("in%1").arg(i), QStringLiteral("out %1").arg(i)});
        QElapsedTimer t;
        t.start();
        dialog.btnApply_Click();
        pageMs = double(t.elapsed());
    }
    QStringList statements{QStringLiteral("DELETE FROM \"lookup\" WHERE \"module\" = 11")};
    for (int i = 0; i < kPairs; ++i)
        statements << QStringLiteral(
                          "INSERT INTO \"lookup\" (\"module\", \"data_in\", \"data_out\") VALUES (11, "
                          "'in%1', 'out %1')")
                          .arg(i);
    const double plainMs = PlainClient(pgInfo, Script(statements), root);
    Report("frmLookup Apply, 10000 pairs (ms)", pageMs, "ms", 0);
    Report("the same inserts from a plain client (ms)", plainMs, "ms", 0);
    Ratio("ratio plain / page", plainMs, pageMs, 0.5, ok);
}

void WebPages10000(const QString& root, bool& ok)
{
    const QString pages = root + QStringLiteral("www/");
    const QStringList keys = Keys("user", kPages);
    for (const QString& key : keys)
        WebPages::WritePage(pages, key, QStringLiteral("<p>page</p>"));
    QElapsedTimer t;
    t.start();
    zladmin::edit_zovera::ForEveryone(false, pages, keys, {});
    zladmin::edit_zovera::ForEveryone(true, pages, keys, {});
    const double pageMs = double(t.elapsed());
    mdlZLAdmin::HideWait();
    // The plain loop: the same renames and copy, nothing checked.
    t.restart();
    for (const QString& key : keys) {
        const QString folder = pages + key + QLatin1Char('/');
        QFile::remove(folder + QStringLiteral("disabled"));
        QFile::rename(folder + QStringLiteral("default.htm"), folder + QStringLiteral("disabled"));
        QFile::remove(folder + QStringLiteral("index.htm"));
    }
    for (const QString& key : keys) {
        const QString folder = pages + key + QLatin1Char('/');
        QFile::rename(folder + QStringLiteral("disabled"), folder + QStringLiteral("default.htm"));
        QFile::copy(folder + QStringLiteral("default.htm"), folder + QStringLiteral("index.htm"));
    }
    const double plainMs = double(t.elapsed());
    Report("web Disable + Enable For Everyone, 10000 pages (ms)", pageMs, "ms", 0);
    Report("a plain loop of the same renames (ms)", plainMs, "ms", 0);
    Ratio("ratio plain / page", plainMs, pageMs, 0.5, ok);
}

bool RunEngine(const QString& name, const QString& pgInfo)
{
    AdminRoad road("ifpages", name, pgInfo, FillUsers);
    if (!road.Start())
        return false;
    const QString& root = road.root;
    bool ok = true;
    EnableForEveryone(pgInfo, root, ok);
    LookupApply(pgInfo, root, ok);
    WebPages10000(root, ok);
    return ok;
}

}  // namespace

int main(int argc, char** argv) { return BenchAdmin::RunBothEngines(argc, argv, "ifpages", RunEngine); }
