// zlsetup: makes $ZEPHLINK_HOME ready for a first run of the family on the
// embedded database. Writes the folder values, the run mode "Application"
// and the switches of the scheduler and the sixteen connectors wherever they
// are unset (a value already there is kept), creates the folders and, when
// neither a database file nor a server connection file exists, a new
// database of the current schema. Prints what it did; exits 1 on a failure.
// "--help" says what it would do and where, and writes nothing; any other
// argument is refused (exit 2) before anything is written.
#include "shared/forms/ZlApplication.h"
#include "shared/files/OwnFolder.h"
#include "database/DatabaseCreation.h"
#include "shared/db/DBObject.h"
#include "shared/files/FolderMaker.h"
#include "shared/files/HomeFolders.h"
#include "shared/process/ProcessContext.h"
#include "shared/process/mdlZLCommonProcess.h"
#include "shared/db/RecordSet.h"
#include "shared/registry/Registry.h"
#include "shared/mdlZLCommon.h"
#include "shared/log/mdlZLErrorLogging.h"
#include "shared/registry/mdlZLRegistry.h"
#include "shared/process/ProgramUsage.h"
#include "shared/log/ErrorGuard.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <cstdio>
#include <optional>

namespace {

void say(const QString& text) { std::printf("%s\n", text.toLocal8Bit().constData()); }

// A home whose folders another account or the family's group may write is
// refused, found or made: every program would refuse it at its start.
bool homeSound(unsigned uses)
{
    const QStringList lines = HomeFolders::Refusals(uses);
    for (const QString& line : lines)
        std::fprintf(stderr, "zlsetup: %s\n", line.toLocal8Bit().constData());
    return lines.isEmpty();
}

// Writes the value only where the registry has none.
void putIfUnset(const QString& key, const QString& name, const QString& value)
{
    if (mdlZLRegistry::ValueExists(key, name, HKEY_LOCAL_MACHINE) == QLatin1String("True"))
        return;
    mdlZLRegistry::SetValue(key, name, VbValue(value), REG_SZ);
    say(QStringLiteral("set %1\\%2 = %3").arg(key, name, value));
}

QString withSlash(const QString& path) { return path.endsWith(QLatin1Char('/')) ? path : path + QLatin1Char('/'); }

// The same folder by two names (a link to the home): the one home.
bool sameFolder(const QString& a, const QString& b)
{
    const QString ca = QFileInfo(a).canonicalFilePath();
    return !ca.isEmpty() && ca == QFileInfo(b).canonicalFilePath();
}

// A home copied or restored to another path keeps in its registry the
// folders of its former place, each an absolute path: run so, the copy
// would use the original's database and logs, or a new empty database made
// where the original was. The former place is told by the database folder:
// "<former>/Database/", where <former> is not this home and either holds a
// registry of its own or is gone (a database folder the operator placed
// elsewhere is neither, and stays). The folder values below it then name
// this home's own; a home that lacks its Database/ is refused. Empty with
// nothing moved; the former place with the values moved; nullopt refused.
std::optional<QString> followMovedHome(const QString& home)
{
    using namespace mdlZLRegistry;
    const QString database = QStringLiteral("Database/");
    const QString dbDir = QueryValueLM(ProductKey, QStringLiteral("DB_Dir"));
    if (dbDir.isEmpty() || !withSlash(dbDir).endsWith(QLatin1Char('/') + database))
        return QString();
    const QString former = withSlash(dbDir).chopped(database.size());
    if (former == home || sameFolder(former, home))
        return QString();
    const bool gone = !QFileInfo::exists(former);
    if (!gone && !QFileInfo(former + QStringLiteral("registry/machine.reg")).isFile())
        return QString();
    if (!QFileInfo(home + database).isDir()) {
        const QString line = QStringLiteral("DB_Dir names the database of the home %1 (%2), not one of this home %3: "
                                            "put that home's Database/ into %3, or set DB_Dir in %3registry/machine.reg")
                                 .arg(former, gone ? QStringLiteral("gone") : QStringLiteral("another home"), home);
        std::fprintf(stderr, "zlsetup: %s\n", line.toLocal8Bit().constData());
        return std::nullopt;
    }
    for (const char* name : {"DB_Dir", "Log_Dir", "Archive_Dir", "Backup_Dir", "Prog_Dir"}) {
        const QString key = QLatin1String(name);
        const QString was = QueryValueLM(ProductKey, key);
        if (!withSlash(was).startsWith(former))
            continue;
        const QString now = home + withSlash(was).mid(former.size());
        // A program folder the copy did not bring is left as it is.
        if (key == QLatin1String("Prog_Dir") && !QFileInfo(now).isDir())
            continue;
        SetValue(ProductKey, key, VbValue(now), REG_SZ);
        say(QStringLiteral("set %1\\%2 = %3 (was %4: this home's former place)").arg(ProductKey, key, now, was));
    }
    return former;
}

// The polled folder and the web-form folder the database names, where they
// lie in the home's former place, are this home's own too.
void followMovedFolders(DBObject& db, const QString& former, const QString& home)
{
    for (const char* column : {"rizedavi_path", "zoveracgi_path"}) {
        const QString name = QLatin1String(column);
        auto rs = db.OpenRecordset(QStringLiteral("SELECT \"%1\" FROM \"settings\"").arg(name));
        const QString was = rs->Eof() ? QString() : rs->Fields(0).toText().trimmed();
        rs.reset();
        if (was.isEmpty() || !withSlash(was).startsWith(former))
            continue;
        const QString now = home + withSlash(was).mid(former.size());
        db.Execute(QStringLiteral("UPDATE \"settings\" SET \"%1\" = ?").arg(name), -1, {now});
        say(QStringLiteral("set settings.%1 = %2 (was %3: this home's former place)").arg(name, now, was));
    }
}

QString usage(const QString& home, const QString& bin)
{
    const QString from = qEnvironmentVariableIsEmpty("ZEPHLINK_HOME")
                             ? QStringLiteral("the default, as ZEPHLINK_HOME is not set")
                             : QStringLiteral("from ZEPHLINK_HOME");
    return QStringLiteral("usage: zlsetup [--help]\n"
                       "Prepares a home for a first run of the Zephlink family on the embedded database:\n"
                       "the machine registry's folder values (Prog_Dir, DB_Dir, Log_Dir, Archive_Dir, Backup_Dir),\n"
                       "Run_Type \"Application\" and the switches Sched_Run, Connector1_Run to Connector16_Run and\n"
                       "RizEdavi_Run, the monitor's ZLM_Enabled \"True\" and ZLM_Port 10101 wherever they are unset,\n"
                       "the folders (the mail folders MailIn/, MailOut/ and MailBoxes/ in the database folder\n"
                       "among them), a new database when there is none,\n"
                       "the drop folder Ascii/, the web-form folder Cgi/ and the flag connect.flg. Values already set are kept.\n"
                       "Home: %1 (%2); its settings go into %1registry/machine.reg\n"
                       "Programs: %3")
        .arg(home, from, bin);
}

struct LogsFlushedAtEnd {
    ~LogsFlushedAtEnd() { mdlZLErrorLogging::FlushLogQueues(); }
};

// zlsetup has no one to retry a step for: a failing step ends the setup
// with its reason instead of the common handler's pause and retries.
class EndingReporter : public ErrorReporter {
public:
    void HandleError(const ZlError& e, const QString&) override { throw e; }
};

// The server database the connection file names gets the schema the
// administration program would create there, unless it holds one already.
bool serverSchema(const QString& bin)
{
    ProcessContext& c = ctx();
    c.Prog_Dir = bin;  // the creation scripts lie beside the programs
    try {
        DBObject db;
        CreateNewDatabase(db);
        db.CloseDb();
        say(QStringLiteral("created the schema in the server database of ") + c.DB_Dir +
            QStringLiteral("SqlServerConnectionString.txt"));
    } catch (const ZlError& e) {
        if (e.number == 3204)
            return true;  // a schema is there: it is kept
        const QString line = QStringLiteral("server database not prepared (%1SqlServerConnectionString.txt): %2 %3")
                                 .arg(c.DB_Dir)
                                 .arg(e.number)
                                 .arg(e.description);
        say(line);
        std::fprintf(stderr, "zlsetup: %s\n", line.toLocal8Bit().constData());
        return false;
    }
    return true;
}

}  // namespace

