// Fixture of the client's road tests: the real programs of DeliveryRoad on
// both engines, with the client run in process on the same database up to
// its send window (recipient list filled, local recipients left out) and
// entries picked by a click. Tear-down deletes the send window and resets
// the client-wide values; a client that ends on its road fails the test.
#pragma once

#include "client/ListClicks.h"
#include "connector/DeliveryRoad.h"
#include "support/ScriptedPrompt.h"

#include "client/core/QCNet.h"
#include "client/send/send_form.h"
#include "shared/log/ErrorGuard.h"
#include "shared/registry/mdlZLRegistry.h"

#include <QList>

#include <memory>
#include <utility>

class ClientRoadFixture : public DeliveryRoad {
protected:
    struct Ended {
        int code;
    };

    void TearDown() override
    {
        delete QCNet::SendForm;
        QCNet::Db.reset();
        QCNet::SentTransactions.Clear();
        QCNet::Settings = ClientSettings{};
        QCNet::OwnFolderForTest.clear();
        prompt.reset();
        SetErrorReporter(nullptr);
        DeliveryRoad::TearDown();
    }

    // The client, in process, on the same database; its send window. The
    // client's user key holds the database folder, the local clock and the
    // further values given.
    zlc::send_form& startClient(const QList<std::pair<QString, QString>>& userValues = {})
    {
        ctx().exitHook = [](int code) { throw Ended{code}; };
        qputenv("XDG_RUNTIME_DIR", path("xdg").toUtf8());
        mdlZLRegistry::CreateKey(kClientKey, HKEY_CURRENT_USER);
        mdlZLRegistry::SetValueCU(kClientKey, QStringLiteral("DB_Dir"), VbValue(dbDir()), REG_SZ);
        mdlZLRegistry::SetValueCU(kClientKey, QStringLiteral("SyncTimeWithServer"), VbValue(QStringLiteral("False")),
                                  REG_SZ);
        for (const auto& [name, value] : userValues)
            mdlZLRegistry::SetValueCU(kClientKey, name, VbValue(value), REG_SZ);
        QCNet::OwnFolderForTest = path("prog/");
        if (!prompt)
            prompt = std::make_unique<ScriptedPrompt>();
        try {
            QCNet::main();
        } catch (const Ended& e) {
            ADD_FAILURE() << "the client ended with " << e.code;
        }
        QCNet::ShowLocalRecipients = false;
        QCNet::SendForm->show_users();
        return *QCNet::SendForm;
    }

    // One click on the entry, as a user picks it.
    void pick(zlc::send_form& send, const QString& key)
    {
        if (!ClickKey(send.unpicked, key))
            FAIL() << "no entry " << key.toStdString();
    }

    std::unique_ptr<ScriptedPrompt> prompt;
};
