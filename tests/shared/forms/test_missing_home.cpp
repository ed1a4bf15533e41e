// Every program of the family started for a home that is not there: each
// says so in the one line the others say it in (a desktop program in a box
// too, which waits for its OK), ends with 1 and makes nothing, the home least of all (its first lock, socket or registry read
// would make the folder).
#include "support/RefusedDesktopStart.h"
#include "support/ZlTest.h"

#include <QFileInfo>
#include <QProcess>

#include <memory>

namespace {

class MissingHome : public ZlTest {};

TEST_F(MissingHome, EveryProgramSaysSoEndsWithOneAndMakesNothing)
{
    const QString kMachine = QStringLiteral("HKLM\\SOFTWARE\\Tessarin\\Zephlink");
    struct Case {
        const char* program;
        QStringList args;
    };
    const QList<Case> cases = {
        // The service, the scheduler, a connector, the inputs and servers.
        {"zephlink", {}},     {"zlsched", {}},   {"zlconnector1", {}}, {"zlgascii", {}},
        {"zlgmail", {}},      {"zlgserial", {}}, {"zlgtap", {}},       {"zlgweb", {}},
        {"zlmailserver", {}}, {"zlsnpp", {}},    {"zltapip", {}},      {"zltcp", {}},
        {"zludp", {}},
        // The desktop programs and the helpers zephlink and zladmin start.
        {"zlmonitor", {}},    {"zlc", {}},       {"zlstray", {}},      {"zldbmonitor", {}},
        {"zlrestart", {}},    {"zlverify", {}},
        // The registry tool, for the machine's values.
        {"zlreg", {QStringLiteral("get"), kMachine, QStringLiteral("DB_Dir")}},
    };
    const QStringList desktop = {QStringLiteral("zlmonitor"), QStringLiteral("zlc"), QStringLiteral("zlstray")};
    // Each its own home that is not there, so that what one makes is seen
    // as its own.
    const auto missing = [this](const Case& c) { return path(QStringLiteral("no-home-") + QLatin1String(c.program)); };
    // All at once: a program that does not check runs on until its deadline.
    std::vector<std::unique_ptr<QProcess>> runs;
    for (const Case& c : cases) {
        QProcessEnvironment env = environment();
        env.insert(QStringLiteral("ZEPHLINK_HOME"), missing(c));
        auto p = std::make_unique<QProcess>();
        p->setProcessEnvironment(env);
        p->start(program(QLatin1String(c.program)), c.args);
        runs.push_back(std::move(p));
    }
    for (size_t i = 0; i < runs.size(); ++i) {
        QProcess& p = *runs[i];
        const Case& c = cases[int(i)];
        SCOPED_TRACE(c.program);
        const QByteArray line = "home folder not found (" + missing(c).toUtf8() + "; set ZEPHLINK_HOME or run zlsetup)\n";
        if (desktop.contains(QLatin1String(c.program))) {
            // A desktop program shows its line in a box too, and waits
            // there for its OK; the line on standard error comes first.
            const RefusedDesktopStart r = ReadRefusedDesktopStart(p, QString::fromUtf8(": " + line));
            EXPECT_TRUE(r.err.contains(QString::fromUtf8(": " + line))) << r.err.toStdString();
            EXPECT_TRUE(r.waitedAtItsBox);
            EXPECT_FALSE(QFileInfo::exists(missing(c)));
            continue;
        }
        const bool ended = p.waitForFinished(30000);
        if (!ended) {
            p.kill();
            p.waitForFinished(5000);
        }
        EXPECT_TRUE(ended) << "still running at its deadline";
        EXPECT_EQ(p.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(p.exitCode(), 1);
        const QByteArray err = p.readAllStandardError();
        EXPECT_TRUE(err.contains(": " + line)) << err.toStdString();
        EXPECT_FALSE(QFileInfo::exists(missing(c)));
    }
}

}  // namespace
