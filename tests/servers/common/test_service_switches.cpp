// The servers' switches and the stop flag set by the signal handler.
#include "shared/forms/ModuleEntry.h"
#include "shared/process/ServiceHost.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>

#include <csignal>

using ModuleEntry::ParseServiceSwitches;

// Checks how a service is told what to do: by its command line and by a termination signal. The
// table compares argument lists with the parsed verb and account; a verb needs a leading slash or
// dash, matches in any case and comes back in lower case. For refused lists only the valid flag is
// compared.
TEST(ServiceSwitches, VerbsAccountsAndRefusalsByTable)
{
    struct Case {
        QStringList args;
        const char* verb;
        const char* account;
        bool valid;
    } cases[] = {
        {{}, "", "", true},
        {{"/install"}, "install", "", true},
        {{"-UNINSTALL"}, "uninstall", "", true},
        {{"/ReInstall", "/user:.\\acct"}, "reinstall", ".\\acct", true},
        {{"/reinstall", "/user:nobody", "/password:pw"}, "reinstall", "nobody", true},
        {{"install"}, "", "", false},
        {{"/start"}, "", "", false},
        {{"/"}, "", "", false},
    };
    for (const Case& c : cases) {
        const ModuleEntry::ServiceSwitches s = ParseServiceSwitches(c.args);
        EXPECT_EQ(s.valid, c.valid) << c.args.join(' ').toStdString();
        if (!c.valid)
            continue;
        EXPECT_EQ(s.verb, QString::fromLatin1(c.verb));
        EXPECT_EQ(s.account, QString::fromLatin1(c.account));
    }
}

TEST(ServiceSwitches, StopSignalledIsSetByTheHandler)
{
    // The host must exist before the raise, as SIGTERM would otherwise end the test process.
    ServiceHost host;  // installs the handler
    bool requested = false;
    QObject::connect(&host, &ServiceHost::stopRequested, [&] { requested = true; });
    EXPECT_FALSE(ServiceHost::StopSignalled());
    ::raise(SIGTERM);
    EXPECT_TRUE(ServiceHost::StopSignalled());
    QElapsedTimer t;
    t.start();
    // The flag is up once raise returns, but the Qt signal may need the event loop, so events are
    // processed for up to ten seconds.
    while (!requested && t.elapsed() < 10000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    EXPECT_TRUE(requested);
}
