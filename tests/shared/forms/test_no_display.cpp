// The desktop programs started where no display is named, also where DISPLAY
// or WAYLAND_DISPLAY is set but empty: each says so in its own one line on
// standard error and ends with 1, where Qt's platform start would abort it.
#include "support/ZlTest.h"

namespace {

class NoDisplay : public ZlTest {
protected:
    // The program run through env(1) without a display or a platform named,
    // the variables given set but empty.
    RunResult runWithout(const QString& name, const QStringList& emptyVariables) const
    {
        QStringList args;
        for (const char* v : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
            args << QStringLiteral("-u") << QLatin1String(v);
        for (const QString& v : emptyVariables)
            args << v + QLatin1Char('=');
        return run(QStringLiteral("/usr/bin/env"), args << program(name), 20000);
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
    const QList<QStringList> environments = {
        {}, {QStringLiteral("DISPLAY")}, {QStringLiteral("DISPLAY"), QStringLiteral("WAYLAND_DISPLAY")}};
    for (const auto& [name, line] : programs)
        for (const QStringList& empty : environments) {
            const RunResult r = runWithout(QLatin1String(name), empty);
            EXPECT_EQ(r.exitCode, 1) << name << " with empty " << empty.join(u',').toStdString();
            EXPECT_EQ(r.err.toStdString(), line) << name << " with empty " << empty.join(u',').toStdString();
        }
}

}  // namespace
