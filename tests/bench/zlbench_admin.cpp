// Benchmark of the administration program on both engines: the start-up road
// to the shown main window with 10,000 recipients (against 2,000 ms), the
// audit list filled and copied with 100,000 rows (against 3,000 ms), and
// audit rows written a second by logchange. Prints each figure with its
// ratio to the limit; no arguments.
#include "bench/BenchPostgres.h"

#include "admin/shell/frmAuditLog.h"
#include "admin/shell/mdlZLAdmin.h"
#include "admin/shell/tadmin.h"
#include "database/DatabaseCreation.h"
#include "shared/process/ProcessContext.h"
#include "shared/registry/mdlZLRegistry.h"
#include "shared/widgets/ZlPrompt.h"

#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QElapsedTimer>
#include <QSqlError>
#include <QTemporaryDir>

#include <cstdio>

namespace {

struct Ended {
    int code;
};

// Answers every box with its first button and closes every waited-for window.
class QuietPrompt : public ZlPrompt {
public:
    ZlAnswer MsgBox(const QString&, ZlButtons buttons, const QString&) override
    {
        return buttons == ZlButtons::YesNo || buttons == ZlButtons::YesNoCancel ? ZlAnswer::Yes : ZlAnswer::OK;
    }
    QString BrowseForFolder(const QString&, const QString&) override { return {}; }
    QString OpenFileName(const QString&, const QString&, const QString&) override { return {}; }
    QString SaveFileName(const QString&, const QString&, const QString&) override { return {}; }
    QAction* PopupMenu(QMenu&, const QPoint&) override { return nullptr; }
    bool ShellOpen(const QString&) override { return true; }
    void SetClipboardText(const QString& text) override { clipboard = text; }
    QString ClipboardText() override { return clipboard; }
    int RunModal(QDialog& dialog) override
    {
        dialog.close();
        return QDialog::Rejected;
    }
    void ShowModeless(QWidget& window) override { window.close(); }
    QString clipboard;
};

void Report(const char* what, double value, const char* unit, double limit)
{
    if (limit > 0)
        std::printf("  %-58s %10.1f %s (limit %.0f %s, ratio %.2f)\n", what, value, unit, limit, unit, value / limit);
    else
        std::printf("  %-58s %10.1f %s\n", what, value, unit);
}

void Fill(DBObject& db, bool pg, const QString& table, const QString& columns, const QString& row, int count)
{
    QStringList batch;
    for (int i = 0; i < count; ++i) {
        batch << row.arg(i);
        if (batch.size() == 500 || i == count - 1) {
            db.Execute(QStringLiteral("INSERT INTO \"%1\" (%2) VALUES %3").arg(table, columns, batch.join(QLatin1Char(','))));
            batch.clear();
        }
    }
    (void)pg;
}

bool RunEngine(const QString& name, const QString& pgInfo)
{
    QTemporaryDir home(QStringLiteral("/tmp/zlbench-admin-XXXXXX"));
    qputenv("ZEPHLINK_HOME", home.path().toUtf8());
    qputenv("HOME", home.path().toUtf8());
    ResetProcessContext();
    ProcessContext& c = ctx();
    c.exitHook = [](int code) { throw Ended{code}; };
    const QString root = home.path() + QLatin1Char('/');
    for (const char* sub : {"Database/Backup", "Logs", "Archive"})
        QDir().mkpath(root + QLatin1String(sub));
    const QString bin = QDir(QCoreApplication::applicationDirPath() + QStringLiteral("/../bin")).absolutePath() + QLatin1Char('/');
    using namespace mdlZLRegistry;
    CreateKey(ProductKey, HKEY_LOCAL_MACHINE);
    CreateKey(ServicesKey, HKEY_LOCAL_MACHINE);
    const auto put = [](const QString& key, const char* value, const QString& text) {
        SetValue(key, QLatin1String(value), VbValue(text), REG_SZ);
    };
    put(ProductKey, "Prog_Dir", bin);
    put(ProductKey, "DB_Dir", root + QStringLiteral("Database/"));
    put(ProductKey, "Log_Dir", root + QStringLiteral("Logs/"));
    put(ProductKey, "Archive_Dir", root + QStringLiteral("Archive/"));
    put(ProductKey, "Backup_Dir", root + QStringLiteral("Database/Backup/"));
    put(ServicesKey, "Run_Type", QStringLiteral("Application"));
    if (!pgInfo.isEmpty()) {
        QFile f(root + QStringLiteral("Database/SqlServerConnectionString.txt"));
        f.open(QIODevice::WriteOnly);
        f.write(pgInfo.toUtf8() + "\r\n");
    }
    c.Prog_Dir = bin;
    c.DB_Dir = root + QStringLiteral("Database/");
    {
        DBObject db;
        if (!CreateNewDatabase(db)) {
            std::printf("%s: the database could not be made\n", qPrintable(name));
            return false;
        }
        Fill(db, !pgInfo.isEmpty(), QStringLiteral("users"), QStringLiteral("\"user\", \"full_name\""),
             QStringLiteral("('user%1', 'Recipient %1')"), 10000);
        Fill(db, !pgInfo.isEmpty(), QStringLiteral("audit"),
             QStringLiteral("\"time_stamp\", \"machine_name\", \"machine_login\", \"zladmin_login\", \"change_object\", "
                            "\"change_type\""),
             QStringLiteral("('2026-01-01 10:00:00', 'bench', 'root', '', 'Recipient:user%1', 'Modified')"), 100000);
        db.CloseDb();
    }
    std::printf("%s\n", qPrintable(name));
    QuietPrompt prompt;
    SetPrompt(&prompt);
    mdlZLAdmin::OwnFolderForTest = bin;
    QElapsedTimer t;
    t.start();
    try {
        mdlZLAdmin::main();
    } catch (const Ended& e) {
        std::printf("  the road ended with %d\n", e.code);
        SetPrompt(nullptr);
        return false;
    }
    QCoreApplication::processEvents();
    Report("road to the shown main window, 10000 recipients (ms)", double(t.elapsed()), "ms", 2000);

    {
        zladmin::frmAuditLog list;
        t.restart();
        list.Load();
        const QString text = list.ClipboardText();
        Report("audit list filled and copied, 100001 rows (ms)", double(t.elapsed()), "ms", 3000);
        if (list.AuditGrid.ListCount() < 100000)
            std::printf("  (the list held only %d rows)\n", list.AuditGrid.ListCount());
        (void)text;
    }
    const int rows = 2000;
    t.restart();
    for (int i = 0; i < rows; ++i)
        mdlZLAdmin::logchange(QStringLiteral("Recipient:bench"), QStringLiteral("Modified"));
    Report("logchange rows a second", rows * 1000.0 / qMax<qint64>(1, t.elapsed()), "rows/s", 0);

    delete zladmin::MainWindow();
    mdlZLAdmin::AdminDb.reset();
    SetPrompt(nullptr);
    return true;
}

}  // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    bool ok = RunEngine(QStringLiteral("SQLite"), QString());
    QTemporaryDir state(QStringLiteral("/tmp/zlbench-admin-pg-XXXXXX"));
    const QString info = BenchPostgres::start(state.path());
    if (info.isEmpty()) {
        std::printf("PostgreSQL: the throw-away cluster did not start\n");
        return 1;
    }
    ok = RunEngine(QStringLiteral("PostgreSQL"), info) && ok;
    BenchPostgres::stop(state.path());
    return ok ? 0 : 1;
}
