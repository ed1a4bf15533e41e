#include "admin/actions/FileCommands.h"
#include "shared/db/DBObject.h"

#include "admin/actions/NodeActions.h"
#include "admin/shell/mdlZLAdmin.h"
#include "admin/shell/tadmin.h"
#include "admin/tree/TreeRegistry.h"
#include "shared/db/RecordSet.h"
#include "shared/db/mdlDatabase.h"
#include "shared/files/HomeFolders.h"
#include "shared/files/OwnFolder.h"
#include "shared/files/RunFolder.h"
#include "shared/files/ZipArchive.h"
#include "shared/files/FolderMaker.h"
#include "shared/files/mdlZLCommonFiles.h"
#include "shared/log/ErrorGuard.h"
#include "shared/log/HeldLogFolder.h"
#include "shared/log/ZlError.h"
#include "shared/registry/mdlZLRegistry.h"
#include "shared/widgets/ZlPrompt.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

#include <cerrno>
#include <cstring>
#include <memory>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace zladmin::actions {

namespace {

void Busy(bool on)
{
    if (tadmin* main = MainWindow()) {
        if (on)
            main->setCursor(Qt::WaitCursor);
        else
            main->unsetCursor();
    }
    QCoreApplication::processEvents();
}

void ZipFailed(const QString& step, const QString& why)
{
    MsgBox(step + QStringLiteral(" failed: ") + why, ZlButtons::OK, mdlZLAdmin::AppTitle);
}

// The archive closed to others (it may hold scrambled passwords), on the
// file as opened in its folder, never through a link put at its name.
bool CloseArchive(const QString& archive, QString& error)
{
    QString refusal;
    if (OwnFolder::SetFileMode(archive, 0640, OwnFolder::Rule::Family, &refusal))
        return true;
    error = refusal.isEmpty() ? QString::fromLocal8Bit(std::strerror(errno)) : refusal;
    return false;
}

// A private working folder of this run under parent (the database or
// backup folder, made and judged by the home's rule first).
RunFolder WorkFolder(const QString& parent, const char* stem)
{
    return RunFolder(OwnFolder(parent, OwnFolder::Rule::Owned, FolderMaker::kMode), QLatin1String(stem));
}

// Every regular file of folder into the archive; the archive 0640 (it may
// hold scrambled passwords).
bool ZipFolder(const QString& folder, const QString& archive, QString& error)
{
    const OwnFolder work(folder, OwnFolder::Rule::Family);
    if (!work.IsOpen()) {
        error = work.Refused() ? work.RefusalLine() : work.Why();
        return false;
    }
    for (const QString& name : work.FileNames()) {
        if (name.startsWith(QLatin1Char('.')))
            continue;  // a part that was never finished
        // libzip takes paths: the part is read through the folder held.
        const QString held = QStringLiteral("/proc/self/fd/") + QString::number(work.Fd()) + QLatin1Char('/') + name;
        if (!mdlZLCommon::ZipAddFile(archive, held, name, error))
            return false;
    }
    return CloseArchive(archive, error);
}

// The settings export into folder with the given message mode; false (the
// "Not Available" box shown) while no export is registered.
bool ExportAll(QString folder, qint32 messageMode)
{
    mdlZLAdmin::ExportMessagesOption = messageMode;
    if (tree::RunFolderProcedure(QStringLiteral("export_all"), folder))
        return true;
    tree::ShowNotAvailable(QStringLiteral("export_all"));
    return false;
}

bool UsingServerDatabase()
{
    return ConnectionFile::Present(ctx().DB_Dir);
}

}  // namespace

QStringList PurgedLogs()
{
    QStringList names{"zephlink.log", "zlsched.log", "zlgascii.log", "zlgmail.log",
                      "zlgserial.log", "zlgtap.log", "zlgweb.log", "zlgui.log"};
    for (int n = 1; n <= 16; ++n)
        names << QStringLiteral("ZLConnector%1.log").arg(n);
    return names;
}

QStringList ZippedLogs()
{
    QStringList names{"zephlink.log", "zlsched.log", "zlgascii.log", "zlgmail.log", "zlgserial.log", "zlgtap.log",
                      "zlgweb.log",   "smtpin.log",  "smtpout.log",  "popin.log",   "popout.log"};
    for (int n = 1; n <= 16; ++n)
        names << QStringLiteral("zlconnector%1.log").arg(n);
    return names;
}

