// The servers' service frame on ServiceHost: the switches ("/install",
// "/uninstall", "/reinstall", "/user:", "/password:"), the single-instance
// lock, the unit's lines, and the run itself: started by systemd
// (INVOCATION_ID) or as a desktop program, the server's start runs once, at
// once; SIGTERM or SIGINT runs its stop from the event loop, so never inside
// a tick. Every fatal condition of the entry ends the process after its line.
#pragma once

#include "shared/files/HomeFolders.h"

#include <QString>
#include <QStringList>

#include <functional>

class ZlMainForm;

struct ServerServiceFrame {
    QString ModuleName;            // the log module and the lock's name
    QString ServiceName;           // "ZLMailServer": unit zlmailserver.service
    QString DisplayName;           // the unit's description
    QStringList ExtraServiceLines;  // always in the unit's [Service] section
    QStringList AccountServiceLines;  // added when the unit runs under an account
    QString AnotherInstanceLine;   // written when another copy holds the lock
    std::function<void()> Start;   // the server's NtServiceStart
    std::function<void()> Stop;    // the server's NtServiceStop
    bool SingleInstance = true;    // false: no lock (instances in their own folders)
    // The unit's environment names its service ("ZEPHLINK_SERVICE_NAME=").
    bool ServiceNameInUnit = false;
    // The home's folders the server uses (HomeFolders::Folder bits), held
    // to the family's rule at its start.
    unsigned HomeFolders = HomeFolders::kEveryProgram;
    // The server opens the family's database (the mail server): its start
    // is refused when the connection file is passed over.
    bool OpensDatabase = false;
};

namespace ServerService {

// True when systemd started the process (a service run).
bool ServiceRun();

// The entry: registry and log set-up for ModuleName, the switches, the
// lock, then Start; connects the stop signal to Stop. Returns when the
// program is to run on (the caller runs the event loop).
void RunServerEntry(const ServerServiceFrame& frame, ZlMainForm* form);

}  // namespace ServerService
