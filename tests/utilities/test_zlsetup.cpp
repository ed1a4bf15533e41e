// zlsetup's arguments: "--help" tells what it does and which home it would
// prepare, and writes nothing; any other argument is refused before anything
// is written; without arguments it prepares the home ZEPHLINK_HOME names.
#include "support/ZlTest.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>

namespace {

class ZlSetupArgs : public ZlTest {
protected:
    // A home that does not exist yet: whatever a run writes makes it.
    QString fresh() const { return path(QStringLiteral("h")); }
    RunResult setup(const QStringList& args, bool withHome = true) const
    {
        QProcess p;
        QProcessEnvironment env = environment();
        env.remove(QStringLiteral("ZEPHLINK_HOME"));
        if (withHome)
            env.insert(QStringLiteral("ZEPHLINK_HOME"), fresh());
        p.setProcessEnvironment(env);
        p.start(program(QStringLiteral("zlsetup")), args);
        RunResult r;
        if (!p.waitForStarted(10000) || !p.waitForFinished(60000))
            return r;
        r.exitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
        r.out = p.readAllStandardOutput();
        r.err = p.readAllStandardError();
        return r;
    }
};

TEST_F(ZlSetupArgs, HelpNamesTheHomeAndWritesNothing)
{
    for (const char* option : {"--help"}) {
        const RunResult r = setup({QLatin1String(option)});
        EXPECT_EQ(r.exitCode, 0) << option;
        const QString out = QString::fromLocal8Bit(r.out);
        EXPECT_TRUE(out.contains(QStringLiteral("usage: zlsetup"))) << out.toStdString();
        EXPECT_TRUE(out.contains(QStringLiteral("Home: ") + fresh() + QStringLiteral("/ (from ZEPHLINK_HOME)")))
            << out.toStdString();
        EXPECT_TRUE(out.contains(QStringLiteral("Programs: ") + binDir() + QLatin1Char('/'))) << out.toStdString();
        EXPECT_FALSE(QFileInfo::exists(fresh())) << option << " wrote into the home";
    }

    // Without ZEPHLINK_HOME the home is the programs' default, and it says so.
    const bool defaultExisted = QFileInfo::exists(QStringLiteral("/var/lib/zephlink"));
    const RunResult r = setup({QStringLiteral("--help")}, false);
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_TRUE(QString::fromLocal8Bit(r.out)
                    .contains(QStringLiteral("Home: /var/lib/zephlink/ (the default, as ZEPHLINK_HOME is not set)")))
        << r.out.toStdString();
    EXPECT_EQ(QFileInfo::exists(QStringLiteral("/var/lib/zephlink")), defaultExisted);
}

TEST_F(ZlSetupArgs, OtherArgumentsAreRefusedBeforeAnythingIsWritten)
{
    const QStringList cases[] = {
        {QStringLiteral("--bogus")},
        {QStringLiteral("help")},
        {QStringLiteral("--help"), QStringLiteral("extra")},
        {QStringLiteral("")},
        {QStringLiteral("-h")},
    };
    for (const QStringList& args : cases) {
        const RunResult r = setup(args);
        EXPECT_EQ(r.exitCode, 2) << args.join(' ').toStdString();
        EXPECT_TRUE(QString::fromLocal8Bit(r.err).startsWith(QStringLiteral("zlsetup: unknown option \"") + args[0]))
            << r.err.toStdString();
        EXPECT_TRUE(r.out.isEmpty()) << r.out.toStdString();
        EXPECT_FALSE(QFileInfo::exists(fresh())) << args.join(' ').toStdString();
    }
}

TEST_F(ZlSetupArgs, NoArgumentsPrepareTheNamedHome)
{
    const RunResult r = setup({});
    ASSERT_EQ(r.exitCode, 0) << r.out.toStdString() << r.err.toStdString();
    for (const char* f : {"registry/machine.reg", "Database/zephlink.mdb", "Database/connect.flg", "Logs", "Ascii/bad",
                          "Database/MailIn", "Database/MailOut", "Database/MailBoxes", "Cgi"})
        EXPECT_TRUE(QFileInfo::exists(fresh() + QLatin1Char('/') + QLatin1String(f))) << f;
    // The web-form folder is set where it was empty, and only then.
    EXPECT_TRUE(r.out.contains("web-form files go into " + QFile::encodeName(fresh()) + "/Cgi/")) << r.out.toStdString();
    // The family's datagrams go to a monitor on this machine.
    const QByteArray machine = readFile(fresh() + QStringLiteral("/registry/machine.reg"));
    EXPECT_TRUE(machine.contains("\"ZLM_Enabled\"=\"True\"")) << machine.constData();
    EXPECT_TRUE(machine.contains("\"ZLM_Port\"=\"10101\"")) << machine.constData();
    // Run again, it keeps what is there and says nothing of the values.
    const RunResult again = setup({});
    EXPECT_EQ(again.exitCode, 0);
    EXPECT_FALSE(again.out.contains("set ")) << again.out.toStdString();
    EXPECT_FALSE(again.out.contains("web-form files go into")) << again.out.toStdString();
}

}  // namespace
