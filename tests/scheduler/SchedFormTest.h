// Fixture of the scheduler window's tests on both engines: a frmZLSched on a
// created database with a fake clock (monotonic milliseconds, local and
// corrected time) that every pause moves on, counting routing and assignment
// hooks, its timers disconnected so that only the test drives them, and the
// end of the process turned into an exception the test catches.
#pragma once

#include "SchedDbTest.h"
#include "support/ProgramEnd.h"

#include "scheduler/frmZLSched.h"
#include "shared/registry/Registry.h"
#include "shared/registry/mdlZLRegistry.h"

#include <QFile>

class SchedFormTest : public SchedDbTest {
protected:
    void SetUp() override
    {
        SchedDbTest::SetUp();
        ctx().DB_Dir = dbDir();
        local = QDateTime(QDate(2024, 5, 16), QTime(10, 20, 30));
        corrected = local;
        makeForm();
        ctx().pauseHook = [this](double s) {
            ms += qint64(s * 1000);
            ++pauses;
            if (onPause)
                onPause();
        };
        throwOnExit();
        rawExec(QStringLiteral("UPDATE \"control\" SET \"sched_run\" = TRUE, \"sched_state\" = TRUE"));
        rawExec(QStringLiteral("UPDATE \"settings\" SET \"sched_poll\" = 3, \"gui_enabled\" = TRUE, "
                               "\"log_to_disk\" = TRUE, \"log_level\" = 3"));
    }
    void TearDown() override
    {
        ctx().exitHook = nullptr;
        form.reset();
        SchedDbTest::TearDown();
    }
    // A new window, as a new process would load it.
    void makeForm()
    {
        form.reset();
        SchedClock c;
        c.LocalNow = [this] { return local; };
        c.CorrectedNow = [this] { return corrected; };
        c.ElapsedMs = [this] { return ms; };
        form = std::make_unique<frmZLSched>(nullptr, c);
        ctx().MainFormIndex = FormIndex(QStringLiteral("frmZLSched"));
        for (QTimer* t : {&form->repeat_timer, &form->tmrZlTime, &form->tmrLog})
            QObject::disconnect(t, nullptr, nullptr, nullptr);
        form->Form_Load();
        form->RoutingPass = [this] {
            ++routed;
            return routingResult;
        };
        form->AssignmentPass = [this] {
            ++assigned;
            return assignmentResult;
        };
        form->TransLifePass = [this] { ++aged; };
    }
    // A form past its start-up maintenance, as after the first pass.
    void pastMaintenance()
    {
        form->FirstPass = false;
        form->LastCleanupDate = local.date();
    }
    // One tick at the given monotonic reading; true when it ended the program.
    bool tickAt(qint64 at)
    {
        ms = at;
        try {
            form->repeat_timer_Timer();
        } catch (const Ended&) {
            return true;
        }
        return false;
    }
    static void setRegistry(const QString& name, const QString& value)
    {
        mdlZLRegistry::CreateKey(mdlZLRegistry::ProductKey, HKEY_LOCAL_MACHINE);
        mdlZLRegistry::SetValue(mdlZLRegistry::ProductKey, name, VbValue(value), 1);
    }
    QStringList guiLines() const
    {
        QStringList out;
        for (const QString& l : mdlZLErrorLogging::GuiLogQueue()) {
            const int sep = l.indexOf(QStringLiteral("  "));
            out << (sep >= 0 ? l.mid(sep + 2) : l);
        }
        return out;
    }
    QString diskLog(const QString& name) const
    {
        QFile f(path(QStringLiteral("Logs/") + name));
        return f.open(QIODevice::ReadOnly) ? QString::fromLatin1(f.readAll()) : QString();
    }

    std::unique_ptr<frmZLSched> form;
    QDateTime local;
    QDateTime corrected;
    qint64 ms = 0;
    int routed = 0;
    int assigned = 0;
    int aged = 0;
    int pauses = 0;
    bool routingResult = false;
    qint32 assignmentResult = 0;
    std::function<void()> onPause;
};
