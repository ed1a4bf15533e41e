// The recipients file and the PIN list on both engines: recipients round
// trip with every text whole and their keys in lower case; a recipient of a
// carrier this installation lacks is passed over, one of no carrier or the
// local one is taken; an overwrite keeps a key stored in other letters; a
// served recipient gets its page once the file committed, and a page that
// cannot be written is named in the errors box, also when the file then
// ends inside a row, which names none of its own; the PIN list
// holds one line per key with the ASCII service and replaces an older list
// spelled in other letters; the simplified file's errors box names the
// record the database refused, and a file there that cannot be read names
// none.
#include "ExchangeFixture.h"

#include "admin/exchange/UsersFile.h"
#include "admin/shell/frmOverwrite.h"
#include "support/FixtureModes.h"

#include <QTemporaryDir>
#include <QTest>

#include <sys/fsuid.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace zladmin;

namespace {

class UsersFile : public ExchangeFixture {
protected:
    void recipient(const QString& key, const QString& fullName, const QString& carrier, bool ascii = false)
    {
        QSqlQuery q(raw("put"));
        q.prepare("INSERT INTO users (\"user\", full_name, carrier, ascii_service, web_service, template, text1)"
                  " VALUES (?, ?, ?, ?, TRUE, 'basic.htm', 'T1')");
        for (const QVariant& v : {QVariant(key), QVariant(fullName), QVariant(carrier), QVariant(ascii)})
            q.addBindValue(v);
        ASSERT_TRUE(q.exec()) << q.lastError().text().toStdString();
    }
    // kim and lee, served, exported into the folder; the folder of their
    // pages returned.
    QString exportServedPair()
    {
        rawExec("DELETE FROM users");
        recipient("kim", "Kim", "");
        recipient("lee", "Lee", "");
        const QString web = servePages();
        QString f = folder();
        export_users(f);
        return web;
    }
    // The web interface on, its pages under web/ from the template basic.htm.
    QString servePages()
    {
        const QString web = path(QStringLiteral("web/"));
        FixtureModes::Folder(web + "templates");
        writeFile(web + "templates/basic.htm", "<p>~~~User~~~ ~~~text1~~~ <a href=\"~~~action~~~\"></a></p>\r\n");
        QSqlQuery s(raw("put"));
        s.prepare("UPDATE settings SET zovera_enabled = TRUE, zovera_path = ?, zoveracgi_url = 'http://h/cgi'");
        s.addBindValue(web);
        EXPECT_TRUE(s.exec());
        return web;
    }
};

TEST_P(UsersFile, RecipientsRoundTripWithTheirPagesAndCarrierTest)
{
    rawExec("DELETE FROM users");
    rawExec("INSERT INTO carriers (carrier, dial_type) VALUES ('North', 'tap')");
    const QString name = QStringLiteral("K \"Kim\", /é\r\nΩ \\065");
    recipient("Kim", name, "North");
    recipient("far", "Far", "Elsewhere");
    recipient("loc", "Loc", "(local)");
    recipient("none", "None", "");
    const QString web = servePages();

    QString f = folder();
    export_users(f);
    const QByteArray bytes = readFile(file("recipients.csv"));
    EXPECT_TRUE(bytes.startsWith("1000\r\n\"user\",\"full_name\",\"id\""));
    EXPECT_TRUE(bytes.contains("\r\n\"kim\",\"K \\034Kim\\034, \\047"));
    rawExec("DELETE FROM users");
    mdlZLAdmin::ImportOption = 1;
    import_users(f);
    EXPECT_EQ(rows("SELECT \"user\", full_name FROM users ORDER BY \"user\""),
              (QList<QStringList>{{"kim", name}, {"loc", "Loc"}, {"none", "None"}}));
    EXPECT_EQ(readFile(web + "kim/default.htm"), QByteArray("<p>kim T1 <a href=\"http://h/cgi\"></a></p>\r\n\r\n"));
    EXPECT_EQ(readFile(web + "kim/index.htm"), readFile(web + "kim/default.htm"));

    // A key stored in other letters is overwritten under its own spelling.
    rawExec("UPDATE users SET \"user\" = 'KIM', full_name = 'old' WHERE \"user\" = 'kim'");
    import_users(f);
    EXPECT_EQ(rows("SELECT \"user\", full_name FROM users WHERE lower(\"user\") = 'kim'"),
              (QList<QStringList>{{"KIM", name}}));
    EXPECT_EQ(ExchangeSummary, "4 Recipient records exported\r\n3 Recipient records imported\r\n"
                               "3 Recipient records imported\r\n");
}

TEST_P(UsersFile, APageThatCannotBeWrittenIsNamedInTheErrorsBox)
{
    const QString web = exportServedPair();
    QString f = folder();
    rawExec("DELETE FROM users");
    // A folder stands where kim's page goes.
    ASSERT_TRUE(FixtureModes::Folder(web + "kim/default.htm"));
    prompt->answer("Errors Importing Recipients", ZlAnswer::OK);
    mdlZLAdmin::ImportOption = 1;
    import_users(f);
    EXPECT_EQ(rows("SELECT \"user\" FROM users ORDER BY \"user\""), (QList<QStringList>{{"kim"}, {"lee"}}));
    EXPECT_EQ(ExchangeSummary, "2 Recipient records exported\r\n2 Recipient records imported\r\n");
    ASSERT_EQ(prompt->titles(), QStringList{"Errors Importing Recipients"});
    const QString box = prompt->boxes[0].text;
    EXPECT_TRUE(box.startsWith("Errors encountered during import. First error occurred near: kim\r\n")) << box.toStdString();
    EXPECT_TRUE(box.contains("kim/default.htm")) << box.toStdString();
    EXPECT_TRUE(QFileInfo(web + "lee/default.htm").isFile());
    // The progress texts keep their blank before the count.
    EXPECT_TRUE(shell.waits.contains("Exporting Recipient: 2"));
    EXPECT_TRUE(shell.waits.contains("Importing Recipient: 2"));

    // A page past the size bound is not written either, and said so.
    ASSERT_TRUE(QDir(web + "kim/default.htm").removeRecursively());
    writeFile(web + "templates/basic.htm", QByteArray(1100 * 1024, 'x'));
    prompt->boxes.clear();
    prompt->answer("Errors Importing Recipients", ZlAnswer::OK);
    import_users(f);
    ASSERT_EQ(prompt->titles(), QStringList{"Errors Importing Recipients"});
    EXPECT_TRUE(prompt->boxes[0].text.startsWith("Errors encountered during import. First error occurred near: kim\r\n"
                                                 "Page past"));
    EXPECT_FALSE(QFileInfo::exists(web + "kim/default.htm"));
    EXPECT_LT(QFileInfo(web + "lee/default.htm").size(), 1024);
}

// A row the file ends inside is no step that failed: the errors box names
// the first error before it (a page that could not be written) or nothing,
// never the row read before the cut. So does a record of the simplified
// file cut short.
TEST_P(UsersFile, ARowTheFileEndsInsideNamesTheFirstErrorOrNone)
{
    const QString web = exportServedPair();
    QString f = folder();
    writeFile(file("recipients.csv"), readFile(file("recipients.csv")) + "\"zed\",\"Zed\"");
    mdlZLAdmin::ImportOption = 1;
    for (const bool pageFails : {false, true}) {
        SCOPED_TRACE(pageFails ? "kim's page fails" : "nothing fails");
        rawExec("DELETE FROM users");
        if (pageFails) {
            // A folder stands where kim's page goes.
            QFile::remove(web + "kim/default.htm");
            ASSERT_TRUE(FixtureModes::Folder(web + "kim/default.htm"));
        }
        prompt->boxes.clear();
        prompt->answer("Errors Importing Recipients", ZlAnswer::OK);
        import_users(f);
        EXPECT_EQ(rows("SELECT \"user\" FROM users ORDER BY \"user\""), (QList<QStringList>{{"kim"}, {"lee"}}));
        ASSERT_EQ(prompt->titles(), QStringList{"Errors Importing Recipients"});
        const QString box = prompt->boxes[0].text;
        const QString near = QStringLiteral("Errors encountered during import. First error occurred near: ");
        if (pageFails)
            EXPECT_TRUE(box.startsWith(near + "kim\r\n")) << box.toStdString();
        else
            EXPECT_EQ(box, near);
    }

    const QString simple = file("simple.csv");
    writeFile(simple, "\"amy\",\"Amy\",\"1\",\"(local)\"\r\n\"bo\",\"Bo\"");
    prompt->boxes.clear();
    prompt->file(simple);
    prompt->onWindow("frmOverwrite", [](QWidget& w) {
        auto& d = static_cast<frmOverwrite&>(w);
        QTest::mouseClick(&d.Option1, Qt::LeftButton);
        QTest::mouseClick(&d.btnApply, Qt::LeftButton);
    });
    prompt->answer("Import Complete", ZlAnswer::OK).answer("Errors Importing", ZlAnswer::OK);
    import_users_simple();
    ASSERT_EQ(prompt->titles(), (QStringList{"Import Complete", "Errors Importing"}));
    EXPECT_EQ(prompt->boxes[0].text, "1 Recipient records imported");
    EXPECT_EQ(prompt->boxes[1].text, "Errors encountered during import. first error occurred near: ");
    EXPECT_TRUE(prompt->drained());
}

TEST_P(UsersFile, ThePinListNamesEveryKeyWithTheAsciiService)
{
    rawExec("DELETE FROM users");
    recipient("Kim", "Kim", "");
    recipient("lee", "Lee", "", true);
    recipient("Ops\"1", "Ops", "", true);
    writeFile(file("PinInfo.txt"), "old list\r\n");
    QString f = folder();
    export_pininfo(f);
    EXPECT_FALSE(QFileInfo::exists(file("PinInfo.txt")));
    EXPECT_EQ(readFile(file("pininfo.txt")),
              QByteArray("\"lee\",\"lee\",\"ZL_Recipient\"\r\n\"ops\\0341\",\"ops\\0341\",\"ZL_Recipient\"\r\n"));
    EXPECT_EQ(ExchangeSummary, "2 Pin Info records exported\r\n");
}

TEST_P(UsersFile, TheSimplifiedFileAddsSimpleRecipientsAndOverwritesFourColumns)
{
    rawExec("DELETE FROM users");
    rawExec("INSERT INTO carriers (carrier, dial_type) VALUES ('North', 'tap')");
    recipient("Kim", "Kim old", "North");
    const QString simple = file("simple.csv");
    FixtureModes::Folder(folder());
    writeFile(simple, "\"KIM\",\"Kim New\",\"555-1\",\"North\"\r\nlee,\"Lee\",777,(local)\r\n"
                      "\"far\",\"Far\",\"1\",\"Elsewhere\"\r\n");
    prompt->file(simple);
    prompt->onWindow("frmOverwrite", [](QWidget& w) {
        auto& d = static_cast<frmOverwrite&>(w);
        QTest::mouseClick(&d.Option1, Qt::LeftButton);
        QTest::mouseClick(&d.btnApply, Qt::LeftButton);
    });
    prompt->answer("Import Complete", ZlAnswer::OK);
    import_users_simple();
    ASSERT_EQ(prompt->boxes.size(), 1);
    EXPECT_EQ(prompt->boxes[0].text, "2 Recipient records imported");
    EXPECT_EQ(rows("SELECT \"user\", full_name, id, emailto, carrier, maxchars FROM users ORDER BY \"user\""),
              (QList<QStringList>{{"Kim", "Kim New", "555-1", "555-1", "North", "160"},
                                  {"lee", "Lee", "777", "777", "(local)", "6000"}}));
}

// The database refuses a pager id past the column's 80 characters: nothing
// of the file stays and the box names that record. A file that is there but
// this account may not read: nothing is read, the box names no record and
// tells no missing file.
TEST_P(UsersFile, TheSimplifiedFilesErrorsBoxNamesTheRefusedRecordOrNone)
{
    // Readable to no one but root; the import then runs with the file rights
    // of another account, as an operator's session would.
    QTemporaryDir unreadableDir(QDir::tempPath() + "/zlt-unreadable-XXXXXX");
    ASSERT_TRUE(unreadableDir.isValid());
    ::chmod(QFile::encodeName(unreadableDir.path()).constData(), 0711);
    const QString unreadable = unreadableDir.path() + "/simple.csv";
    writeFile(unreadable, "\"amy\",\"Amy\",\"1\",\"(local)\"\r\n");
    ::chmod(QFile::encodeName(unreadable).constData(), 0);
    const QString near = "Errors encountered during import. first error occurred near: ";
    struct Case {
        const char* what;
        QString path;
        QByteArray content;  // written when not empty
        bool otherAccount;
        QString errors;      // the errors box, or how it starts when it ends in the reason
        bool exact;
    };
    const Case cases[] = {
        {"refused record", file("simple.csv"),
         "\"amy\",\"Amy\",\"1\",\"(local)\"\r\n\"bob\",\"Bob\",\"" + QByteArray(81, '7') + "\",\"(local)\"\r\n", false,
         near + "bob\r\n", false},
        {"unreadable file", unreadable, {}, true, near, true},
    };
    FixtureModes::Folder(folder());
    mdlZLAdmin::ImportOption = 1;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        rawExec("DELETE FROM users");
        if (!c.content.isEmpty())
            writeFile(c.path, c.content);
        prompt->boxes.clear();
        prompt->file(c.path);
        prompt->onWindow("frmOverwrite", [](QWidget& w) {
            QTest::mouseClick(&static_cast<frmOverwrite&>(w).btnApply, Qt::LeftButton);
        });
        prompt->answer("Import Complete", ZlAnswer::OK).answer("Errors Importing", ZlAnswer::OK);
        const bool dropRights = c.otherAccount && ::geteuid() == 0;
        if (dropRights)
            ::setfsuid(65534);
        import_users_simple();
        if (dropRights)
            ::setfsuid(0);
        ASSERT_EQ(prompt->titles(), (QStringList{"Import Complete", "Errors Importing"}));
        EXPECT_EQ(prompt->boxes[0].text, "0 Recipient records imported");
        if (c.exact)
            EXPECT_EQ(prompt->boxes[1].text, c.errors);
        else
            EXPECT_TRUE(prompt->boxes[1].text.startsWith(c.errors)) << prompt->boxes[1].text.toStdString();
        EXPECT_TRUE(rows("SELECT \"user\" FROM users").isEmpty());
    }
    EXPECT_TRUE(prompt->drained());
}

}  // namespace

ZL_DB_ENGINES(UsersFile);
