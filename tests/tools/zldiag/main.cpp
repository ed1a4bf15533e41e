#include "ZlDiag.h"

#include "shared/process/ProgramUsage.h"

#include <QApplication>
#include <cstdio>

namespace zldiag {

std::map<QString, Command>& commands()
{
    static std::map<QString, Command> c;
    return c;
}

// A function-local static, so that a unit's static set-up may assign it
// whatever the order in which the units are initialised.
std::function<void(const QString& module)>& startModule()
{
    static std::function<void(const QString& module)> f;
    return f;
}

}  // namespace zldiag

namespace {

// Options that are switches and take no value.
bool isFlag(const QString& name)
{
    return name == QLatin1String("read") || name == QLatin1String("keep") || name == QLatin1String("apng") ||
           name == QLatin1String("special") || name == QLatin1String("ready");
}

zldiag::Args parse(const QStringList& argv)
{
    zldiag::Args a;
    for (int i = 0; i < argv.size(); ++i) {
        const QString& s = argv[i];
        if (s.startsWith(QLatin1String("--"))) {
            const QString name = s.mid(2);
            if (isFlag(name) || i + 1 >= argv.size())
                a.opts[name] = QString();
            else
                a.opts[name] = argv[++i];
        } else {
            a.words << s;
        }
    }
    return a;
}

}  // namespace

// The commands are registered by their units' static set-up, so the usage
// can list them before the application object exists.
static QString usage()
{
    QString text = QStringLiteral("usage: zldiag <command> [--module M] [options]\n"
                                  "Diagnostics and test helpers of the family; commands:");
    for (const auto& [name, _] : zldiag::commands())
        text += QLatin1Char(' ') + name;
    return text + QLatin1Char('\n');
}

int main(int argc, char** argv)
{
    ProgramUsage::Answer(argc, argv, usage());
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QStringList rest = app.arguments().mid(1);
    if (rest.isEmpty() || !zldiag::commands().count(rest.first())) {
        if (rest.isEmpty())
            std::fputs(ProgramUsage::Text().toLocal8Bit().constData(), stderr);
        else
            ProgramUsage::PrintRefusal(rest.first());
        return 2;
    }
    const QString name = rest.takeFirst();
    const zldiag::Args args = parse(rest);
    if (zldiag::startModule())
        zldiag::startModule()(args.opt(QStringLiteral("module"), QStringLiteral("ZLConnector1")));
    return zldiag::commands()[name](args);
}
