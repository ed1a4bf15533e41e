#include "service/sync/SyncPass.h"

#include "service/sync/SyncKinds.h"
#include "shared/db/DBObject.h"
#include "shared/db/RecordSet.h"
#include "shared/exchange/ExchangeFileReader.h"
#include "shared/files/mdlZLCommonFiles.h"
#include "shared/log/ZlError.h"
#include "shared/text/mdlZLCommonText.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTime>

#include <sys/stat.h>

#include <algorithm>

namespace zlsync {

namespace {

struct Candidate {
    QString path;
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

}  // namespace

bool WritableByOthers(const QString& path)
{
    struct stat st {};
    if (::lstat(QFile::encodeName(path).constData(), &st) != 0)
        return false;
    return (st.st_mode & S_IWOTH) != 0;
}

QStringList ChooseImportFiles(const QString& folder, const QString& pattern,
                              const std::function<void(const QString&)>& log)
{
    const QRegularExpression match(QRegularExpression::wildcardToRegularExpression(pattern),
                                   QRegularExpression::CaseInsensitiveOption);
    QDir dir(folder);
    std::vector<Candidate> found;
    // Hidden names are the writers' temporary files (".carriers7.csv.part").
    const QStringList names = dir.entryList(QDir::Files | QDir::System, QDir::Name);
    for (const QString& name : names) {
        if (name.startsWith(QLatin1Char('.')) || !match.match(name).hasMatch())
            continue;
        const QString path = dir.filePath(name);
        struct stat st {};
        if (::lstat(QFile::encodeName(path).constData(), &st) != 0 || !S_ISREG(st.st_mode))
            continue;  // a link or anything but a plain file is never read
        if (st.st_mode & S_IWOTH) {
            if (log)
                log(QStringLiteral("Import file is writable by others - skipped: ") + path);
            continue;
        }
        found.push_back({path, qint64(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec, name});
    }
    std::stable_sort(found.begin(), found.end(), [](const Candidate& a, const Candidate& b) {
        return a.mtimeNs != b.mtimeNs ? a.mtimeNs < b.mtimeNs : a.name < b.name;
    });
    QStringList paths;
    for (const Candidate& c : found)
        paths << c.path;
    return paths;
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
    if (WritableByOthers(folder)) {
        Log(QStringLiteral("Import folder is writable by others - import skipped"));
        return;
    }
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
}

void ImportPass::ImportKindFiles(ImportKind& kind)
{
    const QStringList files =
        ChooseImportFiles(settings.importFolder, QString::fromLatin1(kind.Pattern()), env.log);
    Yield();
    for (const QString& path : files)
        importFile(kind, path);
}

void ImportPass::importFile(ImportKind& kind, const QString& path)
{
    FileCounts counts;
    Log(QString::fromLatin1(kind.ImportingText()) + path);
    kind.BeginFile();
    bool versionOk = false;
    {
        std::unique_ptr<exchange::ExchangeFileReader> reader;
        Guarded(
            [&] {
                reader = std::make_unique<exchange::ExchangeFileReader>(path);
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
    Yield();
    if (!versionOk)
        moveBadFile(path);
    else if (!mdlZLCommon::DeleteFileRetry(path, 3, 0.5))
        Log(QStringLiteral("Unable to delete import file: ") + path);
    Log(QString::fromLatin1(kind.StatsText()) + QString::number(counts.added) + QStringLiteral(" added, ") +
        QString::number(counts.updated) + QStringLiteral(" updated, ") + QString::number(counts.deleted) +
        QStringLiteral(" deleted"));
    if (counts.rowError)
        Log(kind.LongErrorsLine() ? QStringLiteral("Errors encountered during import - deletion routine skipped")
                                  : QStringLiteral("Errors encountered during import"));
}

void ImportPass::moveBadFile(const QString& path)
{
    // A file of another version may be the only copy of what its writer
    // meant: it is set aside for a person to look at, never deleted unread.
    const QString badFolder = settings.importFolder + QStringLiteral("bad/");
    QDir().mkpath(badFolder);
    const QString name = QFileInfo(path).fileName();
    QString target = badFolder + name;
    for (int n = 1; QFileInfo::exists(target); ++n)
        target = badFolder + name + QLatin1Char('.') + QString::number(n);
    if (QFile::rename(path, target))
        Log(QStringLiteral("Import file set aside in: ") + target);
    else if (!mdlZLCommon::DeleteFileRetry(path, 3, 0.5))
        Log(QStringLiteral("Unable to delete import file: ") + path);
}

}  // namespace zlsync
