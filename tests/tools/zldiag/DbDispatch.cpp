// Dispatches `zldiag db <word>` to the handler registered for the word.
#include "ZlDiagDb.h"

#include <cstdio>

namespace zldiag {

// The map is built on the first call, so code that registers a handler before main finds it ready
// in whatever order it runs.
std::map<QString, Command>& dbCommands()
{
    static std::map<QString, Command> c;
    return c;
}

}  // namespace zldiag

namespace {

int runDb(const zldiag::Args& args)
{
    if (args.words.isEmpty() || !zldiag::dbCommands().count(args.words.first())) {
        std::fprintf(stderr, "usage: zldiag db <word> ...; words:");
        for (const auto& [name, _] : zldiag::dbCommands())
            std::fprintf(stderr, " %s", name.toUtf8().constData());
        std::fprintf(stderr, "\n");
        return 2;
    }
    // The handler gets a copy without its own word: "one two" calls the handler "one" with "two".
    zldiag::Args rest = args;
    const QString word = rest.words.takeFirst();
    return zldiag::dbCommands()[word](rest);
}

}  // namespace

ZLDIAG_COMMAND("db", runDb);
