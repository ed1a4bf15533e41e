// What a refusal's fix adds for a folder its group or others may write:
// closing it keeps what another account put there meanwhile, so the line
// asks for those entries to go too. A file's fix has no such part.
#pragma once

#include <QString>

inline QString OpenFolderFix(bool folder)
{
    return folder ? QStringLiteral(", then remove the entries another account put in it") : QString();
}
