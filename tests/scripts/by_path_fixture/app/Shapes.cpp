// Each line marked "fails:" is a by-path call the check must name, with
// that line; SoundShapes.cpp holds each one's sound twin.
#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QLocalServer>
#include <QLocalSocket>
#include <QLockFile>
#include <QProcess>
#include <QSaveFile>
#include <QSqlDatabase>
#include <QTemporaryDir>
#include <QUrl>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
using Saved = QSaveFile;
typedef QProcess Child;
void MadeOnTheHeap(const QString& path, const QString& program)
{
    auto report = std::make_unique<QSaveFile>(path);  // fails: QSaveFile on a name
    QLockFile* lock = new QLockFile(path);  // fails: QLockFile on a name
    Saved out(path);  // fails: QSaveFile on a name
    auto* run = new QProcess();
    run->start(program, {});  // fails: a QProcess start
    Child other;
    other.start(program, {});  // fails: a QProcess start
    std::unique_ptr<QProcess> held;
    held = std::make_unique<QProcess>();
    held->startDetached();  // fails: a QProcess start
    held->setStandardOutputFile(path);  // fails: a QProcess file by name
}
void AtTheWorkingFolder(const QByteArray& from, const QByteArray& to)
{
    ::renameat2(AT_FDCWD, from.constData(), AT_FDCWD, to.constData(), RENAME_NOREPLACE);  // fails: a call at the working folder (AT_FDCWD)
    OwnFolder::RenameNoReplace(AT_FDCWD, from, AT_FDCWD, to);  // fails: a call at the working folder (AT_FDCWD)
    ::unlinkat(AT_FDCWD, from.constData(), 0);  // fails: a call at the working folder (AT_FDCWD)
}
void TheFamilysOwnHelpers(const QString& path)
{
    if (mdlZLCommon::FileInUse(path))  // fails: FileInUse
        return;
    mdlZLCommon::makedir(path);  // fails: makedir
    mdlZLCommon::FindFileNoCase(path);  // fails: FindFileNoCase
    FolderMaker::Make(path);  // fails: FolderMaker::Make
}
void MarkedTheLineAbove(QSqlDatabase& db, const QString& file)
{
    // by-path: sqlite: a marker covers only its own line  // fails: a marker 'sqlite' on a line with no call
    db.setDatabaseName(file);  // fails: SQLite handed a file name
}
void MarkedAsAnotherKind(const QString& path)
{
    ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CREAT);  // by-path: lock: no lock file of Qt's  // fails: a marker 'lock' on a line with no call
    QFile head(path);  // by-path: sqlite: SQLite's own open is setDatabaseName  // fails: a marker 'sqlite' on a line with no call
}
void SetOnItsPath(const QString& path)
{
    ::chmod(QFile::encodeName(path).constData(), 0640);  // fails: chmod/chown by path
    ::chown(QFile::encodeName(path).constData(), 0, 0);  // fails: chmod/chown by path
    QFile::setPermissions(path, QFileDevice::ReadOwner);  // fails: setPermissions by path
}
void FoldersByPath(const QString& path)
{
    ::mkdir(QFile::encodeName(path).constData(), 0750);  // fails: a folder made by path
    QDir().mkpath(path);  // fails: a folder made by path
    QDir parent(path);
    parent.mkdir(QStringLiteral("sub"));  // fails: a folder made by path
    QTemporaryDir work;  // fails: a QTemporaryDir
}
void SocketsByPath(const QString& path, QLocalServer& server)
{
    QLocalServer::removeServer(path);  // fails: a local socket by path
    server.listen(path);  // fails: a local socket by path
    QLocalSocket s;
    s.connectToServer(path);  // fails: a local socket by path
    sockaddr_un address{};  // fails: a local socket by path
}
bool OpenedForThePerson(const QString& file)
{
    return QDesktopServices::openUrl(QUrl::fromLocalFile(file));  // fails: a local file handed on by path
}
void LibrariesHandedAName(xmpp_conn_t* conn, zip_t* za, const QString& file)
{
    xmpp_conn_set_cafile(conn, file.toLocal8Bit().constData());  // fails: the TLS library handed a path
    zip_source_file(za, QFile::encodeName(file).constData(), 0, 0);  // fails: libzip handed a path
}
void SqliteWritesByTheNameItIsGiven(DBObject& db, QSqlQuery& q, const QString& copy)
{
    db.Execute(QStringLiteral("VACUUM INTO ?"), -1, {copy});  // fails: SQLite handed a file name
    q.exec(QStringLiteral("ATTACH DATABASE ? AS other"));  // fails: SQLite handed a file name
}