void OpenFolder(const QString& folder)
{
    // A folder the family's rule does not let the desktop show is said in
    // a box with its line and fix, as this program's other refusals are.
    QString refusal;
    ShellOpenUrl(folder, &refusal);
    if (!refusal.isEmpty()) {
        const QString fixed = HomeFolders::Refusal(OwnFolder(folder, OwnFolder::Rule::Family));
        MsgBox(fixed.isEmpty() ? refusal : fixed, ZlButtons::OK, mdlZLAdmin::AppTitle);
    }
    else if (!Prompt().ShellOpen(folder))
        MsgBox(QStringLiteral("Unable to open ") + folder, ZlButtons::OK, mdlZLAdmin::AppTitle);
    Busy(false);
}

void database_zip()
{
    Busy(true);
    const QString dbDir = ctx().DB_Dir;
    const RunFolder work(WorkFolder(dbDir, "ziptemp"));
    QString error;
    if (!work.IsOpen()) {
        ZipFailed(QStringLiteral("The database zip"), QStringLiteral("no working folder in ") + dbDir +
                                                       QStringLiteral(": ") + work.Failure());
    } else if (UsingServerDatabase()) {
        const QString archive = dbDir + QStringLiteral("zephlink.export.zip");
        if (ExportAll(work.Path(), 3) && !ZipFolder(work.Path(), archive, error))
            ZipFailed(QStringLiteral("Zipping the export into ") + archive, error);
    } else {
        // A copy of the live file could be half a transaction: the engine
        // writes a consistent one.
        const QString copy = work.Path() + QStringLiteral("/zephlink.mdb");
        const QString archive = dbDir + QStringLiteral("zephlink.mdb.zip");
        bool copied = false;
        try {
            mdlZLAdmin::AdminDb->Execute(QStringLiteral("VACUUM INTO ?"), -1, {copy});  // by-path: sqlite: the engine writes its copy into this run's own work folder (0700)
            copied = mdlZLCommon::isfile(copy);
        } catch (const ZlError& e) {
            error = e.description;
        }
        if (!copied)
            ZipFailed(QStringLiteral("Copying the database"), error.isEmpty() ? copy : error);
        else if (!mdlZLCommon::ZipAddFile(archive, copy, QStringLiteral("zephlink.mdb"), error))
            ZipFailed(QStringLiteral("Zipping the database into ") + archive, error);
        else if (!CloseArchive(archive, error))
            ZipFailed(QStringLiteral("Closing ") + archive + QStringLiteral(" to others"), error);
    }
    // The work folder goes with its copy or export when work is released.
    OpenFolder(dbDir);
}

void logs_purge()
{
    mdlZLAdmin::ErrorRetryCount = 0;
    mdlZLAdmin::ErrorWarningCount = 0;
    if (MsgBoxDefaultNo(QStringLiteral("This will purge the contents of ALL log files.  Do you want to proceed?"),
                        QStringLiteral("Purge Logs")) != ZlAnswer::Yes)
        return;
    const mdlZLErrorLogging::HeldLogFolder logs = mdlZLErrorLogging::HeldLogFolder::Open(ctx().Log_Dir);
    for (const QString& name : PurgedLogs()) {
        const QString file = OwnFolder::FindNoCase(ctx().Log_Dir + name);
        if (mdlZLCommon::isfile(file) && !mdlZLCommon::IsSymLink(file))
            logs.Remove(QFileInfo(file).fileName());
    }
}

void logs_zip()
{
    using mdlZLErrorLogging::HeldLogFolder;
    Busy(true);
    const QString folder = ctx().Log_Dir;
    const QString zipName = QStringLiteral("zllogs.zip");
    const QString archive = folder + zipName;
    // Other accounts' programs write logs into this folder: it is held as
    // the home's rule opened it, and libzip, which takes paths, gets paths
    // through the held folder only; what is planted at a log's name (a link,
    // a second name of a file elsewhere) is left out with its line.
    const HeldLogFolder logs = HeldLogFolder::Open(folder);
    QStringList refused;
    if (!logs.IsOpen()) {
        if (!logs.Refusal().isEmpty())
            refused << logs.Refusal();
    } else {
        struct stat st {};
        if (logs.Stat(zipName, st) && !S_ISREG(st.st_mode)) {
            refused << HeldLogFolder::RefusedLogLine(archive, S_ISLNK(st.st_mode));
        } else {
            for (const QString& name : ZippedLogs()) {
                const QString found = QFileInfo(OwnFolder::FindNoCase(folder + name)).fileName();
                if (!logs.Stat(found, st))
                    continue;  // a module that never logged has no file
                if (S_ISLNK(st.st_mode) || !S_ISREG(st.st_mode) || st.st_nlink != 1) {
                    refused << HeldLogFolder::RefusedLogLine(folder + found, S_ISLNK(st.st_mode));
                    continue;
                }
                QString error;
                if (!mdlZLCommon::ZipAddFile(logs.HeldPath(zipName), logs.HeldPath(found), found, error)) {
                    ZipFailed(QStringLiteral("Zipping ") + folder + found + QStringLiteral(" into ") + archive, error);
                    break;
                }
            }
            // Closed to others (it holds what the logs hold), on the archive
            // opened in the folder, never through a link put at its name.
            QString refusal;
            if (!OwnFolder::SetModeAt(logs.Fd(), zipName, 0640, &refusal, folder) && errno != ENOENT)
                refused << (refusal.isEmpty() ? archive + QStringLiteral(": ") + QString::fromLocal8Bit(std::strerror(errno))
                                              : refusal);
        }
    }
    if (!refused.isEmpty())
        MsgBox(refused.join(QLatin1Char('\n')), ZlButtons::OK, mdlZLAdmin::AppTitle);
    OpenFolder(folder);
}

