// The entry and module start that the input programs share: the engine
// options, the single instance, the service verbs and the start that opens
// the database, takes the log settings and the clock offset and switches the
// program's tick on. A program gives its name, its window class and the
// accessor of its one window; a check of its own may run before the tick.
#pragma once

#include "shared/db/DBObject.h"
#include "shared/db/mdlDatabase.h"
#include "shared/forms/ModuleEntry.h"
#include "shared/log/mdlZLErrorLogging.h"
#include "shared/process/ProcessContext.h"

#include <QCoreApplication>
#include <functional>

namespace InputModuleEntry {

inline QString VersionText()
{
    return QStringLiteral("Module Started (v%1.%2.%3)")
        .arg(PROJECT_VERSION_MAJOR)
        .arg(PROJECT_VERSION_MINOR)
        .arg(PROJECT_VERSION_PATCH);
}

// Runs the program's entry: Form is its hidden window, current() the window
// once made, started the program's service flag, startModule its main2.
// Every input writes its notices into MailOut and hands its filters their
// text in tmp; homeFolders names what else it uses.
inline constexpr unsigned kInputFolders = HomeFolders::kEveryProgram | HomeFolders::MailOut | HomeFolders::Tmp;

template <class Form>
void Main(const QString& moduleName, Form* (*current)(), bool* started, void (*startModule)(),
          unsigned homeFolders = kInputFolders)
{
    Form* form = nullptr;
    ModuleEntry::EntrySteps steps;
    steps.homeFolders = homeFolders;
    steps.moduleName = moduleName;
    steps.lockDivisor = 500;
    steps.loadForm = [&form, moduleName] {
        form = new Form(QCoreApplication::instance());
        ZlStartModule(moduleName, form);  // registry, monitor, queues, MainFormIndex
        SetErrorReporter(&form->errorsub);
        form->Form_Load();
        return form;
    };
    steps.quietServiceVerbs = true;
    steps.anotherInstanceLine =
        QStringLiteral("Another instance of ") + moduleName + QStringLiteral(" is already running... exiting");
    steps.serviceStart = [current] {
        if (Form* f = current())
            f->NTService1_Start();
    };
    steps.serviceStarted = started;
    steps.startModule = startModule;
    steps.flushAtExit = true;
    ModuleEntry::RunEntry(steps);
}

// The service's Start event: the started flag, the module start; a start
// that throws writes its line and ends the process.
inline void ServiceStart(bool& started, void (*startModule)())
{
    try {
        started = true;
        startModule();
    } catch (const ZlError& e) {
        mdlZLErrorLogging::WriteLogLine(QStringLiteral("Startup error in Service Start:") + QString::number(e.number) +
                                        QLatin1Char(' ') + e.description + QStringLiteral("... exiting"));
        QCoreApplication::processEvents();
        ZlTerminateProcess(1);
    }
}

// The module start; beforeTick, when given, runs once the database is open
// and may end the process.
template <class Form>
void Start(Form* form, const std::function<void()>& beforeTick = {})
{
    ModuleEntry::StartSteps steps;
    steps.versionText = VersionText();
    steps.settingsQuery = QStringLiteral("SELECT \"dbversion\", \"log_to_disk\", \"log_level\" FROM \"settings\"");
    steps.service = form ? &form->NTService1 : nullptr;
    steps.start = [&](DBObject& db) {
        if (beforeTick)
            beforeTick();
        mdlDatabase::TakeStartOffset(db);
        if (form)
            form->StartTick();
    };
    steps.flushAtExit = true;
    ModuleEntry::RunModuleStart(steps);
}

}  // namespace InputModuleEntry
