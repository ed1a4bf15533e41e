// zldiag: the test driver. Each subcommand lives in its own file and
// registers itself with ZLDIAG_COMMAND; main() runs the program start-up for
// --module (default ZLConnector1) and then the subcommand.
#pragma once

#include <QString>
#include <QStringList>
#include <functional>
#include <map>

namespace zldiag {

// Options: "--name value" pairs and bare words, in order.
struct Args {
    QStringList words;                 // arguments that are not options
    std::map<QString, QString> opts;   // "--name" -> value (without "--")
    QString opt(const QString& name, const QString& def = QString()) const
    {
        auto it = opts.find(name);
        return it == opts.end() ? def : it->second;
    }
    bool has(const QString& name) const { return opts.count(name) > 0; }
};

using Command = std::function<int(const Args&)>;

std::map<QString, Command>& commands();

struct Registration {
    Registration(const char* name, Command c) { commands()[QString::fromLatin1(name)] = std::move(c); }
};

// Runs the start-up routine of the program named by --module; set by the
// logging unit, a no-op until then.
std::function<void(const QString& module)>& startModule();

}  // namespace zldiag

#define ZLDIAG_CONCAT2(a, b) a##b
#define ZLDIAG_CONCAT(a, b) ZLDIAG_CONCAT2(a, b)
#define ZLDIAG_COMMAND(name, fn) static ::zldiag::Registration ZLDIAG_CONCAT(zldiag_reg_, __LINE__)(name, fn)
