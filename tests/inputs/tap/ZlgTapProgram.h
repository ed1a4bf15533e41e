// Fixture of the tests that run the real zlgtap on a direct line: a fresh
// database with a TAP user, an ahm range and failure notices, a socat pty
// pair whose one end is COM8 in the registry, the program started and
// waiting for a call, and a TAP caller on the pair's far end. The line kind
// ("direct" unless a test says otherwise) is the init string; a test that
// wants another line first starts the program itself.
#pragma once

#include "inputs/InputProgramTest.h"
#include "peers/tapcaller/TapCaller.h"
#include "support/PtyPair.h"
#include "support/Wait.h"

#include "shared/registry/mdlZLRegistry.h"
#include "shared/text/TapCodec.h"

#include <QDir>
#include <QProcess>
#include <QSqlQuery>

#include <unistd.h>

class ZlgTapProgram : public InputProgramTest {
protected:
    static constexpr char STX = TapCaller::STX, ETX = TapCaller::ETX, EOT = TapCaller::EOT, ACK = TapCaller::ACK,
                          CR = TapCaller::CR, NAK = TapCaller::NAK, ESC = TapCaller::ESC, RS = TapCaller::RS,
                          US = TapCaller::US;

    virtual QString lineKind() const { return QStringLiteral("direct"); }
    virtual bool startsAtOnce() const { return true; }

    void SetUp() override
    {
        InputProgramTest::SetUp();
        if (!PtyPair::available())
            GTEST_SKIP() << "socat missing";
        ASSERT_NO_FATAL_FAILURE(install({"prog", "Logs/badmsg", "Database/MailOut"}));
        ASSERT_TRUE(pty.start(path(QStringLiteral("com8")), path(QStringLiteral("caller"))));
        mdlZLRegistry::CreateKey(mdlZLRegistry::PortsKey, HKEY_LOCAL_MACHINE);
        mdlZLRegistry::SetValue(mdlZLRegistry::PortsKey, QStringLiteral("COM8"), VbValue(path(QStringLiteral("com8"))), REG_SZ);
        rawExec(QStringLiteral("UPDATE \"settings\" SET \"log_level\" = 2, \"log_to_disk\" = TRUE, \"retry_interval\" = 60, "
                               "\"vedezo_init_string\" = '%1', \"vedezo_modem_settings\" = '9600,n,8,1', "
                               "\"vedezo_port\" = 8, \"vedezo_sender\" = 'tapin', \"roverid_enabled\" = TRUE, "
                               "\"domain\" = 'example.com', \"postmaster\" = ''")
                    .arg(lineKind()));
        rawExec(QStringLiteral("UPDATE \"control\" SET \"vedezo_run\" = TRUE, \"vedezo_pause\" = FALSE, \"sched_state\" = FALSE"));
        rawExec(QStringLiteral("INSERT INTO \"users\" (\"user\", \"tap_service\") VALUES ('123', TRUE), ('r1', FALSE), "
                               "('off', FALSE)"));
        rawExec(QStringLiteral("INSERT INTO \"ahm\" (\"first_id\", \"last_id\", \"recipient\") VALUES ('A100', 'A199', 'r1'), "
                               "('off0', 'off9', 'r1')"));
        writeFile(path(QStringLiteral("prog/failurenotifylist.txt")), "ops@example.com");
        writeFile(path(QStringLiteral("prog/failure.mtp")), "Subject: Rejected\r\n\r\n%ErrorMessage%");
        fd = pty.openFar();
        ASSERT_GE(fd, 0);
        caller.Attach(fd);
        if (!startsAtOnce())
            return;
        startProgram();
        ASSERT_TRUE(waitFor([&] { return log().contains(QStringLiteral("Waiting for a new connection")); }, 30000))
            << log().toStdString();
    }
    void startProgram()
    {
        launch(proc, QStringLiteral("zlgtap"));
    }
    // COM8 names another device (a modem double's line).
    static void portIs(const QString& device)
    {
        mdlZLRegistry::SetValue(mdlZLRegistry::PortsKey, QStringLiteral("COM8"), VbValue(device), REG_SZ);
    }
    void TearDown() override
    {
        killProgram();
        if (fd >= 0)
            ::close(fd);
        pty.stop();
        InputProgramTest::TearDown();
    }
    QString log() const { return QString::fromUtf8(readFile(path(QStringLiteral("Logs/ZLGTap.log")))); }
    static QByteArray block(const QByteArray& body, char terminator)
    {
        const QByteArray part = QByteArray(1, STX) + body + terminator;
        return part + TapCodec::Checksum(part) + CR;
    }
    static QByteArray answer(char c) { return QByteArray() + CR + c + CR; }
    static QByteArray goAhead() { return QByteArray() + ESC + "[p" + CR; }
    // Wakes the direct line, answers ID= with a login; true at the go-ahead.
    bool loginAs(const QByteArray& token)
    {
        caller.Send(QByteArray(1, CR));
        if (!caller.Expect("ID=", 20000))
            return false;
        caller.Send(QByteArray(1, ESC) + token + CR);
        return caller.Expect(goAhead(), 20000);
    }
    QStringList rows()
    {
        QStringList out;
        QSqlQuery q(raw());
        EXPECT_TRUE(q.exec(QStringLiteral("SELECT \"user\", \"pin\", \"message\", \"station\" FROM \"messages\" ORDER BY \"message_id\"")));
        while (q.next())
            out << QStringLiteral("%1|%2|%3|%4").arg(q.value(0).toString(), q.value(1).toString(), q.value(2).toString(),
                                                     q.value(3).toString());
        return out;
    }

    PtyPair pty;
    int fd = -1;
    TapCaller caller;
};
