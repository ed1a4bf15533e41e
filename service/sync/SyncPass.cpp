#include "service/sync/SyncPass.h"

#include "shared/files/OutsideFiles.h"
#include "service/sync/SyncKinds.h"
#include "shared/db/DBObject.h"
#include "shared/db/RecordSet.h"
#include "shared/exchange/ExchangeFileReader.h"
#include "shared/files/OwnFolder.h"
#include "shared/files/mdlZLCommonFiles.h"
#include "shared/log/ZlError.h"
#include "shared/text/mdlZLCommonText.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTime>

#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <new>

namespace zlsync {

namespace {

struct Candidate {
    ImportFile file;
    qint64 mtimeNs;
    QString name;
};

bool flagOf(const RecordSet& rs, const char* column)
{
    return rs.Fields(QLatin1String(column)).toCBool().value_or(false);
}

int numberOf(const RecordSet& rs, const char* column)
{
    return int(rs.Fields(QLatin1String(column)).toCDbl().value_or(0));
}

// The files of folder a pass may take at all (see OutsideFiles::
// ForCandidates, the owner rules on); refusals go to say (when given).
void forImportCandidates(const QString& folder, const QString& pattern, const std::function<void(const QString&)>& say,
                         const OutsideFiles::Candidate& take)
{
    OutsideFiles::ForCandidates(folder, pattern, true, take, [&](const QString& path, OutsideFiles::Refusal why) {
        if (!say)
            return;
        if (why == OutsideFiles::Refusal::GroupOrOthers)
            say(QStringLiteral("Import file is writable by its group or others - skipped: ") + path);
        else if (why == OutsideFiles::Refusal::ForeignOwner)
            say(QStringLiteral("Import file is owned by another account - skipped: ") + path);
    });
}

}  // namespace

bool LookAtImportFiles(const QString& folder, OutsideFiles::StandStill& stillness)
{
    bool secondLookDue = false;
    forImportCandidates(folder, QStringLiteral("*.csv"), {}, [&](const QString& path, const QString&, const struct stat& st) {
        if (!stillness.Whole(path, st))
            secondLookDue = true;
    });
    return secondLookDue;
}

QList<ImportFile> ChooseImportFiles(const QString& folder, const QString& pattern, OutsideFiles::StandStill& stillness,
                              const std::function<void(const QString&)>& log)
{
    std::vector<Candidate> found;
    forImportCandidates(folder, pattern, log, [&](const QString& path, const QString& name, const struct stat& st) {
        // A file written in place under its final name (cp, scp, a share)
        // may be read while its writer is still at it: a file cut at a row's
        // end reads without an error and would remove every row it lacks.
        if (!stillness.Whole(path, st)) {
            if (log)
                log(QStringLiteral("Import file is still being written - left for the next pass: ") + path);
            return;
        }
        found.push_back({{path, st}, qint64(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec, name});
    });
    std::stable_sort(found.begin(), found.end(), [](const Candidate& a, const Candidate& b) {
        return a.mtimeNs != b.mtimeNs ? a.mtimeNs < b.mtimeNs : a.name < b.name;
    });
    QList<ImportFile> files;
    for (const Candidate& c : found)
        files << c.file;
    return files;
}

void ImportPass::Error(const ZlError& e, FileCounts* counts)
{
    Log(QStringLiteral("Error: ") + QString::number(e.number) + QStringLiteral("  ") + e.description +
        QStringLiteral(" - in procedure SyncImport"));
    if (counts)
        counts->rowError = true;
}

bool ImportPass::Guarded(const std::function<void()>& step, FileCounts* counts)
{
    try {
        step();
        return true;
    } catch (const ZlError& e) {
        Error(e, counts);
        return false;
    }
}

void ImportPass::KeepAlive()
{
    const int now = QTime::currentTime().msecsSinceStartOfDay() / 1000;
    if (now - lastKeepAlive_ > 3 || now < lastKeepAlive_) {
        lastKeepAlive_ = now;
        if (env.running)
            env.running();
    }
}

bool ImportPass::readSettings()
{
    return Guarded(
        [&] {
            auto rs = env.db.OpenRecordset(QStringLiteral(
                "SELECT \"import_folder\", \"import_carriers\", \"import_recipients\", \"import_groups\","
                " \"import_security\", \"import_carriers_type\", \"import_recipients_type\", \"import_groups_type\","
                " \"import_security_type\" FROM \"settings\""));
            if (rs->Eof())
                throw ZlError(3021, QStringLiteral("No current record."));
            settings.importFolder = rs->Fields(QStringLiteral("import_folder")).toText();
            settings.carriers = flagOf(*rs, "import_carriers");
            settings.recipients = flagOf(*rs, "import_recipients");
            settings.groups = flagOf(*rs, "import_groups");
            settings.security = flagOf(*rs, "import_security");
            settings.carriersType = numberOf(*rs, "import_carriers_type");
            settings.recipientsType = numberOf(*rs, "import_recipients_type");
            settings.groupsType = numberOf(*rs, "import_groups_type");
            settings.securityType = numberOf(*rs, "import_security_type");
        },
        nullptr);
}

void ImportPass::Run()
{
    if (!readSettings())
        return;
    Yield();
    QString folder = settings.importFolder;
    if (!folder.isEmpty() && !folder.endsWith(QLatin1Char('/')))
        folder += QLatin1Char('/');
    settings.importFolder = folder;
    if (folder.isEmpty() || !mdlZLCommon::isdir(folder)) {
        Log(QStringLiteral("Can't find import folder"));
        return;
    }
    if (!folderUsable())
        return;
    const qint64 passStart = stillness().Now();
    setAsideInterrupted();
    // The first look at every file that came since the last pass, and the
    // wait for the second, so a whole file is read in the pass that finds it.
    if (LookAtImportFiles(folder, stillness()))
        stillness().WaitForSecondLooks();
    Yield();
    bool carrierLists = false, peopleLists = false;
    if (settings.carriers || settings.recipients) {
        carrierLists = Guarded(
            [&] {
                carriers.Load(env.db, QStringLiteral("SELECT \"carrier\" FROM \"carriers\" ORDER BY \"carrier\""));
                Yield();
                templates.Load(env.db,
                               QStringLiteral("SELECT \"name\", \"type\" FROM \"templates\" WHERE (\"type\" = 30)"
                                              " OR (\"type\" = 40)"));
                Yield();
            },
            nullptr);
    }
    if (settings.carriers && carrierLists) {
        ImportKindFiles(*CarriersKind(*this));
        ImportKindFiles(*CarrierTemplatesKind(*this));
    }
    if (settings.recipients || settings.groups) {
        peopleLists = Guarded(
            [&] {
                users.Load(env.db, QStringLiteral("SELECT \"user\", \"group\" FROM \"users\" ORDER BY \"user\""));
                memberships.Load(
                    env.db, QStringLiteral("SELECT \"group\", \"user\" FROM \"groups\" ORDER BY \"group\", \"user\""));
            },
            nullptr);
    }
    if (settings.recipients && carrierLists && peopleLists) {
        ImportKindFiles(*RecipientsKind(*this));
        ImportKindFiles(*RecipientTemplatesKind(*this));
    }
    carriers.Clear();
    templates.Clear();
    if (settings.groups && peopleLists) {
        ImportKindFiles(*GroupHeadersKind(*this));
        ImportKindFiles(*GroupMembersKind(*this));
    }
    if ((settings.recipients || settings.groups) && env.zovera_enabled && env.rebuildWeb)
        env.rebuildWeb();
    if ((settings.recipients || settings.groups) && peopleLists) {
        ImportKindFiles(*MailboxesKind(*this));
        ImportKindFiles(*OnCallKind(*this));
        ImportKindFiles(*AhmKind(*this));
    }
    users.Clear();
    memberships.Clear();
    if (settings.security)
        ImportKindFiles(*SecurityKind(*this));
    stillness().ForgetUnseenSince(passStart);
}

bool ImportPass::folderUsable()
{
    struct stat st {};
    if (!OutsideFiles::LookAt(QDir::cleanPath(settings.importFolder), st))
        return true;  // gone meanwhile: the listing finds nothing
    if (S_ISLNK(st.st_mode)) {
        Log(QStringLiteral("Import folder is a link - import skipped"));
        return false;
    }
    if (OutsideFiles::WritableByGroupOrOthers(st)) {
        Log(QStringLiteral("Import folder is writable by its group or others - import skipped"));
        return false;
    }
    // Whoever else may write a folder on the way could put a folder of their
    // own in the import folder's place, whose files would then pass the owner
    // test: the way is held to the rule of the folders the system writes
    // into (root's or ours, written by nobody else; the operator's own links).
    const OwnFolder way(settings.importFolder, OwnFolder::Rule::Trusted);
    if (way.RefusedOnTheWay()) {
        Log(way.RefusalLine());
        return false;
    }
    return true;
}

void ImportPass::setAsideInterrupted()
{
    const QDir dir(settings.importFolder);
    const QString prefix = QLatin1String(kClaimPrefix);
    for (const QString& name : OutsideFiles::EntryNames(settings.importFolder, prefix + QLatin1Char('*'))) {
        Log(QStringLiteral("Import of a file did not end - set aside: ") + dir.filePath(name.mid(prefix.size())));
        setAside(dir.filePath(name), name.mid(prefix.size()));
    }
    // Failed files a pass could not set aside: their failure was said when
    // it happened; each pass tries again without repeating it.
    const QString unset = QLatin1String(kUnsetPrefix);
    for (const QString& name : OutsideFiles::EntryNames(settings.importFolder, unset + QLatin1Char('*'))) {
        const QString target = OutsideFiles::SetAside(dir.filePath(name), settings.importFolder, name.mid(unset.size()));
        if (!target.isEmpty())
            Log(QStringLiteral("Import file set aside in: ") + target);
    }
}

void ImportPass::ImportKindFiles(ImportKind& kind)
{
    const QList<ImportFile> files =
        ChooseImportFiles(settings.importFolder, QString::fromLatin1(kind.Pattern()), stillness(), env.log);
    Yield();
    for (const ImportFile& file : files)
        importFile(kind, file);
}

void ImportPass::importFile(ImportKind& kind, const ImportFile& file)
{
    const QString& path = file.path;
    const QString name = QFileInfo(path).fileName();
    const QString claim = settings.importFolder + QLatin1String(kClaimPrefix) + name;
    stillness().Forget(path);
    // Read under a hidden name: should the pass never end, the next one finds
    // the file under it and sets it aside instead of failing on it again.
    // Never over a claim an earlier pass left: that file is set aside first.
    if (!OutsideFiles::PlaceNoReplace(path, claim)) {
        Log(QStringLiteral("Unable to claim import file: ") + path + QStringLiteral(" (") +
            QString::fromLocal8Bit(std::strerror(errno)) + QLatin1Char(')'));
        return;
    }
    FileCounts counts;
    bool versionOk = false;
    Log(QString::fromLatin1(kind.ImportingText()) + path);
    try {
        readFile(kind, claim, file, counts, versionOk);
    } catch (const std::bad_alloc&) {
        Error(ZlError(7, QStringLiteral("Out of memory")), &counts);
    } catch (const std::exception& e) {
        Error(ZlError(51, QStringLiteral("Internal error: ") + QString::fromLocal8Bit(e.what())), &counts);
    }
    Yield();
    // A file that failed is kept for a person to look at, and never read
    // again: the rows it still holds may be what its writer meant.
    if (!versionOk || counts.rowError)
        setAside(claim, name);
    else if (!OutsideFiles::RemoveRetry(claim))
        Log(QStringLiteral("Unable to delete import file: ") + path);
    Log(QString::fromLatin1(kind.StatsText()) + QString::number(counts.added) + QStringLiteral(" added, ") +
        QString::number(counts.updated) + QStringLiteral(" updated, ") + QString::number(counts.deleted) +
        QStringLiteral(" deleted"));
    if (counts.rowError)
        Log(kind.LongErrorsLine() ? QStringLiteral("Errors encountered during import - deletion routine skipped")
                                  : QStringLiteral("Errors encountered during import"));
}

void ImportPass::readFile(ImportKind& kind, const QString& claim, const ImportFile& file, FileCounts& counts,
                          bool& versionOk)
{
    const QString& path = file.path;
    kind.BeginFile();
    kind.ScanFile(claim, file.st);
    std::unique_ptr<exchange::ExchangeFileReader> reader;
    Guarded(
        [&] {
            // The claimed name is opened as the file the choice looked at: a
            // link or another file put in its place is not read.
            reader = std::make_unique<exchange::ExchangeFileReader>(claim, &file.st);
            if (reader->AtEnd())
                throw ZlError(62, QStringLiteral("Input past end of file"));
            versionOk = exchange::ExchangeFileReader::VersionOk(reader->ReadFirstLine());
        },
        &counts);
    if (!versionOk) {
        Log(QStringLiteral("No records imported. Invalid input file version or format: ") + path);
    } else {
        QStringList fields;
        const int key = kind.KeyField();
        while (!counts.rowError && !reader->AtEnd()) {
            if (!Guarded([&] { reader->ReadRow(kind.Fields(), fields); }, &counts))
                break;
            fields[key] = mdlZLCommon::TrimWhitespace(fields[key]);
            counts.rowError = fields[key].isEmpty() || fields.last() == exchange::ExchangeFileReader::kNotReadIn;
            if (counts.rowError)
                break;
            if (!kind.IsHeader(fields)) {
                Guarded([&] { kind.Row(fields, counts); }, &counts);
                KeepAlive();
            }
            if (kind.YieldEachRow())
                Yield();
        }
        KeepAlive();
        if (!counts.rowError && kind.RemovalRuns(counts))
            kind.RemoveAbsent(counts);
    }
    if (reader)
        reader->Close();
}

void ImportPass::setAside(const QString& file, const QString& name)
{
    QString why;
    const QString target = OutsideFiles::SetAside(file, settings.importFolder, name, &why);
    if (!target.isEmpty()) {
        Log(QStringLiteral("Import file set aside in: ") + target);
        return;
    }
    // Kept under a name that tells the next pass this was said already;
    // under the claimed name it would read as a pass that never ended.
    const QString kept = settings.importFolder + QLatin1String(kUnsetPrefix) + name;
    const bool renamed = OutsideFiles::PlaceNoReplace(file, kept);
    Log(QStringLiteral("Unable to set import file aside (") + why + QStringLiteral("): ") + (renamed ? kept : file));
}

}  // namespace zlsync
