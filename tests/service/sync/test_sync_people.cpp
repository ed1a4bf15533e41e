// The people kinds on both engines: recipients and groups travel with every
// column whole, their pages written from the templates; "Add/Update/Remove"
// takes a recipient or group away with its cascade, while a members file
// under another type leaves the memberships it lacks; a recipient whose
// carrier this server lacks is passed over.
#include "SyncFixture.h"

#include "shared/db/MailboxNames.h"
#include "shared/db/RecordSet.h"
#include "support/FixtureModes.h"

namespace {

// Adds a web folder with one page template and the carrier North to the shared fixture, with
// helpers that store recipients and groups straight into the users table, past the import under
// test.
class SyncPeople : public SyncDb {
protected:
    void SetUp() override
    {
        SyncDb::SetUp();
        // A failed assertion in the base SetUp only returns from that function. Without this check
        // the code below would go on with an env or database that may not have been set up.
        if (HasFatalFailure())
            return;
        web = path(QStringLiteral("web/"));
        FixtureModes::Folder(web + QStringLiteral("templates"));
        // Three of the markers have values to take; the list marker has none here and must come
        // through to the page unchanged.
        writeFile(web + QStringLiteral("templates/basic.htm"),
                  "<p>~~~USER~~~ ~~~text1~~~</p>\r\n<form action=\"~~~action~~~\">\r\n~~~list~~~\r\n");
        // Page writing is switched on, its root set to the web folder, and the address given that
        // replaces the action marker.
        env->zovera_enabled = true;
        env->zovera_path = web;
        env->zoveracgi_url = QStringLiteral("http://host/cgi-bin/formdock");
        // A fixed day, since imported hold times are moved to it; with the real date the expected
        // value would change daily.
        env->importDay = QDate(2026, 12, 19);
        // The import passes over recipients whose carrier is not stored, so the helper's default
        // carrier has to exist.
        exec(QStringLiteral("INSERT INTO \"carriers\" (\"carrier\", \"dial_type\") VALUES ('North', 'tap')"));
    }
    // The slash in T/1 makes every exported row carry an escaped character, and the hold time has
    // a date unlike the import day, so a date that was not moved would be noticed.
    void recipient(const QString& key, const QString& fullName, const QString& carrier = QStringLiteral("North"))
    {
        execv(QStringLiteral("INSERT INTO \"users\" (\"user\", \"full_name\", \"carrier\", \"web_service\", \"template\","
                             " \"text1\", \"hold_start\") VALUES (?, ?, ?, TRUE, 'basic.htm', 'T/1', ?)"),
              {key, fullName, carrier, QStringLiteral("2024-03-05 22:00:00")});
    }
    // Groups are rows of the same users table, told apart by their group flag; counts of
    // recipients below therefore filter on it.
    void group(const QString& key, bool display = false)
    {
        execv(QStringLiteral("INSERT INTO \"users\" (\"user\", \"full_name\", \"group\", \"display_group\")"
                             " VALUES (?, 'G', TRUE, ?)"),
              {key, display});
    }
    QString web;
};

TEST_P(SyncPeople, RecipientsAndGroupsTravelWholeWithTheirPages)
{
    // Quotes, a comma, a slash, a line break, letters beyond ASCII and a backslash with three
    // digits, which a careless reader would turn into the letter A.
    const QString name = QStringLiteral("K \"Kim\", /é\r\nΩ \\065");
    // The capital K is deliberate input: the key comes back as kim, while lee is in lower case
    // already.
    recipient(QStringLiteral("Kim"), name);
    recipient(QStringLiteral("lee"), QStringLiteral("Lee"));
    group(QStringLiteral("ops"));
    group(QStringLiteral("view"), true);
    // One membership holds a recipient and the other a group inside a group; both travel in the
    // same members file.
    exec(QStringLiteral("INSERT INTO \"groups\" (\"group\", \"user\") VALUES ('ops', 'Kim'), ('view', 'ops')"));
    // Leaves the groups without a hold time, whatever the column would hold by itself.
    exec(QStringLiteral("UPDATE \"users\" SET \"hold_start\" = NULL WHERE \"group\" = TRUE"));
    zlsync::ExportRecipients(*env, workDir + QStringLiteral("recipients1.tmp"));
    // Groups take two files, one for the headers and one for the members, and each has its own
    // count in the log.
    zlsync::ExportGroups(*env, workDir + QStringLiteral("group-headers1.tmp"), workDir + QStringLiteral("group-members1.tmp"));
    EXPECT_TRUE(logged(QStringLiteral("2 Recipient records exported")));
    EXPECT_TRUE(logged(QStringLiteral("2 Group Header records exported")));
    EXPECT_TRUE(logged(QStringLiteral("2 Group Member records exported")));

    // With both tables empty, every row found later must have come from the files, and the
    // statistics must say added and not updated.
    exec(QStringLiteral("DELETE FROM \"groups\""));
    exec(QStringLiteral("DELETE FROM \"users\""));
    for (const char* word : {"recipients", "group-headers", "group-members"})
        QFile::copy(workDir + QLatin1String(word) + QStringLiteral("1.tmp"),
                    importDir + QLatin1String(word) + QStringLiteral("1.csv"));
    importing("recipients", 2);
    importing("groups", 2);
    runPass();

    EXPECT_TRUE(logged(QStringLiteral("Recipient import stats: 2 added, 0 updated, 0 deleted"))) << lines.join('\n').toStdString();
    EXPECT_TRUE(logged(QStringLiteral("Group headers import stats: 2 added, 0 updated, 0 deleted")));
    EXPECT_TRUE(logged(QStringLiteral("Group member import stats: 2 added, 0 updated, 0 deleted")));
    // Keys travel in lower case; everything else whole; the hold time lands
    // on the import day.
    EXPECT_EQ(value(QStringLiteral("SELECT \"full_name\" FROM \"users\" WHERE \"user\" = 'kim'")), name);
    auto rs = db->OpenRecordset(QStringLiteral("SELECT \"hold_start\" FROM \"users\" WHERE \"user\" = 'kim'"));
    ASSERT_FALSE(rs->Eof());
    // 22:00 is kept and 5 March 2024 becomes 19 December 2026. A missing date falls back to an
    // invalid QDateTime, which fails the comparison instead of throwing.
    EXPECT_EQ(rs->Fields(0).toCDate().value_or(QDateTime()), QDateTime(QDate(2026, 12, 19), QTime(22, 0)));
    EXPECT_TRUE(flag(QStringLiteral("SELECT \"display_group\" FROM \"users\" WHERE \"user\" = 'view'")));
    EXPECT_EQ(value(QStringLiteral("SELECT \"text1\" FROM \"users\" WHERE \"user\" = 'lee'")), QStringLiteral("T/1"));
    EXPECT_EQ(count(QStringLiteral("SELECT count(*) FROM \"groups\"")), 2);
    const QByteArray page = readFile(web + QStringLiteral("kim/default.htm"));
    // Each template line ends in CR LF and one more CR LF closes the page. The form tag gains its
    // accept-charset attribute, and the user marker takes the lower-case key.
    EXPECT_EQ(page, QByteArray("<p>kim T/1</p>\r\n<form accept-charset=\"UTF-8\" action=\"http://host/cgi-bin/formdock\">\r\n"
                               "~~~list~~~\r\n\r\n"));
    // The page is written under two names with the same bytes, so a change to one has to reach the
    // other.
    EXPECT_EQ(readFile(web + QStringLiteral("kim/index.htm")), page);
}

TEST_P(SyncPeople, RemovalTakesTheCascadeAndAMembersFileRemovesOnlyUnderType3)
{
    recipient(QStringLiteral("kim"), QStringLiteral("Kim"));
    recipient(QStringLiteral("lee"), QStringLiteral("Lee"));
    group(QStringLiteral("ops"));
    // Both are members of ops; the removal of kim must take one of these rows and leave the other.
    exec(QStringLiteral("INSERT INTO \"groups\" (\"group\", \"user\") VALUES ('ops', 'kim'), ('ops', 'lee')"));
    exec(QStringLiteral("INSERT INTO \"messages\" (\"user\", \"sent\", \"message\") VALUES ('kim', FALSE, 'x')"));
    exec(QStringLiteral("INSERT INTO \"asciitable\" (\"user\", \"fname\") VALUES ('kim', 'a.log')"));
    // Type 40 rows belong to recipients as type 30 rows do to carriers; the name column holds the
    // key.
    exec(QStringLiteral("INSERT INTO \"templates\" (\"type\", \"name\", \"settings\") VALUES (40, 'kim', '')"));
    exec(QStringLiteral("UPDATE \"dialers\" SET \"reply_recipient\" = 'kim' WHERE \"num\" = 2"));
    // A reference from a recipient who stays: it must be emptied, not followed by a removal of
    // lee.
    exec(QStringLiteral("UPDATE \"users\" SET \"failover\" = 'kim' WHERE \"user\" = 'lee'"));
    FixtureModes::Folder(web + QStringLiteral("kim"));
    // A file inside the folder, so the removal has to clear a folder that is not empty.
    writeFile(web + QStringLiteral("kim/default.htm"), "old");

    // A members file holding one of the two memberships, under Add/Update.
    dropFile(QStringLiteral("group-members1.csv"), {QStringLiteral("1000"), QStringLiteral("\"group\",\"user\""),
                                                    QStringLiteral("\"ops\",\"lee\"")});
    importing("groups", 2);
    runPass();
    // The file lacks the membership of kim, but type 2 never removes, so both rows stay.
    EXPECT_EQ(count(QStringLiteral("SELECT count(*) FROM \"groups\"")), 2) << lines.join('\n').toStdString();

    // Under Add/Update/Remove, a recipients file holding only lee takes kim.
    lines.clear();
    // Switches the groups kind off again, so the second pass is about recipients alone.
    exec(QStringLiteral("UPDATE \"settings\" SET \"import_groups\" = FALSE"));
    // A real export supplies the full header and every column of lee, and cutting one row from it
    // leaves a well-formed file.
    zlsync::ExportRecipients(*env, workDir + QStringLiteral("r.tmp"));
    // Cutting at CR LF keeps rows whole, because a line break inside a text is written as
    // \013\010.
    QStringList file = QString::fromUtf8(readFile(workDir + QStringLiteral("r.tmp"))).split(QStringLiteral("\r\n"));
    // The split leaves an empty piece after the last line end; it would otherwise go back into the
    // file as a blank row.
    file.removeAll(QString());
    QStringList keep;
    // The version line and the header do not start with the quoted key, so they are kept along
    // with the row of lee.
    for (const QString& line : file)
        if (!line.startsWith(QLatin1String("\"kim\"")))
            keep << line;
    dropFile(QStringLiteral("recipients2.csv"), keep);
    importing("recipients", 3);
    runPass();
    // One updated is lee and one deleted is kim. The group ops shares their table and is missing
    // from the file, yet it is neither counted nor removed.
    EXPECT_TRUE(logged(QStringLiteral("Recipient import stats: 0 added, 1 updated, 1 deleted"))) << lines.join('\n').toStdString();
    EXPECT_EQ(count(QStringLiteral("SELECT count(*) FROM \"users\" WHERE \"user\" = 'kim'")), 0);
    EXPECT_EQ(count(QStringLiteral("SELECT count(*) FROM \"users\" WHERE \"user\" = 'ops'")), 1);  // groups stay
    // The waiting message is kept and marked as an error, not deleted with its recipient.
    EXPECT_TRUE(flag(QStringLiteral("SELECT \"error\" FROM \"messages\" WHERE \"user\" = 'kim'")));
    EXPECT_EQ(count(QStringLiteral("SELECT count(*) FROM \"asciitable\"")), 0);
    EXPECT_EQ(count(QStringLiteral("SELECT count(*) FROM \"templates\" WHERE \"type\" = 40")), 0);
    // The membership of lee is what remains.
    EXPECT_EQ(count(QStringLiteral("SELECT count(*) FROM \"groups\"")), 1);
    EXPECT_EQ(value(QStringLiteral("SELECT \"reply_recipient\" FROM \"dialers\" WHERE \"num\" = 2")), QString());
    EXPECT_EQ(value(QStringLiteral("SELECT \"failover\" FROM \"users\" WHERE \"user\" = 'lee'")), QString());
    // The page folder goes with the row, including the file put in it above.
    EXPECT_FALSE(QFileInfo::exists(web + QStringLiteral("kim")));
}

TEST_P(SyncPeople, ARecipientOfAnUnknownCarrierIsPassedOver)
{
    recipient(QStringLiteral("kim"), QStringLiteral("Kim"));
    // The carrier (local) and an empty carrier are accepted though SetUp stores neither; Elsewhere
    // is the one that counts as unknown.
    exec(QStringLiteral("INSERT INTO \"users\" (\"user\", \"carrier\") VALUES ('loc', '(local)'), ('none', ''),"
                        " ('far', 'Elsewhere')"));
    zlsync::ExportRecipients(*env, workDir + QStringLiteral("r.tmp"));
    exec(QStringLiteral("DELETE FROM \"users\""));
    QFile::copy(workDir + QStringLiteral("r.tmp"), importDir + QStringLiteral("recipients1.csv"));
    importing("recipients", 2);
    runPass();
    // Added are kim, loc and none. The passed-over row is not an error that stops the file.
    EXPECT_TRUE(logged(QStringLiteral("Recipient import stats: 3 added, 0 updated, 0 deleted"))) << lines.join('\n').toStdString();
    EXPECT_EQ(count(QStringLiteral("SELECT count(*) FROM \"users\" WHERE \"user\" = 'far'")), 0);
}

// Keys that cannot name their page folder and mailbox names no folder of
// the mail server may have are logged and their rows passed over: none
// becomes a row, a page folder or a line of its own in the web form's user
// list. Keys and mailbox names the pages would refuse typed but another
// server holds travel as they are.
TEST_P(SyncPeople, NamesNoObjectMayHaveArePassedOver)
{
    // A page folder is named after the key, so dots and slashes could lead out of the web folder,
    // and a line break or tab could break up a line of the user list.
    const QStringList refusedKeys = {QStringLiteral(".."), QStringLiteral("../x"), QStringLiteral("a/b"),
                                     QStringLiteral("a\\b"), QStringLiteral("cr\r\nlf"), QStringLiteral("tab\tkey")};
    // An at sign, a letter beyond ASCII, a dollar sign and an underscore are all harmless in a
    // folder name, so these five must arrive.
    const QStringList keptKeys = {QStringLiteral("jsmith@corp"), QStringLiteral("kim"), QStringLiteral("łukasz"),
                                  QStringLiteral("ops$team"), QStringLiteral("ward_email")};
    // Stored directly, because the import under test is what would refuse half of them.
    for (const QString& key : keptKeys)
        recipient(key, QStringLiteral("Kept"));
    for (const QString& key : refusedKeys)
        recipient(key, QStringLiteral("Bad"));
    group(QStringLiteral("ops/x"));
    zlsync::ExportRecipients(*env, workDir + QStringLiteral("r.tmp"));
    zlsync::ExportGroups(*env, workDir + QStringLiteral("g.tmp"), workDir + QStringLiteral("m.tmp"));
    exec(QStringLiteral("DELETE FROM \"users\""));
    // Hands an exported file to the import: cut into lines, the empty piece after the last line
    // end dropped, then written again with an age of 60.
    const auto dropExport = [&](const QString& from, const QString& to) {
        QStringList file = QString::fromUtf8(readFile(workDir + from)).split(QStringLiteral("\r\n"));
        file.removeAll(QString());
        dropFile(to, file, 60);
    };
    dropExport(QStringLiteral("r.tmp"), QStringLiteral("recipients1.csv"));
    dropExport(QStringLiteral("g.tmp"), QStringLiteral("group-headers1.csv"));
    const QString header = QStringLiteral("\"zluser\",\"mailuser\",\"local_mailbox\",\"password\",\"server\","
                                          "\"remove\",\"domain_mailbox\",\"uidl\"");
    // Eight rows, four of each outcome. The escapes are decimal, so a\047b is a/b, and \013\010 is
    // a line break within the name.
    dropFile(QStringLiteral("mailboxes1.csv"),
             {QStringLiteral("1000"), header,
              QStringLiteral("\"kim\",\"kim\",#TRUE#,\"\",\"\",#FALSE#,\"\",\"\""),
              // Stored by an older release: they travel as they are.
              QStringLiteral("\"jsmith@corp\",\"jsmith@corp\",#TRUE#,\"\",\"\",#FALSE#,\"\",\"\""),
              QStringLiteral("\"ward_email\",\"ops(pager)\",#TRUE#,\"\",\"\",#FALSE#,\"\",\"\""),
              QStringLiteral("\"kim\",\"a\\047b\",#TRUE#,\"\",\"\",#FALSE#,\"\",\"\""),
              QStringLiteral("\"kim\",\"ops$team\",#FALSE#,\"\",\"\",#FALSE#,\"\",\"\""),
              QStringLiteral("\"kim\",\"..\\047..\\047..\\047evil\",#TRUE#,\"\",\"\",#FALSE#,\"\",\"\""),
              QStringLiteral("\"kim\",\"kim.lee@far.test\",#FALSE#,\"\",\"pop.far.test\",#FALSE#,\"\",\"\""),
              QStringLiteral("\"kim\",\"u\\013\\010x\",#FALSE#,\"\",\"pop.far.test\",#FALSE#,\"\",\"\"")},
             60);
    // The mailboxes file is read with the recipients kind; the groups kind is needed for the
    // headers file only.
    importing("recipients", 2);
    importing("groups", 2);
    runPass();

    // Eleven recipients were exported and six refused, which leaves the five kept keys; a refused
    // row does not stop the rows after it.
    EXPECT_TRUE(logged(QStringLiteral("Recipient import stats: 5 added, 0 updated, 0 deleted"))) << lines.join('\n').toStdString();
    EXPECT_TRUE(logged(QStringLiteral("Group headers import stats: 0 added, 0 updated, 0 deleted")));
    EXPECT_TRUE(logged(QStringLiteral("Mailbox import stats: 4 added, 0 updated, 0 deleted")));
    // The line shows the key as decoded, not in its escaped form.
    for (const QString& key : refusedKeys)
        EXPECT_TRUE(logged(QStringLiteral("Recipient name refused - row skipped: ") + key)) << key.toStdString();
    EXPECT_TRUE(logged(QStringLiteral("Group name refused - row skipped: ops/x")));
    // The name ops$team is refused here although it passes as a recipient key, so the two kinds of
    // name have separate rules.
    for (const char* name : {"a/b", "../../../evil", "u\r\nx", "ops$team"})
        EXPECT_TRUE(logged(QStringLiteral("Mailbox name refused - row skipped: ") + QLatin1String(name))) << name;
    const auto column = [&](const QString& sql) {
        QStringList out;
        for (auto rs = db->OpenRecordset(sql); !rs->Eof(); rs->MoveNext())
            out << rs->Fields(0).toText();
        return out;
    };
    // In the program's order: the engines sort letters beyond ASCII apart.
    const auto sorted = [](QStringList list) {
        // The list comes in by value, so sorting it leaves the caller's own list as it was.
        list.sort();
        return list;
    };
    EXPECT_EQ(sorted(column(QStringLiteral("SELECT \"user\" FROM \"users\""))), sorted(keptKeys));
    EXPECT_EQ(sorted(column(QStringLiteral("SELECT \"mailuser\" FROM \"mailboxes\""))),
              (QStringList{QStringLiteral("jsmith@corp"), QStringLiteral("kim"), QStringLiteral("kim.lee@far.test"),
                           QStringLiteral("ops(pager)")}));
    // One folder for each kept key and nothing else but the templates, so no refused key left a
    // folder here.
    EXPECT_EQ(sorted(QDir(web).entryList(QDir::Dirs | QDir::NoDotAndDotDot)),
              sorted(keptKeys + QStringList{QStringLiteral("templates")}));
}

// A local mailbox name has one owner: a row that names another recipient's
// mailbox in other letters, stored or brought by an earlier row of the file,
// is passed over with its line, and mail to the name still pages its owner.
TEST_P(SyncPeople, AMailboxNameAnotherRecipientHoldsIsPassedOver)
{
    // Every owner in the file exists, so a refused row can only be due to its mailbox name.
    for (const char* key : {"aaron", "bea", "kim", "lee", "sam"})
        recipient(QLatin1String(key), QStringLiteral("R"));
    exec(QStringLiteral("INSERT INTO \"mailboxes\" (\"zluser\", \"mailuser\", \"local_mailbox\", \"password\", "
                        "\"server\", \"remove\", \"domain_mailbox\", \"uidl\") VALUES ('sam', 'sam', TRUE, '', '', "
                        "FALSE, '', '')"));
    const QString header = QStringLiteral("\"zluser\",\"mailuser\",\"local_mailbox\",\"password\",\"server\","
                                          "\"remove\",\"domain_mailbox\",\"uidl\"");
    const auto row = [](const char* owner, const QString& name) {
        return QStringLiteral("\"%1\",\"%2\",#TRUE#,\"\",\"\",#FALSE#,\"\",\"\"").arg(QLatin1String(owner), name);
    };
    // Row by row: SAM and ſam meet the stored mailbox of sam, kim is added, KIM meets the row just
    // before it, and sam updates its own. That makes one added, one updated and three refused.
    dropFile(QStringLiteral("mailboxes1.csv"),
             {QStringLiteral("1000"), header, row("aaron", QStringLiteral("SAM")), row("bea", QString::fromUtf8("ſam")),
              row("kim", QStringLiteral("kim")), row("lee", QStringLiteral("KIM")), row("sam", QStringLiteral("sam"))},
             60);
    importing("recipients", 2);
    runPass();

    EXPECT_TRUE(logged(QStringLiteral("Mailbox import stats: 1 added, 1 updated, 0 deleted"))) << lines.join('\n').toStdString();
    // The refusals name SAM and KIM in lower case. The long s is already a lower-case letter, so
    // that name appears unchanged.
    for (const QString& name : {QStringLiteral("sam"), QString::fromUtf8("ſam"), QStringLiteral("kim")})
        EXPECT_TRUE(logged(QStringLiteral("Mailbox name refused - row skipped: ") + name +
                           QStringLiteral(" (That mailbox name is already in use)")))
            << name.toStdString();
    // The stored sam and the new kim; the refused rows left nothing behind.
    EXPECT_EQ(count(QStringLiteral("SELECT count(*) FROM \"mailboxes\"")), 2);
    // The owner is found whatever the capitals of the name asked for, and is given as the stored
    // lower-case key.
    for (const char* name : {"sam", "SAM", "kim"})
        EXPECT_EQ(MailboxNames::LocalOwner(*db, QString::fromUtf8(name)), std::optional<QString>(QString::fromUtf8(name).toLower()))
            << name;
    // Kept out of the loop because toLower leaves the long s alone; only case folding turns it
    // into s and so finds sam.
    EXPECT_EQ(MailboxNames::LocalOwner(*db, QString::fromUtf8("ſam")), std::optional<QString>(QStringLiteral("sam")));
}

// Two homes hold the two sides of look-alike keys, two keys in lower case
// (two rows on both engines) but one under case folding: each side keeps
// its own row, name, pager id and memberships when the other's files come
// in, and a mailbox whose name is the other side's by the folders' rule is
// passed over with its line.
TEST_P(SyncPeople, LookAlikeKeysOfTwoHomesStayTwoRecipients)
{
    // The pin serves twice, as pager id and as mailbox password, so a row that took data from the
    // other side would show it.
    struct Side {
        const char* key;
        const char* fullName;
        const char* pin;
    };
    // The first three fold to the same text as a key in the list below: long s to s, final sigma
    // to sigma, and the two betas to one. The wide letters fold only among themselves, so the
    // fourth has no partner.
    const Side peer[] = {{"ſam", "Peer S", "p-1"}, {"ςam", "Peer Sigma", "p-2"}, {"βeta", "Peer Beta", "p-3"},
                         {"ｓａｍ", "Peer Wide", "p-4"}};
    const Side own[] = {{"sam", "Own S", "o-1"}, {"σam", "Own Sigma", "o-2"}, {"ϐeta", "Own Beta", "o-3"}};
    // Stores everything one key owns: its recipient, pager id, membership of night, and a local
    // mailbox named after the key.
    const auto hold = [&](const Side& r) {
        const QString key = QString::fromUtf8(r.key);
        recipient(key, QString::fromUtf8(r.fullName));
        execv(QStringLiteral("UPDATE \"users\" SET \"id\" = ? WHERE \"user\" = ?"), {QLatin1String(r.pin), key});
        execv(QStringLiteral("INSERT INTO \"groups\" (\"group\", \"user\") VALUES ('night', ?)"), {key});
        execv(QStringLiteral("INSERT INTO \"mailboxes\" (\"zluser\", \"mailuser\", \"local_mailbox\", \"password\", "
                             "\"server\", \"remove\", \"domain_mailbox\", \"uidl\") VALUES (?, ?, TRUE, ?, '', FALSE, '', '')"),
              {key, key, QLatin1String(r.pin)});
    };
    // The peer's home, as its export pass writes it.
    group(QStringLiteral("night"));
    for (const Side& r : peer)
        hold(r);
    zlsync::ExportRecipients(*env, workDir + QStringLiteral("recipients1.tmp"));
    zlsync::ExportGroups(*env, workDir + QStringLiteral("group-headers1.tmp"), workDir + QStringLiteral("group-members1.tmp"));
    zlsync::ExportMailboxes(*env, workDir + QStringLiteral("mailboxes1.tmp"));
    // Clears the tables after the export, so one database can play both homes in turn.
    for (const char* table : {"groups", "mailboxes", "users"})
        exec(QStringLiteral("DELETE FROM \"") + QLatin1String(table) + QLatin1Char('"'));

    // This home, then the peer's files.
    group(QStringLiteral("night"));
    for (const Side& r : own)
        hold(r);
    for (const char* word : {"recipients", "group-headers", "group-members", "mailboxes"})
        QFile::copy(workDir + QLatin1String(word) + QStringLiteral("1.tmp"),
                    importDir + QLatin1String(word) + QStringLiteral("1.csv"));
    // Type 2, because the peer's files lack this home's own keys and type 3 would remove them.
    importing("recipients", 2);
    importing("groups", 2);
    runPass();

    // All four peers are new rows. An import that compared keys by folding would instead report
    // three updates and overwrite the names on this side.
    EXPECT_TRUE(logged(QStringLiteral("Recipient import stats: 4 added, 0 updated, 0 deleted"))) << lines.join('\n').toStdString();
    EXPECT_TRUE(logged(QStringLiteral("Group headers import stats: 0 added, 1 updated, 0 deleted")));
    EXPECT_TRUE(logged(QStringLiteral("Group member import stats: 4 added, 0 updated, 0 deleted")));
    // Only the wide name is free; the other three equal a local name already held here under
    // folding.
    EXPECT_TRUE(logged(QStringLiteral("Mailbox import stats: 1 added, 0 updated, 0 deleted")));
    for (const char* name : {"ſam", "ςam", "βeta"})
        EXPECT_TRUE(logged(QStringLiteral("Mailbox name refused - row skipped: ") + QString::fromUtf8(name) +
                           QStringLiteral(" (That mailbox name is already in use)")))
            << name;
    QStringList expected, members;
    for (const Side& r : own)
        expected << QString::fromUtf8(r.key) + QLatin1Char('|') + QString::fromUtf8(r.fullName) + QLatin1Char('|') +
                        QLatin1String(r.pin);
    for (const Side& r : peer)
        expected << QString::fromUtf8(r.key) + QLatin1Char('|') + QString::fromUtf8(r.fullName) + QLatin1Char('|') +
                        QLatin1String(r.pin);
    // In the program's order: the engines sort letters beyond ASCII apart.
    const auto column = [&](const QString& sql) {
        QStringList out;
        for (auto rs = db->OpenRecordset(sql); !rs->Eof(); rs->MoveNext()) {
            QStringList fields;
            for (int i = 0; i < rs->FieldCount(); ++i)
                fields << rs->Fields(i).toText();
            out << fields.join(QLatin1Char('|'));
        }
        out.sort();
        return out.join(QLatin1Char('\n')).toStdString();
    };
    expected.sort();
    // The group night is a row of the same table and has to be left out, as the expected list
    // holds the seven recipients only.
    EXPECT_EQ(column(QStringLiteral("SELECT \"user\", \"full_name\", \"id\" FROM \"users\" WHERE \"group\" = FALSE")),
              expected.join(QLatin1Char('\n')).toStdString());
    // Reuses the list by cutting each entry to its key: sam|Own S|o-1 becomes night|sam. The
    // entries have changed, so they are sorted again before the comparison.
    for (QString& e : expected)
        e = QStringLiteral("night|") + e.section(QLatin1Char('|'), 0, 0);
    expected.sort();
    EXPECT_EQ(column(QStringLiteral("SELECT \"group\", \"user\" FROM \"groups\"")), expected.join(QLatin1Char('\n')).toStdString());
    // Each local mailbox is its own owner's, and mail to it pages that owner.
    EXPECT_EQ(column(QStringLiteral("SELECT \"zluser\", \"mailuser\", \"password\" FROM \"mailboxes\"")),
              QString::fromUtf8("sam|sam|o-1\nσam|σam|o-2\nϐeta|ϐeta|o-3\nｓａｍ|ｓａｍ|p-4").toStdString());
}

// Under "Add/Update/Remove" a recipients file that lacks "ſam" takes it
// away with its memberships; "sam", the same key only under case folding,
// keeps its own, and the members file finds it still there.
TEST_P(SyncPeople, RemovingALookAlikeKeyKeepsTheOtherKeysMemberships)
{
    recipient(QStringLiteral("sam"), QStringLiteral("S"));
    recipient(QString::fromUtf8("ſam"), QStringLiteral("Long S"));
    group(QStringLiteral("night"));
    execv(QStringLiteral("INSERT INTO \"groups\" (\"group\", \"user\") VALUES ('night', 'sam'), ('night', ?)"),
          {QString::fromUtf8("ſam")});
    zlsync::ExportRecipients(*env, workDir + QStringLiteral("r.tmp"));
    QStringList file = QString::fromUtf8(readFile(workDir + QStringLiteral("r.tmp"))).split(QStringLiteral("\r\n"));
    file.removeAll(QString());
    // startsWith compares letter for letter, so only the long-s row goes and the row of sam stays
    // in the file.
    file.removeIf([](const QString& line) { return line.startsWith(QString::fromUtf8("\"ſam\"")); });
    dropFile(QStringLiteral("recipients1.csv"), file, 60);
    // The row needs sam to be there still. Had the removal matched by folding, sam or its
    // membership would be gone before this file was read.
    dropFile(QStringLiteral("group-members1.csv"),
             {QStringLiteral("1000"), QStringLiteral("\"group\",\"user\""), QStringLiteral("\"night\",\"sam\"")}, 60);
    // Only the recipients kind removes; the groups kind stays at type 2, so a lost membership can
    // only come from the recipient's own removal.
    importing("recipients", 3);
    importing("groups", 2);
    runPass();

    EXPECT_TRUE(logged(QStringLiteral("Recipient import stats: 0 added, 1 updated, 1 deleted"))) << lines.join('\n').toStdString();
    // Updated and not added: the membership of sam was never taken away and then put back.
    EXPECT_TRUE(logged(QStringLiteral("Group member import stats: 0 added, 1 updated, 0 deleted"))) << lines.join('\n').toStdString();
    EXPECT_EQ(count(QStringLiteral("SELECT count(*) FROM \"users\" WHERE \"group\" = FALSE")), 1);
    EXPECT_EQ(value(QStringLiteral("SELECT \"user\" FROM \"groups\"")), QStringLiteral("sam"));
    EXPECT_EQ(count(QStringLiteral("SELECT count(*) FROM \"groups\"")), 1);
}

// A peer's file that gives one local name to two owners (an older import
// stored them): the owner whose key the name is keeps it wherever its row
// stands, letter for letter before one equal only by the folders' rule; the
// other row is the one passed over. An owner this server lacks claims nothing.
TEST_P(SyncPeople, OfTwoOwnersOfANameTheOneWhoseKeyItIsKeepsIt)
{
    // The owner max is left out on purpose, while alex and the four others exist.
    for (const char* key : {"alice", "sam", "ſue", "sue", "alex"})
        recipient(QString::fromUtf8(key), QStringLiteral("R"));
    const QString header = QStringLiteral("\"zluser\",\"mailuser\",\"local_mailbox\",\"password\",\"server\","
                                          "\"remove\",\"domain_mailbox\",\"uidl\"");
    // The owner is read as UTF-8 because of the long s, which Latin-1 would turn into two wrong
    // characters; the names here are plain ASCII.
    const auto row = [](const char* owner, const char* name) {
        return QStringLiteral("\"%1\",\"%2\",#TRUE#,\"\",\"\",#FALSE#,\"\",\"\"").arg(QString::fromUtf8(owner), QLatin1String(name));
    };
    // Alice comes first but loses sam to the later row of sam. The key ſue equals sue only by
    // folding and loses to the exact key. Alex gets max, since the owner max is no recipient here.
    dropFile(QStringLiteral("mailboxes1.csv"),
             {QStringLiteral("1000"), header, row("alice", "sam"), row("sam", "sam"), row("ſue", "sue"), row("sue", "sue"),
              row("alex", "max"), row("max", "max")},
             60);
    importing("recipients", 2);
    runPass();

    EXPECT_TRUE(logged(QStringLiteral("Mailbox import stats: 3 added, 0 updated, 0 deleted"))) << lines.join('\n').toStdString();
    // The whole list of refusals, in file order. The row of the unknown owner max is not among
    // them: it is passed over for its owner, not for its name.
    EXPECT_EQ(lines.filter(QStringLiteral("Mailbox name refused")),
              (QStringList{QStringLiteral("Mailbox name refused - row skipped: sam (That mailbox name is already in use)"),
                           QStringLiteral("Mailbox name refused - row skipped: sue (That mailbox name is already in use)")}));
    // Pairs of a mailbox name and the owner expected for it; the last differs from its name
    // because alex holds max.
    const std::pair<const char*, const char*> owners[] = {{"sam", "sam"}, {"sue", "sue"}, {"max", "alex"}};
    for (const auto& [name, owner] : owners)
        EXPECT_EQ(MailboxNames::LocalOwner(*db, QLatin1String(name)), std::optional<QString>(QLatin1String(owner))) << name;
    EXPECT_EQ(count(QStringLiteral("SELECT count(*) FROM \"mailboxes\"")), 3);
}

// Two mailboxes files in one pass under Add/Update/Remove: the first renames
// bob's local mailbox, the second lacks it, so the second's removal takes
// the row under the name the first gave it, and each file's count says
// what the table took.
TEST_P(SyncPeople, AMailboxTheFirstFileRenamedAndTheSecondLacksIsRemovedAsCounted)
{
    // Each starts with a mailbox named after its own key, so the first file can change one name
    // and leave the other alone.
    for (const char* key : {"bob", "carol"}) {
        recipient(QLatin1String(key), QStringLiteral("R"));
        execv(QStringLiteral("INSERT INTO \"mailboxes\" (\"zluser\", \"mailuser\", \"local_mailbox\", \"password\", "
                             "\"server\", \"remove\", \"domain_mailbox\", \"uidl\") VALUES (?, ?, TRUE, '', '', FALSE, '', '')"),
              {QLatin1String(key), QLatin1String(key)});
    }
    const QString header = QStringLiteral("\"zluser\",\"mailuser\",\"local_mailbox\",\"password\",\"server\","
                                          "\"remove\",\"domain_mailbox\",\"uidl\"");
    const auto row = [](const char* owner, const char* name) {
        return QStringLiteral("\"%1\",\"%2\",#TRUE#,\"\",\"\",#FALSE#,\"\",\"\"").arg(QLatin1String(owner), QLatin1String(name));
    };
    // The row of bob carries a new name but counts as an update of the mailbox he has, not as one
    // added and one deleted.
    dropFile(QStringLiteral("mailboxes1.csv"), {QStringLiteral("1000"), header, row("bob", "bobby"), row("carol", "carol")},
             60);
    // The removal has to look for bobby. If it used the name from before the pass, the count would
    // say one deleted while the row stayed.
    dropFile(QStringLiteral("mailboxes2.csv"), {QStringLiteral("1000"), header, row("carol", "carol")}, 60);
    importing("recipients", 3);
    runPass();

    // Lists the statistics of both files in the order they were read: two rows updated, then carol
    // updated and bobby deleted.
    EXPECT_EQ(lines.filter(QStringLiteral("Mailbox import stats: ")),
              (QStringList{QStringLiteral("Mailbox import stats: 0 added, 2 updated, 0 deleted"),
                           QStringLiteral("Mailbox import stats: 0 added, 1 updated, 1 deleted")}))
        << lines.join('\n').toStdString();
    EXPECT_EQ(count(QStringLiteral("SELECT count(*) FROM \"mailboxes\"")), 1);
    // Together with the count of one, this shows that the remaining row is the right one.
    EXPECT_EQ(value(QStringLiteral("SELECT \"mailuser\" FROM \"mailboxes\" WHERE \"zluser\" = 'carol'")),
              QStringLiteral("carol"));
}

TEST_P(SyncPeople, PageTextsAreDataAndAPageTooLargeIsNotWritten)
{
    QString all;
    // Ten markers, each followed by a bar, so the edges of every text can be told in the finished
    // page.
    for (int i = 1; i <= 10; ++i)
        all += QStringLiteral("~~~text%1~~~|").arg(i);
    writeFile(web + QStringLiteral("templates/all.htm"), all.toUtf8());
    // A text holds at most 255 characters; the template repeats it.
    writeFile(web + QStringLiteral("templates/big.htm"), QByteArray("~~~text1~~~").repeated(5000));
    // Each text names the next three times: expanded again, the page would
    // hold 3^9 markers.
    recipient(QStringLiteral("ten"), QStringLiteral("Ten"));
    QString expected;
    for (int i = 1; i <= 10; ++i) {
        // For i = 1 the text is the marker of text2 three times over, and so on up to text10,
        // which names a text11 that the template does not use.
        const QString text = QStringLiteral("~~~text%1~~~").arg(i + 1).repeated(3);
        // The column name cannot be a bound value, so arg puts the number into the statement; the
        // text itself is bound.
        execv(QStringLiteral("UPDATE \"users\" SET \"template\" = 'all.htm', \"text%1\" = ? WHERE \"user\" = 'ten'").arg(i),
              {text});
        // The expected page holds the markers as plain text: each template marker is replaced once
        // and the result is not searched again.
        expected += text + QLatin1Char('|');
    }
    recipient(QStringLiteral("big"), QStringLiteral("Big"));
    execv(QStringLiteral("UPDATE \"users\" SET \"template\" = 'big.htm', \"text1\" = ? WHERE \"user\" = 'big'"),
          {QString(255, QLatin1Char('x'))});
    zlsync::ExportRecipients(*env, workDir + QStringLiteral("r.tmp"));
    exec(QStringLiteral("DELETE FROM \"users\""));
    QFile::copy(workDir + QStringLiteral("r.tmp"), importDir + QStringLiteral("recipients1.csv"));
    importing("recipients", 2);
    runPass();

    // Both recipients are added, so the oversized page costs big only its page and not its row.
    EXPECT_TRUE(logged(QStringLiteral("Recipient import stats: 2 added, 0 updated, 0 deleted")))
        << lines.join('\n').toStdString();
    // The template is one line without a line end, so the page closes with two: the end of that
    // line and the extra one after the last.
    EXPECT_EQ(readFile(web + QStringLiteral("ten/default.htm")), (expected + QStringLiteral("\r\n\r\n")).toUtf8());
    EXPECT_TRUE(logged(QStringLiteral("Web page of big not written: larger than 1 MB")));
    // The refusal leaves no folder either, not even an empty one.
    EXPECT_FALSE(QFileInfo::exists(web + QStringLiteral("big")));
    EXPECT_EQ(count(QStringLiteral("SELECT count(*) FROM \"users\" WHERE \"user\" = 'big'")), 1);
    // No bad folder was made, so the page that was not written did not make the import treat the
    // file as failed.
    EXPECT_FALSE(QFileInfo::exists(importDir + QStringLiteral("bad")));
}

// Gives the cases above the engines to run on, as in the carriers suite.
ZL_DB_ENGINES(SyncPeople);

}  // namespace
