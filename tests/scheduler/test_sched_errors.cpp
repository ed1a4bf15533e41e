// The scheduler's error handler on both engines: the database and file
// classes retry with warnings and halt at their last round; every other
// number (the connector's modem, no-data and XMPP numbers among them) halts
// at once with "Program Halted. Error# "; every halt marks the program as
// halting, so the closing leaves control.sched_state as it was. A failure
// that escapes the module start of the Start event is logged and ends it.
#include "SchedFormTest.h"

namespace {

class SchedErrorTest : public SchedFormTest {
protected:
    // Calls the handler until it halts (at most limit calls); the number of
    // the halting call, or 0.
    int callsUntilHalt(int number, int limit)
    {
        form->SchedDb = std::make_unique<DBObject>();
        return ::callsUntilHalt(form->errorsub, ZlError{number, QStringLiteral("it|failed\r\n"), QString()}, limit);
    }
    QStringList logLines()
    {
        QStringList out;
        for (const QString& l : diskLog(QStringLiteral("ZLSched.log")).split(QStringLiteral("\r\n"), Qt::SkipEmptyParts))
            out << l.mid(l.indexOf(QStringLiteral("  ")) + 2);
        return out;
    }
};

TEST_P(SchedErrorTest, HaltsLeaveTheStateRow)
{
    struct Case {
        int number;
        int haltsAt;
        const char* prefix;
        int warnings;
        bool databaseHalt;
    };
    const Case cases[] = {
        {8000, 1, "Program Halted. Error# ", 0, false},
        {8020, 1, "Program Halted. Error# ", 0, false},
        {35758, 1, "Program Halted. Error# ", 0, false},
        {30000, 1, "Program Halted. Error# ", 0, false},
        {51, 1, "Program Halted. Error# ", 0, false},
        {3001, 1, "Program Halted. Database error: ", 0, true},
        {3260, 12, "Program Halted. Database error: ", 1, true},
        {53, 55, "Program Halted. File/Directory error: ", 4, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.number);
        rawExec(QStringLiteral("UPDATE \"control\" SET \"sched_state\" = TRUE"));
        QFile::remove(path(QStringLiteral("Logs/ZLSched.log")));
        ctx().ProgramHalting = false;
        ctx().DatabaseHalted = false;
        EXPECT_EQ(callsUntilHalt(c.number, 60), c.haltsAt);
        EXPECT_TRUE(ctx().ProgramHalting);
        EXPECT_EQ(ctx().DatabaseHalted, c.databaseHalt);
        const QString state = rawValue(QStringLiteral("SELECT \"sched_state\" FROM \"control\""));
        EXPECT_TRUE(state == QLatin1String("1") || state == QLatin1String("true")) << state.toStdString();
        const QStringList lines = logLines();
        const QString warning = c.number < 100 ? QStringLiteral("Warning. Unable to access file/directory: Procedure: repeat_timer. Retrying...")
                                               : QStringLiteral("Warning. Unable to access database: Procedure: repeat_timer. Retrying...");
        EXPECT_EQ(int(lines.count(warning)), c.warnings) << lines.join(QLatin1Char('\n')).toStdString();
        // The engine's text is cleaned as the log call cleans it.
        EXPECT_TRUE(lines.contains(QLatin1String(c.prefix) + QString::number(c.number) +
                                   QStringLiteral(" it<124>failed<13><10> in Procedure: repeat_timer")))
            << lines.join(QLatin1Char('\n')).toStdString();
        EXPECT_TRUE(lines.contains(QStringLiteral("Module Stopped")));
    }
}

TEST_P(SchedErrorTest, UnloadWithoutHaltClearsTheState)
{
    form->SchedDb = std::make_unique<DBObject>();
    EXPECT_THROW(form->UnloadForm(), Ended);
    const QString state = rawValue(QStringLiteral("SELECT \"sched_state\" FROM \"control\""));
    EXPECT_TRUE(state == QLatin1String("0") || state == QLatin1String("false")) << state.toStdString();
}

TEST_P(SchedErrorTest, AFailureEscapingTheStartEventIsLoggedAndEndsTheProgram)
{
    // As in the connector: only a failure while the shared start ends the
    // process gets past it.
    rawExec(QStringLiteral("UPDATE \"settings\" SET \"dbversion\" = 999"));
    int ends = 0;
    ctx().exitHook = [&](int code) {
        if (++ends <= 2)
            throw ZlError(91, QStringLiteral("Object variable not set"), QString());
        throw Ended{code};
    };
    try {
        form->NTService1_Start();
        ADD_FAILURE() << "the program did not end";
    } catch (const Ended& e) {
        EXPECT_EQ(e.code, 1);
    }
    // Written straight to the log file, past the queues.
    const QString log = QString::fromLatin1(
        readFile(mdlZLErrorLogging::LogFolder() + ctx().ModuleName + QStringLiteral(".log")));
    EXPECT_TRUE(log.contains(QStringLiteral("  Startup error in Service Start:91 Object variable not set\r\n")))
        << log.toStdString();
}

ZL_DB_ENGINES(SchedErrorTest);

}  // namespace
