// What a name given for a folder may hold: one entry of it. "/" in it would
// reach into another folder, past the walk and the rule that opened this
// one, and "." or ".." is a folder itself. Every road that acts on a name
// inside a folder it opened (OwnFolder, OutsideFiles) asks this one test.
#pragma once

#include <QLatin1String>
#include <QString>

#include <cerrno>

// false with errno EINVAL for a name that is not one entry.
inline bool OneEntry(const QString& name)
{
    if (!name.contains(QLatin1Char('/')) && name != QLatin1String(".") && name != QLatin1String(".."))
        return true;
    errno = EINVAL;
    return false;
}
