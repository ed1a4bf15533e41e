// Fixture of the administration program's tests: a fresh home on both
// engines, an installed registry (folders, "Application" run mode, the build's
// program folder), the scripted prompt, the process end turned into an
// exception, and the start-up road run in process. Tear-down closes every
// window the road made and resets the program-wide values. InstalledAdminFixture
// starts from an installed machine with one recipient, AdminPageFixture from
// its main window.
#pragma once

#include "support/DesktopProgramFixture.h"
#include "support/FixtureModes.h"
#include "support/ScriptedPrompt.h"
#include "support/Wait.h"

#include "admin/shell/AdminDatabaseStart.h"
#include "admin/shell/StartupDialogs.h"
#include "admin/shell/mdlZLAdmin.h"
#include "admin/shell/tadmin.h"
#include "admin/shell/treeform.h"
#include "database/AdminShell.h"
#include "database/DatabaseCreation.h"
#include "shared/db/RecordSet.h"
#include "shared/forms/ZlMainForm.h"
#include "shared/log/ErrorGuard.h"
#include "shared/registry/mdlZLRegistry.h"

#include <QCoreApplication>
#include <QDir>
#include <QSqlQuery>
#include <QFile>
#include <QLineEdit>
#include <QTest>

#include <memory>

class AdminFixture : public DesktopProgramFixture {
protected:
    void SetUp() override
    {
        DesktopProgramFixture::SetUp();
        if (HasFatalFailure())
            return;
        mdlZLAdmin::IsAdminUserHook = [this] { return asRoot; };
        mdlZLAdmin::CommandLineForTest = {QStringLiteral("zladmin")};
        // A program folder of links to what the road needs of the build's
        // (the creation scripts, zladmin, zephlink): without the web-form
        // programs, which the road would copy into every test's home.
        FixtureModes::Folder(progDir());
        for (const char* f : {"zladmin", "zephlink", "create-database-jet-1000.sql", "create-database-sql-1000.sql",
                              "update-database-jet-800-1000.sql", "update-database-sql-800-1000.sql"})
            QFile::link(binDir() + QLatin1Char('/') + QLatin1String(f), progDir() + QLatin1String(f));
        mdlZLAdmin::OwnFolderForTest = progDir();
        mdlZLAdmin::AppTitle = QStringLiteral("ZL Admin");
        prompt = std::make_unique<ScriptedPrompt>();
    }

    void TearDown() override
    {
        zladmin::UnloadStartupWindow();
        delete zladmin::MainWindow();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        prompt.reset();
        mdlZLAdmin::AdminDb.reset();
        ResetAdminValues();
        SetErrorReporter(nullptr);
        SetAdminShell(nullptr);
        DbTest::TearDown();
    }

    static void ResetAdminValues()
    {
        using namespace mdlZLAdmin;
        ArchiveImportMode = ServiceProgramMissing = TimeNotSynchronized = DialogCancelled = ChangesMade = false;
        LoginName.clear();
        LoginAlias.clear();
        LoginRights = 0;
        CurrentPanelName.clear();
        PathHead.clear();
        LastNodePath.clear();
        IsAdminUserHook = nullptr;
        CommandLineForTest.clear();
        OwnFolderForTest.clear();
        ClearUpgradeSteps();
    }

    // The registry of an installed machine: the four folders of this home,
    // the build's program folder and the "Application" run mode.
    void installRegistry()
    {
        using namespace mdlZLRegistry;
        CreateKey(ProductKey, HKEY_LOCAL_MACHINE);
        CreateKey(ServicesKey, HKEY_LOCAL_MACHINE);
        const auto put = [](const QString& key, const char* name, const QString& value) {
            SetValue(key, QLatin1String(name), VbValue(value), REG_SZ);
        };
        put(ProductKey, "Prog_Dir", progDir());
        put(ProductKey, "DB_Dir", dbDir());
        put(ProductKey, "Log_Dir", path(QStringLiteral("Logs/")));
        put(ProductKey, "Archive_Dir", path(QStringLiteral("Archive/")));
        put(ProductKey, "Backup_Dir", path(QStringLiteral("Database/Backup/")));
        put(ServicesKey, "Run_Type", QStringLiteral("Application"));
        // A new database is due for a backup at once: the offer would stop
        // every road at its box. Tests of the offer take this out.
        put(ProductKey, "No_Admin_Backup_Prompt", QStringLiteral("true"));
    }
    void setRegistry(const QString& key, const QString& name, const QString& value)
    {
        mdlZLRegistry::CreateKey(key, HKEY_LOCAL_MACHINE);
        mdlZLRegistry::SetValue(key, name, VbValue(value), REG_SZ);
    }