void help_start_remote()
{
    const QString address =
        mdlZLRegistry::QueryValueLM(mdlZLRegistry::ProductKey, QStringLiteral("Remote_Support_URL")).trimmed();
    if (address.isEmpty()) {
        MsgBox(QStringLiteral("No remote support address is set"), ZlButtons::OK, mdlZLAdmin::AppTitle);
        return;
    }
    Prompt().ShellOpen(address);
}

void OfferBackup(const QString& periodName)
{
    if (mdlZLRegistry::GetSetting(QStringLiteral("noadminbackupprompt")).toText().compare(QLatin1String("true"),
                                                                                          Qt::CaseInsensitive) == 0)
        return;
    if (MsgBox(QStringLiteral("The Zephlink database has not been backed up for more than a ") + periodName +
                   QStringLiteral(". Do you want it to be backed up now? (typically only takes a few seconds)"),
               ZlButtons::YesNo, QStringLiteral("Backup Now?")) != ZlAnswer::Yes)
        return;
    try {
        auto rs = mdlZLAdmin::AdminDb->OpenRecordset(QStringLiteral("SELECT \"admin_backup\" FROM \"settings\" LIMIT 1"));
        const qint32 period = rs->Eof() ? 0 : mdlZLAdmin::LeadingNumber(rs->Fields(0).toText());
        rs.reset();
        QCoreApplication::processEvents();
        const QString backupDir = ctx().Backup_Dir;
        const RunFolder work(WorkFolder(backupDir, "temp"));
        if (!work.IsOpen())
            throw ZlError(75, QStringLiteral("Path/File access error: no working folder in ") + backupDir +
                                  QStringLiteral(": ") + work.Failure(),
                          QStringLiteral("OfferBackup"));
        if (!ExportAll(work.Path(), period > 10 ? 3 : 1))
            return;
        const QString archive =
            backupDir + mdlDatabase::NowCorrected().toString(QStringLiteral("yyyyMMdd")) + QStringLiteral("zlbackup.zip");
        QString error;
        if (!ZipFolder(work.Path(), archive, error))
            throw ZlError(75, error, QStringLiteral("OfferBackup"));
    } catch (const ZlError& e) {
        MsgBox(QStringLiteral("The backup failed: ") + QString::number(e.number) + QLatin1Char(' ') + e.description,
               ZlButtons::OK, QStringLiteral("Backup Failed"));
        return;
    }
    MsgBox(QStringLiteral("Backup complete."), ZlButtons::OK, QStringLiteral("Backup Complete"));
}

void RegisterFileCommands()
{
    RegisterCommandOnce(QStringLiteral("database_open_folder"), [] { OpenFolder(ctx().DB_Dir); });
    RegisterCommandOnce(QStringLiteral("logs_open_folder"), [] { OpenFolder(ctx().Log_Dir); });
    RegisterCommandOnce(QStringLiteral("program_open_folder"), [] { OpenFolder(ctx().Prog_Dir); });
    RegisterCommandOnce(QStringLiteral("database_zip"), database_zip);
    RegisterCommandOnce(QStringLiteral("logs_purge"), logs_purge);
    RegisterCommandOnce(QStringLiteral("logs_zip"), logs_zip);
    RegisterCommandOnce(QStringLiteral("help_start_remote"), help_start_remote);
    if (!tree::BackupOfferKnown())
        tree::RegisterBackupOffer(OfferBackup);
}

}  // namespace zladmin::actions
