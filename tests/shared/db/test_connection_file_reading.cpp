// The one answer to "what does the database folder hold" (ConnectionFile),
// on both engines' folders: the folder is judged first and named as the
// folder with its own cause (missing, refused by the rule, or not to be
// opened by this account), never as a file inside it; then the connection
// file (missing, taken, blank, passed over, unreadable, or a text libpq
// would take only in part). What the answer says is what the open does. And
// the SQLite file: a link at its name is followed only as the home's
// folders follow one (the operator's, to a file in a folder held to the
// same rule), and what the look refuses is never opened, what it finds is
// what opens.
#include "support/DbTest.h"
#include "support/FixtureModes.h"
#include "support/Plantings.h"

#include "shared/db/ConnectionFile.h"
#include "shared/forms/ModuleEntry.h"
#include "shared/log/mdlZLErrorLogging.h"
#include "shared/process/ProcessContext.h"

#include <QFile>
#include <QFileInfo>
#include <QScopeGuard>
#include <QSqlQuery>

#include <functional>

#include <cerrno>
#include <cstring>
#include <sys/fsuid.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr uid_t kOther = Plantings::kOtherAccount;

// What an open of the folder's database gave.
struct Opened {
    bool opened = false;
    bool server = false;
    int number = 0;
    QString description;
    QString source;
    QString file;  // DbFile() after the open
};

// The file system seen as another account (setfsuid: this thread's checks
// only), for as long as it lives; nothing when the tests do not run as root.
class AsOtherAccount {
public:
    explicit AsOtherAccount(bool wanted) : on_(wanted && ::geteuid() == 0)
    {
        if (on_)
            ::setfsuid(kOther);
    }
    ~AsOtherAccount()
    {
        if (on_)
            ::setfsuid(0);
    }
    AsOtherAccount(const AsOtherAccount&) = delete;
    AsOtherAccount& operator=(const AsOtherAccount&) = delete;

private:
    bool on_;
};

class ConnectionFileReading : public DbTest {
protected:
    void SetUp() override
    {
        DbTest::SetUp();
        ctx().pauseHook = [](double) {};
        ctx().log_level = 2;
        ctx().log_to_disk = true;
        mdlZLErrorLogging::OwnLogQueue().clear();
    }
    QString connectionFile() const { return dbDir() + ConnectionFile::Name(); }
    int logCount(const QString& line) const
    {
        int n = 0;
        for (const QString& l : mdlZLErrorLogging::OwnLogQueue())
            n += l.contains(line) ? 1 : 0;
        return n;
    }
    static Opened open()
    {
        Opened o;
        DBObject db;
        try {
            o.opened = db.OpenDb(0, false);
            o.server = ctx().SqlServerMode;
        } catch (const ZlError& e) {
            o.number = e.number;
            o.description = e.description;
            o.source = e.source;
        }
        o.file = db.DbFile();
        db.CloseDb();
        return o;
    }
    // The connection text that logs into a server on this engine's fixture:
    // its own database, or on the SQLite fixture's folder the cluster's.
    QByteArray serverWords() const
    {
        return pg() ? connectionText().toUtf8() : (clusterConnInfo() + QStringLiteral(" dbname=postgres")).toUtf8();
    }
    // A SQLite file of its own at target, and none at the folder's name
    // (the fixture's removed with its journals): what a link may lead to.
    void sqliteFileAt(const QString& target)
    {
        ASSERT_TRUE(FixtureModes::Folder(QFileInfo(target).absolutePath()));
        for (const char* side : {"", "-wal", "-shm", "-journal"})
            ::unlink(QFile::encodeName(dbDir() + QStringLiteral("zephlink.mdb") + QLatin1String(side)).constData());
        {
            QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("zl-target"));
            db.setDatabaseName(target);
            ASSERT_TRUE(db.open());
            QSqlQuery(db).exec(QStringLiteral("CREATE TABLE \"probe\" (\"n\" INTEGER)"));
            db.close();
        }
        QSqlDatabase::removeDatabase(QStringLiteral("zl-target"));
    }
};

