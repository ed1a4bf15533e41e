// Fixture of the ASCII interface's reader tests: a fresh database of the
// real schema on SQLite and PostgreSQL, the window's working state with a
// polled folder $HOME/P/ (process/, good/, bad/), the module log at level 3,
// recorded failure notices, and an error reporter that fails the test
// instead of retrying for ever.
#pragma once

#include "support/DbTest.h"
#include "support/ThrowingReporter.h"

#include "database/DatabaseCreation.h"
#include "inputs/ascii/Acceptance.h"
#include "inputs/ascii/RizEdaviReaders.h"
#include "inputs/ascii/RizEdaviState.h"
#include "shared/log/ErrorGuard.h"
#include "shared/process/ProcessContext.h"
#include "shared/db/RecordSet.h"
#include "shared/forms/ZlMainForm.h"
#include "shared/log/mdlZLErrorLogging.h"

#include <QDir>
#include <QFile>
#include <QMap>

#include <memory>

struct Notice {
    QString message;
    QString sender;
    QString recipient;
    QString reason;
};

using Row = QMap<QString, QString>;

class AsciiTest : public DbTest {
protected:
    void createTables() override {}
    void SetUp() override
    {
        DbTest::SetUp();
        prepareCreation();
        SetErrorReporter(&reporter_);
        mdlZLErrorLogging::ResetModuleState();
        form = std::make_unique<ZlMainForm>(QStringLiteral("frmRizEdavi"));
        form->tmrLog.stop();
        ctx().ModuleName = QStringLiteral("ZLGAscii");
        ctx().log_to_disk = true;
        ctx().log_level = 3;
        ctx().Log_Dir = home() + QStringLiteral("/Logs/");
        ctx().MainFormIndex = FormIndex(QStringLiteral("frmRizEdavi"));
        mdlZLErrorLogging::InitLogQueues();
        db = std::make_unique<DBObject>();
        ASSERT_TRUE(CreateNewDatabase(*db));
        state = std::make_unique<RizEdaviState>();
        state->db = db.get();
        state->rizedavi_path = path(QStringLiteral("P/"));
        for (const char* sub : {"P/process", "P/good", "P/bad", "tmp", "W"})
            QDir().mkpath(path(QLatin1String(sub)));
        state->temp_folder = path(QStringLiteral("tmp/"));
        state->SendNotifications = [this](const QString& m, const QString& s, const QString& r, bool failed,
                                          const QString& reason) {
            EXPECT_TRUE(failed);
            notices.append({m, s, r, reason});
        };
    }
    void TearDown() override
    {
        state.reset();
        db.reset();
        form.reset();
        mdlZLErrorLogging::ResetModuleState();
        SetErrorReporter(nullptr);
        DbTest::TearDown();
    }

    QString log()
    {
        mdlZLErrorLogging::FlushLogQueues();
        return QString::fromUtf8(readFile(path(QStringLiteral("Logs/ZLGAscii.log"))));
    }
    static QString b(bool v) { return v ? QStringLiteral("TRUE") : QStringLiteral("FALSE"); }
    struct User {
        QString name;
        bool ascii = true;
        bool adhoc = false;
        bool multi = false;
        bool local = false;
        bool group = false;
        bool display = false;
        QString carrier;
    };
    void addUser(const User& u)
    {
        db->Execute(QStringLiteral("INSERT INTO \"users\" (\"user\", \"ascii_service\", \"ad_hoc\", \"multi_page\", "
                                   "\"local\", \"group\", \"display_group\", \"carrier\") VALUES (?, %1, %2, %3, %4, %5, %6, ?)")
                        .arg(b(u.ascii), b(u.adhoc), b(u.multi), b(u.local), b(u.group), b(u.display)),
                    -1, {u.name, u.carrier});
    }
    // The standard cast: john, mary (ascii), adhoc (ad-hoc, carrier cadhoc),
    // ops-off (no ascii), multi (multi-page), grp (group), folder (display
    // group with ascii), loc (local, ascii).
    void addCast()
    {
        addUser({QStringLiteral("john")});
        addUser({QStringLiteral("mary")});
        addUser({QStringLiteral("adhoc"), true, true, false, false, false, false, QStringLiteral("cadhoc")});
        addUser({QStringLiteral("ops-off"), false});
        addUser({QStringLiteral("multi"), true, false, true});
        addUser({QStringLiteral("grp"), true, false, false, false, true});
        addUser({QStringLiteral("folder"), true, false, false, false, true, true});
        addUser({QStringLiteral("loc"), true, false, false, true});
    }
    QList<Row> rows()
    {
        QList<Row> out;
        auto rs = db->OpenRecordset(QStringLiteral("SELECT * FROM \"messages\" ORDER BY \"message_id\""));
        for (; !rs->Eof(); rs->MoveNext()) {
            Row r;
            for (int i = 0; i < rs->FieldCount(); ++i)
                r.insert(rs->FieldName(i).toLower(), rs->Fields(i).toText());
            out.append(r);
        }
        return out;
    }
    QStringList column(const QString& name)
    {
        QStringList out;
        for (const Row& r : rows())
            out << r.value(name);
        return out;
    }
    void writeDrop(const QString& name, const QByteArray& content) { writeFile(path(QStringLiteral("P/") + name), content); }
    QStringList filesIn(const QString& rel)
    {
        return QDir(path(rel)).entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name);
    }

    std::unique_ptr<ZlMainForm> form;
    std::unique_ptr<DBObject> db;
    std::unique_ptr<RizEdaviState> state;
    QList<Notice> notices;

private:
    ThrowingReporter reporter_;
};
