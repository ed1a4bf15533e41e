// What a refusal's fix adds for a folder its group or others may write:
// closing it keeps what another account put there meanwhile, so the line
// asks for those entries to go too. A file's fix has no such part.
#pragma once

#include <QString>

inline QString OpenFolderFix(bool folder)
{
    return folder ? QStringLiteral(", then remove the entries another account put in it") : QString();
}

// The whole fix of a refusal of entry: a folder is closed (and emptied of
// what another account put there); a program, library or script file is
// replaced from the build, never mended by its mode.
inline QString RefusalFix(bool folder, const QString& entry)
{
    return folder ? QStringLiteral("chmod g-w,o-w ") + entry + OpenFolderFix(true)
                  : QStringLiteral("replace ") + entry +
                        QStringLiteral(" from the build (install, or reinstall): another account may have changed it");
}
