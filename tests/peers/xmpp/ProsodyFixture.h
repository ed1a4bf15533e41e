// The prosody of the XMPP tests (prosody-fixture.sh): the host example.test
// on free loopback ports (STARTTLS required on c2sPort, direct TLS on
// tlsPort), a CA of its own, throw-away accounts, all under a folder of the
// test; ready once its log shows both services. Bot runs bot.py as a second
// client. Needs root and prosody (Available()); ended, with its process
// group, when the fixture goes.
#pragma once

#include "support/GroupProcess.h"
#include "support/ports/TestPorts.h"
#include "support/PythonPeer.h"
#include "support/Wait.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QStringList>
#include <QTemporaryDir>

#include <unistd.h>
#include "support/paths/TestPaths.h"

class ProsodyFixture {
public:
    quint16 c2sPort = 0;
    quint16 tlsPort = 0;

    static bool Available()
    {
        return ::geteuid() == 0 && QFile::exists("/usr/bin/prosody") && QFile::exists("/usr/bin/prosodyctl") &&
               QFile::exists("/usr/sbin/runuser") && QFile::exists("/usr/bin/openssl");
    }
    ~ProsodyFixture() { stop(); }

    // accounts: "user:password" on example.test.
    bool start(const QStringList& accounts)
    {
        if (!dir_.isValid())
            return false;
        for (int attempt = 0; attempt < 3; ++attempt) {
            c2sPort = ZlTestPorts::FreePort();
            tlsPort = ZlTestPorts::FreePort();
            if (tlsPort == c2sPort)
                continue;
            QFile::remove(dir_.filePath("prosody.log"));
            // The script's output (prosody's dependency notes) stays in its folder.
            process_.setStandardOutputFile(dir_.filePath("fixture.out"));
            process_.setStandardErrorFile(dir_.filePath("fixture.out"), QIODevice::Append);
            if (GroupProcess::Start(process_, ZlTestPaths::SourceDir() + "/tests/peers/xmpp/prosody-fixture.sh",
                                    QStringList{dir_.path(), QString::number(c2sPort), QString::number(tlsPort)} +
                                        accounts,
                                    [&] { return log().contains("'c2s_direct_tls' on"); }, 60000))
                return trustCopies();
        }
        return false;
    }
    void stop() { GroupProcess::End(process_, 10000); }
    // The CAs as the site's TLS_CA_File would hold them: copies of root's,
    // closed to others, in a folder of root's (the server's own folder is
    // prosody's, and the family trusts no CA file another account holds).
    QString caFile() const { return trust_.filePath("ca.pem"); }
    QString otherCaFile() const { return trust_.filePath("other.pem"); }
    QByteArray log() const
    {
        QFile f(dir_.filePath("prosody.log"));
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    QString folder() const { return dir_.path(); }

private:
    bool trustCopies()
    {
        for (const char* name : {"ca.pem", "other.pem"}) {
            QFile from(dir_.filePath(QStringLiteral("certs/") + QLatin1String(name)));
            QFile to(trust_.filePath(QLatin1String(name)));
            if (!trust_.isValid() || !from.open(QIODevice::ReadOnly) || !to.open(QIODevice::WriteOnly) ||
                to.write(from.readAll()) < 0 || !to.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup |
                                                                    QFile::ReadOther))
                return false;
        }
        return true;
    }
    QTemporaryDir dir_{QDir::tempPath() + "/zlprosody-XXXXXX"};
    QTemporaryDir trust_{QDir::tempPath() + "/zlprosody-ca-XXXXXX"};
    QProcess process_;
};

// bot.py logged in as jid: its journal lines, and commands on its input.
class XmppBot {
public:
    bool start(const ProsodyFixture& server, const QString& jid, const QString& password)
    {
        journal_ = server.folder() + "/bot-" + jid.section('@', 0, 0) + ".journal";
        return peer_.start("xmpp/bot.py",
                           {"--jid", jid, "--password", password, "--ca", server.caFile(), "--journal", journal_},
                           server.c2sPort);
    }
    void command(const QString& line) { peer_.process.write((line + "\n").toUtf8()); }
    QStringList journal() const
    {
        QFile f(journal_);
        return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()).split('\n', Qt::SkipEmptyParts)
                                           : QStringList();
    }
    QStringList messages() const { return journal().filter(QRegularExpression("^message ")); }

private:
    PythonPeer peer_;
    QString journal_;
};