// The folder before its file: one that is not there holds nothing and opens
// the road of a folder without a database (no line: the start's own road
// says so); one the rule refuses or this account may not open holds no
// file for it, whatever stands inside (the fixture's database, of either
// engine), and every answer names the folder with its cause: the reading's
// line (logged once however often the program opens), the refusal a start
// gives, and the open's error (70, the folder as its source). Nothing opens,
// the SQLite file no more than the server.
TEST_P(ConnectionFileReading, TheFolderIsJudgedBeforeItsFile)
{
    const QString plain = path(QStringLiteral("plain"));
    writeFile(plain, "not a folder");
    const struct Case {
        const char* what;
        std::function<QString()> folder;  // the DB_Dir it leaves; empty to skip
        ConnectionFile::Folder state;
        bool asOther;
        QString line;  // the folder's line, up to its owner and mode where it has them
        int error;
    } cases[] = {
        {"a folder that is not there", [this] { return path(QStringLiteral("Nowhere/Database/")); },
         ConnectionFile::Folder::Missing, false, QString(), 0},
        {"a folder its group may write",
         [this] { return ::chmod(QFile::encodeName(dbDir()).constData(), 0770) == 0 ? dbDir() : QString(); },
         ConnectionFile::Folder::Refused, false,
         QStringLiteral("Folder is writable by its group - not used: ") + dbDir() + QStringLiteral(" (owner "), 0},
        {"a file on the way to the folder", [&plain] { return plain + QStringLiteral("/Database/"); },
         ConnectionFile::Folder::Unopenable, false,
         QStringLiteral("Folder cannot be opened (Not a directory) - not used: ") + plain + QStringLiteral("/Database/"),
         ENOTDIR},
        {"a folder this account may not search",
         [this] { return ::geteuid() == 0 ? dbDir() : QString(); },  // taking another account's view takes root
         ConnectionFile::Folder::Unopenable, true,
         QStringLiteral("Folder cannot be opened (Permission denied) - not used: ") + dbDir(), EACCES},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_EQ(::chmod(QFile::encodeName(dbDir()).constData(), 0755), 0);
        const QString folder = c.folder();
        if (folder.isEmpty())
            continue;
        ctx().DB_Dir = folder;
        mdlZLErrorLogging::OwnLogQueue().clear();
        const AsOtherAccount view(c.asOther);
        const ConnectionFile::Reading r = ConnectionFile::Read(folder);
        EXPECT_EQ(r.folder, c.state);
        EXPECT_TRUE(r.folderLine.startsWith(c.line)) << r.folderLine.toStdString();
        EXPECT_EQ(r.folderLine.isEmpty(), c.line.isEmpty()) << r.folderLine.toStdString();
        if (c.state == ConnectionFile::Folder::Refused) {
            EXPECT_TRUE(r.folderLine.contains(QStringLiteral("; fix: chmod g-w,o-w ") + dbDir())) << r.folderLine.toStdString();
        }
        EXPECT_EQ(r.folderError, c.error);
        // Nothing of the file: the folder holds none for this account.
        EXPECT_EQ(r.look, ConnectionFile::Look::Missing);
        EXPECT_TRUE(r.line.isEmpty());
        EXPECT_FALSE(r.Server());
        EXPECT_FALSE(r.Refused());
        EXPECT_EQ(r.FolderHoldsNothing(), c.state != ConnectionFile::Folder::Missing);
        EXPECT_FALSE(ConnectionFile::Present(folder));
        EXPECT_FALSE(ConnectionFile::DatabaseIn(folder));
        EXPECT_FALSE(ConnectionFile::SqliteFile(folder).found);
        EXPECT_EQ(ConnectionFile::RefusalIn(folder), r.folderLine);
        for (int again = 0; again < 2; ++again) {
            const Opened o = open();
            EXPECT_FALSE(o.opened);
            EXPECT_TRUE(o.file.isEmpty() || c.state == ConnectionFile::Folder::Missing) << o.file.toStdString();
            if (c.state == ConnectionFile::Folder::Missing) {
                EXPECT_EQ(o.number, 3024) << o.description.toStdString();
                continue;
            }
            EXPECT_EQ(o.number, 70);
            EXPECT_EQ(o.description, r.folderLine);
            EXPECT_EQ(o.source, folder);
            // The creation's road takes the same answer.
            int number = 0;
            try {
                ConnectionFile::ServerDatabase(folder);
            } catch (const ZlError& e) {
                number = e.number;
            }
            EXPECT_EQ(number, 70);
        }
        if (!r.folderLine.isEmpty()) {
            EXPECT_EQ(logCount(r.folderLine), 1);
        }
    }
}

