// Base of the tests that run an input program's window in the test process
// on both engines: the created database (closed: the window opens its
// own), the module log on disk under Logs/, a pause that adds up what it
// was asked to wait and calls onPause, the program's end thrown as Ended,
// and the window made on a clock the test sets (`corrected`), its timers
// disconnected so that only the test ticks it, loaded, and its error
// handler the one the guarded steps report to.
#pragma once

#include "database/SchemaTest.h"
#include "inputs/LogLines.h"
#include "support/ProgramEnd.h"

#include "shared/forms/ZlMainForm.h"
#include "shared/log/mdlZLErrorLogging.h"

#include <QDateTime>
#include <QTimer>

#include <functional>
#include <memory>
#include <optional>

template <class Form>
class InputFormTest : public SchemaTest {
protected:
    // logLevel: set before the log starts; without one the module's own.
    // latin1Log: the log is read as Latin-1 (else UTF-8).
    InputFormTest(QString moduleName, std::optional<int> logLevel, bool latin1Log)
        : moduleName_(std::move(moduleName)), logLevel_(logLevel), latin1Log_(latin1Log)
    {
    }

    void SetUp() override
    {
        SchemaTest::SetUp();
        mdlZLErrorLogging::ResetModuleState();
        ctx().ModuleName = moduleName_;
        ctx().Log_Dir = path(QStringLiteral("Logs/"));
        ctx().DB_Dir = dbDir();
        ctx().log_to_disk = true;
        if (logLevel_)
            ctx().log_level = *logLevel_;
        ctx().Run_Type = QStringLiteral("Application");
        ctx().pauseHook = [this](double s) {
            paused += s;
            if (onPause)
                onPause();
        };
        throwOnExit();
        mdlZLErrorLogging::InitLogQueues();
        db = created();
        db->CloseDb();
    }
    // After the test's folders and rows: the window, as its program loads it.
    void openWindow(const QString& formName)
    {
        corrected = QDateTime(QDate(2024, 5, 16), QTime(10, 20, 30));
        form = std::make_unique<Form>(nullptr, [this] { return corrected; });
        ctx().MainFormIndex = FormIndex(formName);
        for (QTimer* t : {&form->repeat_timer, &form->tmrLog})
            QObject::disconnect(t, nullptr, nullptr, nullptr);
        form->Form_Load();
        SetErrorReporter(&form->errorsub);
    }
    void TearDown() override
    {
        SetErrorReporter(nullptr);
        ctx().exitHook = nullptr;
        ctx().pauseHook = nullptr;
        form.reset();
        db.reset();
        mdlZLErrorLogging::ResetModuleState();
        SchemaTest::TearDown();
    }
    // One tick; true when it ended the program.
    bool tick()
    {
        try {
            form->repeat_timer_Timer();
        } catch (const Ended&) {
            return true;
        }
        return false;
    }
    // The module log's lines, each without its stamp.
    QStringList lines()
    {
        mdlZLErrorLogging::FlushLogQueues();
        return logFileLines(path(QStringLiteral("Logs/") + moduleName_ + QStringLiteral(".log")), latin1Log_);
    }

    std::unique_ptr<DBObject> db;
    std::unique_ptr<Form> form;
    QDateTime corrected;
    double paused = 0;
    std::function<void()> onPause;

private:
    QString moduleName_;
    std::optional<int> logLevel_;
    bool latin1Log_;
};
