/*
 * Holds one usage text and one program name for the whole process: Answer fills both, and the
 * printing functions read them back. Answer therefore has to run before a refusal, which would
 * otherwise show no program name and an empty usage. The two usage builders only compose text and
 * touch none of that state.
 */
#include "shared/process/ProgramUsage.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace ProgramUsage {

namespace {

// Built on the first call, so it is usable whatever the order in which other static objects are
// set up.
QString& kept()
{
    static QString usage;
    return usage;
}

QString& programName()
{
    static QString name;
    return name;
}

void print(std::FILE* to)
{
    const QByteArray text = kept().toLocal8Bit();
    std::fwrite(text.constData(), 1, size_t(text.size()), to);
    // An empty usage also lacks the line end, so it prints as one blank line.
    if (!text.endsWith('\n'))
        std::fputc('\n', to);
    std::fflush(to);
}

}  // namespace

void Answer(int argc, char** argv, const QString& usage)
{
    kept() = usage;
    if (argc > 0 && argv[0]) {
        // The name as started: the connector's links carry their number.
        const char* slash = std::strrchr(argv[0], '/');
        programName() = QString::fromLocal8Bit(slash ? slash + 1 : argv[0]);
    }
    // With a further word, as in "prog --help x", nothing is printed here; AnswerNoArguments then
    // refuses "--help" itself as unknown.
    if (argc == 2 && std::strcmp(argv[1], "--help") == 0) {
        print(stdout);
        std::exit(0);
    }
}

void AnswerNoArguments(int argc, char** argv, const QString& usage)
{
    Answer(argc, argv, usage);
    if (argc > 1)
        Refuse(QString::fromLocal8Bit(argv[1]));
}

void RefuseDoubleDash(const QStringList& words)
{
    // Refuse does not return, so the first match ends the loop; "-x" passes, a bare "--" does not.
    for (const QString& w : words)
        if (w.startsWith(QLatin1String("--")))
            Refuse(w);
}

void PrintRefusal(const QString& word)
{
    const QByteArray line = ((programName().isEmpty() ? QString() : programName() + QStringLiteral(": ")) +
                             QStringLiteral("unknown option \"") + word + QStringLiteral("\"\n"))
                                .toLocal8Bit();
    std::fwrite(line.constData(), 1, size_t(line.size()), stderr);
    print(stderr);
}

void Refuse(const QString& word)
{
    PrintRefusal(word);
    std::exit(2);
}

QString Text() { return kept(); }

QString ModuleUsage(const QString& program, const QString& what)
{
    // Both values go in with one arg call, so a "%2" inside program stays as it is.
    return QStringLiteral("usage: %1 [install [account [password]] | uninstall]\n"
                          "%2\n"
                          "  install    writes its systemd unit (run as account when given)\n"
                          "  uninstall  removes the unit\n"
                          "With no argument it runs in the mode the registry's Run_Type gives.\n")
        .arg(program, what);
}

QString ServerUsage(const QString& program, const QString& what)
{
    return QStringLiteral("usage: %1 [/install | /uninstall | /reinstall] [/user:account] [/name:service]\n"
                          "%2\n"
                          "  /install, /uninstall, /reinstall  write or remove its systemd unit\n"
                          "  /user:account                     the unit's account\n"
                          "  /name:service                     a further instance under that service name\n"
                          "Switches may start with \"/\" or \"-\". With none it runs as a service or with its window.\n")
        .arg(program, what);
}

}  // namespace ProgramUsage