// A folder whose walk fails with the system's error, as a network or FUSE
// mount gives it (the errno put in the walk's place: no disk here fails on
// demand). One that does not mend itself (the account's rights, something
// in the way, a loop, a name too long) holds nothing for this account: the
// start's refusal (HomeFoldersSound's and zephlink's, RefusalIn) names it,
// and the open fails at once with 70. Any other is a folder that cannot be
// reached now, taken as a missing one: no refusal, no database there (so
// zephlink's start takes its restart), and an open that is repeated as a
// missing file's is, then fails with the folder's own line and cause.
TEST_P(ConnectionFileReading, AFolderErrorThatPassesIsTakenAsAMissingFolder)
{
    ctx().DB_Retries = 0;
    const auto back = qScopeGuard([] { ConnectionFile::SetFolderErrorForTest(0); });
    const struct Case {
        int error;
        bool lasts;
    } cases[] = {
        {EACCES, true},  {EPERM, true},     {ENOTDIR, true},  {ELOOP, true},  {ENAMETOOLONG, true},
        {EIO, false},    {ESTALE, false},   {ENOTCONN, false}, {ETIMEDOUT, false}, {EHOSTDOWN, false},
        {ENOMEM, false}, {EMFILE, false},
    };
    const QString folder = dbDir();
    ctx().DB_Dir = folder;
    for (const Case& c : cases) {
        SCOPED_TRACE(std::strerror(c.error));
        ConnectionFile::SetFolderErrorForTest(c.error);
        mdlZLErrorLogging::OwnLogQueue().clear();
        const QString line = QStringLiteral("Folder cannot be opened (") + QString::fromLocal8Bit(std::strerror(c.error)) +
                             QStringLiteral(") - not used: ") + folder;
        const ConnectionFile::Reading r = ConnectionFile::Read(folder, false);
        EXPECT_EQ(r.folder, c.lasts ? ConnectionFile::Folder::Unopenable : ConnectionFile::Folder::Unreachable);
        EXPECT_EQ(r.folderError, c.error);
        EXPECT_EQ(r.folderLine, line);
        EXPECT_EQ(r.FolderHoldsNothing(), c.lasts);
        EXPECT_EQ(r.FolderUnreachable(), !c.lasts);
        EXPECT_EQ(ConnectionFile::FolderErrorLasts(c.error), c.lasts);
        EXPECT_FALSE(r.Server());
        // The start's refusals: only what does not mend itself.
        EXPECT_EQ(ConnectionFile::RefusalIn(folder), c.lasts ? line : QString());
        // No database there either way: zephlink's start step that restarts.
        EXPECT_FALSE(ConnectionFile::DatabaseIn(folder));
        // The open: at once with 70, or after its repeats with the folder's cause.
        const Opened o = open();
        EXPECT_FALSE(o.opened);
        EXPECT_EQ(o.number, c.lasts ? 70 : ZlErrorNumberForErrno(c.error, true));
        EXPECT_EQ(o.description, line);
        EXPECT_EQ(o.source, folder);
        // The line a module's failed start gives names the folder alike.
        EXPECT_EQ(ModuleEntry::OpenFailureLine(QStringLiteral("any")), QStringLiteral("Failed to open database: ") + line);
        // Nor does the creation take such a folder for one without a
        // connection file.
        int number = 0;
        try {
            ConnectionFile::ServerDatabase(folder);
        } catch (const ZlError& e) {
            number = e.number;
            EXPECT_EQ(e.description, line);
        }
        EXPECT_EQ(number, c.lasts ? 70 : ZlErrorNumberForErrno(c.error, true));
    }
    // The repeats of an open: none for a folder that does not mend itself;
    // each of a passing one said with the folder's line, as a missing
    // file's is with its own.
    ctx().log_level = 2;
    for (const Case& c : {cases[0], cases[5]}) {
        SCOPED_TRACE(std::strerror(c.error));
        ConnectionFile::SetFolderErrorForTest(c.error);
        mdlZLErrorLogging::OwnLogQueue().clear();
        DBObject db;
        EXPECT_THROW(db.OpenDb(2, false), ZlError);
        EXPECT_EQ(logCount(QStringLiteral(" - Retrying...")), c.lasts ? 0 : 2);
        EXPECT_EQ(logCount(QStringLiteral("not used: ") + folder + QStringLiteral(" - Retrying...")), c.lasts ? 0 : 2);
    }
}

