// The three ways a program or library of the program folder fails the
// program rule, as the tests plant them: its folder open to the group, the
// file open to the group, the file another account's (root only). Plant
// makes the fault and answers the refusal line the family must say for it,
// or an empty text when this machine could not plant it.
#pragma once

#include "support/OpenFolderFix.h"
#include "support/TrustedFolder.h"

#include <QFile>
#include <QString>

#include <sys/stat.h>

enum class ProgramFault { OpenFolder, OpenFile, ForeignFile };

inline QString PlantProgramFault(ProgramFault fault, const QString& folder, const QString& file, const QString& owner)
{
    if (::chmod(QFile::encodeName(file).constData(), fault == ProgramFault::OpenFile ? 0775 : 0755) != 0)
        return {};
    switch (fault) {
    case ProgramFault::OpenFolder:
        if (::chmod(QFile::encodeName(folder).constData(), 0775) != 0)
            return {};
        return QStringLiteral("Folder is writable by its group - not used: %1 (owner %2, mode 0775; fix: chmod "
                              "g-w,o-w %1%3)")
            .arg(folder, owner, OpenFolderFix(true));
    case ProgramFault::OpenFile:
        return QStringLiteral("Program is writable by its group - not used: %1 (owner %2, mode 0775; fix: "
                              "replace %1 from the build (install, or reinstall): another account may have changed it)")
            .arg(file, owner);
    case ProgramFault::ForeignFile:
        if (!TrustedFolder::Foreign(file))
            return {};
        return QStringLiteral("Program is not owned by root or the service - not used: %1 (owner nobody, mode 0755; "
                              "fix: replace %1 from the build (install, or reinstall): another account may have changed it)")
            .arg(file);
    }
    return {};
}
