/*
 * Writes the carrier, recipient and group member lists to a ReportSink, either as file lines or as
 * page rows. The three public reports share one course: title, column heads, then one pass over
 * request.Taken(), where each entry is looked up again in the database, skipped if it is gone, and
 * printed. Line and TextLine carry the bare values of the file form; Row and Heads carry page
 * cells, which start with a number between hash signs. Some places ask ToFile() and give one form,
 * while others give both and leave the choice to the sink. Heads and values are written in
 * different methods, so a column changed in one must be changed in the other.
 */
#include "admin/reports/ListReports.h"

#include "admin/reports/ReportSink.h"
#include "admin/reports/ReportSql.h"
#include "shared/db/DBObject.h"
#include "shared/db/RecordSet.h"
#include "shared/db/mdlDatabase.h"

namespace zladmin::reports {

namespace {

// code is compared with the start of a carrier's dial type; name is the text the report prints for
// it.
struct TypeName {
    const char* code;
    const char* name;
};
// A code must have exactly three characters, as CarrierTypeText compares it with a cut of that
// length and would otherwise find no match.
const TypeName kTypes[] = {
    {"eml", "SMTP"}, {"tap", "TAP"}, {"tip", "TAP-IP"}, {"ucp", "UCP"}, {"ton", "TONE"},
    {"snp", "SNPP"}, {"wct", "WCTP"}, {"gsm", "GSM-AT"}, {"gip", "GSM-AT-IP"}, {"fax", "FAX"},
    {"fxs", "FAXSrv"}, {"tcp", "RawTCP"}, {"ser", "RawSerial"}, {"pst", "HTTPPOST"}, {"get", "HTTPGET"},
    {"sns", "AwsSns"}, {"fil", "File"}, {"xmp", "XMPP"},
};

// Gives the value as the database holds it, for file lines; page cells are joined from strings and
// use Text.
VbValue Field(const RecordSet& rs, const char* name) { return rs.Fields(QLatin1String(name)); }

// The carrier's recipients (groups and display groups included), in key order.
void CarrierRecipients(const QString& carrier, DBObject& db, ReportSink& out)
{
    // The carrier's name is bound as a parameter. Only the ORDER BY text is joined on, and
    // OrderText makes it for the database in use.
    auto rs = db.OpenRecordset(QStringLiteral("SELECT \"user\", \"full_name\" FROM \"users\" WHERE \"carrier\" = ? "
                                              "ORDER BY ") + OrderText(db, QStringLiteral("\"user\"")),
                               8, true, true, -1, {carrier});
    for (; !rs->Eof(); rs->MoveNext()) {
        // The file form has no labels, just the key and full name; the page form puts the label
        // into each cell. A carrier without recipients adds nothing in either form.
        if (out.ToFile())
            out.Line({Field(*rs, "user"), Field(*rs, "full_name")});
        else
            out.Row({QStringLiteral("#1000#Recipient :") + Text(*rs, "user"),
                     QStringLiteral("#5000#Full Name: ") + Text(*rs, "full_name")});
        out.Pump();
    }
}

// The summary stops after four columns. The full form has ten values on one file line, or the same
// ten spread over three page rows. The order of the file values follows the heads in
// CarrierListReport.
void CarrierLines(const RecordSet& rs, const ReportRequest& request, ReportSink& out)
{
    const QString type = CarrierTypeText(Text(rs, "dial_type"));
    // Eight asterisks whatever the length, so the report tells that a password is set but shows
    // neither the password nor its size. An empty one stays empty.
    const QString password = Text(rs, "password").isEmpty() ? QString() : QStringLiteral("********");
    const QString pulse = FlagText(rs, "pulse");
    if (request.summary) {
        if (out.ToFile())
            out.Line({Field(rs, "carrier"), VbValue(type), Field(rs, "phone_number"), Field(rs, "modem_settings")});
        else
            out.Row({QStringLiteral("#0#") + Text(rs, "carrier"), QStringLiteral("#4000#") + type,
                     QStringLiteral("#5800#") + Text(rs, "phone_number"),
                     QStringLiteral("#9200#") + Text(rs, "modem_settings")});
        return;
    }
    if (out.ToFile()) {
        // Type, password and pulse were turned into text above and the two numbers go through
        // NumberField; the other columns are passed on as stored.
        out.Line({Field(rs, "carrier"), VbValue(type), Field(rs, "phone_number"), Field(rs, "modem_settings"),
                  Field(rs, "init_string"), VbValue(NumberField(rs, "maxchars")), VbValue(password), VbValue(pulse),
                  VbValue(NumberField(rs, "message_limit")), Field(rs, "failover")});
        return;
    }
    out.Row({QStringLiteral("#0#Carrier: ") + Text(rs, "carrier"), QStringLiteral("#4000#Type: ") + type,
             QStringLiteral("#5800#Phone/Addr: ") + Text(rs, "phone_number"),
             QStringLiteral("#9200#Settings/Port: ") + Text(rs, "modem_settings")});
    out.Row({QStringLiteral("#500#Init String: ") + Text(rs, "init_string"),
             QStringLiteral("#4000#Max Chars:") + NumberField(rs, "maxchars"),
             QStringLiteral("#5800#Password: ") + password, QStringLiteral("#9200#Pulse Dial: ") + pulse});
    out.Row({QStringLiteral("#500#Msg Limit: ") + NumberField(rs, "message_limit"),
             QStringLiteral("#4000#Failover: ") + Text(rs, "failover")});
}

}  // namespace

// Only the first three characters decide, and case counts: "tap" with anything after it gives
// "TAP". A type not in the table comes back whole, not cut to three, so an unknown one still shows
// as it is stored. An empty type stays empty.
QString CarrierTypeText(const QString& dialType)
{
    const QString code = dialType.left(3);
    for (const TypeName& t : kTypes)
        if (code == QLatin1String(t.code))
            return QString::fromLatin1(t.name);
    return dialType;
}

// The summary has heads in both forms. The full form has them only in the file, because the page
// cells from CarrierLines each carry their own label.
void CarrierListReport(const ReportRequest& request, DBObject& db, ReportSink& out)
{
    out.Title(TitleWithTime(QStringLiteral("Carrier List - "), request.now));
    if (request.summary) {
        out.TextLine({QStringLiteral("Name"), QStringLiteral("Type"), QStringLiteral("Phone/Addr"),
                      QStringLiteral("Settings/Port")});
        out.Heads({QStringLiteral("#0#Carrier"), QStringLiteral("#4000#Type:"), QStringLiteral("#5800#Phone/Addr:"),
                   QStringLiteral("#9200#Settings/Port")},
                  true);
    } else if (out.ToFile()) {
        out.TextLine({QStringLiteral("Name"), QStringLiteral("Type"), QStringLiteral("Phone/Addr"),
                      QStringLiteral("Settings/Port"), QStringLiteral("Init String"), QStringLiteral("Max Chars"),
                      QStringLiteral("Password"), QStringLiteral("Pulse Dial"), QStringLiteral("Message Limit"),
                      QStringLiteral("Failover")});
    }
    // The taken entries are just keys, perhaps chosen some time ago, so each carrier is read anew.
    // One deleted since then gives no row and is passed over.
    for (const QString& key : request.Taken()) {
        auto rs = db.OpenRecordset(QStringLiteral("SELECT * FROM \"carriers\" WHERE \"carrier\" = ? LIMIT 1"), 8, true,
                                   true, -1, {key});
        // Comes before the test for a missing row, so the sink gets its turn for skipped keys too.
        out.Pump();
        if (rs->Eof())
            continue;
        CarrierLines(*rs, request, out);
        // In this report fullNames does not swap name columns; it adds the recipients of each
        // carrier below it.
        if (request.fullNames)
            CarrierRecipients(Text(*rs, "carrier"), db, out);
        // A blank row parts one carrier from the next.
        out.Row({QStringLiteral(" ")});
        out.Pump();
    }
}

namespace {

// The tests run in turn and the first flag set decides, so a row with both ad_hoc and email_only
// set reads Ad-Hoc.
QString RecipientTypeText(const RecordSet& rs)
{
    if (Flag(rs, "ad_hoc"))
        return QStringLiteral("Ad-Hoc");
    if (Flag(rs, "multi_page"))
        return QStringLiteral("Multi-Page");
    if (Flag(rs, "email_only"))
        return QStringLiteral("Email-Only");
    return QStringLiteral("Normal");
}

// label[0] belongs to the users column extra1 and label[3] to extra4: the index is one less than
// the number in the column name.
struct ExtraLabels {
    QString label[4];
};

// Without a settings row the four labels stay empty, and the report still runs with unnamed
// columns.
ExtraLabels ReadLabels(DBObject& db)
{
    ExtraLabels l;
    auto rs = db.OpenRecordset(QStringLiteral("SELECT \"extra1_label\", \"extra2_label\", \"extra3_label\", "
                                              "\"extra4_label\" FROM \"settings\""));
    // For i = 0 the column read is extra1_label, for i = 3 it is extra4_label.
    if (!rs->Eof())
        for (int i = 0; i < 4; ++i)
            l.label[i] = rs->Fields(QStringLiteral("extra%1_label").arg(i + 1)).toText();
    return l;
}

// Prints one recipient. A file line has seven values in the summary and nineteen in the full form:
// two more for creator and limit, six service flags and four extra fields. RecipientListReport
// writes its heads in this same order. On the page the summary takes three rows, the full form
// seven, and a blank row follows.
void RecipientLines(const RecordSet& rs, const ReportRequest& request, const ExtraLabels& labels, DBObject& db,
                    ReportSink& out)
{
    // Worked out once here, as both the file line and the page row show it under ID.
    const QString pin = PinText(db, Text(rs, "carrier"), Text(rs, "id"), Text(rs, "emailto"));
    const QString type = RecipientTypeText(rs);
    const bool names = request.fullNames;
    if (out.ToFile()) {
        // With fullNames the first two values change places, so the column the list was chosen by
        // comes first; the heads are swapped in the same way.
        QList<VbValue> line{names ? Field(rs, "full_name") : Field(rs, "user"),
                            names ? Field(rs, "user") : Field(rs, "full_name"),
                            Field(rs, "carrier"), VbValue(pin), VbValue(type), Field(rs, "failover"),
                            Field(rs, "forward")};
        if (!request.summary) {
            line << Field(rs, "creator") << VbValue(NumberField(rs, "maxchars"));
            // The order here is that of the heads Ascii, GUI, Mail, Serial, Tap and Web.
            for (const char* f : {"ascii_service", "gui_service", "mail_service", "serial_service", "tap_service",
                                  "web_service"})
                line << VbValue(FlagText(rs, f));
            for (const char* f : {"extra1", "extra2", "extra3", "extra4"})
                line << Field(rs, f);
        }
        out.Line(line);
        return;
    }
    QStringList first{names ? QStringLiteral("#0#Full Name: ") + Text(rs, "full_name")
                            : QStringLiteral("#0#Recipient: ") + Text(rs, "user"),
                      names ? QStringLiteral("#4000#Recipient: ") + Text(rs, "user")
                            : QStringLiteral("#4000#Full Name: ") + Text(rs, "full_name")};
    // The creator joins the first row in the full form, so this row has two cells in the summary
    // and three otherwise.
    if (!request.summary)
        first << QStringLiteral("#8000#Manager: ") + Text(rs, "creator");
    out.Row(first);
    out.Row({QStringLiteral("#500#Carrier: ") + Text(rs, "carrier"), QStringLiteral("#4000#ID: ") + pin,
             QStringLiteral("#8000#Type: ") + type});
    out.Row({QStringLiteral("#500#Failover: ") + Text(rs, "failover"),
             QStringLiteral("#4000#Forward: ") + Text(rs, "forward")});
    if (!request.summary) {
        out.Row({QStringLiteral("#500#Max Chars:") + NumberField(rs, "maxchars"),
                 QStringLiteral("#4000#Ascii: ") + FlagText(rs, "ascii_service")});
        out.Row({QStringLiteral("#500#GUI: ") + FlagText(rs, "gui_service"),
                 QStringLiteral("#4000#Mail: ") + FlagText(rs, "mail_service"),
                 QStringLiteral("#8000#Serial: ") + FlagText(rs, "serial_service")});
        // The extra fields begin in the last cell of this row, with label[0] beside extra1, and
        // the other three fill the next row.
        out.Row({QStringLiteral("#500#TAP: ") + FlagText(rs, "tap_service"),
                 QStringLiteral("#4000#Web: ") + FlagText(rs, "web_service"),
                 QStringLiteral("#8000#") + labels.label[0] + QStringLiteral(": ") + Text(rs, "extra1")});
        out.Row({QStringLiteral("#500#") + labels.label[1] + QStringLiteral(": ") + Text(rs, "extra2"),
                 QStringLiteral("#4000#") + labels.label[2] + QStringLiteral(": ") + Text(rs, "extra3"),
                 QStringLiteral("#8000#") + labels.label[3] + QStringLiteral(": ") + Text(rs, "extra4")});
    }
    out.Row({QStringLiteral(" ")});
}

}  // namespace

// The page form gets a title but no heads, as the cells from RecipientLines carry their labels.
// The statement is built once before the loop, and only the bound value changes from entry to
// entry.
void RecipientListReport(const ReportRequest& request, DBObject& db, ReportSink& out)
{
    out.Title(TitleWithTime(QStringLiteral("Recipient List - "), request.now));
    // Read once for the whole report: the file heads and the page rows both use these labels.
    const ExtraLabels labels = ReadLabels(db);
    if (out.ToFile()) {
        QStringList heads{request.fullNames ? QStringLiteral("Full Name") : QStringLiteral("Recipient"),
                          request.fullNames ? QStringLiteral("Recipient") : QStringLiteral("Full Name"),
                          QStringLiteral("Carrier"), QStringLiteral("ID"), QStringLiteral("Type"),
                          QStringLiteral("Failover"), QStringLiteral("Forward")};
        if (!request.summary) {
            heads << QStringLiteral("Manager") << QStringLiteral("Max Chars") << QStringLiteral("Ascii")
                  << QStringLiteral("GUI") << QStringLiteral("Mail") << QStringLiteral("Serial")
                  << QStringLiteral("Tap") << QStringLiteral("Web");
            // The labels set in settings serve as the last four heads, one for each of the values
            // extra1 to extra4.
            for (const QString& l : labels.label)
                heads << l;
        }
        out.TextLine(heads);
    }
    // Several rows may share a full name: the first in key order answers.
    const QString find = QStringLiteral("SELECT * FROM \"users\" WHERE ") +
                         (request.fullNames ? QStringLiteral("\"full_name\"") : QStringLiteral("\"user\"")) +
                         QStringLiteral(" = ? ORDER BY ") + OrderText(db, QStringLiteral("\"user\"")) +
                         QStringLiteral(" LIMIT 1");
    for (const QString& text : request.Taken()) {
        auto rs = db.OpenRecordset(find, 8, true, true, -1, {text});
        out.Pump();
        // A recipient deleted or renamed since the list was filled has no row any more and is left
        // out.
        if (rs->Eof())
            continue;
        RecipientLines(*rs, request, labels, db, out);
        out.Pump();
    }
}

namespace {

// found tells a missing row from one whose texts are empty. While it is false the texts are empty
// and group is false, so the other members can be read without harm.
struct Person {
    bool found = false;
    QString user, fullName, id, emailTo, carrier;
    bool group = false;
};

// column is joined into the statement as it stands, so callers must pass a quoted column name
// fixed in the code, never user text; value is bound. Where several rows match, the first in key
// order is taken.
Person FindPerson(DBObject& db, const QString& column, const QString& value)
{
    auto rs = db.OpenRecordset(QStringLiteral("SELECT \"user\", \"full_name\", \"group\", \"id\", \"emailto\", "
                                              "\"carrier\" FROM \"users\" WHERE ") +
                                   column + QStringLiteral(" = ? ORDER BY ") +
                                   OrderText(db, QStringLiteral("\"user\"")) + QStringLiteral(" LIMIT 1"),
                               8, true, true, -1, {value});
    Person p;
    if (rs->Eof())
        return p;
    p.found = true;
    p.user = Text(*rs, "user");
    p.fullName = Text(*rs, "full_name");
    p.id = Text(*rs, "id");
    p.emailTo = Text(*rs, "emailto");
    p.carrier = Text(*rs, "carrier");
    p.group = Flag(*rs, "group");
    return p;
}

// The item a list row stands for. A row whose key or full name matches no
// users row (deleted since the fill) stands for nothing.
Person FindItem(DBObject& db, const ReportRequest& request, const QString& text)
{
    return FindPerson(db, request.fullNames ? QStringLiteral("\"full_name\"") : QStringLiteral("\"user\""), text);
}

// Returns the first selected column of all rows, or an empty list. select must hold exactly one
// parameter mark, for key, and no ORDER BY or LIMIT of its own, because the ordering is added at
// its end.
QStringList Column(DBObject& db, const QString& select, const QString& orderColumn, const QString& key)
{
    auto rs = db.OpenRecordset(select + QStringLiteral(" ORDER BY ") + OrderText(db, orderColumn), 8, true, true, -1,
                               {key});
    QStringList out;
    for (; !rs->Eof(); rs->MoveNext())
        out << rs->Fields(0).toText();
    return out;
}

// Prints each taken group with its members. display changes only the wording here: which groups
// appear follows from the entries in the request, not from a test of their kind. The full form
// adds PIN and carrier for each member that is not itself a group.
void ByGroup(const ReportRequest& request, DBObject& db, ReportSink& out, bool display)
{
    const QString groupWord = display ? QStringLiteral("Display Group") : QStringLiteral("Group");
    if (request.summary) {
        out.TextLine({groupWord, QStringLiteral("Description"), QStringLiteral("Recipient"), QStringLiteral("Full Name")});
        out.Heads({QStringLiteral("#0#"), QStringLiteral("#500#Recipient"), QStringLiteral("#4000#Full Name")});
    } else {
        out.TextLine({groupWord, QStringLiteral("Description"), QStringLiteral("Recipient"), QStringLiteral("Full Name"),
                      QStringLiteral("PIN"), QStringLiteral("Carrier")});
        out.Heads({QStringLiteral("#0#"), QStringLiteral("#500#Recipient"), QStringLiteral("#3000#Full Name"),
                   QStringLiteral("#6000#PIN"), QStringLiteral("#9000#Carrier")});
    }
    for (const QString& text : request.Taken()) {
        const Person item = FindItem(db, request, text);
        out.Pump();
        if (!item.found)
            continue;
        // The groups table links keys, so the members are found by item.user even when the group
        // was chosen by its full name.
        const QStringList members = Column(db, QStringLiteral("SELECT \"user\" FROM \"groups\" WHERE \"group\" = ?"),
                                           QStringLiteral("\"user\""), item.user);
        // The entry's own text stands first and the other name in brackets: a group chosen by its
        // key shows the full name there, one chosen by full name shows the key.
        const QString other = request.fullNames ? item.user : item.fullName;
        // An empty group gets a heading only if showEmpty asks for it; one with members always
        // does.
        if (request.showEmpty || !members.isEmpty())
            out.Row({QStringLiteral("#0#") + groupWord + QStringLiteral(": ") + text + QStringLiteral(" (") + other +
                     QStringLiteral(")")});
        // In a file the group is repeated on each member's line, so an empty group would not
        // appear at all. This gives it one line, with the member columns blank.
        if (out.ToFile() && members.isEmpty() && request.showEmpty)
            out.TextLine({item.user, item.fullName, QString(), QString()});
        for (const QString& key : members) {
            // One lookup per member, as the groups row holds just the key.
            Person m = FindPerson(db, QStringLiteral("\"user\""), key);
            if (!m.found)
                m.user = key;  // a dangling member: its key, nothing else
            // A group inside a group is listed by name with "(G)" before its key and is not opened
            // up, so groups that contain each other cannot send the report round in circles.
            if (m.group) {
                out.TextLine({item.user, item.fullName, QStringLiteral("(G)") + m.user, m.fullName});
                out.Row({QStringLiteral("#500#(G)") + m.user, QStringLiteral("#4500#") + m.fullName});
            } else {
                // For a member without a users row there is nothing to work a PIN out from, so it
                // stays empty.
                const QString pin = m.found ? PinText(db, m.carrier, m.id, m.emailTo) : QString();
                if (request.summary) {
                    out.TextLine({item.user, item.fullName, m.user, m.fullName});
                    out.Row({QStringLiteral("#500#") + m.user, QStringLiteral("#4500#") + m.fullName});
                } else {
                    out.TextLine({item.user, item.fullName, m.user, m.fullName, pin, m.carrier});
                    out.Row({QStringLiteral("#500#") + m.user, QStringLiteral("#3000#") + m.fullName,
                             QStringLiteral("#6000#") + pin, QStringLiteral("#9000#") + m.carrier});
                }
            }
            out.Pump();
        }
        // The separator belongs to groups that listed members; an empty group is followed by the
        // next one directly.
        if (!members.isEmpty()) {
            out.TextLine({QString()});
            out.Row({QStringLiteral(" ")});
        }
    }
}

// The same links read the other way round: for each taken recipient, the groups it belongs to.
// Unlike ByGroup, this has to sort the groups by kind itself, as the entries chosen are recipients
// and say nothing about it.
void ByRecipient(const ReportRequest& request, DBObject& db, ReportSink& out, bool display)
{
    const QString groupWord = display ? QStringLiteral("Display Group") : QStringLiteral("Group");
    if (request.summary)
        out.TextLine({QStringLiteral("Recipient"), QStringLiteral("Full Name"), groupWord, QStringLiteral("Description")});
    else
        out.TextLine({QStringLiteral("Recipient"), QStringLiteral("Full Name"), QStringLiteral("PIN"),
                      QStringLiteral("Carrier"), groupWord, QStringLiteral("Description")});
    out.Heads({QStringLiteral("#0# "), QStringLiteral("#500#") + groupWord, QStringLiteral("#4500#Description")});
    // The literal for true or false depends on the database, so it is taken from mdlDatabase and
    // joined into the query below.
    const QString kindTest = display ? mdlDatabase::SqlTrue() : mdlDatabase::SqlFalse();
    for (const QString& text : request.Taken()) {
        const Person item = FindItem(db, request, text);
        out.Pump();
        if (!item.found)
            continue;
        // The same for every group of this recipient, so it is worked out once before the inner
        // loop.
        const QString pin = PinText(db, item.carrier, item.id, item.emailTo);
        // Gives keys of both kinds, ordinary and display groups; the lookup in the loop below
        // keeps the wanted ones.
        const QStringList groups = Column(db, QStringLiteral("SELECT \"group\" FROM \"groups\" WHERE \"user\" = ?"),
                                          QStringLiteral("\"group\""), item.user);
        const QString other = request.fullNames ? item.user : item.fullName;
        if (request.showEmpty || !groups.isEmpty()) {
            // Full form only: ID and carrier go into the heading cell, so the page rows below need
            // just the group and its description.
            QString cell = QStringLiteral("#0#Recipient: ") + text + QStringLiteral(" (") + other + QStringLiteral(")");
            if (!request.summary)
                cell += QStringLiteral("    ID: ") + pin + QStringLiteral("    Carrier: ") + item.carrier;
            out.Row({cell});
        }
        // As in ByGroup, a recipient without groups needs a line of its own to show up in the
        // file.
        if (out.ToFile() && groups.isEmpty() && request.showEmpty)
            out.TextLine({item.user, item.fullName, QString(), QString()});
        for (const QString& key : groups) {
            // No row comes back when the group is of the other kind or has no users row left, and
            // then nothing is printed for it. With display false, a key whose display_group is
            // true is dropped here.
            auto rs = db.OpenRecordset(QStringLiteral("SELECT \"user\", \"full_name\" FROM \"users\" WHERE \"user\" = ? "
                                                      "AND \"display_group\" = ") + kindTest + QStringLiteral(" LIMIT 1"),
                                       8, true, true, -1, {key});
            if (!rs->Eof()) {
                const QString gUser = Text(*rs, "user"), gName = Text(*rs, "full_name");
                if (request.summary)
                    out.TextLine({item.user, item.fullName, gUser, gName});
                else
                    out.TextLine({item.user, item.fullName, pin, item.carrier, gUser, gName});
                out.Row({QStringLiteral("#500#") + gUser, QStringLiteral("#4500#") + gName});
            }
            out.Pump();
        }
        if (!groups.isEmpty()) {
            out.TextLine({QString()});
            out.Row({QStringLiteral(" ")});
        }
    }
}

}  // namespace

// display and request.byGroup together pick one of four titles. After that byGroup alone chooses
// the method, and display is passed on to it.
void GroupListReport(const ReportRequest& request, DBObject& db, ReportSink& out, bool display)
{
    QString title;
    if (display)
        title = request.byGroup ? QStringLiteral("Display Group Member List - By Display Group - ")
                                : QStringLiteral("Display Group Member List - By Recipient - ");
    else
        title = request.byGroup ? QStringLiteral("Group Member List - By Group - ")
                                : QStringLiteral("Group Member List - By Recipient - ");
    out.Title(TitleWithTime(title, request.now));
    if (request.byGroup)
        ByGroup(request, db, out, display);
    else
        ByRecipient(request, db, out, display);
}

}  // namespace zladmin::reports
