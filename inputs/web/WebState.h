// The working state of the web-form interface's hidden window frmZLGWeb
// that its file passes share: the settings copies of the last database
// tick, the black list loaded at the first settings read, the creator
// values, the exchange folder and the seams the window fills (connection,
// pass clock). The pass, the recipients and the notices take it by
// reference; nothing in it fails.
#pragma once

#include "shared/input/InputFiles.h"

#include <QDateTime>
#include <QString>
#include <QStringList>

#include <functional>

class DBObject;

struct WebState {
    DBObject* db = nullptr;  // the window's connection; the window owns it

    QString CgiFolder;    // settings.zoveracgi_path, ending with "/"
    QString MailOutDir;   // DB_Dir + "MailOut/"
    bool RoveridEnabled = false;
    QString Postmaster;
    QString Domain;
    qint32 RetryInterval = 0;

    QString CreatorName = QStringLiteral("ZovEra");
    QString CreatorMachine;
    QString ExchangeFolder;  // the filters' private folder, ending with "/"

    // True from the start until the first poll slot: only then is a
    // missing CGI folder reported.
    bool FirstCheck = true;
    // The black list's prefixes in file order (at most 100).
    QStringList BlackList;
    // Files whose rows were queued but that could neither be deleted nor
    // renamed out of "*.msg", kept out of later passes of this run.
    InputFiles::UndeletableFiles undeletable;

    // True once the program is to stop (the service's Stop event during a
    // pass): a pass takes no further file. Unset: never.
    std::function<bool()> stopRequested;
    bool stopping() const { return stopRequested && stopRequested(); }
    // The clock of the pass budget; unset: the local clock.
    std::function<QDateTime()> clock;
    QDateTime now() const { return clock ? clock() : QDateTime::currentDateTime(); }
};
