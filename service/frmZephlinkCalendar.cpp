// The tail of every main pass: the log settings, the minute-counted export
// and import, the daily archive ten minutes into the day, and the hourly log
// ping that renews the database connection. The archive makes sure of its
// folder first and marks the messages archived only once their file lies in
// it, so a missing folder or a failed copy loses no message: they wait for
// the next day's run.
#include "service/frmZephlink.h"

#include "shared/db/DBObject.h"
#include "shared/process/ProcessContext.h"
#include "shared/db/mdlDatabase.h"
#include "shared/files/OwnFolder.h"
#include "shared/mdlZLCommon.h"
#include "shared/log/mdlZLErrorLogging.h"

void frmZephlink::Calendar()
{
    step([&] {
        if (!SettingsRs || SettingsRs->Eof())
            return;
        ctx().log_to_disk = sflag("log_to_disk");
        ctx().log_level = SettingsRs->Fields(QStringLiteral("log_level")).toCLng().value_or(0);
    });
    auto number = [&](const char* column) {
        if (!SettingsRs || SettingsRs->Eof())
            return 0;
        return int(SettingsRs->Fields(QLatin1String(column)).toCLng().value_or(0));
    };
    QDateTime now = NowCorrected();
    if (now.time().minute() != LastMinute) {
        ExportMinutes += 1;
        if (sflag("export_enabled") && ExportMinutes >= number("export_time")) {
            ExportMinutes = 0;
            RunExport();
        }
        ImportMinutes += 1;
        if (sflag("import_enabled") && ImportMinutes >= number("import_time")) {
            ImportMinutes = 0;
            log("detail", QStringLiteral("Running synchronization import routine"));
            SyncImport();
            log("detail", QStringLiteral("Finished synchronization import routine"));
        }
        LastMinute = NowCorrected().time().minute();
    }
    now = NowCorrected();
    if (now.date().day() != LastDay && now.time().minute() >= 10) {
        LastDay = now.date().day();
        RunArchive();
    }
    now = NowCorrected();
    if (now.time().hour() != LastHour) {
        LastHour = now.time().hour();
        freeTickRecordSets();
        try {
            FreeDb();
        } catch (const ZlError&) {
        }
        log("detail", QStringLiteral("Log ping..."));
        mdlZLCommon::Pause(3);
        mdlZLErrorLogging::ClearMonitorTargets();
    }
}

namespace {
const char* const kExportKinds[] = {"carriers",  "carrier-templates", "recipients", "recipient-templates",
                                    "group-headers", "group-members", "mailboxes", "oncall",
                                    "adhocmap",  "security"};
}  // namespace

void frmZephlink::RunExport()
{
    log("detail", QStringLiteral("Running synchronization export routine"));
    if (TempDir.IsOpen()) {
        bool carriers = false, recipients = false, groups = false, security = false;
        QString folders[9];
        step([&] {
            CalendarRs.reset();
            CalendarRs = db().OpenRecordset(QStringLiteral(
                "SELECT \"export_folder1\", \"export_folder2\", \"export_folder3\", \"export_folder4\","
                " \"export_folder5\", \"export_folder6\", \"export_folder7\", \"export_folder8\", \"export_carriers\","
                " \"export_recipients\", \"export_groups\", \"export_security\", \"export_messages\""
                " FROM \"settings\""));
            if (CalendarRs->Eof())
                return;
            auto f = [&](const char* c) { return CalendarRs->Fields(QLatin1String(c)).toCBool().value_or(false); };
            carriers = f("export_carriers");
            recipients = f("export_recipients");
            groups = f("export_groups");
            security = f("export_security");
            for (int k = 1; k <= 8; ++k)
                folders[k] = mdlDatabase::NzText(CalendarRs->Fields(QStringLiteral("export_folder%1").arg(k)));
        });
        qint32 run = 0;
        step([&] { run = mdlDatabase::GetUniqueId(db()); });
        auto work = [&](const char* kind) {
            return WorkFile(QLatin1String(kind) + QString::number(run) + QStringLiteral(".tmp"));
        };
        if (carriers) {
            ExportCarriers(work("carriers"));
            ExportCarrierTemplates(work("carrier-templates"));
        }
        if (recipients) {
            ExportRecipients(work("recipients"));
            ExportRecipientTemplates(work("recipient-templates"));
        }
        if (groups)
            ExportGroups(work("group-headers"), work("group-members"));
        if (recipients || groups) {
            ExportMailboxes(work("mailboxes"));
            ExportOnCall(work("oncall"));
            ExportAhm(work("adhocmap"));
        }
        if (security)
            ExportSecurity(work("security"));
        for (int k = 1; k <= 8; ++k)
            CopyExportFiles(WorkFile(QString()), folders[k], run);
        for (const char* kind : kExportKinds)
            TempDir.Remove(QLatin1String(kind) + QString::number(run) + QStringLiteral(".tmp"));
    }
    log("detail", QStringLiteral("Finished synchronization export routine"));
}

