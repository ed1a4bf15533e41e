// zlsetup on both engines: a home whose database folder names a PostgreSQL
// server gets the schema there, as the SQLite file gets it, and a second run
// keeps it; a server it cannot prepare ends with its reason on standard
// error and a status that is not 0. The connection file alone chooses the
// server: what the PostgreSQL client would read from the environment zlsetup
// was handed (another account's service file, a host) is not read.
#include "support/DbTest.h"
#include "support/FixtureModes.h"
#include "support/HostilePath.h"

#include <QProcess>
#include <QRegularExpression>

#include <unistd.h>

namespace {

class ZlSetupEngines : public DbTest {
protected:
    void createTables() override {}
    RunResult setup() const
    {
        // The registry names the fixture's folders; zlsetup keeps them.
        return run(QStringLiteral("zlsetup"), {}, 60000);
    }
    // zlsetup handed the variables set, as a sudo -E or another session
    // hands them on.
    RunResult setupHanded(const QList<std::pair<QString, QString>>& set) const
    {
        QProcessEnvironment env = environment();
        for (const auto& [name, value] : set)
            env.insert(name, value);
        QProcess p;
        p.setProcessEnvironment(env);
        p.start(program(QStringLiteral("zlsetup")), {});
        RunResult r;
        if (!p.waitForStarted(10000) || !p.waitForFinished(60000)) {
            p.kill();
            p.waitForFinished(2000);
            return r;
        }
        r.exitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
        r.out = p.readAllStandardOutput();
        r.err = p.readAllStandardError();
        return r;
    }
};
ZL_DB_ENGINES(ZlSetupEngines);

TEST_P(ZlSetupEngines, CreatesTheSchemaOnceAndSetsTheDropFolder)
{
    prepareCreation();
    RunResult r = setup();
    ASSERT_EQ(r.exitCode, 0) << r.out.toStdString() << r.err.toStdString();
    EXPECT_TRUE(r.out.contains(pg() ? "created the schema in the server database" : "created ")) << r.out.toStdString();
    EXPECT_TRUE(r.out.contains("drop files go into ")) << r.out.toStdString();
    closeRaw();
    EXPECT_EQ(rawValue(QStringLiteral("SELECT \"dbversion\" FROM \"settings\"")), QStringLiteral("1000"));
    EXPECT_TRUE(rawValue(QStringLiteral("SELECT \"rizedavi_path\" FROM \"settings\"")).endsWith(QStringLiteral("/Ascii/")));

    r = setup();
    EXPECT_EQ(r.exitCode, 0) << r.out.toStdString() << r.err.toStdString();
    EXPECT_FALSE(r.out.contains("created")) << r.out.toStdString();
    EXPECT_EQ(rawValue(QStringLiteral("SELECT COUNT(*) FROM \"control\"")), QStringLiteral("1"));
}

TEST_P(ZlSetupEngines, AServerItCannotReachFailsTheSetup)
{
    if (!pg())
        GTEST_SKIP() << "a server database only";
    writeFile(dbDir() + QStringLiteral("SqlServerConnectionString.txt"),
              "host=127.0.0.1 port=1 dbname=nothing user=nobody connect_timeout=2\r\n");
    const RunResult r = setup();
    EXPECT_NE(r.exitCode, 0) << r.out.toStdString();
    EXPECT_TRUE(r.err.contains("zlsetup: server database not prepared (" + dbDir().toUtf8() +
                               "SqlServerConnectionString.txt)"))
        << r.err.toStdString();
}

// Another account's service file, handed on with its service's name,
// would have every session read-only (its options): zlsetup reads neither
// and makes the schema on the server its connection file names.
TEST_P(ZlSetupEngines, AnInheritedServiceFileIsNotRead)
{
    if (!pg())
        GTEST_SKIP() << "a server database only";
    if (!HostilePath::Possible())
        GTEST_SKIP() << "giving a file to another account needs root";
    const QString theirs = path(QStringLiteral("theirs"));
    ASSERT_TRUE(FixtureModes::Folder(theirs, 0755));
    const QString service = theirs + QStringLiteral("/pg_service.conf");
    ASSERT_TRUE(FixtureModes::File(service, "[zl]\noptions=-c default_transaction_read_only=on\n"));
    for (const QString& f : {theirs, service})
        ASSERT_EQ(::chown(QFile::encodeName(f).constData(), HostilePath::kOther, HostilePath::kOther), 0);
    prepareCreation();
    const RunResult r = setupHanded({{QStringLiteral("PGSERVICEFILE"), service}, {QStringLiteral("PGSERVICE"), QStringLiteral("zl")},
                                     {QStringLiteral("PGOPTIONS"), QStringLiteral("-c default_transaction_read_only=on")}});
    ASSERT_EQ(r.exitCode, 0) << r.out.toStdString() << r.err.toStdString();
    EXPECT_TRUE(r.out.contains("created the schema in the server database")) << r.out.toStdString();
    closeRaw();
    EXPECT_EQ(rawValue(QStringLiteral("SELECT \"dbversion\" FROM \"settings\"")), QStringLiteral("1000"));
}

// A connection file that names no host nor port means the local server's
// own socket, never the server an inherited PGHOST and PGPORT name:
// zlsetup reaches no server there and makes nothing on the one they name.
TEST_P(ZlSetupEngines, AnInheritedHostIsNotReached)
{
    if (!pg())
        GTEST_SKIP() << "a server database only";
    const QString text = connectionText();
    const QRegularExpressionMatch host = QRegularExpression(QStringLiteral("\\bhost=(\\S+)")).match(text);
    const QRegularExpressionMatch port = QRegularExpression(QStringLiteral("\\bport=(\\S+)")).match(text);
    ASSERT_TRUE(host.hasMatch() && port.hasMatch()) << text.toStdString();
    // Neither host nor port: the local server's socket, where none listens.
    QString noHost = text;
    noHost.remove(host.captured(0));
    noHost.remove(port.captured(0));
    writeFile(dbDir() + QStringLiteral("SqlServerConnectionString.txt"),
              noHost.simplified().toUtf8() + " connect_timeout=5\r\n");
    prepareCreation();
    const RunResult r =
        setupHanded({{QStringLiteral("PGHOST"), host.captured(1)}, {QStringLiteral("PGPORT"), port.captured(1)}});
    EXPECT_NE(r.exitCode, 0) << r.out.toStdString();
    EXPECT_TRUE(r.err.contains("zlsetup: server database not prepared")) << r.err.toStdString();
    writeFile(dbDir() + QStringLiteral("SqlServerConnectionString.txt"), text.toUtf8() + "\r\n");
    closeRaw();
    EXPECT_EQ(rawValue(QStringLiteral("SELECT COUNT(*) FROM information_schema.tables WHERE table_name = 'settings'")),
              QStringLiteral("0"));
}

}  // namespace
