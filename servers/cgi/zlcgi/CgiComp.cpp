/*
 * Copies the process environment once, at construction, so later lookups scan that copy in block
 * order and miss any setenv made since.
 */
#include "servers/cgi/zlcgi/CgiComp.h"

extern char** environ;

TDosEnvironment::TDosEnvironment()
{
    for (char** e = environ; e && *e; ++e)
        DosEnvList_.append(QByteArray(*e));
}

QByteArray TDosEnvironment::GetDosEnvValue(const QByteArray& name) const
{
    const QByteArray prefix = name + '=';
    for (const QByteArray& entry : DosEnvList_)
        if (entry.startsWith(prefix))
            return entry.mid(prefix.size());
    return {};
}
