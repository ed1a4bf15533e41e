// Fixture of the desktop client's tests: a fresh home on both engines (a new
// database of the current schema), the client's registry key pointing at it,
// the scripted prompt, pauses that return at once, the process end turned
// into an exception, and the start-up road run in process. Tear-down closes
// every window the road made and resets the client-wide values.
#pragma once

#include "support/DesktopProgramFixture.h"
#include "support/FixtureModes.h"
#include "support/ScriptedPrompt.h"
#include "support/Wait.h"

#include "client/core/ClientWindowRegistry.h"
#include "client/core/Presets.h"
#include "client/core/QCNet.h"
#include "client/send/send_form.h"
#include "database/DatabaseCreation.h"
#include "shared/log/ErrorGuard.h"
#include "shared/registry/mdlZLRegistry.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QPixmap>
#include <QScreen>
#include <QTest>

#include <memory>

class ClientFixture : public DesktopProgramFixture {
protected:
    void SetUp() override
    {
        DesktopProgramFixture::SetUp();
        if (HasFatalFailure())
            return;
        ctx().pauseHook = [](double) {};
        qputenv("XDG_RUNTIME_DIR", path(QStringLiteral("xdg")).toUtf8());
        FixtureModes::Folder(progDir());
        QCNet::OwnFolderForTest = progDir();
        QCNet::CommandLineForTest = {QStringLiteral("zlc")};
        prompt = std::make_unique<ScriptedPrompt>();
    }

    void TearDown() override
    {
        delete QCNet::SendForm;
        for (QWidget* w : QApplication::topLevelWidgets())
            w->close();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        prompt.reset();
        QCNet::Db.reset();
        ResetClientValues();
        SetErrorReporter(nullptr);
        DbTest::TearDown();
    }

    static void ResetClientValues()
    {
        using namespace QCNet;
        Settings = ClientSettings{};
        SentTransactions.Clear();
        SecurityActive = DisplayGroupFromAccount = SenderFromAccount = StationFromAccount = PresetFileFromAccount =
            false;
        LoginName.clear();
        CreatorName.clear();
        RunPassword.clear();
        LoginRights = 0;
        TimeNotSynchronized = false;
        CommandLineForTest.clear();
        OwnFolderForTest.clear();
        for (PresetEntry& e : PresetTable)
            e = PresetEntry{};
        zlc::SendOptions = zlc::SendOptionsRecord{};
    }

    // A user value of the client's key.
    static void setUserValue(const QString& name, const QString& value)
    {
        mdlZLRegistry::CreateKey(kClientKey, HKEY_CURRENT_USER);
        mdlZLRegistry::SetValueCU(kClientKey, name, VbValue(value), REG_SZ);
    }
    static void setMachineValue(const QString& key, const QString& name, const QString& value)
    {
        mdlZLRegistry::CreateKey(key, HKEY_LOCAL_MACHINE);
        mdlZLRegistry::SetValue(key, name, VbValue(value), REG_SZ);
    }

    // An installed client: its database folder set, the clock left local.
    void installClient()
    {
        setUserValue(QStringLiteral("DB_Dir"), dbDir());
        setMachineValue(kClientKey, QStringLiteral("SyncTimeWithServer"), QStringLiteral("False"));
    }

    // Runs the road; -1 when it reached the send window, else the end's code.
    int runRoad(const QStringList& switches = {})
    {
        QCNet::CommandLineForTest = QStringList{QStringLiteral("zlc")} + switches;
        try {
            QCNet::main();
            return -1;
        } catch (const Ended& e) {
            return e.code;
        }
    }

    // Runs a step that may end the program; -1 when it did not.
    static int endCode(const std::function<void()>& step)
    {
        try {
            step();
            return -1;
        } catch (const Ended& e) {
            return e.code;
        }
    }

    // An installed client on a new database with the road run to the send
    // window.
    void openSendWindow()
    {
        installClient();
        createDatabase();
        ASSERT_EQ(runRoad(), -1);
        ASSERT_NE(QCNet::SendForm, nullptr);
        // The scheduler runs: sends give no clock warning.
        rawExec(QStringLiteral("UPDATE \"control\" SET \"sched_state\" = TRUE"));
        activate(QCNet::SendForm);
    }

    // Makes the window the active one, so that keys reach its focus.
    static void activate(QWidget* window)
    {
        window->activateWindow();
        QApplication::setActiveWindow(window);
        ASSERT_TRUE(QTest::qWaitForWindowActive(window));
    }

    // One screenshot per window for a person to look at; never compared.
    // Run under an X server with a window manager (QT_QPA_PLATFORM=xcb), a
    // window's shot is taken from the screen with its frame and title bar.
    static void screenshot(QWidget* widget, const QString& name)
    {
        const QString dir = binDir() + QStringLiteral("/../screenshots/zlc/");
        FixtureModes::Folder(dir);
        QPixmap shot = widget->grab();
        if (QGuiApplication::platformName() == QLatin1String("xcb") && widget->isWindow() && widget->screen()) {
            // The window manager's frame arrives after the window shows.
            waitFor([widget] { return widget->frameGeometry() != widget->geometry(); }, 3000);
            const QRect frame = widget->frameGeometry();
            shot = widget->screen()->grabWindow(0, frame.x(), frame.y(), frame.width(), frame.height());
        }
        shot.save(dir + name + QStringLiteral(".png"));
    }

    QString progDir() const { return path(QStringLiteral("prog/")); }

    std::unique_ptr<ScriptedPrompt> prompt;
};
