// The working state of the mail interface's hidden window frmZLGMail that
// its passes share: the settings copies of the last database tick, the
// merged template settings of the pass, the sender lists, the creator
// values, the exchange folder and the seams the window fills (connection,
// pass clock). The passes, the recipient resolution and the notices take it
// by reference.
#pragma once

#include "inputs/mail/SenderLists.h"
#include "shared/db/TemplateSettings.h"
#include "shared/input/InputFiles.h"

#include <QDateTime>
#include <QString>

#include <functional>

class DBObject;

struct GMailState {
    DBObject* db = nullptr;  // the window's connection; the window owns it

    QString MailInDir;   // DB_Dir + "MailIn/"
    QString MailOutDir;  // DB_Dir + "MailOut/"
    bool RoveridEnabled = false;
    QString Postmaster;
    QString Domain;
    qint32 RetryInterval = 0;
    bool AdHocMail = false;

    bool UseFriendlyName = false;
    QString CreatorName = QStringLiteral("RovErid");
    QString CreatorMachine;
    QString ExchangeFolder;  // the filters' private folder, ending with "/"

    TemplateSettings MailSettings;
    ZLGMail::SenderLists Lists;
    // The MailIn files passed over this run as no file of the mail server's
    // (ReadMailInFile): said once, then left out of the listings until
    // their status changes (a file mended by its line is looked at again).
    InputFiles::PassedOverFiles PassedOver;
    // What a killed run left taken in MailIn was settled (SettleTakenMail).
    bool TakenSettled = false;

    // True once the program is to stop (the service's Stop event during a
    // pass): a pass takes no further file. Unset: never.
    std::function<bool()> stopRequested;
    bool stopping() const { return stopRequested && stopRequested(); }
    // The clock of the pass budgets; unset: the local clock.
    std::function<QDateTime()> clock;
    QDateTime now() const { return clock ? clock() : QDateTime::currentDateTime(); }
};
