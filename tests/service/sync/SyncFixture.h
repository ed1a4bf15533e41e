// Fixture of the configuration sync's tests: a fresh database of the real
// schema on both engines, an import folder and a temporary folder in the
// test's home, the sync's environment over them with its log lines kept,
// a clock the stand-still looks read that the tests move on instead of
// waiting, and small writers of settings rows and exchange files.
#pragma once
#include "support/FixtureModes.h"
#include "support/SchemaDb.h"

#include "service/sync/SyncExporters.h"
#include "service/sync/SyncPass.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <memory>

class SyncDb : public SchemaDb {
protected:
    void SetUp() override
    {
        SchemaDb::SetUp();
        if (HasFatalFailure())
            return;
        importDir = path(QStringLiteral("import/"));
        workDir = path(QStringLiteral("work/"));
        FixtureModes::Folder(importDir);
        FixtureModes::Folder(workDir);
        QFile::setPermissions(importDir, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        env = std::make_unique<zlsync::SyncEnv>(zlsync::SyncEnv{*db});
        env->log = [this](const QString& line) { lines << line; };
        env->running = [this] { ++keepAlives; };
        env->yield = [] {};
        stillness.SetClock([this] { return QDateTime::currentMSecsSinceEpoch() + clockAhead; },
                           [this](qint64 ms) {
                               clockAhead += ms;
                               if (duringWait)
                                   duringWait();
                           });
        env->stillness = &stillness;
        db->Execute(QStringLiteral("UPDATE \"settings\" SET \"import_folder\" = ?"), -1, {importDir});
    }
    void TearDown() override
    {
        env.reset();
        SchemaDb::TearDown();
    }

    // The import switches and types of the settings row.
    void importing(const char* kind, int type)
    {
        exec(QStringLiteral("UPDATE \"settings\" SET \"import_%1\" = TRUE, \"import_%1_type\" = %2")
                 .arg(QLatin1String(kind))
                 .arg(type));
    }
    void runPass()
    {
        zlsync::ImportPass pass(*env);
        pass.Run();
    }
    // A file of the import folder, its bytes as given (lines joined by CR LF).
    QString dropFile(const QString& name, const QStringList& lines_, qint64 ageSeconds = 0)
    {
        const QString file = importDir + name;
        writeFile(file, (lines_.join(QStringLiteral("\r\n")) + QStringLiteral("\r\n")).toUtf8());
        if (ageSeconds) {
            QFile f(file);
            f.open(QIODevice::ReadWrite);
            f.setFileTime(QDateTime::currentDateTime().addSecs(-ageSeconds), QFileDevice::FileModificationTime);
        }
        return file;
    }
    bool logged(const QString& line) const { return lines.contains(line); }
    // Runs a statement with bound values.
    void execv(const QString& sql, const QVariantList& values) { db->Execute(sql, -1, values); }
    int count(const QString& sql) { return value(sql).toInt(); }

    QString importDir, workDir;
    std::unique_ptr<zlsync::SyncEnv> env;
    QStringList lines;
    int keepAlives = 0;
    OutsideFiles::StandStill stillness;
    qint64 clockAhead = 0;
    // Runs while a pass waits for its second look at the files.
    std::function<void()> duringWait;
};
