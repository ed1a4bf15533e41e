// The conversion steps from 5.00 to 8.00 on both engines, run as the
// start-up runs them (one transaction, rows checked around each step) on
// databases of the shared old layouts: the accounts seeded from the old
// passwords, the mail carriers' port, passwords carried over unchanged and
// cut at their first "|", the translation pairs, the template rows made
// from flags and files, and a value the engine refuses undoing everything.
#include "support/OldVersionDb.h"

#include "database/DatabaseVersions.h"
#include "shared/db/DbSchema.h"

#include <QDir>
#include <QFile>

namespace {

// Every test goes through the same three stages: make() lays out a database of an old version,
// rows are put in while the old columns still exist, and convert() brings it forward before the
// results are read back as text.
class Conversions : public OldVersionDb {
protected:
    // Flattens the accounts into username/password/rights/station, one group per account with a
    // space between. The order by rights keeps the text independent of the order of insertion, and
    // an empty table gives an empty string.
    QString accounts()
    {
        QStringList rows;
        auto rs = db->OpenRecordset(QStringLiteral("SELECT \"username\", \"password\", \"rights\", \"station\" FROM "
                                                   "\"security\" ORDER BY \"rights\""));
        for (; !rs->Eof(); rs->MoveNext())
            rows << rs->Fields(0).toText() + QLatin1Char('/') + rs->Fields(1).toText() + QLatin1Char('/') +
                        rs->Fields(2).toText() + QLatin1Char('/') + rs->Fields(3).toText();
        return rows.join(QLatin1Char(' '));
    }
};

TEST_P(Conversions, AccountsComeFromTheOldPasswords)
{
    struct Case {
        QStringList passwords;  // admin_password, admin_password2, admin_password3, app_password
        QString accounts;
        const char* adminSecurity;
        const char* clientSecurity;
    };
    // An empty password makes no account. In the third row "m" becomes master with rights 2049,
    // "a" admin with 3422, "r|x" report with 1024 and "c" client with 4096, listed by rights and
    // not by column. The quote in "it's" and the bar in "r|x" must both come through unchanged.
    const QList<Case> cases = {
        {{"", "", "", ""}, "", "False", "False"},
        {{"", "it's", "", ""}, "admin/it's/3422/10", "True", "False"},
        {{"m", "a", "r|x", "c"}, "report/r|x/1024/10 master/m/2049/10 admin/a/3422/10 client/c/4096/10", "True", "True"},
        {{"", "", "", "only"}, "client/only/4096/10", "False", "True"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.accounts.toStdString());
        // Each case starts from nothing. The connection is dropped first, so that neither the file
        // nor the schema is still in use when it goes; without the removal make(500) would meet
        // the tables of the case before.
        db.reset();
        QFile::remove(dbDir() + QStringLiteral("zephlink.mdb"));
        if (pg())
            rawExec(QStringLiteral("DROP SCHEMA public CASCADE; CREATE SCHEMA public"));
        make(500);
        // The passwords are bound, not spliced into the statement, so the quote in "it's" can't
        // end a literal.
        db->Execute(QStringLiteral("UPDATE \"settings\" SET \"admin_password\" = ?, \"admin_password2\" = ?, "
                                   "\"admin_password3\" = ?, \"app_password\" = ?"),
                    -1, {c.passwords[0], c.passwords[1], c.passwords[2], c.passwords[3]});
        // The step named here is where the run stops, and it is not run itself: the version read
        // below is 504, not 505.
        convert(500, QStringLiteral("convert504to505"));
        EXPECT_EQ(accounts(), c.accounts);
        EXPECT_EQ(value(QStringLiteral("SELECT [admin_security] FROM [settings]")), QLatin1String(c.adminSecurity));
        EXPECT_EQ(value(QStringLiteral("SELECT [client_security] FROM [settings]")), QLatin1String(c.clientSecurity));
        EXPECT_EQ(value(QStringLiteral("SELECT [dbversion] FROM [settings]")), QStringLiteral("504"));
    }
}

// The special 500 layout lacks both columns, so the step has to add them with 0 in the rows
// already there. The standard layout has them, and there the same step must leave the values
// alone.
TEST_P(Conversions, TheSpecialEditionGetsItsTwoColumnsAndAStandardOneKeepsItsValues)
{
    make(500, true);
    insert(QStringLiteral("carriers"), {{"carrier", "c1"}});
    convert(500, QStringLiteral("convert500to501"));
    EXPECT_EQ(value(QStringLiteral("SELECT [max_pin_length] FROM [carriers]")), QStringLiteral("0"));
    EXPECT_EQ(value(QStringLiteral("SELECT [archive_after] FROM [settings]")), QStringLiteral("0"));

    db.reset();
    QFile::remove(dbDir() + QStringLiteral("zephlink.mdb"));
    if (pg())
        rawExec(QStringLiteral("DROP SCHEMA public CASCADE; CREATE SCHEMA public"));
    make(500);
    // 12 and 7 differ from the 0 that the step gives new columns, so a step that reset existing
    // ones would show up below.
    insert(QStringLiteral("carriers"), {{"carrier", "c1"}, {"max_pin_length", 12}});
    db->Execute(QStringLiteral("UPDATE \"settings\" SET \"archive_after\" = 7"));
    convert(500, QStringLiteral("convert500to501"));
    EXPECT_EQ(value(QStringLiteral("SELECT [max_pin_length] FROM [carriers]")), QStringLiteral("12"));
    EXPECT_EQ(value(QStringLiteral("SELECT [archive_after] FROM [settings]")), QStringLiteral("7"));
}

TEST_P(Conversions, PasswordsPortsAndPairsCarryOverTo600)
{
    make(503);
    struct Carrier {
        const char* key;
        const char* dialType;
        QVariant password;
        QVariant username;  // after 600
        QVariant after;     // password after 600
        // Changes to 25 for mail carriers only; the others keep the 9600 they were inserted with.
        const char* port;   // modem_settings after 505
    };
    // The cut is at the first bar only: "joe|se'cr|et" gives the username joe and the password
    // se'cr|et. With nothing before the bar the username is empty, and with nothing after it the
    // password stays "name|". A null password stays null while its username becomes empty. "EML"
    // and "eml " with its trailing space don't count as mail.
    const QList<Carrier> carriers = {
        {"mail", "eml", "joe|se'cr|et", "joe", "se'cr|et", "25"},
        {"upper", "EML", "nopipe", "", "nopipe", "9600"},
        {"blank", "eml ", "|lead", "", "lead", "9600"},
        {"trail", "gsm", "name|", "name", "name|", "9600"},
        {"none", "gsm", QVariant(), "", QVariant(), "9600"},
        {"empty", "tap", "", "", "", "9600"},
    };
    for (const Carrier& c : carriers)
        insert(QStringLiteral("carriers"), {{"carrier", c.key}, {"dial_type", c.dialType}, {"password", c.password},
                                            {"modem_settings", "9600"}});
    // These two settings apply to the whole program before the run. Afterwards the mail carriers
    // hold them as their own relay_mail and relay_server.
    db->Execute(QStringLiteral("UPDATE \"settings\" SET \"relay_mail\" = ?, \"smtp_relay\" = 'relay.example'"), -1, {true});
    // The doubled quote is SQL for a single one, so the stored value is d|u'n. It holds a bar too,
    // but only the carriers' passwords are split; this one must come back whole.
    db->Execute(QStringLiteral("UPDATE \"settings\" SET \"dun_password\" = 'd|u''n'"));
    db->Execute(QStringLiteral("UPDATE \"control\" SET \"tempdata1\" = 'old'"));
    // One pair lacks its output and the other its input. The run treats them differently: a null
    // data_out becomes an empty string, a null data_in stays null.
    insert(QStringLiteral("lookup"), {{"module", 1}, {"data_in", "in"}, {"data_out", QVariant()}});
    insert(QStringLiteral("lookup"), {{"module", 1}, {"data_in", QVariant()}, {"data_out", "out"}});
    convert(503, QStringLiteral("convert600to650"));

    EXPECT_EQ(value(QStringLiteral("SELECT [dbversion] FROM [settings]")), QStringLiteral("600"));
    for (const Carrier& c : carriers) {
        SCOPED_TRACE(c.key);
        const QString where = QStringLiteral(" FROM \"carriers\" WHERE \"carrier\" = ?");
        EXPECT_EQ(value(QStringLiteral("SELECT \"modem_settings\"") + where, {c.key}), QLatin1String(c.port));
        EXPECT_EQ(value(QStringLiteral("SELECT \"username\"") + where, {c.key}), c.username.toString());
        // A null column reads as "<null>" and an empty one as "", which keeps the carriers "none"
        // and "empty" apart.
        EXPECT_EQ(value(QStringLiteral("SELECT \"password\"") + where, {c.key}),
                  c.after.isNull() ? QStringLiteral("<null>") : c.after.toString());
        const bool mail = QLatin1String(c.dialType) == QLatin1String("eml");
        EXPECT_EQ(value(QStringLiteral("SELECT \"relay_mail\"") + where, {c.key}),
                  mail ? QStringLiteral("True") : QStringLiteral("False"));
        // Carriers that aren't mail get an empty relay server, not a null one, which would read as
        // "<null>".
        EXPECT_EQ(value(QStringLiteral("SELECT \"relay_server\"") + where, {c.key}),
                  mail ? QStringLiteral("relay.example") : QString());
    }
    EXPECT_EQ(value(QStringLiteral("SELECT [dun_password] FROM [settings]")), QStringLiteral("d|u'n"));
    EXPECT_EQ(value(QStringLiteral("SELECT [tempdata1] FROM [control]")), QStringLiteral("<null>"));
    EXPECT_EQ(value(QStringLiteral("SELECT [data_out] FROM [lookup] WHERE [data_in] = 'in'")), QString());
    EXPECT_EQ(value(QStringLiteral("SELECT [data_in] FROM [lookup] WHERE [data_out] = 'out'")), QStringLiteral("<null>"));
    // The new widths take what the old ones could not.
    insert(QStringLiteral("carriers"), {{"carrier", "long"}, {"password", QString(80, QLatin1Char('p'))}});
    insert(QStringLiteral("security"), {{"username", "u"}, {"password", QString(250, QLatin1Char('p'))}});
    // 241 characters must be refused, so data_in has become narrower than the 255 it had at 508.
    EXPECT_THROW(insert(QStringLiteral("lookup"), {{"module", 1}, {"data_in", QString(241, QLatin1Char('x'))}}), ZlError);
}

// The run gets through some steps before it fails, so the checks look at all that could be left
// behind: the version, an added column, a widened column and the data.
TEST_P(Conversions, ATranslationTooLongForItsNewWidthUndoesTheWholeRun)
{
    make(505);
    // 245 characters fit the layout of 505 but not the later, narrower data_in. This row makes the
    // run fail.
    insert(QStringLiteral("lookup"), {{"module", 1}, {"data_in", QString(245, QLatin1Char('x'))}, {"data_out", "y"}});
    insert(QStringLiteral("carriers"), {{"carrier", "c"}, {"password", "a|b"}});
    EXPECT_THROW(convert(505), ZlError);
    EXPECT_EQ(value(QStringLiteral("SELECT [dbversion] FROM [settings]")), QStringLiteral("505"));
    EXPECT_FALSE(DbSchema(*db).ColumnExists(QStringLiteral("dialers"), QStringLiteral("gsm_replies")));
    // 40 is the width at 505; from 506 on it is 80. Changes to the layout are undone along with
    // the rows.
    EXPECT_EQ(DbSchema(*db).Width(QStringLiteral("carriers"), QStringLiteral("password")), 40);
    EXPECT_EQ(value(QStringLiteral("SELECT [password] FROM [carriers]")), QStringLiteral("a|b"));
}

TEST_P(Conversions, TemplateRowsComeFromFlagsAndFiles)
{
    make(600);
    const QString prog = ctx().Prog_Dir;
    writeFile(prog + QStringLiteral("global.stp"), "Sub %Pin%");
    // The name differs in case from global.stp, yet both files end up in the one "global" row. Of
    // the 6000 characters 5412 are kept.
    writeFile(prog + QStringLiteral("Global.MTP"), QByteArray(6000, 'b'));
    writeFile(prog + QStringLiteral("onlybody.mtp"), "caf\xe9");  // Windows-1252
    writeFile(prog + QStringLiteral("notify.stp"), "not used");
    writeFile(prog + QStringLiteral("secret.txt.mtp"), "never");
    // The link's target is an ordinary file in the same folder, but the carrier "linked" still
    // gets no row: links are not followed.
    QFile::link(prog + QStringLiteral("secret.txt.mtp"), prog + QStringLiteral("linked.mtp"));
    writeFile(path(QStringLiteral("outside.mtp")), "outside");
    db->Execute(QStringLiteral("UPDATE \"settings\" SET \"domain\" = ''"));
    struct Carrier {
        const char* key;
        bool dropControl;
    };
    // "plain" has neither file nor flag and gets no row, while the flag alone is enough for
    // "strip". "../outside" would lead out of the program folder and gets none either.
    for (const Carrier& c : {Carrier{"onlybody", false}, Carrier{"plain", false}, Carrier{"strip", true},
                             Carrier{"linked", false}, Carrier{"../outside", false}})
        insert(QStringLiteral("carriers"), {{"carrier", c.key}, {"drop_control", c.dropControl}});
    // For users the flags decide: the notify code becomes the body, and alpha = false becomes
    // StripAlpha. "quiet" sets nothing that needs a row. notify.stp bears this user's name, but
    // its text doesn't become the subject.
    insert(QStringLiteral("users"), {{"user", "notify"}, {"notify_only", true}, {"notify_code", "N1"}, {"alpha", true}});
    insert(QStringLiteral("users"), {{"user", "both"}, {"alpha", false}, {"drop_control", true}});
    insert(QStringLiteral("users"), {{"user", "quiet"}, {"alpha", true}});
    insert(QStringLiteral("users"), {{"user", "from"}, {"alpha", true}, {"remove_from", true}});
    insert(QStringLiteral("users"), {{"user", "subj"}, {"alpha", true}, {"sendsubject", true}});
    convert(600, QStringLiteral("convert650to700"));

    auto row = [&](int type, const char* name) {
        auto rs = db->OpenRecordset(
            QStringLiteral("SELECT \"settings\", \"subject\", \"body\" FROM \"templates\" WHERE \"type\" = ? AND \"name\" = ?"),
            8, true, true, -1, {type, QLatin1String(name)});
        if (rs->Eof())
            return QStringLiteral("<none>");
        return rs->Fields(0).toText() + QLatin1Char('|') + rs->Fields(1).toText() + QLatin1Char('|') +
               rs->Fields(2).toText();
    };
    EXPECT_EQ(row(0, "global"), QStringLiteral("SubjectDelimiter = \\013\\010|\\013|\\010\r\nSubjectSearchLength = 40\r\n"
                                               "InternetDomain = example.com\r\nSMTPHelloHost = %InternetDomain%\r\n"
                                               "SMTPSubjectDefault = Text Message\r\n|Sub %Pin%|") +
                                QString(5412, QLatin1Char('b')));
    EXPECT_EQ(row(30, "onlybody"), QStringLiteral("||caf\u00e9"));
    EXPECT_EQ(row(30, "plain"), QStringLiteral("<none>"));
    EXPECT_EQ(row(30, "strip"), QStringLiteral("StripNonPrintable = True\r\n||"));
    EXPECT_EQ(row(30, "linked"), QStringLiteral("<none>"));
    EXPECT_EQ(row(30, "../outside"), QStringLiteral("<none>"));
    EXPECT_EQ(row(40, "notify"), QStringLiteral("||N1"));
    EXPECT_EQ(row(40, "both"), QStringLiteral("StripAlpha = True\r\nStripNonPrintable = True\r\n||"));
    EXPECT_EQ(row(40, "quiet"), QStringLiteral("<none>"));
    // remove_from and sendsubject each make a row although none of the three columns read here
    // shows anything.
    EXPECT_EQ(row(40, "from"), QStringLiteral("||"));
    EXPECT_EQ(row(40, "subj"), QStringLiteral("||"));
    EXPECT_EQ(value(QStringLiteral("SELECT [dbversion] FROM [settings]")), QStringLiteral("650"));
}

TEST_P(Conversions, PrioritiesAndTheReplyCarrierReach800)
{
    make(650);
    // The rows go in before the run, so the new priority columns have existing rows to fill with
    // 100.
    insert(QStringLiteral("carriers"), {{"carrier", "c"}});
    insert(QStringLiteral("users"), {{"user", "u"}});
    insert(QStringLiteral("messages"), {{"user", "u"}, {"sent", true}});
    convert(650, QStringLiteral("widen_user_id"));
    for (const char* t : {"carriers", "users", "messages"})
        EXPECT_EQ(value(QStringLiteral("SELECT [priority] FROM [%1]").arg(QLatin1String(t))), QStringLiteral("100"));
    // A null never equals '' in SQL, so a count of 16 also proves that no dialer was left with a
    // null.
    EXPECT_EQ(value(QStringLiteral("SELECT COUNT(*) FROM [dialers] WHERE [reply_carrier] = ''")), QStringLiteral("16"));
    EXPECT_EQ(value(QStringLiteral("SELECT [dialers_reply_poll] FROM [settings]")), QStringLiteral("60"));
    EXPECT_EQ(value(QStringLiteral("SELECT [dbversion] FROM [settings]")), QStringLiteral("800"));
}

ZL_DB_ENGINES(Conversions);

}  // namespace
