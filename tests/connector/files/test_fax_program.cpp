// The shipped connector faxing through Debian's efax to the fax modem double
// (tests/peers/faxmodemsim) on a pty mapped as COM3, on both engines: a
// Class 2.0, a Class 2 and a Class 1 call (the T.30 phases checked) each
// deliver one page, mark the row sent and hang up, the carrier's "(auto)"
// init string is stored and sent as ATZ; a busy number is a failed attempt with efax's reason and
// numbers; a PIN that is no dial string is refused before anything is
// dialled. The line is named for the run, so that no lock an earlier run left
// in the machine's lock folder holds it.
#include "connector/ConnectorProgram.h"

#include "support/paths/TestPaths.h"

#include <QFileInfo>

namespace {

class FaxProgram : public ConnectorProgram {
protected:
    QProcess sim;
    QString leftLock;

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
        leaveLockUnderOurId();
    }
    void TearDown() override
    {
        if (!leftLock.isEmpty())
            QFile::remove(leftLock);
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
        sim.start("/usr/bin/python3", {ZlTestPaths::SourceDir() + "/tests/peers/faxmodemsim/faxmodemsim.py", "--link",
                                       port(), "--journal", path("journal.txt"), "--dial", dial});
        return sim.waitForStarted(10000) && saysReady(sim);
    }
    // efax locks the line by its file name (/var/lock/LCK..<name>), in a
    // folder of the whole machine that outlives every run. The name is that
    // of this test's own fresh folder: no parallel test waits on this one's
    // lock, and no lock an earlier run left there names it. A process id
    // would not do: the kernel gives ids out again, and a lock whose efax
    // was killed before it could remove it holds the line of the next test
    // with that id for as long as the process the lock names is alive.
    QString port() const { return path(QStringLiteral("fax") + QFileInfo(home()).fileName()); }
    // The lock such an earlier run leaves under this process's id, held by
    // a live process (this one, which is no efax): it must hold nothing of
    // this run. One already there is someone else's and stays as it is.
    void leaveLockUnderOurId()
    {
        if (!QFileInfo(QStringLiteral("/var/lock")).isDir())
            return;
        const QByteArray pid = QByteArray::number(QCoreApplication::applicationPid());
        QFile lock(QStringLiteral("/var/lock/LCK..fax") + QString::fromLatin1(pid));
        if (!lock.open(QIODevice::WriteOnly | QIODevice::NewOnly))
            return;
        leftLock = lock.fileName();
        lock.write(pid.rightJustified(10) + '\n');
    }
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
    void startConnector3(const QString& carrier)
    {
        setDialer(3, true, true, carrier);
        startShipped(3);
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

// The T.30 phases of a Class 1 call as the called machine saw them: the
// caller's TSI and DCS, the training check passed and confirmed, one page
// with RTC confirmed at EOP, and the disconnect.
QStringList class1Phases(const QStringList& events)
{
    static const QRegularExpression phase(QStringLiteral("^(frame|answer|tcf|page) "));
    static const QRegularExpression count(QStringLiteral(" \\d+"));
    QStringList out;
    for (const QString& e : events)
        if (phase.match(e).hasMatch())
            out << (e.startsWith(QLatin1String("frame ")) ? e.section(u' ', 0, 1) : QString(e).remove(count));
    return out;
}

TEST_P(FaxProgram, EveryClassSendsOnePageAndMarksTheRowSent)
{
    struct Call {
        const char* carrier;
        const char* settings;
        const char* journalClass;  // the class the modem was set to
        const char* logLine;
    };
    const Call calls[] = {
        {"fax20", "2.0", "class 2.0", "Faxmodem set to class 2.0\r\n"},
        {"fax2", "2", "class 2", "Faxmodem set to class 2\r\n"},
        {"fax1", "1", "class 1", "Faxmodem set to class 1\r\n"},
    };
    ASSERT_TRUE(startSim());
    for (const Call& c : calls)
        addFaxCarrier(c.carrier, c.settings);
    int sentSoFar = 0;
    for (const Call& c : calls) {
        SCOPED_TRACE(c.carrier);
        const qsizetype first = events().size();
        const int id = addMessage(c.carrier, QStringLiteral("Rack 7 hot (%1)").arg(QLatin1String(c.carrier)));
        if (procs.empty())
            startConnector3(c.carrier);
        else
            setDialer(3, true, true, c.carrier);
        ASSERT_TRUE(waitFor([&] { return flag(id, "sent"); }, 90000)) << own().toStdString();
        EXPECT_FALSE(flag(id, "error")) << own().toStdString() << events().mid(first).join("|").toStdString();
        ASSERT_TRUE(waitFor([&] { return events().mid(first).contains("hangup"); }, 20000)) << own().toStdString();
        const QStringList e = events().mid(first);
        EXPECT_TRUE(e.contains(QLatin1String(c.journalClass))) << e.join("|").toStdString();
        EXPECT_TRUE(e.contains("dial 9,5551234")) << e.join("|").toStdString();
        EXPECT_EQ(e.filter(QRegularExpression("^page \\d+ rtc yes$")).size(), 1) << e.join("|").toStdString();
        EXPECT_TRUE(waitFor([&] { return own().contains(QLatin1String(c.logLine)); }, 10000));
        ++sentSoFar;
        EXPECT_TRUE(waitFor([&] { return own().count("Fax sent") == sentSoFar; }, 10000)) << own().toStdString();
        EXPECT_TRUE(waitFor([&] { return own().count("Modem hung up") >= sentSoFar; }, 10000)) << own().toStdString();
        if (QLatin1String(c.settings) == QLatin1String("1")) {
            EXPECT_EQ(class1Phases(e), QStringList({"answer CSI", "answer DIS", "frame TSI", "frame DCS", "tcf ok",
                                                     "answer CFR", "page rtc yes", "frame EOP", "answer MCF",
                                                     "frame DCN"}))
                << e.join("|").toStdString();
        }
    }
    // The carrier's "(auto)" init string is stored and sent as ATZ.
    EXPECT_EQ(value("SELECT \"init_string\" FROM \"carriers\" WHERE \"carrier\" = 'fax20'"), "ATZ");
    EXPECT_TRUE(events().contains("cmd ATZ"));
    EXPECT_TRUE(own().contains("Hanging up modem"));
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
    // The connector writes its log from a queue once a second, so a line
    // may reach the file after the row written after it: each is waited for.
    EXPECT_TRUE(waitFor([&] { return own().contains("Description: number busy or modem in use - 16.1.0"); }, 10000))
        << own().toStdString();
    EXPECT_TRUE(waitFor([&] { return own().contains("Invalid fax number"); }, 10000)) << own().toStdString();
    // Only the busy number was dialled (again at its retries), never the PIN.
    for (const QString& d : events().filter("dial "))
        EXPECT_EQ(d, "dial 9,5551234");
    EXPECT_FALSE(journal(path("journal.txt")).join("\n").contains("555;ATH"));
}

}  // namespace
