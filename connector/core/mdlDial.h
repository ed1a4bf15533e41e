// The connector program's entry and module start: its identity from its own
// file name, the engine options, the install/uninstall verbs, the single
// instance, service mode, and the start that opens the database, insists on
// schema 1000 and switches the supervision tick on. Every fatal condition
// writes one line into the module's log and ends the process.
#pragma once
#include <QString>

namespace mdlDial {

struct Identity {
    QString InstanceText;      // after the first "zlconnector"; "1" when none
    qint32 ConnectorNumber = 1;
    QString ModuleName;        // "ZLConnector" + InstanceText
};
// From a program path (argv[0]): base name, lower case, without extension.
Identity IdentityFromProgram(const QString& program);

extern qint32 ConnectorNumber;
extern bool ServiceStarted;

// The program entry; returns the exit code when the program is to run on
// (the caller then runs the event loop), or ends the process.
void Main(int argc, char** argv);
void StartModule();
// The version text "Module Started (v10.0.0)".
QString VersionText();

}  // namespace mdlDial
