// Fixture of the administration program's tests that run the real family
// beside the tree: copies of the programs in the test's program folder (the
// process list knows the family by that folder), the monitor on a UDP
// catcher whose datagrams tell what each program did without reading its
// log, and every program of the folder ended by pid at tear-down.
#pragma once

#include "admin/tree/ObjectTreeFixture.h"

#include "shared/registry/mdlZLRegistry.h"
#include "support/ProgramProcesses.h"
#include "support/UdpCatcher.h"

#include <QDir>
#include <QFileInfo>

#include <csignal>

class RunningFamily : public ObjectTreeFixture {
protected:
    void SetUp() override
    {
        // Under a systemd unit the service program would take itself for a
        // unit of its own; here it runs as a plain program.
        invocation_ = qgetenv("INVOCATION_ID");
        qunsetenv("INVOCATION_ID");
        ObjectTreeFixture::SetUp();
        if (HasFatalFailure())
            return;
        ASSERT_TRUE(monitor.ok());
        setRegistry(mdlZLRegistry::MonitorKey, QStringLiteral("ZLM_Enabled"), QStringLiteral("True"));
        setRegistry(mdlZLRegistry::MonitorKey, QStringLiteral("ZLM_Port"), QString::number(monitor.port()));
        rawExec(QStringLiteral("UPDATE \"settings\" SET \"log_level\" = 3, \"log_to_disk\" = TRUE, \"sched_poll\" = 1, "
                               "\"dialers_poll\" = 1, \"purge_after\" = 30"));
    }
    void TearDown() override
    {
        EndEveryProcessIn(progDir());
        ObjectTreeFixture::TearDown();
        if (!invocation_.isNull())
            qputenv("INVOCATION_ID", invocation_);
    }
    // A copy of a built program (or a peer's, by its full path) under name.
    void install(const QString& name, const QString& from = QString())
    {
        const QString source = from.isEmpty() ? binDir() + QLatin1Char('/') + name : from;
        QFile::remove(progDir() + name);
        ASSERT_TRUE(QFile::copy(source, progDir() + name)) << source.toStdString();
        QFile::setPermissions(progDir() + name, QFile::permissions(source));
    }
    static QString peer(const QString& name) { return binDir() + QStringLiteral("/../peers-bin/") + name; }
    // A built program (or a peer's) under name that runs on the clock
    // libfaketime's FAKETIME gives, however it is started: the family hands
    // what it starts no loader's variable, so the test's own script at name
    // sets them and runs the copy beside it (name.faked) as name, where the
    // family's scans look for it.
    void installOnFakedClock(const QString& name, const QByteArray& fakeTime, const QString& from = QString())
    {
        const QString copy = name + QStringLiteral(".faked");
        install(copy, from.isEmpty() ? binDir() + QLatin1Char('/') + name : from);
        ZlTest::writeFile(progDir() + name,
                          "#!/bin/bash\nexport FAKETIME_DONT_FAKE_MONOTONIC=1 FAKETIME='" + fakeTime +
                              "' LD_PRELOAD=/usr/lib/x86_64-linux-gnu/faketime/libfaketime.so.1\nexec -a \"$0\" '" +
                              QFile::encodeName(progDir() + copy) + "' \"$@\"\n");
        ASSERT_TRUE(QFile::setPermissions(progDir() + name, QFile::permissions(progDir() + copy)));
    }

    QList<qint64> family(const QString& name = QString()) const { return ProcessesIn(progDir(), name); }
    bool up(const char* name) const { return family(QLatin1String(name)).size() == 1; }

    // The monitor's datagrams "Program|time|kind|text" from program (its log
    // name: "Zephlink", "ZLSched", "ZLConnector12") of kind; "running" is the
    // sign of life each pass or tick sends.
    int datagrams(const QString& program, const QString& kind = QStringLiteral("running"))
    {
        int n = 0;
        for (const QByteArray& d : monitor.received()) {
            const QList<QByteArray> f = d.split('|');
            n += f.value(0) == program.toLatin1() && f.value(2) == kind.toLatin1() ? 1 : 0;
        }
        return n;
    }
    // Those of program whose text is text.
    int said(const QString& program, const QString& text)
    {
        int n = 0;
        for (const QByteArray& d : monitor.received())
            n += d.startsWith(program.toLatin1() + '|') && d.trimmed().endsWith('|' + text.toLatin1()) ? 1 : 0;
        return n;
    }
    // The ends of the named logs, for a failure's message.
    QString logs(const QStringList& names) const
    {
        QString out;
        for (const QString& n : names)
            out += QStringLiteral("--- ") + n + QLatin1Char('\n') +
                   QString::fromLatin1(readFile(path(QStringLiteral("Logs/") + n))).right(3000) + QLatin1Char('\n');
        return out;
    }

    UdpCatcher monitor;

private:
    QByteArray invocation_;
};