void frmZephlink::RunArchive()
{
    bool archive = false;
    qint32 after = 0;
    step([&] {
        CalendarRs.reset();
        CalendarRs = db().OpenRecordset(QStringLiteral("SELECT \"archive_db\", \"archive_after\" FROM \"settings\""));
        if (CalendarRs->Eof())
            return;
        archive = CalendarRs->Fields(QStringLiteral("archive_db")).toCBool().value_or(false);
        after = CalendarRs->Fields(QStringLiteral("archive_after")).toCLng().value_or(0);
    });
    if (!archive)
        return;
    log("detail", QStringLiteral("Updating archive database"));
    if (!TempDir.IsOpen())
        return;
    const QString name = mdlZLCommon::UniqueName();
    struct Kind {
        const char* kind;
        const char* failure;
    };
    const Kind kinds[] = {{"carriers", "Unable to copy carriers archive file to: "},
                          {"recipients", "Unable to copy recipients archive file to: "},
                          {"group-headers", "Unable to copy group headers archive file to: "},
                          {"group-members", "Unable to copy group members archive file to: "},
                          {"messages", "Unable to copy messages archive file to: "}};
    auto work = [&](const char* kind) { return WorkFile(QLatin1String(kind) + name + QStringLiteral(".tmp")); };
    const QString archiveDir = ctx().Archive_Dir;
    // The archive import trusts what lies there; a folder others may write
    // could hand it any file, or swap a copy once it is in place. Walked and
    // made one folder at a time, never through a link but the operator's own
    // (see OwnFolder), and opened once, so the copies land in what was opened
    // even if the folder is swapped for a link meanwhile.
    OwnFolder archiveFolder;
    if (!archiveDir.isEmpty()) {
        archiveFolder = OwnFolder(archiveDir, OwnFolder::Rule::Trusted, 0755);
        // One the service may not open (another account's) is named with
        // the system's cause, as a refused one with the rule's.
        if (archiveFolder.Refused())
            log("detail", QStringLiteral("Archive folder ") + archiveFolder.Why() + QStringLiteral(": ") + archiveDir);
        else if (!archiveFolder.IsOpen() && !archiveFolder.Missing())
            log("detail", QStringLiteral("Archive folder cannot be opened (") + archiveFolder.Why() +
                              QStringLiteral("): ") + archiveDir);
    }
    if (archiveFolder.IsOpen()) {
        archiveFolder.RemoveAbandonedParts(true);
        ExportCarriers(work("carriers"));
        ExportRecipients(work("recipients"));
        ExportGroups(work("group-headers"), work("group-members"));
        const QList<qint64> selected = ExportMessages(work("messages"), after);
        for (const Kind& k : kinds) {
            const QString file = work(k.kind);
            if (!mdlZLCommon::isfile(file))
                continue;
            if (!archiveFolder.CopyFromPath(file, QLatin1String(k.kind) + name + QStringLiteral(".csv"))) {
                log("detail", QLatin1String(k.failure) + archiveDir);
                continue;
            }
            if (qstrcmp(k.kind, "messages") == 0)
                MarkMessagesArchived(selected);
        }
    } else {
        log("detail", QStringLiteral("Unable to move messages to archive"));
    }
    for (const Kind& k : kinds)
        TempDir.Remove(QLatin1String(k.kind) + name + QStringLiteral(".tmp"));
}
