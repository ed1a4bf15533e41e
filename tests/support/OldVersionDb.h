// Fixture of the conversion tests: DbTest's fresh database on both engines
// made as an older version's (the shared layouts of DatabaseVersions), rows
// put in by column, and the library's steps run from a version upwards in
// one held transaction with the runner's row check around each, as the
// start-up runs them. A failing step is raised to the test.
#pragma once

#include "support/DbTest.h"
#include "support/FixtureModes.h"

#include "database/DatabaseVersions.h"
#include "database/upgrade/UpgradeCheck.h"
#include "database/upgrade/UpgradeSteps.h"
#include "shared/db/RecordSet.h"
#include "shared/process/ProcessContext.h"

#include <QDir>
#include <QFile>

#include <memory>

class OldVersionDb : public DbTest {
protected:
    void createTables() override {}
    void SetUp() override
    {
        DbTest::SetUp();
        for (const char* f : {"zephlink.mdb", "zephlink.mdb-wal", "zephlink.mdb-shm"})
            QFile::remove(dbDir() + QLatin1String(f));
        ctx().Prog_Dir = path(QStringLiteral("Programs/"));
        FixtureModes::Folder(ctx().Prog_Dir);
    }
    void TearDown() override
    {
        db.reset();
        DbTest::TearDown();
    }
    void make(int version, bool special = false)
    {
        db = std::make_unique<DBObject>();
        DatabaseVersions::CreateOldDatabase(*db, version, special);
    }
    void insert(const QString& table, const QVariantMap& values)
    {
        QStringList names, marks;
        QVariantList bound;
        for (auto it = values.cbegin(); it != values.cend(); ++it) {
            names << QLatin1Char('"') + it.key() + QLatin1Char('"');
            marks << QStringLiteral("?");
            bound << it.value();
        }
        db->ExecuteOnce(QStringLiteral("INSERT INTO \"%1\" (%2) VALUES (%3)")
                            .arg(table, names.join(QLatin1Char(',')), marks.join(QLatin1Char(','))),
                        bound);
    }
    // The library's steps from the first one a database of `from` needs up
    // to (not including) the step named `until`, or to the end.
    void convert(int from, const QString& until = QString())
    {
        static const QList<QPair<int, const char*>> first = {
            {500, "convert500brovato500"}, {501, "convert501to502"}, {502, "convert502to503"},
            {503, "convert503to504"},      {504, "create_audit_table"}, {505, "convert505to506"},
            {506, "convert506to507"},      {507, "convert507to508"}, {508, "convert508to509"},
            {509, "convert509to600"},      {600, "convert600to650"}, {650, "convert650to700"},
            {700, "convert701to800"},      {701, "convert701to800"}};
        QString start;
        for (const auto& [v, name] : first)
            if (v == from)
                start = QLatin1String(name);
        bool running = false;
        db->BeginHeld(600);
        try {
            for (const mdlZLAdmin::StepInfo& step : mdlZLAdmin::UpgradeStepList()) {
                running = running || step.name == start;
                if (step.name == until)
                    break;
                if (!running)
                    continue;
                const auto before = mdlZLAdmin::RowCheck::Take(*db, step.changes);
                step.run(*db);
                const QString difference = before.Difference(mdlZLAdmin::RowCheck::Take(*db, step.changes));
                if (!difference.isEmpty())
                    throw ZlError(3000, difference, step.name);
            }
            db->CommitHeld();
        } catch (...) {
            db->RollbackHeld();
            throw;
        }
    }
    // The first column of the first row; "<none>" without a row, "<null>"
    // for a Null.
    QString value(const QString& sql, const QVariantList& params = {})
    {
        auto rs = db->OpenRecordset(sql, 8, true, true, -1, params);
        if (rs->Eof())
            return QStringLiteral("<none>");
        return rs->Fields(0).isNull() ? QStringLiteral("<null>") : rs->Fields(0).toText();
    }

    std::unique_ptr<DBObject> db;
};
