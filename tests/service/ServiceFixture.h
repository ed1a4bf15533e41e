// Fixture of the supervisor's in-process tests: a fresh database of the real
// schema on both engines, the service form with its program starts
// recorded, a process list the test sets, waits that pass in virtual time
// (with a hook that runs at each wait) and a process end that throws.
#pragma once
#include "support/FixtureModes.h"
#include "support/SchemaDb.h"

#include "service/frmZephlink.h"
#include "shared/process/ProcessContext.h"
#include "shared/process/ProcessList.h"
#include "shared/db/RecordSet.h"
#include "shared/registry/Registry.h"
#include "shared/log/mdlZLErrorLogging.h"
#include "shared/registry/mdlZLRegistry.h"

#include <QDir>
#include <QFile>
#include <QMap>

#include <functional>
#include <memory>

struct Ended {
    int code;
};

class FakeProcesses : public ProcessSource {
public:
    QStringList names;
    QMap<QString, qint32> states;  // unit name ("zlsched") -> state
    std::function<void()> onList;
    int lists = 0;
    QStringList ProcessNames() override
    {
        ++lists;
        if (onList)
            onList();
        return names;
    }
    QList<qint32> ServiceStates(const QStringList& serviceNames) override
    {
        QList<qint32> r;
        for (QString n : serviceNames) {
            n = n.toLower();
            if (n.endsWith(QLatin1String(".service")))
                n.chop(8);
            r << states.value(n, 0);
        }
        return r;
    }
};

class ServiceDb : public SchemaDb {
protected:
    void SetUp() override
    {
        SchemaDb::SetUp();
        if (HasFatalFailure())
            return;
        ctx().Prog_Dir = path(QStringLiteral("prog/"));
        FixtureModes::Folder(ctx().Prog_Dir);
        ctx().ModuleName = QStringLiteral("Zephlink");
        ctx().Run_Type = QStringLiteral("Application");
        ctx().Log_Dir = path(QStringLiteral("Logs/"));
        ctx().Archive_Dir = path(QStringLiteral("Archive/"));
        ctx().log_to_disk = true;
        ctx().log_level = 2;
        mdlZLErrorLogging::ResetModuleState();
        mdlZLErrorLogging::InitLogQueues();
        ctx().exitHook = [](int code) { throw Ended{code}; };
        ctx().pauseHook = [this](double s) {
            clock += s;
            if (onPause)
                onPause();
        };
        qputenv("ZEPHLINK_UNIT_DIR", path(QStringLiteral("units")).toUtf8());
        SetProcessSource(&procs);
        mdlZLRegistry::CreateKey(mdlZLRegistry::ServicesKey, HKEY_LOCAL_MACHINE);
        newForm();
    }
    // A fresh form (the last one ended), with the process's halt flags cleared.
    void newForm()
    {
        form.reset();
        ctx().ProgramHalting = false;
        ctx().DatabaseHalted = false;
        form = makeForm();
        ctx().MainFormIndex = FormIndex(QStringLiteral("frmZephlink"));
        form->startHidden = [this](const QString& p, const QStringList& a) {
            started << (QFileInfo(p).fileName() + (a.isEmpty() ? QString() : QLatin1Char(' ') + a.join(QLatin1Char(' '))));
        };
        form->Form_Load();
        form->MainDb = std::make_unique<DBObject>();
        started.clear();
        clock = 0;
    }
    virtual std::unique_ptr<frmZephlink> makeForm() { return std::make_unique<frmZephlink>(); }
    void TearDown() override
    {
        form.reset();
        SetProcessSource(nullptr);
        qunsetenv("ZEPHLINK_UNIT_DIR");
        SchemaDb::TearDown();
    }
    void setSwitch(const QString& name, const QString& value)
    {
        mdlZLRegistry::SetValue(mdlZLRegistry::ServicesKey, name, VbValue(value), REG_SZ);
    }
    // The log lines written so far (the queue flushed first), date cut off.
    QStringList logLines()
    {
        mdlZLErrorLogging::FlushLogQueues();
        QFile f(ctx().Log_Dir + QStringLiteral("Zephlink.log"));
        QStringList lines;
        if (!f.open(QIODevice::ReadOnly))
            return lines;
        for (const QByteArray& l : f.readAll().split('\n')) {
            QString s = QString::fromLatin1(l).trimmed();
            const int at = int(s.indexOf(QStringLiteral("  ")));
            if (at >= 0)
                s = s.mid(at + 2);
            if (!s.isEmpty())
                lines << s;
        }
        return lines;
    }
    int count(const QStringList& lines, const QString& line) { return int(lines.count(line)); }
    // One main pass as the tick runs it.
    void pass()
    {
        form->MainPass();
        form->SettingsRs.reset();
        form->ControlRs.reset();
        form->CalendarRs.reset();
        form->DialersRs.reset();
    }

    std::unique_ptr<frmZephlink> form;
    FakeProcesses procs;
    QStringList started;
    double clock = 0;
    std::function<void()> onPause;
};
