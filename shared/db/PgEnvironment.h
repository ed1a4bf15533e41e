// The variables the PostgreSQL client library reads its connection from
// (PGHOST, PGPORT, PGSERVICE, PGSERVICEFILE, PGPASSFILE, PGSSLROOTCERT,
// ...): a program of the family drops them at its start, so that the
// database folder's connection file alone chooses the server, the account
// and the certificates, never a variable an operator's shell, a sudo -E or
// another account's session handed on.
#pragma once

#include <QStringList>

namespace PgEnvironment {

// libpq's own list: the variable of each connection option it knows
// (PQconndefaults), and those it reads beside them (the service file and
// the folder it is looked for in, the session settings PGDATESTYLE, PGTZ
// and PGGEQO, its message catalogue, the old PGREQUIRESSL).
QStringList Names();

// Removes every variable of Names() from this process's environment.
void Drop();

}  // namespace PgEnvironment