// Then the file, in a folder that is open: what each text names, and what
// the open does with it. A text libpq would read only in part (a NUL ends
// it where the file goes on; at its first byte nothing is left but libpq's
// defaults) or that is longer than the 16 MiB read of it names no server:
// it is unreadable, with its own line, and no server is logged into.
TEST_P(ConnectionFileReading, TheFileNamesTheServerOrNone)
{
    const QByteArray words = serverWords();
    ASSERT_FALSE(words.isEmpty());
    const QString file = connectionFile();
    const QString nul = QStringLiteral("File holds a NUL byte, which no connection text does - no database is opened: ") + file;
    const QString large =
        QStringLiteral("File is longer than 16 MiB, which no connection text is - no database is opened: ") + file;
    const qint64 bound = qint64(1) << 24;
    const bool sqliteThere = !pg();  // the SQLite fixture's file stands beside
    const struct Case {
        const char* what;
        std::function<bool()> plant;  // false: not on this machine (root reads every file)
        ConnectionFile::Look look;
        QString line;  // the line, up to its owner and mode where it has them
        int error;
        bool asOther;
        bool opens;
        int number;  // the open's error when it does not open
    } cases[] = {
        {"no file", [] { return true; }, ConnectionFile::Look::Missing, QString(), 0, false, sqliteThere,
         sqliteThere ? 0 : 3024},
        {"the server's text", [&] { writeFile(file, words + "\r\n"); return true; }, ConnectionFile::Look::Taken,
         QString(), 0, false, true, 0},
        {"a text that fills the 16 MiB",
         [&] { writeFile(file, words + QByteArray(int(bound - words.size()), ' ')); return true; },
         ConnectionFile::Look::Taken, QString(), 0, false, true, 0},
        {"blanks only", [&] { writeFile(file, " \r\n\t"); return true; }, ConnectionFile::Look::Blank,
         QStringLiteral("File holds no connection text - the SQLite database of its folder is used: ") + file, 0, false,
         sqliteThere, sqliteThere ? 0 : 3024},
        {"a file its group may write",
         [&] {
             writeFile(file, words);
             return ::chmod(QFile::encodeName(file).constData(), 0664) == 0;
         },
         ConnectionFile::Look::PassedOver, QStringLiteral("File is writable by its group - passed over: ") + file, 0,
         false, false, 70},
        {"a file this account may not read",
         [&] {
             if (::geteuid() != 0)
                 return false;
             writeFile(file, words);
             // The way is searchable, the file is not readable, for the
             // account the test looks as.
             return ::chmod(QFile::encodeName(file).constData(), 0600) == 0 &&
                    ::chmod(QFile::encodeName(home()).constData(), 0711) == 0;
         },
         ConnectionFile::Look::Unreadable, QString(), EACCES, true, false, 70},
        {"a text that begins with a NUL", [&] { writeFile(file, QByteArray(1, '\0') + words); return true; },
         ConnectionFile::Look::Unreadable, nul, EINVAL, false, false, 52},
        {"a NUL inside the text",
         [&] { writeFile(file, words + QByteArray(1, '\0') + " port=1"); return true; },
         ConnectionFile::Look::Unreadable, nul, EINVAL, false, false, 52},
        {"a text past 16 MiB", [&] { writeFile(file, words + QByteArray(int(bound), ' ')); return true; },
         ConnectionFile::Look::Unreadable, large, EFBIG, false, false, 75},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(Plantings::Remove(file));
        ASSERT_EQ(::chmod(QFile::encodeName(home()).constData(), 0700), 0);
        if (!c.plant())
            continue;
        mdlZLErrorLogging::OwnLogQueue().clear();
        const AsOtherAccount view(c.asOther);
        const ConnectionFile::Reading r = ConnectionFile::Read(dbDir());
        EXPECT_EQ(r.folder, ConnectionFile::Folder::Open);
        EXPECT_TRUE(r.folderLine.isEmpty());
        EXPECT_EQ(r.look, c.look);
        EXPECT_TRUE(r.line.startsWith(c.line)) << r.line.toStdString();
        EXPECT_EQ(r.line.isEmpty(), c.line.isEmpty()) << r.line.toStdString();
        EXPECT_EQ(r.error, c.error);
        const bool server = c.look == ConnectionFile::Look::Taken || c.look == ConnectionFile::Look::Unreadable;
        EXPECT_EQ(r.Server(), server);
        EXPECT_EQ(ConnectionFile::Present(dbDir()), server);
        EXPECT_EQ(ConnectionFile::DatabaseIn(dbDir()), server || (c.look != ConnectionFile::Look::PassedOver && sqliteThere));
        const Opened o = open();
        EXPECT_EQ(o.opened, c.opens) << o.number << ' ' << o.description.toStdString();
        EXPECT_EQ(o.number, c.number) << o.description.toStdString();
        if (c.opens) {
            EXPECT_EQ(o.server, server);
        }
        if (!c.opens && c.look != ConnectionFile::Look::Blank && !c.line.isEmpty()) {
            EXPECT_TRUE(o.description.startsWith(c.line)) << o.description.toStdString();
            EXPECT_EQ(o.source, file);
        }
    }
}

