#include "utilities/zlverify/mdlVerify.h"

#include "shared/forms/ZlApplication.h"
#include "shared/log/ZlError.h"
#include "shared/process/ProgramUsage.h"
#include "shared/widgets/ZlPrompt.h"
#include "utilities/zlverify/frmVerify.h"

#include <QApplication>
#include <QTimer>

#include <cstdio>
#include <memory>
#include <pwd.h>

namespace mdlVerify {

namespace {

const QString kTitle = QStringLiteral("ZLVerify");
const QString kInvalid = QStringLiteral("Invalid Commandline Option");

int install(frmVerify& form, const Line& line)
{
    if (line.words.hasAccount && !IsLocalAccount(line.words.account))
        return 0;
    try {
        form.NTService1.Interactive = false;
        form.NTService1.Install();
    } catch (const ZlError&) {
    }
    return 0;
}

int uninstall(frmVerify& form)
{
    try {
        form.NTService1.Uninstall();
    } catch (const ZlError&) {
    }
    return 0;
}

}  // namespace

int InvalidOption(bool display)
{
    // The usage goes to standard error first: a user at a terminal reads it
    // while the box waits for its OK.
    if (!display)
        std::fprintf(stderr, "%s\n", qPrintable(kInvalid));
    ProgramUsage::PrintRefusal(QCoreApplication::arguments().mid(1).join(QLatin1Char(' ')));
    std::fflush(stderr);
    if (display)
        MsgBox(kInvalid, ZlButtons::OK, kTitle);
    // The administration program reads any status but 0 as a failed step.
    return 1;
}

Line ReadCommandLine(const QStringList& arguments)
{
    Line l;
    l.words = ModuleEntry::ParseCommandLine(arguments);
    const QString& w = l.words.verb;
    l.command = w.isEmpty()                          ? Command::Run
                : w == QLatin1String("install")   ? Command::Install
                : w == QLatin1String("uninstall") ? Command::Uninstall
                : w == QLatin1String("debug")     ? Command::Debug
                                                  : Command::Invalid;
    return l;
}

bool IsLocalAccount(const QString& account)
{
    try {
        const QByteArray user = ServiceHost::AccountUser(account).toLocal8Bit();
        return !user.isEmpty() && ::getpwnam(user.constData()) != nullptr;
    } catch (const ZlError&) {
        return false;
    }
}

int Main(int argc, char** argv)
{
    ZlStartProcess();
    ProgramUsage::Answer(argc, argv,
                         QStringLiteral("usage: zlverify [install account [password] | uninstall | debug]\n"
                                        "Proves that an account can run the family's services: installed as a\n"
                                        "systemd unit under the account, a start that reaches running is the proof.\n"
                                        "  install    writes the unit zlverify.service to run as the account\n"
                                        "             (the password has no use for a unit and is dropped)\n"
                                        "  uninstall  removes the unit\n"
                                        "  debug      runs the start without systemd\n"
                                        "Without a word it is the unit's service. Any other word is refused with\n"
                                        "\"Invalid Commandline Option\" and the status 1.\n"));
    const bool display = ZlHasDisplay();
    std::unique_ptr<QCoreApplication> app =
        display ? ZlMakeWindowApplication(argc, argv) : std::make_unique<QCoreApplication>(argc, argv);
    frmVerify form;
    const Line line = ReadCommandLine(QCoreApplication::arguments().mid(1));
    // The password has no meaning for a unit: it is dropped here.
    if (line.words.hasAccount)
        form.NTService1.Account = line.words.account;
    // A TERM (or Ctrl-C) ends the program whatever it waits for: the
    // service's stop, or the invalid-option box that nobody may ever close
    // (no one at the display, or an offscreen one), which ends as refused.
    bool serving = false;
    QObject::connect(&form.NTService1, &ServiceHost::stopRequested, &form, [&form, &serving] {
        if (!serving)
            ModuleEntry::EndProcess(1, true);
        form.NTService1_Stop();
        ModuleEntry::EndProcess(0, true);
    });
    switch (line.command) {
    case Command::Install:
        return install(form, line);
    case Command::Uninstall:
        return uninstall(form);
    case Command::Invalid:
        return InvalidOption(display);
    case Command::Debug:
        form.Debug = true;
        break;
    case Command::Run:
        break;
    }
    // The lock lives in the home, which the service's start would make.
    if (!ModuleEntry::HomePresent())
        return 1;
    if (!ModuleEntry::AcquireSingleInstance(QStringLiteral("ZLVerify")))
        return 0;
    serving = true;
    if (form.Debug) {
        QTimer::singleShot(0, &form, &frmVerify::NTService1_Start);
    } else {
        if (!ServiceHost::StartedBySystemd())
            return 1;  // only systemd starts the service; there is nothing to dispatch
        QObject::connect(&form.NTService1, &ServiceHost::startRequested, &form, &frmVerify::NTService1_Start);
        form.NTService1.StartService();
    }
    return app->exec();
}

}  // namespace mdlVerify
