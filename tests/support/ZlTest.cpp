/*
 * Gives each test its own home folder, points the environment at it and runs built programs
 * against it. SetUp saves HOME and ZEPHLINK_HOME before replacing them, and TearDown puts them
 * back and then deletes the folder. Programs started through run() get the same home, but always
 * the offscreen platform.
 */
#include "ZlTest.h"

#include "shared/process/ProcessContext.h"
#include "support/FixtureModes.h"
#include "support/TrustedFolder.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>

#include <utility>
#include "support/paths/TestPaths.h"

// The NextHome() flag is read and cleared in one step, so a request for a TrustedFolder home holds
// for one test. Without a request, or when Make() gives null, the home is a new folder under /tmp.
void ZlTest::SetUp()
{
    // Short paths: local socket names and pty links must stay well under the
    // kernel's limits.
    if (std::exchange(TrustedFolder::NextHome(), false))
        dir_ = TrustedFolder::Make();
    if (!dir_)
        dir_ = std::make_unique<QTemporaryDir>(QStringLiteral("/tmp/zlt-XXXXXX"));
    ASSERT_TRUE(dir_->isValid());
    oldHome_ = qgetenv("HOME");
    oldZlHome_ = qgetenv("ZEPHLINK_HOME");
    qputenv("ZEPHLINK_HOME", dir_->path().toUtf8());
    qputenv("HOME", dir_->path().toUtf8());
    for (const char* sub : {"Database", "Logs", "Archive", "Database/Backup"})
        ASSERT_TRUE(FixtureModes::Folder(path(QString::fromLatin1(sub)))) << sub;
    ResetProcessContext();
}

void ZlTest::TearDown()
{
    ResetProcessContext();
    qputenv("HOME", oldHome_);
    qputenv("ZEPHLINK_HOME", oldZlHome_);
    dir_.reset();
}

QString ZlTest::home() const { return dir_->path(); }
QString ZlTest::path(const QString& relative) const { return dir_->path() + QLatin1Char('/') + relative; }

QString ZlTest::binDir()
{
    const QByteArray env = qgetenv("ZL_BIN_DIR");
    // A non-empty ZL_BIN_DIR in the environment wins over the folder the build configured.
    return env.isEmpty() ? ZlTestPaths::BinDir() : QString::fromUtf8(env);
}

QString ZlTest::program(const QString& name) { return binDir() + QLatin1Char('/') + name; }

QProcessEnvironment ZlTest::environment() const
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("ZEPHLINK_HOME"), home());
    env.insert(QStringLiteral("HOME"), home());
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    return env;
}

ZlTest::RunResult ZlTest::run(const QString& name, const QStringList& args, int timeoutMs) const
{
    QProcess p;
    p.setProcessEnvironment(environment());
    // An absolute path is run as it stands; other names are looked up in binDir().
    p.start(name.startsWith(QLatin1Char('/')) ? name : program(name), args);
    // exitCode stays -1 when the program fails to start, times out or crashes; err tells the first
    // two apart.
    RunResult r;
    if (!p.waitForStarted(10000)) {
        r.err = p.errorString().toUtf8();
        return r;
    }
    if (!p.waitForFinished(timeoutMs)) {
        p.kill();
        p.waitForFinished(2000);
        r.err = "timed out";
        return r;
    }
    r.exitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    r.out = p.readAllStandardOutput();
    r.err = p.readAllStandardError();
    return r;
}

void ZlTest::writeFile(const QString& file, const QByteArray& data)
{
    ASSERT_TRUE(FixtureModes::File(file, data)) << file.toStdString();
}

QByteArray ZlTest::readFile(const QString& file)
{
    QFile f(file);
    // An unreadable file and an empty one give the same empty result.
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return f.readAll();
}
