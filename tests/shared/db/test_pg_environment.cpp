// The PostgreSQL client's own variables, as a program's start drops them:
// libpq's list holds every variable it would choose a server, an account,
// a password file, a service file or a certificate by, and the drop leaves
// none of them set, while a variable of any other name stays.
#include "shared/db/PgEnvironment.h"

#include <gtest/gtest.h>

#include <QByteArray>
#include <QScopeGuard>

namespace {

TEST(PgEnvironment, LibpqsVariablesAreAllDroppedAndNoOther)
{
    const QStringList names = PgEnvironment::Names();
    for (const char* name : {"PGHOST", "PGHOSTADDR", "PGPORT", "PGDATABASE", "PGUSER", "PGPASSWORD", "PGPASSFILE",
                             "PGSERVICE", "PGSERVICEFILE", "PGSYSCONFDIR", "PGOPTIONS", "PGAPPNAME", "PGSSLMODE",
                             "PGSSLCERT", "PGSSLKEY", "PGSSLROOTCERT", "PGSSLCRL", "PGREQUIREPEER", "PGGSSENCMODE",
                             "PGKRBSRVNAME", "PGCONNECT_TIMEOUT", "PGCLIENTENCODING", "PGTARGETSESSIONATTRS",
                             "PGDATESTYLE", "PGTZ", "PGGEQO", "PGLOCALEDIR"})
        EXPECT_TRUE(names.contains(QLatin1String(name))) << name;
    EXPECT_EQ(QStringList(names).removeDuplicates(), 0);

    QStringList set = names;
    set << QStringLiteral("ZL_PG_PROBE") << QStringLiteral("PG_NOT_LIBPQS");
    const auto restore = qScopeGuard([&] {
        for (const QString& name : set)
            qunsetenv(name.toLatin1().constData());
    });
    for (const QString& name : set)
        ASSERT_TRUE(qputenv(name.toLatin1().constData(), "/nonexistent"));
    PgEnvironment::Drop();
    for (const QString& name : names)
        EXPECT_FALSE(qEnvironmentVariableIsSet(name.toLatin1().constData())) << name.toStdString();
    EXPECT_TRUE(qEnvironmentVariableIsSet("ZL_PG_PROBE"));
    EXPECT_TRUE(qEnvironmentVariableIsSet("PG_NOT_LIBPQS"));
}

}  // namespace
