// The connectors' notices: success (30), failure (10) and failover (20)
// mails, one file per address of the kind's list, made from the kind's
// template in the program folder and left in MailOut for the mail server,
// by the connector or, for an outcome it kept, by whoever writes that
// outcome (OutcomeWrites::Complete, the scheduler's maintenance too).
// Notices off, an unknown kind or a missing list or template write nothing;
// file and look-up failures go to the error handler ("Procedure:
// SendNotifications") and the failing step runs again.
#pragma once

#include <QDateTime>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

namespace DialNotices {

// The message row the caller stands on (MessageRs).
struct NoticeMessageRow {
    QString frm;
    QString original_recipient;
    QString last_recipient;
    QString carrier;
    QString user;
    QDateTime date_time_requested;
};

// The recipient's users row, when there is one.
struct NoticeRecipientRow {
    QString full_name;
    QString extra1;
    QString extra2;
    QString extra3;
    QString extra4;
};

// The portable statement of the recipient look-up; one bound value, the
// row's user.
extern const char* const RecipientLookupSql;

}  // namespace DialNotices
class DBObject;
namespace DialNotices {
// RecipientLookupSql on db: the users row of user, when there is one.
std::optional<NoticeRecipientRow> LookupRecipientOn(DBObject& db, const QString& user);

// What the connector form holds when it reports an outcome.
struct NoticeState {
    bool RovEridEnabled = false;  // settings.roverid_enabled
    QString MailDomain;           // settings.Domain
    QString PostmasterAddress;    // settings.Postmaster
    QString MailOutDir;           // DB_Dir + "MailOut/"
    QString ProgramFolder;        // where lists and templates lie; "" = the program folder
    NoticeMessageRow Row;
    QString PagerId;              // the current recipient id
    // The users row of a user (RecipientLookupSql on MainDb); may throw
    // ZlError, which goes to the handler and runs the look-up again.
    std::function<std::optional<NoticeRecipientRow>(const QString& user)> LookupRecipient;
};

// Writes the notices of one outcome. Returns the .msg paths written, in list
// order (the connector form's SendNotifications ignores them).
QStringList SendNotifications(const NoticeState& state, const QString& message, qint32 NotificationType,
                              const QString& ErrorMessage);

}  // namespace DialNotices