// The SQLite file's name: a link there is followed only when it is the
// operator's (root's or the service's), to a file in a folder held to the
// same rule, and by the path it reached; any other is passed over with its
// line. The look (DatabaseIn, SqliteFile) and the open agree in every case:
// what the look refuses is not opened, what it finds is the file opened.
TEST_P(ConnectionFileReading, TheSqliteFilesLinkIsJudgedAsTheHomesLinksAre)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "planting another account's link takes root";
    ASSERT_TRUE(Plantings::Remove(connectionFile()));
    const QString name = dbDir() + QStringLiteral("zephlink.mdb");
    const QString target = path(QStringLiteral("Elsewhere/zephlink.mdb"));
    sqliteFileAt(target);
    const QByteArray link = QFile::encodeName(name);
    const auto linkTo = [&](const QString& to, uid_t owner) {
        return ::symlink(QFile::encodeName(to).constData(), link.constData()) == 0 &&
               ::lchown(link.constData(), owner, owner) == 0;
    };
    const QString openFolder = path(QStringLiteral("Open/"));
    const QString chained = path(QStringLiteral("Chained/zephlink.mdb"));
    const struct Case {
        const char* what;
        std::function<bool()> plant;
        QString found;  // the file opened; empty: none
        QString line;   // the line, up to its owner and mode where it has them
    } cases[] = {
        {"the operator's link to a file of a sound folder", [&] { return linkTo(target, 0); }, target, QString()},
        {"another account's link", [&] { return linkTo(target, kOther); }, QString(),
         QStringLiteral("File is a link that is not the operator's - passed over: ") + name + QStringLiteral(" (owner ")},
        {"the operator's link into a folder its group may write",
         [&] {
             return FixtureModes::Folder(openFolder, 0770) &&
                    ::rename(QFile::encodeName(target).constData(),
                             QFile::encodeName(openFolder + QStringLiteral("zephlink.mdb")).constData()) == 0 &&
                    linkTo(openFolder + QStringLiteral("zephlink.mdb"), 0);
         },
         QString(),
         QStringLiteral("File is a link into a folder that cannot be used - passed over: ") + name +
             QStringLiteral(" (Folder is writable by its group - not used: ") + openFolder},
        {"the operator's link to another account's link",
         [&] {
             return FixtureModes::Folder(QFileInfo(chained).absolutePath()) &&
                    ::symlink(QFile::encodeName(target).constData(), QFile::encodeName(chained).constData()) == 0 &&
                    ::lchown(QFile::encodeName(chained).constData(), kOther, kOther) == 0 && linkTo(chained, 0);
         },
         QString(), QStringLiteral("File is a link that is not the operator's - passed over: ") + chained},
        {"the operator's link to nothing", [&] { return linkTo(path(QStringLiteral("Elsewhere/gone.mdb")), 0); },
         QString(), QString()},
        {"the file itself, its name in capitals",
         [&] {
             return ::rename(QFile::encodeName(target).constData(),
                             QFile::encodeName(dbDir() + QStringLiteral("ZEPHLINK.MDB")).constData()) == 0;
         },
         dbDir() + QStringLiteral("ZEPHLINK.MDB"), QString()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case starts from the file at the target and nothing at the name.
        ::unlink(link.constData());
        ::unlink(QFile::encodeName(chained).constData());
        for (const QString& moved : {openFolder + QStringLiteral("zephlink.mdb"), dbDir() + QStringLiteral("ZEPHLINK.MDB")})
            if (QFileInfo::exists(moved)) {
                ASSERT_EQ(::rename(QFile::encodeName(moved).constData(), QFile::encodeName(target).constData()), 0);
            }
        ASSERT_TRUE(c.plant());
        mdlZLErrorLogging::OwnLogQueue().clear();
        const ConnectionFile::SqliteLook look = ConnectionFile::SqliteFile(dbDir());
        EXPECT_EQ(look.found, !c.found.isEmpty());
        if (look.found) {
            EXPECT_EQ(look.path, c.found);
        }
        EXPECT_TRUE(look.line.startsWith(c.line)) << look.line.toStdString();
        EXPECT_EQ(look.line.isEmpty(), c.line.isEmpty()) << look.line.toStdString();
        EXPECT_EQ(ConnectionFile::RefusalIn(dbDir()), look.line);
        const bool in = ConnectionFile::DatabaseIn(dbDir());
        const Opened o = open();
        // The look and the open agree.
        EXPECT_EQ(in, look.found);
        EXPECT_EQ(o.opened, in) << o.number << ' ' << o.description.toStdString();
        if (o.opened) {
            EXPECT_FALSE(o.server);
            EXPECT_EQ(o.file, c.found);
        } else if (!c.line.isEmpty()) {
            EXPECT_EQ(o.number, 70);
            EXPECT_EQ(o.description, look.line);
            EXPECT_EQ(logCount(look.line), 1);
        } else {
            EXPECT_EQ(o.number, 3024);
        }
    }
}

ZL_DB_ENGINES(ConnectionFileReading);

}  // namespace
