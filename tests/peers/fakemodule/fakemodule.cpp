// Fake module: takes its identity from argv[0] (zlsched, zlgascii, zlgmail,
// zlgweb, zlgtap, zlgserial, zlmailserver, zlconnector1..16) and keeps the
// module rules of the supervision protocol on the shared database: polls its
// run and pause flags once a second; run False: writes its state False and
// ends; pause True at its first poll: state False, waits for the flag to
// clear (at most 300 polls), state True; pause True later: state False, ends.
// Every start appends "<name> <args>" to $ZEPHLINK_HOME/fakemodule.calls and
// writes $ZEPHLINK_HOME/fakemodule-<name>.pid. With arguments (the install
// verbs) it records them and ends at once. When
// $ZEPHLINK_HOME/fakemodule-<name>.ignore exists it ignores its flags.
#include "shared/db/DBObject.h"
#include "shared/process/ProcessContext.h"
#include "shared/db/RecordSet.h"
#include "shared/registry/mdlZLRegistry.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QThread>

#include <unistd.h>

namespace {
QString home()
{
    const QString h = qEnvironmentVariable("ZEPHLINK_HOME");
    return h.isEmpty() ? QStringLiteral("/tmp") : h;
}

void append(const QString& file, const QString& line)
{
    QFile f(file);
    if (f.open(QIODevice::WriteOnly | QIODevice::Append))
        f.write(line.toUtf8() + "\n");
}
}  // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QString name = QFileInfo(QString::fromLocal8Bit(argv[0])).fileName().toLower();
    QStringList args;
    for (int i = 1; i < argc; ++i)
        args << QString::fromLocal8Bit(argv[i]);
    append(home() + QStringLiteral("/fakemodule.calls"), (QStringList{name} + args).join(QLatin1Char(' ')));
    if (!args.isEmpty())
        return 0;
    {
        QFile pid(home() + QStringLiteral("/fakemodule-") + name + QStringLiteral(".pid"));
        if (pid.open(QIODevice::WriteOnly | QIODevice::Truncate))
            pid.write(QByteArray::number(qint64(::getpid())));
    }
    const bool ignore = QFileInfo::exists(home() + QStringLiteral("/fakemodule-") + name + QStringLiteral(".ignore"));
    ctx().ModuleName = name;
    mdlZLRegistry::LoadSettings();

    // Where this module's flags live.
    QString readSql, stateSql;
    if (name.startsWith(QLatin1String("zlconnector"))) {
        const QString n = QString::number(name.mid(11).toInt());
        readSql = QStringLiteral("SELECT \"run\" AS r, \"pause\" AS p FROM \"dialers\" WHERE \"num\" = ") + n;
        stateSql = QStringLiteral("UPDATE \"dialers\" SET \"state\" = %1 WHERE \"num\" = ") + n;
    } else {
        QString prefix = QStringLiteral("sched");
        if (name == QLatin1String("zlgascii")) prefix = QStringLiteral("rizedavi");
        if (name == QLatin1String("zlgmail") || name == QLatin1String("zlmailserver")) prefix = QStringLiteral("roverid");
        if (name == QLatin1String("zlgweb")) prefix = QStringLiteral("zovera");
        if (name == QLatin1String("zlgtap")) prefix = QStringLiteral("vedezo");
        if (name == QLatin1String("zlgserial")) prefix = QStringLiteral("dazazuzaz");
        readSql = QStringLiteral("SELECT \"%1_run\" AS r, \"%1_pause\" AS p FROM \"control\"").arg(prefix);
        // The mail server has no state flag of its own.
        if (name != QLatin1String("zlmailserver"))
            stateSql = QStringLiteral("UPDATE \"control\" SET \"%1_state\" = %2").arg(prefix, QStringLiteral("%1"));
    }
    DBObject db;
    auto writeState = [&](bool v) {
        if (stateSql.isEmpty())
            return;
        try {
            db.Execute(stateSql.arg(v ? QStringLiteral("TRUE") : QStringLiteral("FALSE")));
        } catch (...) {
        }
    };
    bool first = true;
    for (;;) {
        bool run = true, pause = false;
        try {
            auto rs = db.OpenRecordset(readSql);
            if (!rs->Eof()) {
                run = rs->Fields(QStringLiteral("r")).toCBool().value_or(false);
                pause = rs->Fields(QStringLiteral("p")).toCBool().value_or(false);
            }
        } catch (...) {
        }
        if (!ignore) {
            if (!run) {
                writeState(false);
                return 0;
            }
            if (pause && first) {
                writeState(false);
                for (int i = 0; i < 300 && pause; ++i) {
                    QThread::sleep(1);
                    try {
                        auto rs = db.OpenRecordset(readSql);
                        pause = !rs->Eof() && rs->Fields(QStringLiteral("p")).toCBool().value_or(false);
                    } catch (...) {
                    }
                }
                writeState(true);
            } else if (pause) {
                writeState(false);
                return 0;
            }
        }
        first = false;
        QThread::sleep(1);
    }
}
