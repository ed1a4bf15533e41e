// The "db" family of zldiag subcommands: `zldiag db <word> ...`. Each file
// that serves some of them registers its words with ZLDIAG_DB_COMMAND, so
// the database tools of several units share the one "db" entry. An unknown
// word prints the known ones and exits 2.
#pragma once

#include "ZlDiag.h"

namespace zldiag {

// "query" -> handler; the handler sees the Args with the word removed.
std::map<QString, Command>& dbCommands();

struct DbRegistration {
    DbRegistration(const char* word, Command c) { dbCommands()[QString::fromLatin1(word)] = std::move(c); }
};

}  // namespace zldiag

#define ZLDIAG_DB_COMMAND(word, fn) \
    static ::zldiag::DbRegistration ZLDIAG_CONCAT(zldiag_dbreg_, __LINE__)(word, fn)
