// Fixture of the tests that run the shipped connector against gsmsim: the
// simulator on a pty named as a COM port in the registry, or on a loopback
// TCP port (telnet and a console login when asked), its journal of command
// lines read back, and rows of carriers, recipients and messages on either
// engine.
#pragma once
#include "connector/ConnectorProgram.h"

#include "shared/registry/mdlZLRegistry.h"
#include "support/FixtureModes.h"

#include <QDeadlineTimer>
#include <QFileInfo>

class GsmProgram : public ConnectorProgram {
protected:
    void SetUp() override
    {
        ConnectorProgram::SetUp();
        if (HasFatalFailure())
            return;
        db->Execute(QStringLiteral("UPDATE \"settings\" SET \"retry_interval\" = 0"));
        FixtureModes::Folder(path("inbox"));
    }
    void TearDown() override
    {
        ConnectorProgram::TearDown();
        if (sim.state() != QProcess::NotRunning) {
            sim.kill();
            sim.waitForFinished(3000);
        }
    }
    // Starts gsmsim with its journal and inbox folder; "" on failure, else
    // the port of a TCP front or "READY".
    QString startSim(const QStringList& args)
    {
        sim.setProcessEnvironment(environment());
        sim.start(binDir() + QStringLiteral("/../peers-bin/gsmsim"),
                  QStringList{"--journal", path("journal.txt"), "--inbox-dir", path("inbox")} + args);
        if (!sim.waitForStarted())
            return QString();
        const QByteArray answer = readyAnswer(sim);
        return answer.isEmpty() ? QString() : QString::fromLatin1(answer);
    }
    // gsmsim on a pty as COMn.
    bool startSerialSim(int com, const QStringList& args)
    {
        const QString link = path(QStringLiteral("com%1").arg(com));
        if (startSim(QStringList{"--pty", link} + args).isEmpty())
            return false;
        mdlZLRegistry::CreateKey(mdlZLRegistry::PortsKey, HKEY_LOCAL_MACHINE);
        reg(mdlZLRegistry::PortsKey, QStringLiteral("COM%1").arg(com).toLatin1().constData(), link);
        return true;
    }
    QStringList simJournal() const { return journal(path("journal.txt")); }
    QStringList simCommands() const
    {
        QStringList out;
        for (const QString& l : simJournal())
            if (l.startsWith(QLatin1String("cmd ")) || l.startsWith(QLatin1String("text ")))
                out << l;
        return out;
    }
    void addGsmCarrier(const QString& key, const QString& dialType, const QString& settings, const QString& phone,
                       int limit = 0, const QString& username = QString(), const QString& password = QString())
    {
        db->Execute(QStringLiteral("INSERT INTO \"carriers\" (\"carrier\", \"dial_type\", \"modem_settings\", "
                                   "\"phone_number\", \"username\", \"password\", \"retries\", \"message_limit\", "
                                   "\"max_pin_length\", \"maxchars\", \"init_string\") VALUES (?, ?, ?, ?, ?, ?, 0, ?, 0, "
                                   "160, '')"),
                    -1, {key, dialType, settings, phone, username, password, limit});
    }
    void addTemplate(int type, const QString& name, const QString& settings)
    {
        db->Execute(QStringLiteral("INSERT INTO \"templates\" (\"type\", \"name\", \"settings\", \"subject\", \"body\") "
                                   "VALUES (?, ?, ?, '', '')"),
                    -1, {type, name, settings});
    }
    void addRecipient(const QString& user, const QString& id, int maxchars = 0)
    {
        db->Execute(QStringLiteral("INSERT INTO \"users\" (\"user\", \"full_name\", \"id\", \"maxchars\") VALUES (?, ?, ?, ?)"),
                    -1, {user, user, id, maxchars});
    }
    int addMessage(const QString& carrier, const QString& text, const QString& user = QStringLiteral("ops"),
                   const QString& frm = QStringLiteral("desk"), int station = 9, const QString& pin = QString(),
                   int dialer = 0, bool lock = false)
    {
        db->Execute(QStringLiteral("INSERT INTO \"messages\" (\"user\", \"frm\", \"pin\", \"message\", \"carrier\", "
                                   "\"scheduled\", \"sent\", \"lock\", \"dialer\", \"last_try\", \"station\") VALUES "
                                   "(?, ?, ?, ?, ?, TRUE, FALSE, ?, ?, '2000-01-01 00:00:00', ?)"),
                    -1, {user, frm, pin, text, carrier, lock, dialer, station});
        return value(QStringLiteral("SELECT MAX(\"message_id\") FROM \"messages\"")).toInt();
    }
    // The connector program under the link that gives it its number.
    QProcess* startConnector(int n) { return startShipped(n); }
    void dedicate(int n, const QString& carrier, int port = 0, const QString& initString = QString())
    {
        db->Execute(QStringLiteral("UPDATE \"dialers\" SET \"port\" = ?, \"direct\" = FALSE, \"init_string\" = ?, "
                                   "\"dial_prefix\" = '' WHERE \"num\" = ?"),
                    -1, {port, initString, n});
        setDialer(n, true, true, carrier);
    }

    QProcess sim;
};
