/*
 * Builds the column tables for carriers, users and messages rows, and turns a database row into
 * the fields of one line. Each table is a function-local static, built on the first call and
 * shared by reference afterwards. UserLine and MessageLine take a row's fields from their table's
 * RowFields and then rewrite some values in place, by position or by kind, so the order of the
 * columns is part of what a table promises. Stored dates become text through TimeOfDayText for
 * users and DateTimeText for messages.
 */
#include "shared/exchange/PeopleColumns.h"

#include "shared/db/RecordSet.h"
#include "shared/text/mdlZLCommonDates.h"

namespace exchange {

namespace {

using K = FieldKind;
using T = Treatment;

// fromLatin1 copies the text, so a caller may pass a pointer that lives only until the end of its
// statement, as the numbered columns do with qPrintable. The one name fills both strings of the
// Column; a header that differs is set afterwards, as MessageColumns does.
Column col(const char* name, K kind, T treatment, bool key = false, bool headerTest = false)
{
    return {QString::fromLatin1(name), QString::fromLatin1(name), kind, treatment, key, headerTest};
}

}  // namespace

const ColumnTable& CarrierColumns()
{
    // init_string alone among the text columns here has Unescape, the treatment without the trim.
    static const ColumnTable table({
        {"carrier", "carrier", K::EscapedText, T::UnescapeTrim, true, true},
        {"phone_number", "phone_number", K::EscapedText, T::UnescapeTrim, false, true},
        {"modem_settings", "modem_settings", K::EscapedText, T::UnescapeTrim},
        {"maxchars", "maxchars", K::Number, T::Number},
        {"init_string", "init_string", K::EscapedText, T::Unescape},
        {"username", "username", K::EscapedText, T::UnescapeTrim},
        {"password", "password", K::EscapedText, T::UnescapeTrim},
        {"pulse", "pulse", K::YesNo, T::YesNo},
        {"dial_type", "dial_type", K::EscapedText, T::UnescapeTrim},
        {"message_limit", "message_limit", K::Number, T::Number},
        {"failover", "failover", K::EscapedText, T::UnescapeTrim},
        {"max_pin_length", "max_pin_length", K::Number, T::Number},
        {"relay_mail", "relay_mail", K::YesNo, T::YesNo},
        {"relay_server", "relay_server", K::EscapedText, T::UnescapeTrim},
        {"priority", "priority", K::Number, T::Number},
    });
    return table;
}

const ColumnTable& UserColumns()
{
    // The pushes must stay in step with enum UserField, by which UserLine indexes the fields: a
    // column added or moved here shifts the later positions, and the lower-casing and hold times
    // would land on other fields.
    static const ColumnTable table = [] {
        std::vector<Column> c;
        c.push_back(col("user", K::EscapedText, T::UnescapeTrim, true, true));
        c.push_back(col("full_name", K::EscapedText, T::UnescapeTrim, false, true));
        for (const char* n : {"id", "carrier", "forward"})
            c.push_back(col(n, K::EscapedText, T::UnescapeTrim));
        c.push_back(col("maxchars", K::Number, T::Number));
        // These eight take positions 6 to 13, which puts mail_service at 9 and web_service at 10.
        for (const char* n : {"multi_page", "ad_hoc", "ascii_service", "mail_service", "web_service", "gui_service",
                              "serial_service", "tap_service"})
            c.push_back(col(n, K::YesNo, T::YesNo));
        c.push_back(col("ordinix_index", K::Number, T::Number));
        c.push_back(col("group", K::YesNo, T::YesNo));
        c.push_back(col("display_group", K::YesNo, T::YesNo));
        c.push_back(col("template", K::EscapedText, T::UnescapeTrim));
        c.push_back(col("custom", K::YesNo, T::YesNo));
        // text1 to text10 fill positions 19 to 28, so text4 stands at kUserText1 + 3 = 22. The
        // image columns follow from 29 in the same way.
        for (int i = 1; i <= 10; ++i)
            c.push_back(col(qPrintable(QStringLiteral("text%1").arg(i)), K::EscapedText, T::Unescape));
        for (int i = 1; i <= 5; ++i)
            c.push_back(col(qPrintable(QStringLiteral("image%1").arg(i)), K::EscapedText, T::UnescapeTrim));
        c.push_back(col("group_list", K::YesNo, T::YesNo));
        c.push_back(col("on_call", K::YesNo, T::YesNo));
        c.push_back(col("emailto", K::EscapedText, T::UnescapeTrim));
        for (const char* n : {"email_only", "local", "glfullnames"})
            c.push_back(col(n, K::YesNo, T::YesNo));
        c.push_back(col("failover", K::EscapedText, T::UnescapeTrim));
        for (int i = 1; i <= 4; ++i)
            c.push_back(col(qPrintable(QStringLiteral("extra%1").arg(i)), K::EscapedText, T::Unescape));
        c.push_back(col("hold", K::YesNo, T::YesNo));
        c.push_back(col("hold_start", K::RawText, T::Raw));
        c.push_back(col("hold_stop", K::RawText, T::Raw));
        c.push_back(col("creator", K::EscapedText, T::UnescapeTrim));
        c.push_back(col("priority", K::Number, T::Number));
        return ColumnTable(std::move(c));
    }();
    return table;
}

QString TimeOfDayText(const VbValue& stored)
{
    // A null or empty value never reaches toCDate; it ends as a null QString, as a value that is
    // no date does.
    const std::optional<QDateTime> when = stored.isNull() || stored.isEmpty() ? std::nullopt : stored.toCDate();
    if (!when || !when->isValid())
        return QString();
    // The date part is dropped: 5 March 2024 08:30 and a bare 08:30 both give "08:30:00".
    return when->time().toString(QStringLiteral("HH:mm:ss"));
}

QList<Field> UserLine(const RecordSet& rs, bool lowerFailover)
{
    QList<Field> fields = UserColumns().RowFields(rs);
    fields[kUserKey].value = VbValue(fields[kUserKey].value.toText().toLower());
    if (lowerFailover)
        fields[kUserFailover].value = VbValue(fields[kUserFailover].value.toText().toLower());
    // Both hold columns are RawText in the table, so their stored values are made into text here;
    // a hold without a time becomes an empty text.
    fields[kUserHoldStart].value = VbValue(TimeOfDayText(fields[kUserHoldStart].value));
    fields[kUserHoldStop].value = VbValue(TimeOfDayText(fields[kUserHoldStop].value));
    return fields;
}

QString DateTimeText(const VbValue& stored)
{
    const std::optional<QDateTime> when = stored.isNull() || stored.isEmpty() ? std::nullopt : stored.toCDate();
    if (!when || !when->isValid())
        return QString();
    // Day zero of the OLE date count stands for a time without a date: a stored 0.25 is 30
    // December 1899 06:00 and gives "06:00:00". Midnight of that day is caught here too and gives
    // "00:00:00".
    if (when->date() == QDate(1899, 12, 30))
        return when->time().toString(QStringLiteral("HH:mm:ss"));
    return mdlZLCommon::GeneralDateText(*when);
}

const ColumnTable& MessageColumns()
{
    static const ColumnTable table = [] {
        struct C {
            const char* name;
            K kind;
            T treatment;
        };
        const C cols[] = {
            {"user", K::EscapedText, T::UnescapeTrim},        {"pin", K::EscapedText, T::Unescape},
            {"message", K::EscapedText, T::Unescape},         {"carrier", K::EscapedText, T::UnescapeTrim},
            {"date_time_requested", K::RawText, T::Raw},      {"date_time_sent", K::RawText, T::Raw},
            {"frm", K::EscapedText, T::Unescape},             {"sent", K::YesNo, T::YesNo},
            {"error", K::YesNo, T::YesNo},                    {"ascii_file", K::EscapedText, T::Unescape},
            {"mail_file", K::EscapedText, T::Unescape},       {"scheduled", K::YesNo, T::YesNo},
            {"ordinix_index", K::Number, T::Number},          {"repeat_interval", K::Number, T::Number},
            {"repeat_stop", K::RawText, T::Raw},              {"station", K::Number, T::Number},
            {"message_id", K::Number, T::Number},             {"last_try", K::RawText, T::Raw},
            {"transaction", K::Number, T::Number},            {"dialer", K::Number, T::Number},
            {"creator_name", K::EscapedText, T::Unescape},    {"creator_machine", K::EscapedText, T::Unescape},
            {"original_recipient", K::EscapedText, T::Unescape}, {"last_recipient", K::EscapedText, T::Unescape},
            {"server", K::EscapedText, T::Unescape},          {"priority", K::Number, T::Number},
        };
        std::vector<Column> c;
        // c is read before the push: it is empty only for user, which becomes the key, and its
        // size is below 2 only for user and pin, which get the header test.
        for (const C& x : cols)
            c.push_back(col(x.name, x.kind, x.treatment, c.empty(), c.size() < 2));
        // The index counts from user at 0; a column put in before creator_name must move it too.
        c[20].header = QStringLiteral("creator_name ");  // the file's name keeps its blank
        return ColumnTable(std::move(c));
    }();
    return table;
}

QList<Field> MessageLine(const RecordSet& rs)
{
    QList<Field> fields = MessageColumns().RowFields(rs);
    for (Field& f : fields) {
        // The four date columns are the RawText ones. Number and YesNo values stay as RowFields
        // gave them.
        if (f.kind == K::RawText)
            f.value = VbValue(DateTimeText(f.value));
        else if (f.kind == K::EscapedText)
            f.value = VbValue(f.value.toText());
    }
    fields[0].value = VbValue(fields[0].value.toText().toLower());
    return fields;
}

}  // namespace exchange
