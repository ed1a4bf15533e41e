// The parts of the administration program's module that the desktop client
// and the monitor carry as well: the login results and the rights test, the
// border sizes of a form, the system folder, starting a program from outside,
// the folder part of a path and the folder browser. No database, no boxes;
// RunProgram answers false when the program could not be started.
#pragma once

#include <QString>
#include <QStringList>

class QWidget;

namespace mdlZLAdmin {

// Who is logged in: the account's user name, the alias under which it owns
// objects (the user name when it has none) and its rights mask. Empty and 0
// until a login; 32767 when the login security is off.
inline QString LoginName;
inline QString LoginAlias;
inline qint32 LoginRights = 0;

// True when the login holds any bit of mask.
bool HasRight(qint32 mask);

// The widget classes need no registration here: always true.
bool InitCommonControls();

// A window's outer size less its inner (client) size, in twips.
qint32 FormBorderWidth(const QWidget* form);
qint32 FormBorderHeight(const QWidget* form);

// Where the system's own programs lie: "/usr/bin".
QString GetSystemFolder();

// Starts file detached with its argument list, in its own folder; never
// through a shell. show and elevate are kept for the callers' sake: a window
// shows itself, and nothing is elevated beyond the program's own rights.
// It starts only through the program rule (ProgramStart): one it refuses
// is not started, its line goes to standard error (and to refusal, when
// given) and the answer is false.
bool RunProgram(const QString& file, int show, const QStringList& parameters, bool elevate,
                QString* refusal = nullptr);

// The text before the last "/" ("\" is part of a name); "" when the path
// holds none.
QString FolderOfPath(const QString& path);

// The folder choice of the folder fields: start folder given without its
// trailing separator; "" when cancelled. Goes through the prompt interface.
QString ShellBrowseForFolder(const QString& startFolder, const QString& title);
// The old dialog's callback selected the start folder; the prompt does that
// itself, so the callback only answers 0.
qint32 BrowseCallback(void* window, qint32 message, qint64 argument, qint64 data);
template <class Routine>
Routine AddressOfProc(Routine routine)
{
    return routine;
}

}  // namespace mdlZLAdmin
