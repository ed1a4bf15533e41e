// Fixture of the connector's in-process tests over a real database (both
// engines): the connector form frmDial as connector 3 with the protocol
// "tst" registered, the settings the supervision tick would have copied,
// the folders of notices, drop files and bad-message files, and the log
// read back after a flush. Halts end in the exit seam as a thrown Halted.
#pragma once
#include "ConnectorDb.h"
#include "support/FixtureModes.h"
#include "support/UdpCatcher.h"
#include "support/Wait.h"
#include "support/ZoneAndLocale.h"
#include "peers/zlconnector_test/TstProtocol.h"

#include "connector/core/DialQueue.h"
#include "connector/core/DispatchTable.h"
#include "connector/core/frmDial.h"
#include "connector/core/mdlDial.h"
#include "shared/log/ErrorGuard.h"
#include "shared/log/mdlZLErrorLogging.h"

#include <QDir>
#include <QFile>
#include <QTime>

// Readable texts in failure messages.
inline void PrintTo(const QString& s, std::ostream* os) { *os << '"' << s.toStdString() << '"'; }

struct Halted {
    int code;
};

class DialFormDb : public ConnectorDb {
protected:
    void SetUp() override
    {
        ConnectorDb::SetUp();
        if (HasFatalFailure())
            return;
        ProcessContext& c = ctx();
        c.ModuleName = QStringLiteral("ZLConnector3");
        c.Log_Dir = path("Logs/");
        c.Prog_Dir = path("prog/");
        c.log_to_disk = true;
        c.log_level = 3;
        c.Run_Type = QStringLiteral("Application");
        c.exitHook = [](int code) { throw Halted{code}; };
        c.pauseHook = [](double) {};
        mdlDial::ConnectorNumber = 3;
        // Each pass ends with the minute release: this connector's claims go
        // when the minute has turned since the form's last look. The corrected
        // clock starts the test at a minute's first second, so that no minute
        // turns within a test and a claim a pass leaves is still there to see.
        const QTime now = QTime::currentTime();
        c.ServerTimeOffset = -double(now.second() * 1000 + now.msec()) / 86400000.0;
        for (const char* sub : {"prog", "Logs/badmsg", "Database/MailOut", "ascii/process", "ascii/good", "ascii/bad"})
            FixtureModes::Folder(path(QString::fromLatin1(sub)));
        mdlZLErrorLogging::InitLogQueues();
        DialDispatch::ClearRegistrations();
        TstProtocol::Register();
        form = std::make_unique<frmDial>();
        form->tmrLog.stop();
        ctx().MainFormIndex = FormIndex(QStringLiteral("frmDial"));
        SetErrorReporter(&form->errorsub);
        form->Form_Load();
        form->RetryLimit = 2;
        form->RetryInterval = 5;
        form->RovEridEnabled = true;
        form->MailDomain = QStringLiteral("example.test");
        form->AsciiPath = path("ascii/");
        form->MailOutDir = dbDir() + QStringLiteral("MailOut/");
        for (const char* kind : {"success", "failure", "failover"}) {
            writeFile(path(QStringLiteral("prog/%1notifylist.txt").arg(QLatin1String(kind))), "ops@example.test\r\n");
            writeFile(path(QStringLiteral("prog/%1.mtp").arg(QLatin1String(kind))),
                      QByteArray("Subject: ") + kind + "\r\n\r\n%ErrorMessage%|%Message%\r\n");
        }
        db->Execute(QStringLiteral("INSERT INTO \"users\" (\"user\", \"full_name\", \"id\") VALUES ('bob', 'Bob B', '555')"));
    }
    void TearDown() override
    {
        // The run reads its row as the claim returned it: a column it reads
        // that the claim leaves out would only show as a skipped step.
        mdlZLErrorLogging::FlushLogQueues();
        ctx().ZLM_Enabled = false;
        EXPECT_FALSE(ownLog().contains(QStringLiteral("Item not found in this collection")))
            << "the run read a column the claim does not return";
        form.reset();
        SetErrorReporter(nullptr);
        DialDispatch::ClearRegistrations();
        ConnectorDb::TearDown();
    }
    void addCarrier(const QString& key, const QString& dialType, const QString& settings,
                    const QString& failover = QString(), int retries = 0)
    {
        db->Execute(QStringLiteral("INSERT INTO \"carriers\" (\"carrier\", \"dial_type\", \"modem_settings\", "
                                   "\"phone_number\", \"failover\", \"retries\", \"message_limit\", \"max_pin_length\", "
                                   "\"maxchars\") VALUES (?, ?, ?, ?, ?, ?, 0, 0, 160)"),
                    -1, {key, dialType, settings, path("journal.txt"), failover, retries});
    }
    // One due row of bob; returns its id.
    int addMessage(const QString& carrier, const QString& text = QStringLiteral("Hello"), int retries = 0,
                   const QString& asciiFile = QString(), const QString& user = QStringLiteral("bob"), int dialer = 0,
                   bool lock = false)
    {
        db->Execute(QStringLiteral("INSERT INTO \"messages\" (\"user\", \"frm\", \"message\", \"carrier\", \"scheduled\", "
                                   "\"sent\", \"lock\", \"dialer\", \"last_try\", \"station\", \"ascii_file\", \"retries\") "
                                   "VALUES (?, 'alice', ?, ?, TRUE, FALSE, ?, ?, '2000-01-01 00:00:00', 1, ?, ?)"),
                    -1, {user, text, carrier, lock, dialer, asciiFile, retries});
        return value(QStringLiteral("SELECT MAX(\"message_id\") FROM \"messages\"")).toInt();
    }
    // Runs one send pass of connector 3 serving carrier (non-dedicated).
    void sendPass(const QString& carrier)
    {
        db->Execute(QStringLiteral("UPDATE \"dialers\" SET \"carrier\" = ?, \"dedicated\" = FALSE WHERE \"num\" = 3"), -1,
                    {carrier});
        form->Send();
        mdlZLErrorLogging::FlushLogQueues();
    }
    bool flagOf(const QString& sql)
    {
        auto rs = db->OpenRecordset(sql);
        return !rs->Eof() && rs->Fields(0).toCBool().value_or(false);
    }
    QString col(int id, const char* column)
    {
        return value(QStringLiteral("SELECT \"%1\" FROM \"messages\" WHERE \"message_id\" = %2").arg(QLatin1String(column)).arg(id));
    }
    bool colFlag(int id, const char* column)
    {
        return flagOf(QStringLiteral("SELECT \"%1\" FROM \"messages\" WHERE \"message_id\" = %2").arg(QLatin1String(column)).arg(id));
    }
    QString ownLog() const { return QString::fromUtf8(readFile(path(QStringLiteral("Logs/ZLConnector3.log")))); }
    // The own log's lines without their time stamps, joined by LF (for
    // lines that must follow each other).
    QString plainLog() const
    {
        QStringList out;
        for (const QString& line : ownLog().split(QStringLiteral("\r\n")))
            out << line.mid(line.indexOf(QStringLiteral("  ")) + 2);
        return out.join(QLatin1Char('\n'));
    }
    QString messageLog() const { return QString::fromUtf8(readFile(path(QStringLiteral("Logs/Zephlink.log")))); }
    // The notices written so far: subject line -> count.
    QStringList notices() const
    {
        QStringList out;
        const QString dir = dbDir() + QStringLiteral("MailOut/");
        for (const QString& n : QDir(dir).entryList({QStringLiteral("*.msg")}, QDir::Files, QDir::Name)) {
            const QString t = QString::fromUtf8(readFile(dir + n));
            const int cut = t.indexOf(QStringLiteral("\r\n\r\n"));
            QString subject;
            for (const QString& l : t.left(cut).split(QStringLiteral("\r\n")))
                if (l.startsWith(QStringLiteral("Subject: ")))
                    subject = l.mid(9);
            out << subject + QLatin1Char(':') + t.mid(cut + 4).trimmed();
        }
        return out;
    }
    // The notices written since before was taken.
    QStringList noticesAddedSince(const QStringList& before) const
    {
        QStringList added = notices();
        for (const QString& n : before)
            added.removeOne(n);
        return added;
    }
    QStringList badFiles() const
    {
        return QDir(path(QStringLiteral("Logs/badmsg"))).entryList({QStringLiteral("*.eng")}, QDir::Files);
    }

    // From now on the monitor's datagrams go to a catcher of the test.
    void catchMonitor()
    {
        monitor = std::make_unique<UdpCatcher>();
        ASSERT_TRUE(monitor->ok());
        ctx().ZLM_Enabled = true;
        ctx().ZLM_Port = QString::number(monitor->port());
    }
    qsizetype monitorCount() { return monitor->received().size(); }
    // Whether a datagram after the first `from` showed the log line (given
    // with its line end) as this connector's; waits a little for it.
    bool monitorShows(const QString& line, qsizetype from)
    {
        const QString shown = QLatin1Char('|') + line.chopped(2) + QLatin1Char('\r');
        return waitFor(
            [&] {
                for (const QByteArray& d : monitor->received().mid(from))
                    if (d.startsWith("ZLConnector3|") && QString::fromLatin1(d).endsWith(shown))
                        return true;
                return false;
            },
            3000);
    }

    std::unique_ptr<frmDial> form;
    std::unique_ptr<UdpCatcher> monitor;
};
