// The entry frame the module programs share: the command line verbs
// ("install" [account [password]], "uninstall"), the engine options with a
// random lock delay, the single-instance lock per module, and the database
// presence test of service mode. Nothing here ends the process: the program
// entry decides and writes its last line.
#pragma once
#include <QString>
#include <QStringList>

namespace ModuleEntry {

struct CommandLine {
    QString verb;      // "" normal start, else the first word as written
    QString account;   // the second word (".\\" added when it holds no "\\")
    QString password;  // the rest of the line, trimmed; never logged or kept
    bool hasAccount = false;
    bool valid() const { return verb.isEmpty() || verb == QLatin1String("install") || verb == QLatin1String("uninstall"); }
};
// The words after the program name, joined and split again at blanks.
CommandLine ParseCommandLine(const QStringList& arguments);

// A lock delay from 10 to 19 ms from a clock-seeded generator, and
// retries = divisor / delay (500 for the connector: 26..50).
struct EngineOptions {
    int lockDelay = 10;
    int lockRetry = 50;
};
EngineOptions DrawEngineOptions(int divisor);
// Sets the options on the database layer in their fixed order.
void ApplyEngineOptions(const EngineOptions& options);

// flock on $ZEPHLINK_HOME/run/<moduleName>.lock, held for the life of the
// process; false when another process holds it.
bool AcquireSingleInstance(const QString& moduleName);

// Service mode: DB_Dir holds zephlink.mdb or sqlserverconnectionstring.txt
// (names matched without regard to case).
bool DatabasePresent();

// Waits up to 10 x 0.5 s, letting events run, for started to become true.
bool WaitForServiceStart(const bool& started);

}  // namespace ModuleEntry