    // An installed machine with a new database holding one recipient: a
    // database past its first run, so the road gives no first-use hint.
    void installWithRecipient()
    {
        installRegistry();
        createDatabase();
        rawExec(QStringLiteral("INSERT INTO \"users\" (\"user\") VALUES ('someone')"));
    }

    // The same with the road run up to the shown main window.
    void openMainWindow()
    {
        installWithRecipient();
        ASSERT_EQ(runRoad(), -1);
        // The tree reads its object branches on the fill timer's first tick,
        // long before a user could act: let it, so that a test's own changes
        // (another database folder, say) do not meet that first read.
        ASSERT_TRUE(waitFor([] { return zladmin::MainWindow()->tree()->FillMode != 0; }));
    }

    // Types text into the field in place of what it held, then leaves it.
    static void typeAndLeave(QLineEdit& field, const QString& text)
    {
        field.setFocus();
        field.clear();
        QTest::keyClicks(&field, text);
        QTest::keyClick(&field, Qt::Key_Tab);
    }
    // The same with the text selected and typed over, as a user replaces it.
    static void typeOverAndLeave(QLineEdit& field, const QString& text)
    {
        field.setFocus();
        field.selectAll();
        QTest::keyClicks(&field, text);
        QTest::keyClick(&field, Qt::Key_Tab);
    }

    // Runs the road; -1 when it reached the main window, else the end's code.
    int runRoad(const QStringList& switches = {})
    {
        mdlZLAdmin::CommandLineForTest = QStringList{QStringLiteral("zladmin")} + switches;
        try {
            mdlZLAdmin::main();
            return -1;
        } catch (const Ended& e) {
            return e.code;
        }
    }

    // Closes the main window as the user would; the end's code.
    int closeMainWindow()
    {
        try {
            zladmin::MainWindow()->close();
        } catch (const Ended& e) {
            return e.code;
        }
        return -1;
    }

    // The audit rows as "object|type|login" lines, oldest first.
    QStringList auditRows()
    {
        QStringList rows;
        QSqlDatabase db = raw(QStringLiteral("audit-reader"));
        QSqlQuery q(db);
        q.exec(QStringLiteral("SELECT \"change_object\", \"change_type\", \"zladmin_login\", \"machine_name\", "
                              "\"machine_login\" FROM \"audit\" ORDER BY \"time_stamp\""));
        while (q.next())
            rows << QStringLiteral("%1|%2|%3").arg(q.value(0).toString(), q.value(1).toString(), q.value(2).toString());
        return rows;
    }

    // One screenshot per page for a person to look at; never compared.
    static void screenshot(QWidget* widget, const QString& name)
    {
        const QString dir = binDir() + QStringLiteral("/../screenshots/admin/");
        FixtureModes::Folder(dir);
        widget->grab().save(dir + name + QStringLiteral(".png"));
    }

    // The test's program folder, ending with "/".
    QString progDir() const { return path(QStringLiteral("prog/")); }

    std::unique_ptr<ScriptedPrompt> prompt;
    bool asRoot = true;
};

// An installed machine whose new database holds one recipient, before the
// road: the tests start the program themselves.
class InstalledAdminFixture : public AdminFixture {
protected:
    void SetUp() override
    {
        AdminFixture::SetUp();
        if (HasFatalFailure())
            return;
        installWithRecipient();
    }
};

// The same with the road run to the main window, whose pages the tests open.
class AdminPageFixture : public InstalledAdminFixture {
protected:
    void SetUp() override
    {
        InstalledAdminFixture::SetUp();
        if (HasFatalFailure())
            return;
        ASSERT_EQ(runRoad(), -1);
    }
};
