/*
 * Runs a PostgreSQL cluster through the start and stop actions of a shell script, both given the
 * same temporary state folder. After the start the constructor reads the connection text and the
 * cluster's folder from two files there, and the other methods build on these. The destructor's
 * body runs before its members are destroyed, so the stop still finds the state folder that
 * QTemporaryDir then removes.
 */
#include "OwnPgCluster.h"

#include "support/paths/TestPaths.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QProcess>
#include <QRegularExpression>

#include <unistd.h>

namespace {

constexpr int kServerStepMs = 120000;  // initdb and restarts on a loaded machine

// Gives -1 for a program that did not start, crashed or ran out of time, so a caller needs only to
// compare with 0.
int RunToEnd(const QString& program, const QStringList& args)
{
    QProcess p;
    p.setProcessChannelMode(QProcess::ForwardedChannels);
    p.start(program, args);
    if (!p.waitForFinished(kServerStepMs)) {
        p.kill();
        p.waitForFinished();
        return -1;
    }
    return p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
}

// Trimmed, because a line end would otherwise become part of the path or connection text; an
// unreadable file gives an empty text, which the constructor counts as not started.
QString FileText(const QString& file)
{
    QFile f(file);
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()).trimmed() : QString();
}

}  // namespace

OwnPgCluster::OwnPgCluster() : state_(QStringLiteral("/tmp/zlpgs-XXXXXX"))
{
    EXPECT_TRUE(state_.isValid());
    if (!state_.isValid())
        return;
    started_ = runScript(QStringLiteral("start")) == 0;
    EXPECT_TRUE(started_) << "the test's own cluster did not start";
    connInfo_ = FileText(state_.path() + QStringLiteral("/conninfo"));
    folder_ = FileText(state_.path() + QStringLiteral("/cluster"));
    started_ = started_ && !connInfo_.isEmpty() && !folder_.isEmpty();
}

OwnPgCluster::~OwnPgCluster()
{
    // Depends on the state folder and not on started_, so the stop also runs after a start that
    // failed part way.
    if (state_.isValid())
        runScript(QStringLiteral("stop"));
}

int OwnPgCluster::runScript(const QString& action) const
{
    return RunToEnd(QStringLiteral("bash"),
                    {ZlTestPaths::SourceDir() + QStringLiteral("/scripts/pg-throwaway.sh"), action, state_.path()});
}

QString OwnPgCluster::socketConnInfo() const
{
    QString text = connInfo_;
    text.replace(QRegularExpression(QStringLiteral("\\bhost=\\S+")), QStringLiteral("host=") + folder_);
    return text;
}

QString OwnPgCluster::connInfoAs(const QString& role) const
{
    QString text = connInfo_;
    text.replace(QRegularExpression(QStringLiteral("\\buser=\\S+")), QStringLiteral("user=") + role);
    return text;
}

bool OwnPgCluster::SetHba(const QByteArray& lines)
{
    QFile hba(folder_ + QStringLiteral("/data/pg_hba.conf"));
    // started_ is tested before the open truncates anything; it also guarantees that folder_ is
    // not empty.
    if (!started_ || !hba.open(QIODevice::WriteOnly | QIODevice::Truncate) || hba.write(lines) != lines.size()) {
        ADD_FAILURE() << "pg_hba.conf of the test's own cluster not written";
        return false;
    }
    // Closing flushes QFile's buffer, so the restarted server reads the whole file.
    hba.close();
    // A restart, not a reload: pg_ctl waits for the restarted server, where a
    // reload's new rules come into force at a moment nobody can wait for.
    QString pgCtl = QStringLiteral("/usr/lib/postgresql/15/bin/pg_ctl");
    // The fast mode ends open sessions instead of waiting for them, so connections made before
    // this call are lost.
    QStringList args = {QStringLiteral("-D"), folder_ + QStringLiteral("/data"), QStringLiteral("-l"),
                        folder_ + QStringLiteral("/server.log"), QStringLiteral("-w"), QStringLiteral("-m"),
                        QStringLiteral("fast"), QStringLiteral("restart")};
    if (::getuid() == 0) {
        // The server refuses to run as root: its owner restarts it.
        args = QStringList{QStringLiteral("-u"), QStringLiteral("postgres"), QStringLiteral("--"), pgCtl} + args;
        // Changed only after the path of pg_ctl has gone into args as the program to run.
        pgCtl = QStringLiteral("runuser");
    }
    const bool restarted = RunToEnd(pgCtl, args) == 0;
    EXPECT_TRUE(restarted) << "the test's own cluster did not restart";
    return restarted;
}
