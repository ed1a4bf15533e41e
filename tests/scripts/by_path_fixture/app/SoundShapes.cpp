// The sound twin of each of Shapes.cpp's calls: none is by path.
#include <QDesktopServices>
#include <QDir>
#include <QLocalServer>
#include <QLocalSocket>
#include <QLockFile>
#include <QProcess>
#include <QSaveFile>
#include <QSqlDatabase>
#include <QUrl>
#include <sys/stat.h>
using Saved = QSaveFile;
void MadeOnTheHeap(const QString& path)
{
    auto report = std::make_unique<QSaveFile>();
    PickedFile::OpenSave(*report, path);
    QLockFile* lock = new QLockFile(path);  // by-path: lock: Qt's lock file, taken by its name
    Saved out;
    auto* run = new QProcess();
    run->waitForFinished(100);
    run->setStandardInputFile(QProcess::nullDevice());
    ProgramStart::StartOrLoad(path);
}
void InAFolderTheRuleOpened(const OwnFolder& folder, const QByteArray& from, const QByteArray& to)
{
    ::renameat2(folder.Fd(), from.constData(), folder.Fd(), to.constData(), RENAME_NOREPLACE);
    OwnFolder::RenameNoReplace(folder.Fd(), from, folder.Fd(), to);
    ::unlinkat(folder.Fd(), from.constData(), 0);
}
void TheFamilysOwnHelpers(const QString& path)
{
    mdlZLCommon::AddBackslash(path);
    FolderMaker::Open(path);
    FolderMaker::MakeAt(folder.Fd(), "sub");
}
void MarkedOnItsOwnLine(QSqlDatabase& db, const QString& file)
{
    db.setDatabaseName(file);  // by-path: sqlite: SQLite opens the database, its -wal and -shm by name
}
void SetOnWhatWasOpened(int fd)
{
    ::fchmod(fd, 0640);
    ::fchown(fd, 0, 0);
}
void FoldersThroughTheRule(const QString& path)
{
    const FolderMaker::Opened made = FolderMaker::Open(path);
    const QDir listed(path);
    listed.absolutePath();
}
void SocketsMarked(const QString& path, QLocalServer& server)
{
    server.listen(path);  // by-path: socket: in run/, opened by the rule at the start
    QLocalSocket s;
    s.connectToServer(path);  // by-path: socket: in run/, opened by the rule at the start
    s.waitForConnected(100);
}
bool OpenedForThePerson()
{
    return QDesktopServices::openUrl(QUrl(QStringLiteral("https://example.org/")));
}
void LibrariesHandedAName(xmpp_conn_t* conn, zip_t* za, const QString& file)
{
    xmpp_conn_set_cafile(conn, file.toLocal8Bit().constData());  // by-path: tls: the CA file judged by the rule just now
    zip_source_file(za, QFile::encodeName(file).constData(), 0, 0);  // by-path: zip: a file in the run's own work folder
}
void SqliteWritesByTheNameItIsGiven(DBObject& db, QSqlQuery& q, const QString& copy)
{
    db.Execute(QStringLiteral("VACUUM INTO ?"), -1, {copy});  // by-path: sqlite: the engine writes its copy into the run's own work folder
    // A statement that writes nothing by name; "VACUUM INTO" in a comment is no statement.
    q.exec(QStringLiteral("VACUUM"));
    q.exec(QStringLiteral("SELECT 'ATTACHED' FROM t"));
}
