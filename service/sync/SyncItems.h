// The fields of an imported row as the database gets them, and the bound
// statements a row becomes. Numbers that travel as text are read here, in
// the C locale; one the database would refuse fails the row as the engine's
// own refusal would: no number with 13 "Type mismatch", one its whole-number
// column cannot hold with 6 "Overflow". A time of day lands on the import
// day. Statements bind every value.
#pragma once

#include <QDate>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantList>

class DBObject;

namespace zlsync {

// The names no object may have are refused here: a recipient or group key
// stands as one component of its page folder's path (WebPages::IsPlainName),
// a local mailbox's name as one folder by the rule of the mailboxes that
// exist (MailboxFolders::IsFileName: a peer's "kim@corp" an older release
// stored travels as it is), and no name holds a control character (a CR LF
// in a key would split the web form's user list).
bool ObjectKeyAllowed(const QString& key);
bool MailboxNameAllowed(const QString& name, bool local);

// "#NULL#" is a null number; anything else must read whole as a number.
QVariant NumberValue(const QString& field);
// #TRUE# true, #FALSE# false, a number true when not 0, else false.
bool FlagValue(const QString& field);
// A time of day (with or without a date before it) on day; "" is null.
QVariant TimeOfDayValue(const QString& field, const QDate& day);

// The columns and values of one row's statement, in order.
struct RowValues {
    QStringList columns;
    QVariantList values;
    // An empty text goes in as an empty text, never as Null.
    void add(const QString& column, const QVariant& value)
    {
        columns << column;
        if (value.typeId() == QMetaType::QString && value.toString().isNull())
            values << QVariant(QString::fromLatin1(""));
        else
            values << value;
    }
};

void InsertRow(DBObject& db, const QString& table, const RowValues& row);
// UPDATE table SET ... WHERE "keyColumn" = key (and the further column pairs).
void UpdateRow(DBObject& db, const QString& table, const RowValues& row, const RowValues& where);

// The corrected time now as a statement's value.
QVariant NowValue();

}  // namespace zlsync
