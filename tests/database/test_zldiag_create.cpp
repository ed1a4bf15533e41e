// End to end on both engines: `zldiag db create` makes a seeded database
// that the other programs' inserts find complete; a second creation fails
// and changes nothing; `zldiag templates` saves and merges templates.
#include "SchemaTest.h"

namespace {

// zldiag runs as a program of its own, and the test reads the result through its own connection,
// so what is checked is what really reached the database.
class ZlDiagCreateTest : public SchemaTest {
protected:
    QString value(DBObject& db, const QString& sql) { return one(db, sql); }
    // Joins the row counts of seven tables and the single-row values into one text, so that one
    // comparison shows a change in any of them.
    QString snapshot(DBObject& db)
    {
        QStringList parts;
        for (const char* t : {"dialers", "settings", "templates", "control", "counters", "users", "messages"})
            parts << one(db, QStringLiteral("SELECT COUNT(*) FROM [%1]").arg(QLatin1String(t)));
        // The two tables are joined without a condition, which gives one row because each holds
        // exactly one.
        parts << one(db, "SELECT [tempdata1] & [tempdata2] & [unique_id] FROM [control], [counters]");
        return parts.join(QLatin1Char(','));
    }
};

TEST_P(ZlDiagCreateTest, CreateSeedsTheDatabaseAndASecondCreateChangesNothing)
{
    const auto r = run(QStringLiteral("zldiag"),
                       {"db", "create", "--service-account", "svc", "--service-password", "pw"});
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    EXPECT_EQ(r.out.trimmed(), "True");

    DBObject db;
    db.OpenDb(1, false);
    EXPECT_EQ(value(db, "SELECT COUNT(*) FROM [dialers] WHERE [init_string] = '(auto)'"), "16");
    // Lowest 1, highest 16 and 16 different values: every number from 1 to 16 is there.
    EXPECT_EQ(value(db, "SELECT MIN([num]) & '-' & MAX([num]) & '-' & COUNT(DISTINCT [num]) FROM [dialers]"), "1-16-16");
    EXPECT_EQ(value(db, "SELECT [dbversion] FROM [settings]"), "1000");
    EXPECT_EQ(value(db, "SELECT [dns1] FROM [settings]"), "0.0.0.0");
    EXPECT_EQ(value(db, "SELECT [vedezo_modem_settings] FROM [settings]"), "1200,e,7,1");
    EXPECT_EQ(value(db, "SELECT [rizedavi_ascii_delimiter] FROM [settings]"), "\\");
    EXPECT_EQ(value(db, "SELECT [extra3_label] FROM [settings]"), "Comment3");
    EXPECT_EQ(value(db, "SELECT [gui_enabled] FROM [settings]"), "True");
    const QString global = value(db, "SELECT [settings] FROM [templates] WHERE [type] = 0 AND [name] = 'global'");
    // Three line ends, the last at the very end, and three non-empty parts: exactly three lines
    // with no blank one between them.
    EXPECT_EQ(global.count(QStringLiteral("\r\n")), 3);
    EXPECT_TRUE(global.endsWith(QStringLiteral("\r\n")));
    EXPECT_EQ(global.split(QStringLiteral("\r\n"), Qt::SkipEmptyParts).size(), 3);
    EXPECT_EQ(value(db, "SELECT [tempdata1] FROM [control]"), "198110206");

    // Names a single column, as an insert of another program may; the rest must come from the
    // schema's defaults.
    db.Execute(QStringLiteral("INSERT INTO users(\"user\") VALUES('Bob')"));
    EXPECT_EQ(value(db, "SELECT \"maxchars\" FROM \"users\" WHERE \"user\" = 'bob'"), "160");
    EXPECT_EQ(value(db, "SELECT \"priority\" FROM \"users\" WHERE \"user\" = 'bob'"), "100");
    db.Execute(QStringLiteral("INSERT INTO messages(\"user\") VALUES('bob')"));
    auto rs = db.OpenRecordset(QStringLiteral("SELECT * FROM [messages]"));
    ASSERT_FALSE(rs->Eof());
    EXPECT_EQ(rs->Fields("retries").toCLng(), std::optional<qint32>(0));
    EXPECT_EQ(rs->Fields("priority").toCLng(), std::optional<qint32>(100));
    EXPECT_EQ(rs->Fields("sent").toCBool(), std::optional<bool>(false));
    // An assertion, because the next line dereferences the optional.
    ASSERT_TRUE(rs->Fields("date_time_requested").toCDate());
    EXPECT_EQ(rs->Fields("date_time_requested").toCDate()->toString("yyyy-MM-dd HH:mm:ss"), "1899-12-30 00:00:00");
    // Lets go of the open recordset before the connection it came from is closed below.
    rs.reset();

    // Taken after the inserts, so users and messages count 1 each. A second creation that rebuilt
    // the tables would bring them back to 0 and show in the comparison.
    const QString before = snapshot(db);
    db.CloseDb();
    const auto again = run(QStringLiteral("zldiag"), {"db", "create"});
    EXPECT_NE(again.exitCode, 0);
    // Failure is demanded on both engines, but the number in the error text only on SQLite.
    if (!pg()) {
        EXPECT_TRUE(again.err.contains("3204")) << again.err.toStdString();
    }
    db.OpenDb(1, false);
    EXPECT_EQ(snapshot(db), before);
}

TEST_P(ZlDiagCreateTest, TemplatesSaveAndMerge)
{
    ASSERT_EQ(run(QStringLiteral("zldiag"), {"db", "create"}).exitCode, 0);
    // One row for each level above global, which creation has already seeded. The texts use bare
    // line feeds and a lower-case "true"; the merged output below has CRLF and "True".
    const QStringList saves[] = {
        {"templates", "--save", "40", "bob", "PauseTime = 4\nReplyTo = r@x"},
        {"templates", "--save", "30", "acme", "PauseTime = 30\nPauseChar = ,", "--subject", "CS"},
        {"templates", "--save", "20", "2", "GSMUseWscl = true"},
        {"templates", "--save", "10", "roverid", "ReplyTo = mail@x\nFilter = f"},
    };
    for (const QStringList& s : saves) {
        const auto r = run(QStringLiteral("zldiag"), s);
        ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    }
    // The names are given in another case than they were saved in, and must still find their rows.
    const auto r = run(QStringLiteral("zldiag"), {"templates", "--carrier", "ACME", "--connector", "2", "--recipient",
                                                  "Bob", "--station", "2"});
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    // ReplyTo and PauseTime come from the recipient, beating mail@x and 30; PauseChar and the
    // subject come from the carrier, and Filter from the interface. The whole text is compared, so
    // the order of the settings counts too, and it does not follow the levels.
    EXPECT_EQ(QString::fromUtf8(r.out),
              "StripNonPrintable = False\r\n"
              "InternetDomain = example.com\r\n"
              "SMTPHelloHost = %InternetDomain%\r\n"
              "ReplyTo = r@x\r\n"
              "GSMUseWscl = True\r\n"
              "PauseChar = ,\r\n"
              "PauseTime = 4\r\n"
              "Filter = f\r\n"
              "SubjectTemplate = CS\r\n");
}

ZL_DB_ENGINES(ZlDiagCreateTest);

}  // namespace
