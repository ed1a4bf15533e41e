// How the serial input queues a record, on both engines: a plain recipient
// (the rest of the list ignored), an ad-hoc recipient with PINs and a
// recipient among them (one transaction, a local target taking the ad-hoc
// carrier), an ad-hoc recipient without PINs, a multi-page list (only
// serial, non-list, non-display keys), refusals with their log lines and
// notices, the word list's 100 words and remainder, the cuts, and the
// record pipeline with lookups on the configured wildcard and its notices.
#include "SerialTest.h"
#include "inputs/PatternCharCases.h"
#include "support/StoredText.h"

#include "shared/db/TemplateSettings.h"
#include "shared/db/mdlDatabaseTemplates.h"
#include "support/FixtureModes.h"

namespace {

using namespace ZLGSerial;

// Puts sender, recipient and text through QueueRecord or the whole record pipeline, then reads
// back what the database, the log and the outbox hold. The users are set up first, since their
// flags decide whether a word counts as a recipient, a PIN holder or neither. Accepted records are
// checked by their rows, refused ones by log lines and notice mails. The last two tests go through
// SerialRecords, so the field rules in the shared state must be set before a record is handed
// over.
class SerialQueueTest : public SerialTest {
protected:
    // Gives one line per row as user|pin|original_recipient|carrier, in the order rows() returns
    // them, so the order of queueing is checked too. No rows give an empty text, which is how the
    // tables below write a refusal.
    QString rowsText()
    {
        QStringList out;
        for (const SerialRow& r : rows())
            out << r["user"] + QLatin1Char('|') + r["pin"] + QLatin1Char('|') + r["original_recipient"] + QLatin1Char('|') +
                       r["carrier"];
        return out.join(QLatin1Char('\n'));
    }
    // The rows are cleared first, so what a test reads afterwards comes from this one record. The
    // users stay, which lets a table of cases share them.
    void queue(const QString& recipient, const QString& sender = QStringLiteral("desk"),
               const QString& message = QStringLiteral("Server down"))
    {
        clearRows();
        QueueRecord(*state, {recipient, sender, message});
    }
    TemplateSettings pass()
    {
        TemplateSettings t;
        mdlDatabase::DefaultTemplateSettings(t);
        return t;
    }
};

TEST_P(SerialQueueTest, RecipientForms)
{
    addUser({QStringLiteral("alice")});
    addUser({QStringLiteral("bob")});
    // The flags follow the order of User: serial, adhoc, multi, display, local, then the carrier.
    // Here serial is false, so the name is known but may not be queued.
    addUser({QStringLiteral("quiet"), false});
    addUser({QStringLiteral("near"), true, false, false, false, true});
    addUser({QStringLiteral("pagers"), true, true, false, false, false, QStringLiteral("pagecarrier")});
    addUser({QStringLiteral("team"), true, false, true});
    addUser({QStringLiteral("team2"), true, false, true});
    addUser({QStringLiteral("display"), true, false, false, true});
    // A PIN row carries "pagers-5551" as its original recipient. Tab and line break part words as
    // a blank does. In the third case "near" is local and takes "pagecarrier", while "bob" in the
    // second is not and keeps an empty carrier. The long team list loses "nobody" (unknown),
    // "team2" (multi-page), "display" (display group) and "quiet" (no serial service), leaving bob
    // and alice.
    const struct {
        const char* recipient;
        const char* rows;
    } cases[] = {
        {"alice;bob,carol", "alice||alice|"},
        {"pagers 5551 5552 bob", "pagers|5551|pagers-5551|\npagers|5552|pagers-5552|\nbob||bob|"},
        {"pagers\t5551\r\nnear", "pagers|5551|pagers-5551|\nnear||near|pagecarrier"},
        {"pagers quiet", ""},
        {"pagers", ""},
        {"team bob nobody team2 display quiet alice", "bob||bob|\nalice||alice|"},
        {"team nobody", ""},
        {"quiet", ""},
        {"nobody", ""},
    };
    for (const auto& c : cases) {
        queue(QLatin1String(c.recipient));
        EXPECT_EQ(rowsText(), QLatin1String(c.rows)) << c.recipient;
    }
    // Queued again because the table's last case leaves no row to look at.
    queue(QStringLiteral("pagers 5551 5552 bob"));
    const QList<SerialRow> r = rows();
    ASSERT_EQ(r.size(), 3);
    for (const SerialRow& row : r) {
        EXPECT_EQ(row["transaction"], r[0]["transaction"]);
        EXPECT_EQ(row["station"], QStringLiteral("6"));
        EXPECT_EQ(row["priority"], QStringLiteral("0"));
        EXPECT_EQ(row["creator_name"], QStringLiteral("DazAzuzaz"));
        EXPECT_EQ(row["frm"], QStringLiteral("desk"));
        EXPECT_EQ(row["message"], QStringLiteral("Server down"));
        EXPECT_EQ(row["last_recipient"], row["original_recipient"]);
    }
    // The first 19 characters are exactly "yyyy-MM-dd HH:mm:ss"; whatever an engine stores after
    // the seconds would make the parse fail.
    const QDateTime req = QDateTime::fromString(r[0]["date_time_requested"].left(19), QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    const QDateTime last = QDateTime::fromString(r[0]["last_try"].left(19), QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    // The last try is set 61 seconds before the request, one more than the fixture's retry
    // interval of 60, so the interval has already run out when the row is new.
    EXPECT_EQ(last.secsTo(req), 61);
}

TEST_P(SerialQueueTest, RefusalsAreLoggedAndNoticed)
{
    failureNotices();
    addUser({QStringLiteral("quiet"), false});
    addUser({QStringLiteral("pagers"), true, true});
    addUser({QStringLiteral("team"), true, false, true});
    queue(QStringLiteral("nobody"), QStringLiteral("desk"));
    queue(QStringLiteral("pagers"), QStringLiteral("desk"));
    queue(QStringLiteral("pagers quiet"), QStringLiteral("desk"));
    queue(QStringLiteral("team nobody"), QStringLiteral("desk"));
    EXPECT_TRUE(rows().isEmpty());
    // Read once after all four refusals, so the lines looked for may come from any of them.
    const QString l = log();
    for (const char* line : {"Message rejected. Recipient: nobody Sender: desk",
                             "Recipient record not found or serial service not enabled for recipient.",
                             "Message rejected. Recipient: pagers Sender: desk", "No valid ad-hoc pin numbers in message",
                             "Ad-hoc PIN/ID is a recipient w/o the serial service enabled: quiet",
                             "No valid recipients in message. Sender: desk"})
        EXPECT_TRUE(l.contains(QLatin1String(line))) << line << "\n" << l.toStdString();
    const QStringList mails = mailOut();
    // nobody, pagers, quiet and pagers (no PIN left), team.
    EXPECT_EQ(mails.size(), 5);
    // The mails are joined because their order follows the file names, not the order of the
    // refusals.
    EXPECT_TRUE(mails.join(QString()).contains(
        QStringLiteral("Recipient record not found or serial service not enabled for recipient")));
}

// Each refusal's notice carries its reason word for word: the unknown
// recipient's without the full stop its detail line ends in.
TEST_P(SerialQueueTest, RefusalNoticesCarryTheReasonAsIs)
{
    failureNotices();
    // The template's body is the reason between brackets and nothing else, so an added full stop
    // or blank would show inside them.
    writeFile(path(QStringLiteral("prog/failure.mtp")), "Subject: Rejected\r\n\r\n[%ErrorMessage%]");
    addUser({QStringLiteral("quiet"), false});
    addUser({QStringLiteral("pagers"), true, true});
    addUser({QStringLiteral("team"), true, false, true});
    // "pagers quiet" is refused twice over: once for the word that names a user without the
    // service, and once because no PIN is left after it.
    const struct {
        const char* recipient;
        QStringList reasons;  // one notice each, sorted
    } cases[] = {
        {"nobody", {"[Recipient record not found or serial service not enabled for recipient]"}},
        {"pagers", {"[No valid ad-hoc pin numbers in message]"}},
        {"pagers quiet",
         {"[Ad-hoc PIN/ID is a recipient w/o the serial service enabled]", "[No valid ad-hoc pin numbers in message]"}},
        {"team nobody", {"[No valid recipients in message]"}},
    };
    const QString outbox = path(QStringLiteral("Database/MailOut"));
    for (const auto& c : cases) {
        // mailOut() reads every file in the folder, so the folder is made anew for each case;
        // otherwise the notices of earlier cases would be counted again.
        QDir(outbox).removeRecursively();
        FixtureModes::Folder(outbox);
        queue(QLatin1String(c.recipient));
        QStringList bodies;
        // The body starts after the blank line that ends the headers; the 4 skips its two CR LF
        // pairs.
        for (const QString& mail : mailOut())
            bodies << mail.mid(mail.indexOf(QStringLiteral("\r\n\r\n")) + 4);
        // Sorted to match the table, as the file names fix no order between two notices. Each body
        // ends in CR LF and the join adds LF, so two reasons stand apart by CR LF LF and the last
        // is followed by CR LF.
        bodies.sort();
        // The notice's body is the template's line, ended as every line.
        EXPECT_EQ(bodies.join(QLatin1Char('\n')).toStdString(),
                  (c.reasons.join(QStringLiteral("\r\n\n")) + QStringLiteral("\r\n")).toStdString())
            << c.recipient;
    }
}

TEST_P(SerialQueueTest, WordListAndCuts)
{
    addUser({QStringLiteral("pagers"), true, true});
    QStringList pins;
    // The PINs run from 1000 to 1149, 50 more than the word list takes one by one.
    for (int i = 0; i < 150; ++i)
        pins << QStringLiteral("%1").arg(1000 + i);
    queue(QStringLiteral("pagers ") + pins.join(QLatin1Char(' ')), QString(90, QLatin1Char('s')), QString(16010, QLatin1Char('m')));
    const QList<SerialRow> r = rows();
    // 100 rows hold one PIN each, 1000 to 1099, and the 101st takes the rest as a single text.
    // That text is cut to 80 characters: at five per PIN with its blank, it holds 1100 to 1115 and
    // the blank after 1115.
    ASSERT_EQ(r.size(), 101);
    EXPECT_EQ(r[99]["pin"], QStringLiteral("1099"));
    EXPECT_EQ(r[100]["pin"], pins.mid(100).join(QLatin1Char(' ')).left(80));
    EXPECT_EQ(r[0]["frm"].size(), 80);
    EXPECT_EQ(r[0]["message"].size(), 16000);

    // The user's name is 40 characters long and the recipient 45, so the record finds its user
    // only if the recipient is cut to 40 before the search.
    addUser({QString(40, QLatin1Char('k'))});
    queue(QString(45, QLatin1Char('k')));
    ASSERT_EQ(rows().size(), 1);
    EXPECT_EQ(rows()[0]["user"], QString(40, QLatin1Char('k')));

    // The cuts count characters: an emoji across the 80th of the sender and
    // the 16,000th of the text is kept whole, and stored as UTF-8.
    const QString fire = QString::fromUtf8("\xf0\x9f\x94\xa5");
    // In a QString the emoji takes two UTF-16 units, so 79 letters and the emoji are 80 characters
    // but 81 units. A cut by units would store half a pair. The "s" and "tail" behind it must go.
    queue(QStringLiteral("pagers 1000"), QString(79, QLatin1Char('s')) + fire + QStringLiteral("s"),
          QString(15999, QLatin1Char('m')) + fire + QStringLiteral("tail"));
    ASSERT_EQ(rows().size(), 1);
    // Compares the stored bytes, not text read back through the driver: 79 letters and the emoji's
    // four bytes make 83 here, and 16,003 for the message below.
    EXPECT_EQ(StoredBytes(raw(), pg() ? QString() : dbDir() + "zephlink.mdb", "messages", "frm", "message_id"),
              QList<QByteArray>{QByteArray(79, 's') + fire.toUtf8()});
    EXPECT_EQ(StoredBytes(raw(), pg() ? QString() : dbDir() + "zephlink.mdb", "messages", "message", "message_id"),
              QList<QByteArray>{QByteArray(15999, 'm') + fire.toUtf8()});
}

TEST_P(SerialQueueTest, PipelineWithLookupsAndMissingFields)
{
    failureNotices();
    addUser({QStringLiteral("ward7")});
    // Module 1 serves the recipient, 2 the sender and 3 the message. With "# 7" the text under the
    // leading wildcard is kept and only " 7" becomes "7", so "ward 7" turns into "ward7", the user
    // added above. "###" replaces the whole of "bed 4".
    db->Execute(QStringLiteral("INSERT INTO \"lookup\" (\"module\", \"data_in\", \"data_out\") VALUES "
                               "(1, '# 7', '7'), (2, 'desk', 'Front desk'), (3, '###', 'Call the ward')"));
    state->dazazuzaz_multiple_wildcard = QStringLiteral("#");
    // "T?:" finds "TO:", and the start offset -999 begins the field after that match; the end
    // offset 0 stops it before the carriage return. The message's "~" does not occur in the
    // record, so that field runs to the end.
    state->dazazuzaz_recipient = {false, QString(), QStringLiteral("T?:"), -999, QStringLiteral("\r"), 0, true};
    state->dazazuzaz_from = {false, QString(), QStringLiteral("F#:"), -999, QStringLiteral("\r"), 0, true};
    state->dazazuzaz_message = {false, QString(), QStringLiteral("MSG:"), -999, QStringLiteral("~"), 0, true};
    SerialPort port(*state);
    SerialRecords records(*state, port);
    records.RecordPipeline(QStringLiteral("TO:ward 7\rFROM:desk\rMSG:bed 4"), pass());
    const QList<SerialRow> r = rows();
    ASSERT_EQ(r.size(), 1);
    EXPECT_EQ(r[0]["user"], QStringLiteral("ward7"));
    EXPECT_EQ(r[0]["frm"], QStringLiteral("Front desk"));
    EXPECT_EQ(r[0]["message"], QStringLiteral("Call the ward"));
    const QString l = log();
    for (const char* line : {"Record Found: TO:ward 7", "Recipient Found: ward 7", "Sender Found: desk",
                             "Message Found: bed 4", "Recipient After Substitution: ward7",
                             "Sender After Substitution: Front desk", "Message After Substitution: Call the ward",
                             "Message accepted. Recipient: ward7 Sender: Front desk"})
        EXPECT_TRUE(l.contains(QLatin1String(line))) << line << "\n" << l.toStdString();

    // RecordPipeline is called directly here, without the clearing queue() does, so the accepted
    // record's row must go first.
    clearRows();
    records.RecordPipeline(QStringLiteral("FROM:desk\rMSG:bed 4"), pass());
    records.RecordPipeline(QStringLiteral("TO:ward 7\rFROM:desk\r"), pass());
    EXPECT_TRUE(rows().isEmpty());
    EXPECT_TRUE(log().contains(QStringLiteral("Recipient not found in text")));
    EXPECT_TRUE(log().contains(QStringLiteral("Message not found in text")));
    // One notice for each of the two incomplete records; the accepted record before them left
    // none.
    EXPECT_EQ(mailOut().size(), 2);
}

// The records the watched-file road cuts, cut by this input's own rules as
// what one read of the line brought: every record is cut where it ends,
// what follows goes back whole, and each field is the characters a reader
// counts.
TEST_P(SerialQueueTest, FieldsAreCutInCharactersAsAReaderCountsThem)
{
    for (const QString& u : PatternCharCases::users())
        addUser({u});
    SerialPort port(*state);
    SerialRecords records(*state, port);
    for (const PatternCharCases::Rules& r : PatternCharCases::rules()) {
        SCOPED_TRACE(r.name);
        clearRows();
        // Only the record's end is set here; its start keeps the fixture's seed rule.
        state->dazazuzaz_record_end_pattern = QStringLiteral("\r\n");
        state->dazazuzaz_recipient = r.recipient;
        state->dazazuzaz_from = r.from;
        state->dazazuzaz_message = r.message;
        state->WorkBuffer = PatternCharCases::text();
        QString record;
        while (CutRecord(*state, record)) {
            records.RecordPipeline(record, pass());
            // CutRecord empties WorkBuffer and puts the text behind the record in front of
            // ReceiveBuffer. Moving it back offers it to the next cut, and clearing ReceiveBuffer
            // keeps that cut from joining the same text on a second time.
            state->WorkBuffer = state->ReceiveBuffer;
            state->ReceiveBuffer.clear();
        }
        QStringList fields;
        for (const SerialRow& row : rows())
            fields << row["user"] + QLatin1Char('|') + row["frm"] + QLatin1Char('|') + row["message"];
        EXPECT_EQ(fields, PatternCharCases::expected()) << log().toStdString();
        // A cut that finds no complete record leaves its text in WorkBuffer, so an empty buffer
        // shows that the loop stopped because all the text was used up.
        EXPECT_TRUE(state->WorkBuffer.isEmpty());
    }
}

// The TEST_P bodies above run only once instantiated; this does it for the engines.
ZL_DB_ENGINES(SerialQueueTest);

}  // namespace
