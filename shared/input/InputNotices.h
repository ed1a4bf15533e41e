// The failure and success notices of the input interfaces: the scheduler's
// notice writer (failurenotifylist.txt / failure.mtp of the program folder,
// one mail per address into MailOut) with the interface's settings copies;
// nothing while notices are off or without a connection. Errors go to the
// handler under "SendNotifications".
#pragma once

#include <QString>

class DBObject;

namespace InputNotices {

struct NoticeSettings {
    bool RoveridEnabled = false;
    QString Postmaster;
    QString Domain;
    QString MailOutDir;
};

void SendNotifications(DBObject* db, const NoticeSettings& s, const QString& message, const QString& sender,
                       const QString& recipient, bool failed, const QString& errorMessage);

}  // namespace InputNotices