int main(int argc, char** argv)
{
    ZlStartProcess();
    QCoreApplication app(argc, argv);
    ctx().ModuleName = QStringLiteral("ZLSetup");
    const QString home = mdlZLCommon::HomeFolder() + QLatin1Char('/');
    const QString bin = QCoreApplication::applicationDirPath() + QLatin1Char('/');
    // The arguments are judged before anything is written: a mistyped option
    // must not set up a home.
    ProgramUsage::AnswerNoArguments(argc, argv, usage(home, bin));
    mdlZLCommon::ExportHomeFolder();
    // The home first, with the family's mode, by the family's one folder
    // rule: a folder on the way another account or its group may write, or
    // a link there that is not the operator's, would choose the folder that
    // gets the registry, the database and their modes.
    {
        const FolderMaker::Opened opened = FolderMaker::Open(home);
        if (opened.Refused()) {
            // The home's check finds a home not made yet missing, and so
            // names nothing of what refused it: the maker's own line does
            // (the folder on its way, its owner, mode and fix).
            const QString made = HomeFolders::Refusal(opened);
            const QStringList lines = HomeFolders::Refusals(HomeFolders::kAll);
            const QString named = QStringLiteral(" - not used: ") + opened.Path();
            if (std::none_of(lines.cbegin(), lines.cend(), [&](const QString& l) { return l.contains(named); }))
                std::fprintf(stderr, "zlsetup: %s\n", made.toLocal8Bit().constData());
            homeSound(HomeFolders::kAll);
            return 1;
        }
        if (!opened.IsOpen()) {
            say(QStringLiteral("cannot create ") + home);
            return 1;
        }
    }
    // The registry places the other folders: a refused one is not read, and
    // the others are judged at their usual places, so that one run names
    // every folder to mend.
    if (!HomeFolders::Refusals(HomeFolders::Home | HomeFolders::Registry).isEmpty()) {
        homeSound(HomeFolders::kAll);
        return 1;
    }
    using namespace mdlZLRegistry;
    const std::optional<QString> former = followMovedHome(home);
    if (!former)
        return 1;
    CreateKey(ProductKey, HKEY_LOCAL_MACHINE);
    CreateKey(ServicesKey, HKEY_LOCAL_MACHINE);
    putIfUnset(ProductKey, QStringLiteral("Prog_Dir"), bin);
    putIfUnset(ProductKey, QStringLiteral("DB_Dir"), home + QStringLiteral("Database/"));
    putIfUnset(ProductKey, QStringLiteral("Log_Dir"), home + QStringLiteral("Logs/"));
    putIfUnset(ProductKey, QStringLiteral("Archive_Dir"), home + QStringLiteral("Archive/"));
    putIfUnset(ProductKey, QStringLiteral("Backup_Dir"), home + QStringLiteral("Database/Backup/"));
    putIfUnset(ServicesKey, QStringLiteral("Run_Type"), QStringLiteral("Application"));
    putIfUnset(ServicesKey, QStringLiteral("Sched_Run"), QStringLiteral("true"));
    for (int n = 1; n <= 16; ++n)
        putIfUnset(ServicesKey, QStringLiteral("Connector%1_Run").arg(n), QStringLiteral("true"));
    putIfUnset(ServicesKey, QStringLiteral("RizEdavi_Run"), QStringLiteral("true"));
    // The family reports to a monitor on this machine from the first run on.
    CreateKey(MonitorKey, HKEY_LOCAL_MACHINE);
    putIfUnset(MonitorKey, QStringLiteral("ZLM_Enabled"), QStringLiteral("True"));
    putIfUnset(MonitorKey, QStringLiteral("ZLM_Port"), QStringLiteral("10101"));

    LoadSettings();
    ProcessContext& c = ctx();
    // The mail folders live in the database folder: the mail server files
    // received mail in MailIn, delivers MailOut and serves MailBoxes.
    QStringList folders{c.DB_Dir, c.Log_Dir, c.Archive_Dir, c.Backup_Dir};
    if (!c.DB_Dir.isEmpty())
        for (const char* mail : {"MailIn/", "MailOut/", "MailBoxes/"})
            folders.append(c.DB_Dir + QLatin1String(mail));
    // A folder made only inside one the home's rule passes; one refused on
    // the way is named below with the home's others, once each.
    QStringList refused;
    for (const QString& folder : std::as_const(folders)) {
        if (folder.isEmpty())
            continue;
        const FolderMaker::Opened opened = FolderMaker::Open(folder);
        if (opened.Refused()) {
            refused << opened.RefusalLine();
        } else if (!opened.IsOpen()) {
            say(QStringLiteral("cannot create ") + folder);
            return 1;
        }
    }
    // The program folder the registry names too: zephlink would refuse to
    // start anything from one another account or the group may write.
    if (!homeSound(HomeFolders::kAll | HomeFolders::Programs))
        return 1;
    // A folder the home's check does not hold (a backup folder set apart).
    for (const QString& line : std::as_const(refused))
        std::fprintf(stderr, "zlsetup: %s\n", line.toLocal8Bit().constData());
    if (!refused.isEmpty())
        return 1;
    mdlZLErrorLogging::InitLogQueues();
    c.log_to_disk = true;
    // Whichever way the setup ends from here, what it queued reaches its log.
    const LogsFlushedAtEnd flushed;
    EndingReporter reporter;
    SetErrorReporter(&reporter);
    // The connection file as every program takes it: one passed over opens
    // no database, so none is made in its place and the setup fails with
    // its line; a blank one leaves the database to the SQLite file.
    const ConnectionFile::Reading connection = ConnectionFile::Read(c.DB_Dir);
    // Nor is a database made in a folder that cannot be reached now.
    if (connection.FolderHoldsNothing() || connection.FolderUnreachable() || connection.Refused()) {
        const QString& line = connection.Refused() ? connection.line : connection.folderLine;
        std::fprintf(stderr, "zlsetup: %s\n", line.toLocal8Bit().constData());
        return 1;
    }
    if (connection.look == ConnectionFile::Look::Blank)
        say(connection.line);
    const bool server = connection.Server();
    // The SQLite file as every program opens it: a link there that is not
    // followed is neither made over nor taken.
    const ConnectionFile::SqliteLook sqlite = ConnectionFile::SqliteFile(c.DB_Dir);
    if (!server && !sqlite.line.isEmpty()) {
        std::fprintf(stderr, "zlsetup: %s\n", sqlite.line.toLocal8Bit().constData());
        return 1;
    }
    const bool file = sqlite.found;
    if (!server && !file) {
        // The creation scripts lie beside the programs.
        c.Prog_Dir = bin;
        try {
            DBObject db;
            CreateNewDatabase(db);
            db.CloseDb();
        } catch (const ZlError& e) {
            say(QStringLiteral("database not created: %1 %2").arg(e.number).arg(e.description));
            return 1;
        }
        say(QStringLiteral("created ") + c.DB_Dir + QStringLiteral("zephlink.mdb"));
    } else if (server && !serverSchema(bin)) {
        return 1;
    }
    // The ASCII interface polls $ZEPHLINK_HOME/Ascii/ unless a folder is set.
    try {
        DBObject db;
        if (!former->isEmpty())
            followMovedFolders(db, *former, home);
        auto rs = db.OpenRecordset(QStringLiteral("SELECT \"rizedavi_path\", \"zoveracgi_path\" FROM \"settings\""));
        const bool unset = !rs->Eof() && rs->Fields(0).toText().trimmed().isEmpty();
        const bool cgiUnset = !rs->Eof() && rs->Fields(1).toText().trimmed().isEmpty();
        rs.reset();
        // The web-form programs and the web-form interface meet in Cgi/;
        // the interface's switch stays off.
        if (cgiUnset) {
            const QString cgi = home + QStringLiteral("Cgi/");
            // The web server's folder (decision 12's), not the home's.
            FolderMaker::Open(cgi, FolderMaker::kMode, OwnFolder::Rule::Trusted);
            db.Execute(QStringLiteral("UPDATE \"settings\" SET \"zoveracgi_path\" = ?"), -1, {cgi});
            say(QStringLiteral("web-form files go into ") + cgi);
        }
        if (unset) {
            const QString ascii = home + QStringLiteral("Ascii/");
            // The interface and the connectors write into no folder its
            // group may write (FolderMaker's mode), made inside the folders
            // on its way as the drop folders' rule opens them.
            for (const char* sub : {"process", "good", "bad"})
                OwnFolder(ascii + QLatin1String(sub), OwnFolder::Rule::Trusted, FolderMaker::kMode);
            db.Execute(QStringLiteral("UPDATE \"settings\" SET \"rizedavi_path\" = ?, \"rizedavi_enabled\" = TRUE"), -1,
                       {ascii});
            say(QStringLiteral("drop files go into ") + ascii);
        }
        db.CloseDb();
    } catch (const ZlError& e) {
        say(QStringLiteral("polled folder not set: %1 %2").arg(e.number).arg(e.description));
        return 1;
    }
    // No maintenance runs yet: the flag that says so.
    // The flag is believed only as a file of the service's own
    // (OwnFolder::FlagSet): one that is not is named, and replaced by one
    // made by the rule (closed to others whatever the umask).
    const QString flag = c.DB_Dir + QStringLiteral("connect.flg");
    QString refusal;
    if (!server && !OwnFolder::FlagSet(flag, OwnFolder::Rule::Owned, &refusal)) {
        if (!refusal.isEmpty())
            say(refusal);
        const OwnFolder folder(c.DB_Dir);
        if (!folder.IsOpen() || !folder.WriteBytes(QStringLiteral("connect.flg"), QByteArrayLiteral("flag\r\n"), true))
            say(QStringLiteral("connect.flg not made: ") + qt_error_string(errno));
    }
    return 0;
}
