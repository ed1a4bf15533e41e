// The desktop programs started where no display is named, also where DISPLAY
// or WAYLAND_DISPLAY is set but empty or names a display nobody serves: each
// says so in its own one line on standard error and ends with 1, where Qt's
// platform start would abort it; a display named that did not answer is
// named in the line.
#include "support/SilentDisplay.h"
#include "support/UnservedDisplay.h"
#include "support/ZlTest.h"

#include <QElapsedTimer>

#include <cstring>

namespace {

class NoDisplay : public ZlTest {
protected:
    // The program run through env(1) without a display or a platform named,
    // then with the settings given ("DISPLAY=" sets it empty).
    RunResult runWithout(const QString& name, const QStringList& settings) const
    {
        QStringList args;
        for (const char* v : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
            args << QStringLiteral("-u") << QLatin1String(v);
        return run(QStringLiteral("/usr/bin/env"), args << settings << program(name), 20000);
    }
};


TEST_F(NoDisplay, EachDesktopProgramSaysSoAndEndsWithOne)
{
    const QList<QPair<const char*, const char*>> programs = {
        {"zladmin", "zladmin: no display (set DISPLAY, WAYLAND_DISPLAY or QT_QPA_PLATFORM)\n"},
        {"zlc", "zlc: no display (set DISPLAY, WAYLAND_DISPLAY or QT_QPA_PLATFORM)\n"},
        {"zlmonitor", "zlmonitor: no display to show its windows on (set DISPLAY)\n"},
        {"verpeek", "verpeek: no display\n"},
        {"tokenfetch", "tokenfetch: no display\n"},
        {"zlsetuplauncher", "zlsetuplauncher: no display\n"},
        {"zlstray", "zlstray: no display\n"},
    };
    const QString unserved = UnservedDisplay();
    ASSERT_FALSE(unserved.isEmpty()) << "no free X display number";
    const std::string named = ": no answer from DISPLAY=" + unserved.toStdString() + "\n";
    const QList<QPair<QStringList, bool>> environments = {
        {{}, false},
        {{QStringLiteral("DISPLAY=")}, false},
        {{QStringLiteral("DISPLAY="), QStringLiteral("WAYLAND_DISPLAY=")}, false},
        {{QStringLiteral("DISPLAY=") + unserved}, true},
        {{QStringLiteral("DISPLAY=") + unserved, QStringLiteral("QT_QPA_PLATFORM=xcb")}, true}};
    for (const auto& [name, line] : programs)
        for (const auto& [settings, naming] : environments) {
            const RunResult r = runWithout(QLatin1String(name), settings);
            const std::string own(line);
            EXPECT_EQ(r.exitCode, 1) << name << " with " << settings.join(u',').toStdString();
            EXPECT_EQ(r.err.toStdString(), naming ? own.substr(0, own.size() - 1) + named : own)
                << name << " with " << settings.join(u',').toStdString();
        }
}

}  // namespace

// The programs that choose their window by the display (the modules, the
// service program, the verifier) started where DISPLAY names nothing they
// can reach: each takes the road it takes with no DISPLAY at all (here, in a
// home without a database, its own refusal and end), never Qt's abort, the
// display that did not answer named first.
TEST_F(NoDisplay, EachProgramThatChoosesItsWindowRunsHeadless)
{
    const QString unserved = UnservedDisplay();
    ASSERT_FALSE(unserved.isEmpty()) << "no free X display number";
    for (const char* name : {"zlconnector", "zlsched", "zlgweb", "zlgmail", "zlgascii", "zlgserial", "zlgtap", "zephlink",
                             "zlverify"}) {
        const RunResult headless = runWithout(QLatin1String(name), {});
        ASSERT_NE(headless.exitCode, -1) << name << ": " << headless.err.toStdString();
        for (const QStringList& settings : {QStringList{QStringLiteral("DISPLAY=")},
                                            QStringList{QStringLiteral("DISPLAY=") + unserved}}) {
            const RunResult r = runWithout(QLatin1String(name), settings);
            EXPECT_EQ(r.exitCode, headless.exitCode) << name << " with " << settings.join(u',').toStdString() << ": "
                                                     << r.err.toStdString();
            const std::string said = settings.first() == QStringLiteral("DISPLAY=")
                                         ? std::string()
                                         : std::string(name) + ": No answer from DISPLAY=" + unserved.toStdString() +
                                               " - running without a window\n";
            EXPECT_EQ(r.err.toStdString(), said + headless.err.toStdString()) << name << " with " << settings.join(u',').toStdString();
        }
    }
}

// A display that accepts and never answers (a listener on the abstract
// socket of its number, on its TCP port, or at the Wayland socket named), or
// one that answers the check and then not the toolkit's own connection, is
// none once the bound has passed: a desktop program says its "no display"
// line and ends with 1, a program that chooses its window by the display
// takes the road it takes with none (started again without it, for the
// toolkit's), each well within the run's wait, and each names the display
// that did not answer.
TEST_F(NoDisplay, ADisplaySilentPastTheBoundIsNone)
{
    using Kind = SilentDisplay::Kind;
    const RunResult headless = runWithout(QStringLiteral("zlsched"), {});
    ASSERT_NE(headless.exitCode, -1) << headless.err.toStdString();
    for (const Kind kind : {Kind::AbstractSocket, Kind::Tcp, Kind::Wayland, Kind::FallsSilent})
        for (const char* name : {"zladmin", "zlsched"}) {
            const SilentDisplay display(kind, path(QStringLiteral("wayland-silent")));
            ASSERT_TRUE(display.Listening()) << int(kind);
            const QString setting = display.Setting().first + QLatin1Char('=') + display.Setting().second;
            SCOPED_TRACE(std::string(name) + " with " + setting.toStdString() + (kind == Kind::FallsSilent ? " (falls silent)" : ""));
            QElapsedTimer clock;
            clock.start();
            const RunResult r = runWithout(QLatin1String(name), {setting});
            // Past the bound (5 s): the display was waited for, never taken
            // for one nobody serves.
            EXPECT_GE(clock.elapsed(), 4900);
            const std::string silent = "o answer from " + setting.toStdString() + " within 5 s";
            if (std::strcmp(name, "zladmin") == 0) {
                EXPECT_EQ(r.exitCode, 1);
                EXPECT_EQ(r.err.toStdString(), "zladmin: no display (set DISPLAY, WAYLAND_DISPLAY or QT_QPA_PLATFORM): n" + silent + "\n");
            } else {
                EXPECT_EQ(r.exitCode, headless.exitCode) << r.err.toStdString();
                EXPECT_EQ(r.err.toStdString(), "zlsched: N" + silent + " - running without a window\n" + headless.err.toStdString());
            }
            EXPECT_EQ(display.AnsweredOnce(), kind == Kind::FallsSilent);
        }
}
