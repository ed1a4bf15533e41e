#include "shared/db/PgEnvironment.h"

#include <QByteArray>

#include <libpq-fe.h>

namespace PgEnvironment {

namespace {

// Read by libpq outside its option table. The service's names go before
// the table is asked for: asking reads the service file they name.
const QStringList& besideTheOptions()
{
    static const QStringList names{QStringLiteral("PGSERVICE"),   QStringLiteral("PGSERVICEFILE"),
                                   QStringLiteral("PGSYSCONFDIR"), QStringLiteral("PGDATESTYLE"),
                                   QStringLiteral("PGTZ"),         QStringLiteral("PGGEQO"),
                                   QStringLiteral("PGLOCALEDIR"),  QStringLiteral("PGREQUIRESSL")};
    return names;
}

void unset(const QStringList& names)
{
    for (const QString& name : names)
        qunsetenv(name.toLatin1().constData());
}

}  // namespace

QStringList Names()
{
    QStringList names = besideTheOptions();
    if (PQconninfoOption* options = PQconndefaults()) {
        for (const PQconninfoOption* o = options; o->keyword != nullptr; ++o)
            if (o->envvar != nullptr && !names.contains(QLatin1String(o->envvar)))
                names << QString::fromLatin1(o->envvar);
        PQconninfoFree(options);
    }
    return names;
}

void Drop()
{
    unset(besideTheOptions());
    unset(Names());
}

}  // namespace PgEnvironment
