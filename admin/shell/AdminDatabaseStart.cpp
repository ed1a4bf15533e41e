#include "admin/shell/AdminDatabaseStart.h"

#include "admin/shell/StartupDialogs.h"
#include "admin/shell/frmConnString.h"
#include "admin/shell/mdlZLAdmin.h"
#include "database/DatabaseCompaction.h"
#include "database/DatabaseCreation.h"
#include "database/upgrade/UpgradeCopy.h"
#include "database/upgrade/UpgradeSteps.h"
#include "shared/db/DBObject.h"
#include "shared/db/RecordSet.h"
#include "shared/files/HomeFolders.h"
#include "shared/files/OwnFolder.h"
#include "shared/files/mdlZLCommonFiles.h"
#include "shared/forms/ModuleEntry.h"
#include "shared/log/ZlError.h"
#include "shared/log/frmWarning.h"
#include "shared/process/mdlZLCommonProcess.h"
#include "shared/registry/MachineFileProblem.h"
#include "shared/widgets/ZlPrompt.h"
#include "shared/widgets/ZlStartRefusal.h"

#include <QCoreApplication>
#include <QHash>

#include <cstdio>
#include <optional>
#include <utility>

namespace mdlZLAdmin {

namespace {

QHash<QString, UpgradeStep>& Steps()
{
    static QHash<QString, UpgradeStep> steps;
    return steps;
}

QHash<QString, StepChanges>& Changes()
{
    static QHash<QString, StepChanges> changes;
    return changes;
}

// Each statement of an upgrade may take this long; the program's default of
// a few seconds is for the day's short statements.
constexpr int kStatementSeconds = 600;

// The road's own messages are information boxes.
[[noreturn]] void EndAfter(const QString& text, const QString& title, ZlIcon icon = ZlIcon::Information)
{
    MsgBox(text, ZlButtons::OK, title, icon);
    EndProgram(0);
}

// Where the database the road could not use lies: the server's connection
// file, else the database folder.
QString DatabasePlace()
{
    const ConnectionFile::Reading file = ConnectionFile::Read(ctx().DB_Dir, false);
    return file.look == ConnectionFile::Look::Missing ? ctx().DB_Dir : file.path;
}

// A start that cannot go on with its database: the box for whoever sits at
// the desktop, then the same reason with the place concerned on standard
// error, and a status that says so, for whoever started the program from a
// terminal or a script.
[[noreturn]] void EndStartFailed(const QString& text, const QString& title, ZlIcon icon = ZlIcon::Information)
{
    MsgBox(text, ZlButtons::OK, title, icon);
    ModuleEntry::StartFailure(text, DatabasePlace());
    EndProgram(1);
}

[[noreturn]] void CloseAndEnd(int code = 0)
{
    if (AdminDb)
        AdminDb->CloseDb();
    EndProgram(code);
}

// The errors the road's handler sorts itself, whichever step raised them.
bool RoadSorts(int number) { return number == 3031 || number == 3059 || number == 3356; }

bool AskCreate(const QString& text)
{
    return MsgBox(text, ZlButtons::YesNo, QStringLiteral("Create Database?")) == ZlAnswer::Yes;
}

bool Create()
{
    try {
        return CreateNewDatabase(*AdminDb);
    } catch (const ZlError&) {
        return false;
    }
}

struct ChainRow {
    int below;
    int version;
    QStringList steps;
};

const QList<ChainRow>& Chain()
{
    static const QList<ChainRow> rows = {
        {501, 501, {QStringLiteral("convert500brovato500"), QStringLiteral("convert500to501")}},
        {502, 502, {QStringLiteral("convert501to502")}},
        {503, 503, {QStringLiteral("convert502to503")}},
        {504, 504, {QStringLiteral("convert503to504")}},
        {505, 505, {QStringLiteral("create_audit_table"), QStringLiteral("convert504to505")}},
        {506, 506, {QStringLiteral("convert505to506")}},
        {507, 507, {QStringLiteral("convert506to507")}},
        {508, 508, {QStringLiteral("convert507to508")}},
        {509, 509, {QStringLiteral("convert508to509")}},
        {600, 600, {QStringLiteral("convert509to600")}},
        {650, 650, {QStringLiteral("convert600to650")}},
        {700, 700, {QStringLiteral("convert650to700")}},
        {701, 701, {QStringLiteral("set_dbversion_701")}},
        {800, 800, {QStringLiteral("convert701to800")}},
        {1000, 1000,
         {QStringLiteral("widen_user_id"), QStringLiteral("widen_carrier_login"),
          QStringLiteral("widen_carrier_phone_number"), QStringLiteral("widen_settings_paths"),
          QStringLiteral("widen_dialer_carrier"), QStringLiteral("widen_preset_msg_file"),
          QStringLiteral("convert800to1000"), QStringLiteral("UpdateSettings90to100")}},
    };
    return rows;
}

// The one step the road runs itself: the settings row's version set to 701.
bool SetVersion701(DBObject& db)
{
    db.Execute(QStringLiteral("UPDATE \"settings\" SET \"dbversion\" = 701"));
    return true;
}

UpgradeStep StepOf(const QString& name)
{
    if (name == QLatin1String("set_dbversion_701"))
        return SetVersion701;
    return Steps().value(name);
}

QString MissingStep(int dbversion)
{
    for (const ChainRow& row : Chain())
        if (dbversion < row.below)
            for (const QString& step : row.steps)
                if (!StepOf(step))
                    return step;
    return {};
}

void CompactBeforeUpgrade(frmWarning& progress)
{
    progress.setWindowTitle(QStringLiteral("Upgrade in progress..."));
    progress.message.setText(QStringLiteral("Making backup copy of the database"));
    mdlZLCommon::CenterForm(&progress);
    progress.show();
    QCoreApplication::processEvents();
    const QString tmp = ctx().DB_Dir + QStringLiteral("zledbtmp.mdb");
    if (mdlZLCommon::isfile(tmp))
        OwnFolder(ctx().DB_Dir, OwnFolder::Rule::Family).Remove(QStringLiteral("zledbtmp.mdb"));
    AdminDb->CloseDb();
    // The compaction keeps the old contents in zledbbak.mdb and replaces the
    // file only once the new one is complete, so a failure leaves it as it was.
    if (!mdlDatabase::CompactDatabase())
        EndStartFailed(QStringLiteral("The database was unable to be updated"), QStringLiteral("Update Error"));
    mdlZLCommon::Pause(0.5);
    RoadStep([] { AdminDb->OpenDb(1, true); });
}

QString ErrorBoxText(const ZlError& e)
{
    return QStringLiteral("Error #") + (e.number < 0 ? QString::number(e.number) : QLatin1Char(' ') + QString::number(e.number)) +
           QStringLiteral("  ") + e.description;
}

// The copy comes first: without it nothing is changed.
QString CopyFirst(int dbversion, frmWarning& progress)
{
    progress.message.setText(QStringLiteral("Making backup copy of the database"));
    progress.show();
    QCoreApplication::processEvents();
    try {
        return CopyBeforeUpgrade(*AdminDb, dbversion);
    } catch (const ZlError& e) {
        progress.hide();
        EndStartFailed(QStringLiteral("The database could not be copied before the upgrade: ") + e.description +
                     QStringLiteral(". Nothing was changed."),
                 QStringLiteral("Update Error"));
    }
}

// One step between two row checks; a step that loses or changes a row it
// does not declare fails like a step that raised. last is the check after
// the step before, which nothing has written to since.
bool RunCheckedStep(const QString& name, std::optional<RowCheck>& last)
{
    const StepChanges changes = Changes().value(name);
    const RowCheck before = RowCheck::Take(*AdminDb, changes, last ? &*last : nullptr);
    const bool ok = StepOf(name)(*AdminDb);
    QCoreApplication::processEvents();
    last = RowCheck::Take(*AdminDb, changes);
    const QString difference = before.Difference(*last);
    if (!difference.isEmpty())
        throw ZlError(3000, QStringLiteral("The step did not keep every row: ") + difference, name);
    return ok;
}

// The settings upgrade's writes outside the database (the notification
// files, the report) take the common error road under the procedure's name:
// retried with the reporter's warnings, then its OK/Cancel question, so a
// write that never happens is never reported done. Other steps' actions end
// the program at their first failure.
void RunAfterCommit(const std::function<void()>& action, const QString& step)
{
    if (step != QLatin1String("UpdateSettings90to100")) {
        action();
        return;
    }
    ErrorTries = 0;
    ErrorCycles = 0;
    Guarded("UpdateSettings90to100", action);
}

[[noreturn]] void Upgrade(int dbversion)
{
    zladmin::UnloadStartupWindow();
    const QString question =
        ctx().ArchiveMode
            ? QStringLiteral("The archive database is about to be updated.  CONVERT NOW?")
            : QStringLiteral("Your database is about to be updated. Make sure that all server and lient modules are "
                             "not running, and that you have a backup of zephlink.mdb, before continuing.  CONVERT NOW?");
    if (MsgBox(question, ZlButtons::YesNo, QStringLiteral("Update Database")) != ZlAnswer::Yes)
        EndProgram(0);
    frmWarning progress;
    if (!UsingSqlServer)
        CompactBeforeUpgrade(progress);
    const QString copy = CopyFirst(dbversion, progress);
    UpgradeFailures().clear();
    AfterCommitActions().clear();
    // Every change of every block stands or falls together: a failure leaves
    // the database at the version read, and the next start begins there.
    bool result = true;
    QString current;
    QStringList queuedBy;  // the step that queued each after-commit action
    std::optional<RowCheck> lastCheck;
    try {
        AdminDb->BeginHeld(kStatementSeconds);
        for (const ChainRow& row : Chain()) {
            if (dbversion >= row.below)
                continue;
            progress.message.setText(QStringLiteral("Upgrading db to version %1").arg(row.version));
            QCoreApplication::processEvents();
            for (const QString& name : row.steps) {
                current = name;
                if (name == QLatin1String("UpdateSettings90to100"))
                    progress.message.setText(QStringLiteral("Upgrading registry and template settings"));
                const bool ok = RunCheckedStep(name, lastCheck);
                while (queuedBy.size() < AfterCommitActions().size())
                    queuedBy << name;
                if (name == QLatin1String("convert800to1000") || name.startsWith(QLatin1String("widen_")))
                    result = result && ok;
            }
        }
        AdminDb->CommitHeld();
    } catch (const ZlError& e) {
        AdminDb->RollbackHeld();
        AfterCommitActions().clear();
        progress.hide();  // on the stack: never closed, which would delete it
        MsgBox(ErrorBoxText(e) + QStringLiteral("\r\nThe database was not changed; a copy is in ") + copy, ZlButtons::OK,
               QStringLiteral("ZLAdmin Fatal Error - ") + current);
        CloseAndEnd();
    }
    // What lives outside the database follows the commit; a failure there
    // leaves the upgrade committed and ends the program under its step's name.
    const QList<std::function<void()>> actions = std::exchange(AfterCommitActions(), {});
    for (qsizetype i = 0; i < actions.size(); ++i) {
        try {
            RunAfterCommit(actions[i], queuedBy.value(i));
        } catch (const ZlError& e) {
            progress.hide();
            MsgBox(ErrorBoxText(e), ZlButtons::OK, QStringLiteral("ZLAdmin Fatal Error - ") + queuedBy.value(i));
            CloseAndEnd();
        }
    }
    const QString report = ctx().DB_Dir + QStringLiteral("SettingsUpgradeReport.txt");
    if (mdlZLCommon::isfile(report))
        Prompt().ShellOpen(report);
    progress.hide();  // on the stack, as on the failure roads
    MsgBox(result ? QStringLiteral("The database upgrade was successful !!!")
                  : QStringLiteral("The database upgrade is complete. There were some errors."),
           ZlButtons::OK, QStringLiteral("Database Upgraded"), ZlIcon::Information);
    EndAfter(QStringLiteral("Because your database has been upgraded, Zephlink must be restarted"),
             QStringLiteral("Database Created"));
}

}  // namespace

void RegisterUpgradeStep(const QString& name, UpgradeStep step, StepChanges changes)
{
    Steps().insert(name, std::move(step));
    Changes().insert(name, std::move(changes));
}

void ClearUpgradeSteps()
{
    Steps().clear();
    Changes().clear();
}

void RegisterLibrarySteps()
{
    for (const StepInfo& info : UpgradeStepList())
        if (!Steps().contains(info.name))
            RegisterUpgradeStep(info.name, info.run, info.changes);
    UpgradeWarning = [](const QString& text) {
        MsgBox(text, ZlButtons::OK, QStringLiteral("DB Upgrade Warning Message"));
    };
}

namespace {

// A start that cannot go on: its line in the log, on standard error and in
// the "ZL Admin Not Started" box, then exit status 1.
void refuseStart(const QString& line)
{
    WriteAdminLog(line);
    std::fprintf(stderr, "ZLAdmin: %s\n", line.toLocal8Bit().constData());
    std::fflush(stderr);
    zladmin::UnloadStartupWindow();
    ZlStartRefusal::Show(QStringLiteral("ZL Admin"), {line});
    EndProgram(1);
}

}  // namespace

void RefuseUnusableDatabaseFolder()
{
    const ConnectionFile::Reading file = ConnectionFile::Read(ctx().DB_Dir, false);
    if (!file.FolderHoldsNothing())
        return;
    const QString line = file.folder == ConnectionFile::Folder::Unopenable
                             ? HomeFolders::UnopenableSettingsFolder(ctx().DB_Dir, file.folderLine)
                             : file.folderLine;
    refuseStart(line);
}

void RefuseUnreadRegistry()
{
    const QString line = mdlZLRegistry::MachineFileUnread();
    if (line.isEmpty())
        return;
    refuseStart(line);
}

void RefuseUnreadDatabase()
{
    const ConnectionFile::Reading file = ConnectionFile::Read(ctx().DB_Dir, false);
    QString line;
    if (file.FolderUnreachable())
        line = file.folderLine;
    else if (file.folder == ConnectionFile::Folder::Open && !file.Server() && !file.Refused())
        line = ConnectionFile::SqliteFile(ctx().DB_Dir).line;
    if (line.isEmpty())
        return;
    zladmin::UnloadStartupWindow();
    EndStartFailed(line, QStringLiteral("Database Not Opened"), ZlIcon::Critical);
}

void MendPassedOverConnection()
{
    const ConnectionFile::Reading file = ConnectionFile::Read(ctx().DB_Dir, false);
    if (!file.Refused())
        return;
    WriteAdminLog(file.line);
    std::fprintf(stderr, "ZLAdmin: %s\n", file.line.toLocal8Bit().constData());
    std::fflush(stderr);
    zladmin::UnloadStartupWindow();
    MsgBox(file.line + QStringLiteral("\n\nNo database is opened. The connection page opens so that the file can be "
                                      "written anew."),
           ZlButtons::OK, QStringLiteral("Connection File Passed Over"), ZlIcon::Critical);
    zladmin::frmConnString::RunAlone();
    EndProgram(1);
}

void DatabasePresence()
{
    const bool archive = ctx().ArchiveMode;
    if (ConnectionFile::Present(ctx().DB_Dir)) {
        // A refused password, a cancelled opening and a database held by
        // another program are the road's to sort (the password prompt among
        // them); any other failure of the connection ends here.
        const bool connected = RoadStep([] {
            try {
                AdminDb->OpenDb(0, true);
                return true;
            } catch (const ZlError& e) {
                if (RoadSorts(e.number))
                    throw;
                return false;
            }
        });
        if (!connected)
            EndStartFailed(QStringLiteral("Unable to connect to SQL Server"), QStringLiteral("Connection Error"));
        if (DatabaseStructureExists(*AdminDb))
            return;
        const QString what = archive ? QStringLiteral("The archive database structure") : QStringLiteral("The database structure");
        if (!AskCreate(what + QStringLiteral(" does not appear to exist (if it does, then this could be a permissions "
                                             "problem). Do you want to create it?")))
            EndProgram(0);
        if (!Create())
            EndStartFailed(QStringLiteral("Unable to create the database structure. Check permissions."),
                     QStringLiteral("Creation Failed"));
        return;
    }
    // The SQLite file as the open takes it; a link there that is passed over
    // is no database to create over, and its line says why.
    const ConnectionFile::SqliteLook file = ConnectionFile::SqliteFile(ctx().DB_Dir);
    if (file.found)
        return;
    if (!file.line.isEmpty())
        EndStartFailed(file.line, QStringLiteral("Database Not Opened"), ZlIcon::Critical);
    if (!AskCreate(archive ? QStringLiteral("The archive database does not appear to exist. Do you want to create it?")
                           : QStringLiteral("The database does not appear to exist. Do you want to create it?")))
        EndProgram(0);
    if (!Create())
        EndStartFailed(QStringLiteral("Unable to create the database. Check permissions."), QStringLiteral("Creation Failed"));
}

StartSettings OpenStartDatabase()
{
    return RoadStep([] {
        if (!AdminDb->IsOpen())
            AdminDb->OpenDb(1, true);
        StartSettings s;
        {
            auto version = AdminDb->OpenRecordset(QStringLiteral("SELECT \"dbversion\" FROM \"settings\""));
            if (version->Eof())
                return s;
            s.dbversion = version->Fields(QStringLiteral("dbversion")).toCLng().value_or(0);
        }
        // An older version lacks some of these; it is upgraded and the
        // program ends before they are needed.
        if (s.dbversion < 1000)
            return s;
        auto rs = AdminDb->OpenRecordset(QStringLiteral(
            "SELECT \"rizedavi_path\", \"zoveracgi_path\", \"admin_security\" FROM \"settings\""));
        if (rs->Eof())
            return s;
        s.rizedavi_path = rs->Fields(QStringLiteral("rizedavi_path")).toText();
        s.zoveracgi_path = rs->Fields(QStringLiteral("zoveracgi_path")).toText();
        s.admin_security = rs->Fields(QStringLiteral("admin_security")).toCBool().value_or(false);
        return s;
    });
}

void CheckDatabaseVersion(int dbversion)
{
    RegisterLibrarySteps();
    const QString conflict = QStringLiteral("DATABASE VERSION CONFLICT");
    if (dbversion < 500) {
        MsgBox(QStringLiteral("Your current database is not compatible with this version of Zephlink.\r\nPlease "
                              "rename the existing 'zephlink.mdb' file and restart this program"),
               ZlButtons::OK, conflict, ZlIcon::Information);
        CloseAndEnd();
    }
    if (dbversion >= 1000) {
        if (const UpgradeStep widen = StepOf(QStringLiteral("widen_message_pin")))
            RoadStep([&] { widen(*AdminDb); });
        return;
    }
    if (!MissingStep(dbversion).isEmpty()) {
        MsgBox(QStringLiteral("The upgrade from version %1 is not available in this version.").arg(dbversion),
               ZlButtons::OK, conflict, ZlIcon::Information);
        CloseAndEnd();
    }
    Upgrade(dbversion);
}

void RoadError(const ZlError& error)
{
    switch (error.number) {
    case 3031: {
        MsgBox(QStringLiteral("A password is required for the database"), ZlButtons::OK,
               QStringLiteral("Invalid Password"), ZlIcon::Information);
        zladmin::frmEnterPassword prompt;
        prompt.Load();
        Prompt().RunModal(prompt);
        if (DialogCancelled)
            EndProgram(0);
        return;
    }
    case 3059:
        EndProgram(0);
    case 3170:
        // An old engine's file: nothing here may touch it.
        if (AdminDb)
            AdminDb->CloseDb();
        EndStartFailed(error.description, QStringLiteral("Database Format"), ZlIcon::None);
    case 3356:
        EndStartFailed(error.description, QStringLiteral("Database In Use"), ZlIcon::None);
    default:
        HandleError(error, QStringLiteral("Procedure: main"));
    }
}

}  // namespace mdlZLAdmin
