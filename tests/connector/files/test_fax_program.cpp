// The shipped connector faxing through Debian's efax to the fax modem double
// (tests/peers/faxmodemsim) on a pty mapped as COM3, on both engines: a
// Class 2.0 call and a Class 2 call each deliver one page, mark the row
// sent and hang up, the carrier's "(auto)" init string is stored and sent
// as ATZ; a busy number is a failed attempt with efax's reason and
// numbers; a PIN that is no dial string is refused before anything is
// dialled.
#include "connector/ConnectorProgram.h"

#include <QDeadlineTimer>

namespace {

class FaxProgram : public ConnectorProgram {
protected:
    QProcess sim;

    void SetUp() override
    {
        ConnectorProgram::SetUp();
        if (HasFatalFailure())
            return;
        if (!QFile::exists("/usr/bin/efax") || !QFile::exists("/usr/bin/efix"))
            GTEST_SKIP() << "efax is not installed";
        db->Execute("INSERT INTO \"users\" (\"user\", \"full_name\", \"id\", \"ad_hoc\") VALUES "
                    "('bob', 'Bob B', '5551234', FALSE), ('adhoc', 'Ad Hoc', '', TRUE)");
        // COM3 is the pty, as an operator maps it.
        const auto set = run("zlreg", {"set", "HKLM\\SOFTWARE\\Tessarin\\Zephlink\\Ports", "COM3", "REG_SZ", port()});
        ASSERT_EQ(set.exitCode, 0) << set.err.toStdString();
        db->Execute("UPDATE \"dialers\" SET \"port\" = 3, \"dial_prefix\" = '9,' WHERE \"num\" = 3");
    }
    void TearDown() override
    {
        ConnectorProgram::TearDown();
        if (sim.state() != QProcess::NotRunning) {
            sim.terminate();
            if (!sim.waitForFinished(3000))
                sim.kill();
            sim.waitForFinished(3000);
        }
    }
    bool startSim(const QString& dial = QStringLiteral("answer"))
    {
        sim.start("/usr/bin/python3", {QStringLiteral(ZL_SOURCE_DIR) + "/tests/peers/faxmodemsim/faxmodemsim.py", "--link",
                                       port(), "--journal", path("journal.txt"), "--dial", dial});
        if (!sim.waitForStarted(10000))
            return false;
        QByteArray out;
        QDeadlineTimer d(10000);
        while (!out.contains("READY") && !d.hasExpired()) {
            sim.waitForReadyRead(100);
            out += sim.readAllStandardOutput();
        }
        return out.contains("READY");
    }
    // efax locks the line by its file name (/var/lock/LCK..<name>): a name
    // of this test process's own keeps parallel tests from waiting on each
    // other's lock.
    QString port() const { return path(QStringLiteral("fax%1").arg(QCoreApplication::applicationPid())); }
    void addFaxCarrier(const QString& key, const QString& settings)
    {
        db->Execute("INSERT INTO \"carriers\" (\"carrier\", \"dial_type\", \"modem_settings\", \"phone_number\", "
                    "\"failover\", \"retries\", \"message_limit\", \"max_pin_length\", \"maxchars\", \"init_string\") "
                    "VALUES (?, 'fax', ?, '', '', 0, 0, 0, 0, '(auto)')",
                    -1, {key, settings});
    }
    int addMessage(const QString& carrier, const QString& text, const QString& user = "bob", const QString& pin = "")
    {
        db->Execute("INSERT INTO \"messages\" (\"user\", \"frm\", \"pin\", \"message\", \"carrier\", \"scheduled\", "
                    "\"sent\", \"lock\", \"dialer\", \"last_try\", \"station\", \"ascii_file\", \"retries\") VALUES "
                    "(?, 'desk', ?, ?, ?, TRUE, FALSE, FALSE, 0, '2000-01-01 00:00:00', 1, '', 0)",
                    -1, {user, pin, text, carrier});
        return value("SELECT MAX(\"message_id\") FROM \"messages\"").toInt();
    }
    QString msg(int id, const char* column)
    {
        return value(QStringLiteral("SELECT \"%1\" FROM \"messages\" WHERE \"message_id\" = %2").arg(QLatin1String(column)).arg(id));
    }
    bool flag(int id, const char* column)
    {
        const QString v = msg(id, column).toLower();
        return v == "1" || v == "true";
    }
    void startConnector3(const QString& carrier)
    {
        setDialer(3, true, true, carrier);
        auto p = std::make_unique<QProcess>();
        QProcessEnvironment env = environment();
        env.insert("TZ", "UTC");
        env.insert("LC_ALL", "C.UTF-8");
        p->setProcessEnvironment(env);
        p->setProcessChannelMode(QProcess::ForwardedErrorChannel);
        p->start(binDir() + "/zlconnector3", {});
        ASSERT_TRUE(p->waitForStarted(10000));
        procs.push_back(std::move(p));
    }
    QString own() const { return log("ZLConnector3.log"); }
    QStringList events() const
    {
        QStringList out;
        for (const QString& l : journal(path("journal.txt")))
            if (!l.startsWith("cmd ") || l == "cmd ATZ")
                out << l;
        return out;
    }
};
ZL_DB_ENGINES(FaxProgram);

TEST_P(FaxProgram, Class20AndClass2Calls)
{
    ASSERT_TRUE(startSim());
    addFaxCarrier("fax20", "2.0");
    addFaxCarrier("fax2", "2");
    const int a = addMessage("fax20", "Rack 7 hot");
    startConnector3("fax20");
    ASSERT_TRUE(waitFor([&] { return flag(a, "sent"); }, 90000)) << own().toStdString();
    EXPECT_FALSE(flag(a, "error")) << own().toStdString() << events().join("|").toStdString();
    EXPECT_EQ(value("SELECT \"init_string\" FROM \"carriers\" WHERE \"carrier\" = 'fax20'"), "ATZ");
    ASSERT_TRUE(waitFor([&] { return events().contains("hangup"); }, 20000));
    QStringList e = events();
    EXPECT_TRUE(e.contains("cmd ATZ")) << e.join("|").toStdString();
    EXPECT_TRUE(e.contains("class 2.0"));
    EXPECT_TRUE(e.contains("dial 9,5551234"));
    EXPECT_EQ(e.filter(QRegularExpression("^page \\d+ rtc")).size(), 1);
    for (const char* line : {"Faxmodem set to class 2.0", "Fax sent", "Hanging up modem", "Modem hung up"})
        EXPECT_TRUE(waitFor([&] { return own().contains(QLatin1String(line)); }, 10000)) << line;

    // Class 2: the same call with the Class 2 answers, the row sent.
    const qsizetype first = events().size();
    const int b = addMessage("fax2", "Disk full");
    setDialer(3, true, true, "fax2");
    ASSERT_TRUE(waitFor([&] { return flag(b, "sent"); }, 90000)) << own().toStdString();
    EXPECT_FALSE(flag(b, "error")) << own().toStdString() << events().mid(first).join("|").toStdString();
    ASSERT_TRUE(waitFor([&] { return events().mid(first).contains("hangup"); }, 20000)) << own().toStdString();
    e = events().mid(first);
    EXPECT_TRUE(e.contains("class 2")) << e.join("|").toStdString();
    EXPECT_TRUE(e.contains("dial 9,5551234"));
    EXPECT_FALSE(e.filter(QRegularExpression("^page \\d+ rtc yes$")).isEmpty()) << e.join("|").toStdString();
    EXPECT_TRUE(waitFor([&] { return own().contains("Faxmodem set to class 2\r\n"); }, 10000));
    EXPECT_TRUE(waitFor([&] { return own().count("Fax sent") == 2; }, 10000)) << own().toStdString();
}

TEST_P(FaxProgram, ABusyNumberFailsTheAttemptAndABadPinIsNeverDialled)
{
    ASSERT_TRUE(startSim("busy"));
    addFaxCarrier("faxb", "2.0");
    const int busy = addMessage("faxb", "call me");
    const int bad = addMessage("faxb", "never", "adhoc", "555;ATH");
    startConnector3("faxb");
    ASSERT_TRUE(waitFor([&] { return msg(busy, "retries").toInt() >= 1 && flag(bad, "sent"); }, 90000)) << own().toStdString();
    EXPECT_FALSE(flag(busy, "sent"));
    EXPECT_TRUE(flag(bad, "error"));
    EXPECT_TRUE(waitFor([&] { return own().contains("Description: number busy or modem in use - 16.1.0"); }, 10000))
        << own().toStdString();
    EXPECT_TRUE(own().contains("Invalid fax number"));
    // Only the busy number was dialled (again at its retries), never the PIN.
    for (const QString& d : events().filter("dial "))
        EXPECT_EQ(d, "dial 9,5551234");
    EXPECT_FALSE(journal(path("journal.txt")).join("\n").contains("555;ATH"));
}

}  // namespace
