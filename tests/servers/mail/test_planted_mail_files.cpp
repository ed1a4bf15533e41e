// What another account put into a mailbox folder or MailOut while it was
// open to it, left there after the operator closed the folder as its line
// said: a link to a root file of 0600, a file of another account, one of
// two names and one its group may write, each as a message, a "password",
// an "alias" and a MailOut file. The real zlmailserver, on both engines,
// serves none of them over POP3 (LIST, RETR, DELE), logs nobody in by such
// a password (POP3 and SMTP AUTH PLAIN, LOGIN, CRAM-MD5), files no mail by
// such an alias and sends no such MailOut file; each is left as it is with
// a line naming it, and the mailbox's own mail and password still work.
#include "servers/mail/MailServerProgram.h"
#include "support/FixtureModes.h"
#include "support/PythonPeer.h"
#include "support/TrustedFolder.h"
#include "support/Wait.h"

#include "shared/text/mdlZLCommonScramble.h"

#include <QDir>
#include <QFile>

#include <functional>

#include <sys/stat.h>
#include <unistd.h>

namespace {

enum class Plant { Link, Foreign, SecondName, GroupWritable };

struct Kind {
    Plant plant;
    const char* tag;
    const char* line;  // the start of its line, before the path
};

const Kind kKinds[] = {
    {Plant::Link, "link", "File is a link - passed over: "},
    {Plant::Foreign, "foreign", "File is not owned by root or the service - passed over: "},
    {Plant::SecondName, "twice", "File has more than one name - passed over: "},
    {Plant::GroupWritable, "open", "File is writable by its group - passed over: "},
};

class PlantedMailFiles : public MailServerProgram {
protected:
    void SetUp() override
    {
        MailServerProgram::SetUp();
        if (::geteuid() != 0)
            GTEST_SKIP() << "another account's file needs root to be made";
        secret = path(QStringLiteral("secret/"));
        ASSERT_TRUE(FixtureModes::Folder(secret, 0700));
    }

    static void chmodTo(const QString& entry, mode_t mode)
    {
        ASSERT_EQ(::chmod(QFile::encodeName(entry).constData(), mode), 0) << entry.toStdString();
    }

    // bytes at folder + name as another account leaves them there: a link
    // to (or a second name of) a root file of 0600 in secret/, a file given
    // away, or one the group may write.
    void plant(const QString& folder, const QString& name, const QByteArray& bytes, Plant kind)
    {
        const QString at = folder + name;
        const QString target = secret + QFileInfo(folder).dir().dirName() + QLatin1Char('-') + name;
        switch (kind) {
        case Plant::Link:
        case Plant::SecondName:
            writeFile(target, bytes);
            chmodTo(target, 0600);
            if (kind == Plant::Link)
                ASSERT_TRUE(TrustedFolder::Link(target, at));
            else
                ASSERT_EQ(::link(QFile::encodeName(target).constData(), QFile::encodeName(at).constData()), 0);
            break;
        case Plant::Foreign:
            writeFile(at, bytes);
            ASSERT_TRUE(TrustedFolder::Foreign(at));
            break;
        case Plant::GroupWritable:
            writeFile(at, bytes);
            chmodTo(at, 0664);
            break;
        }
    }

    // The folder open to its group while plantAll runs, then mended as its
    // refusal line says.
    void openWhile(const QString& folder, const std::function<void()>& plantAll)
    {
        ASSERT_TRUE(FixtureModes::Folder(folder));
        chmodTo(folder, 0775);
        plantAll();
        chmodTo(folder, 0755);
    }

    QString boxes() const { return dbDir() + QStringLiteral("MailBoxes/"); }

    // What secret/ holds, with each file's bytes and mode: nothing planted
    // there may change.
    QStringList secretLook() const
    {
        QStringList look;
        for (const QString& n : QDir(secret).entryList(QDir::Files | QDir::Hidden, QDir::Name)) {
            struct stat st {};
            ::lstat(QFile::encodeName(secret + n).constData(), &st);
            look << n + QLatin1Char(' ') + QString::number(st.st_mode & 07777, 8) + QLatin1Char(' ') +
                        QString::fromLatin1(readFile(secret + n));
        }
        return look;
    }

    // Waits for every kind's line about name in folder in the log.
    void expectLines(const QString& log, const QString& folder, const std::function<QString(const Kind&)>& name)
    {
        for (const Kind& k : kKinds) {
            const QString line = QLatin1String(k.line) + folder + name(k);
            EXPECT_TRUE(waitFor([&] { return logText(log).contains(line); }, 20000))
                << line.toStdString() << "\n" << logText(log).toStdString();
        }
    }

    QString secret;
};

}  // namespace

TEST_P(PlantedMailFiles, APlantedMessageIsNeitherListedServedNorRemoved)
{
    const QString box = boxes() + QStringLiteral("user/");
    writeFile(box + QStringLiteral("100.msg"), "Subject: own\r\n\r\nthe mailbox's own mail\r\n");
    openWhile(box, [&] {
        for (const Kind& k : kKinds)
            plant(box, QStringLiteral("zz$planted-%1.msg").arg(QLatin1String(k.tag)), "Subject: planted\r\n\r\nroot's secret\r\n",
                  k.plant);
    });
    const QStringList before = secretLook();
    const qint64 size = QFileInfo(box + QStringLiteral("100.msg")).size();
    startServer();
    const Peer p = python(QStringLiteral("import poplib\n"
                                         "a = poplib.POP3('127.0.0.1', %1, timeout=30)\n"
                                         "a.user('user')\n"
                                         "print(a.pass_('secret').decode())\n"
                                         "print(a.stat())\n"
                                         "print(a.list()[1])\n"
                                         "print(a.uidl()[1])\n"
                                         "print(b'\\n'.join(a.retr(1)[1]).decode())\n"
                                         "for n in (2, 3, 4, 5):\n"
                                         "    for c in (a.retr, a.dele):\n"
                                         "        try:\n"
                                         "            c(n)\n"
                                         "        except poplib.error_proto as e:\n"
                                         "            print(n, e.args[0].decode())\n"
                                         "print(a.dele(1).decode())\n"
                                         "print(a.quit().decode())\n")
                              .arg(popPort));
    EXPECT_TRUE(p.out.contains(QStringLiteral("+OK user Has 1 Message(s)"))) << p.out.toStdString();
    EXPECT_TRUE(p.out.contains(QStringLiteral("(1, %1)").arg(size))) << p.out.toStdString();
    EXPECT_TRUE(p.out.contains(QStringLiteral("[b'1 %1']").arg(size)));
    EXPECT_TRUE(p.out.contains(QStringLiteral("[b'1 100']")));
    EXPECT_TRUE(p.out.contains(QStringLiteral("the mailbox's own mail")));
    EXPECT_FALSE(p.out.contains(QStringLiteral("root's secret")));
    EXPECT_EQ(p.out.count(QStringLiteral("-ERR Invalid Message Number")), 8);
    EXPECT_TRUE(p.out.contains(QStringLiteral("+OK Message 1 Deleted")));
    // The own message is gone, every planted entry is there as it was.
    QStringList planted;
    for (const Kind& k : kKinds)
        planted << QStringLiteral("zz$planted-%1.msg").arg(QLatin1String(k.tag));
    planted.sort();
    EXPECT_TRUE(waitFor([&] {
        return QDir(box).entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot, QDir::Name) ==
               QStringList{QStringLiteral("password")} + planted;
    }, 20000)) << QDir(box).entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot).join(' ').toStdString();
    EXPECT_EQ(secretLook(), before);
    expectLines(QStringLiteral("POPout.log"), box,
                [](const Kind& k) { return QStringLiteral("zz$planted-%1.msg (owner ").arg(QLatin1String(k.tag)); });
}

// A message replaced under its name after the login is not the message
// listed: RETR refuses it and QUIT does not remove it.
TEST_P(PlantedMailFiles, AMessageSwappedDuringTheSessionIsNotServedNorRemoved)
{
    const QString box = boxes() + QStringLiteral("user/");
    writeFile(box + QStringLiteral("100.msg"), "Subject: own\r\n\r\nthe mailbox's own mail\r\n");
    writeFile(box + QStringLiteral("200.msg"), "Subject: second\r\n\r\nthe second mail\r\n");
    writeFile(secret + QStringLiteral("other"), "Subject: other\r\n\r\nroot's secret\r\n");
    startServer();
    const Peer p = python(QStringLiteral("import os, poplib\n"
                                         "a = poplib.POP3('127.0.0.1', %1, timeout=30)\n"
                                         "a.user('user')\n"
                                         "print(a.pass_('secret').decode())\n"
                                         "os.rename('%2', '%3')\n"
                                         "try:\n"
                                         "    a.retr(1)\n"
                                         "except poplib.error_proto as e:\n"
                                         "    print('retr', e.args[0].decode())\n"
                                         "print(b'\\n'.join(a.retr(2)[1]).decode())\n"
                                         "print(a.dele(1).decode())\n"
                                         "print(a.dele(2).decode())\n"
                                         "print(a.quit().decode())\n")
                              .arg(popPort)
                              .arg(secret + QStringLiteral("other"), box + QStringLiteral("100.msg")));
    EXPECT_TRUE(p.out.contains(QStringLiteral("+OK user Has 2 Message(s)"))) << p.out.toStdString();
    EXPECT_TRUE(p.out.contains(QStringLiteral("retr -ERR Invalid Message Number")));
    EXPECT_FALSE(p.out.contains(QStringLiteral("root's secret")));
    EXPECT_TRUE(p.out.contains(QStringLiteral("the second mail")));
    EXPECT_TRUE(waitFor([&] { return !QFile::exists(box + QStringLiteral("200.msg")); }, 20000));
    EXPECT_EQ(readFile(box + QStringLiteral("100.msg")), "Subject: other\r\n\r\nroot's secret\r\n");
    for (const char* line : {"- Message replaced since the login, not served: 100.msg",
                             "- Message replaced since the login, not removed: 100.msg"})
        EXPECT_TRUE(waitFor([&] { return logText(QStringLiteral("POPout.log")).contains(QLatin1String(line)); }, 20000))
            << line << "\n" << logText(QStringLiteral("POPout.log")).toStdString();
}

// A password another account wrote logs nobody in, on neither server and
// by no mechanism; the mailbox's own password still does.
TEST_P(PlantedMailFiles, APlantedPasswordLogsNobodyIn)
{
    const QByteArray planted = mdlZLCommon::Scramble(QStringLiteral("planted")).toLatin1() + "\r\n";
    for (const Kind& k : kKinds) {
        const QString box = boxes() + QStringLiteral("box-%1/").arg(QLatin1String(k.tag));
        writeFile(box + QStringLiteral("100.msg"), "Subject: theirs\r\n\r\nthe mailbox's mail\r\n");
        openWhile(box, [&] { plant(box, QStringLiteral("password"), planted, k.plant); });
    }
    startServer();
    // Every attempt on a connection of its own, all at once: each refusal
    // is answered two seconds late.
    const Peer p = python(QStringLiteral(
                              "import poplib, smtplib, concurrent.futures\n"
                              "def pop(box, pw):\n"
                              "    a = poplib.POP3('127.0.0.1', %1, timeout=30)\n"
                              "    a.user(box)\n"
                              "    try:\n"
                              "        r = a.pass_(pw).decode()\n"
                              "    except poplib.error_proto as e:\n"
                              "        r = e.args[0].decode()\n"
                              "    a.quit()\n"
                              "    return r\n"
                              "def auth(box, pw, mech):\n"
                              "    s = smtplib.SMTP('127.0.0.1', %2, timeout=30)\n"
                              "    s.ehlo('client.test')\n"
                              "    s.user, s.password = box, pw\n"
                              "    f = {'PLAIN': s.auth_plain, 'LOGIN': s.auth_login, 'CRAM-MD5': s.auth_cram_md5}[mech]\n"
                              "    try:\n"
                              "        r = s.auth(mech, f, initial_response_ok=mech == 'PLAIN')[0]\n"
                              "    except smtplib.SMTPAuthenticationError as e:\n"
                              "        r = e.smtp_code\n"
                              "    s.quit()\n"
                              "    return r\n"
                              "tries = [('user', 'secret')] + [('box-' + t, 'planted') for t in ('link', 'foreign', 'twice', 'open')]\n"
                              "with concurrent.futures.ThreadPoolExecutor(32) as x:\n"
                              "    jobs = [(b, 'POP3', x.submit(pop, b, pw)) for b, pw in tries]\n"
                              "    jobs += [(b, m, x.submit(auth, b, pw, m)) for b, pw in tries for m in ('PLAIN', 'LOGIN', 'CRAM-MD5')]\n"
                              "    for b, m, j in jobs:\n"
                              "        print(b, m, j.result())\n")
                              .arg(popPort)
                              .arg(smtpPort));
    EXPECT_EQ(p.exitCode, 0) << p.out.toStdString();
    EXPECT_TRUE(p.out.contains(QStringLiteral("user POP3 +OK user Has 0 Message(s)"))) << p.out.toStdString();
    for (const char* m : {"PLAIN", "LOGIN", "CRAM-MD5"})
        EXPECT_TRUE(p.out.contains(QStringLiteral("user %1 235").arg(QLatin1String(m)))) << m << p.out.toStdString();
    for (const Kind& k : kKinds) {
        SCOPED_TRACE(k.tag);
        const QString box = QStringLiteral("box-%1").arg(QLatin1String(k.tag));
        EXPECT_TRUE(p.out.contains(box + QStringLiteral(" POP3 -ERR Invalid Mailbox or Password")));
        for (const char* m : {"PLAIN", "LOGIN", "CRAM-MD5"})
            EXPECT_TRUE(p.out.contains(box + QStringLiteral(" %1 535").arg(QLatin1String(m)))) << m;
        // The mailbox's mail stays where it was.
        EXPECT_TRUE(QFile::exists(boxes() + box + QStringLiteral("/100.msg")));
    }
    const auto boxName = [](const Kind& k) { return QStringLiteral("box-%1/password (owner ").arg(QLatin1String(k.tag)); };
    expectLines(QStringLiteral("POPout.log"), boxes(), boxName);
    expectLines(QStringLiteral("SMTPin.log"), boxes(), boxName);
}

// An "alias" file another account wrote names nobody: mail for the alias
// stays in the alias's own folder, none reaches the mailbox it names,
// while the alias the pages wrote still files into its mailbox.
TEST_P(PlantedMailFiles, APlantedAliasFileSendsNoMailAnywhere)
{
    const QByteArray alias = "user\r\n";
    writeFile(boxes() + QStringLiteral("al-own/alias"), alias);
    for (const Kind& k : kKinds) {
        const QString box = boxes() + QStringLiteral("al-%1/").arg(QLatin1String(k.tag));
        openWhile(box, [&] { plant(box, QStringLiteral("alias"), alias, k.plant); });
    }
    startServer();
    for (const char* to : {"al-own", "al-link", "al-foreign", "al-twice", "al-open"}) {
        const Peer sw = runPeer(QStringLiteral("swaks"), {QStringLiteral("--server"), QStringLiteral("127.0.0.1:%1").arg(smtpPort),
                                                          QStringLiteral("--from"), QStringLiteral("alice@ext.test"),
                                                          QStringLiteral("--to"), QLatin1String(to) + QStringLiteral("@example.test")});
        EXPECT_TRUE(sw.out.contains(QStringLiteral("250 Message Accepted"))) << to << sw.out.toStdString();
    }
    EXPECT_EQ(files(QStringLiteral("Database/MailBoxes/user")).filter(QStringLiteral(".msg")).size(), 1);
    for (const Kind& k : kKinds)
        EXPECT_EQ(files(QStringLiteral("Database/MailBoxes/al-%1").arg(QLatin1String(k.tag))).filter(QStringLiteral(".msg")).size(), 1)
            << k.tag;
    expectLines(QStringLiteral("SMTPin.log"), boxes(),
                [](const Kind& k) { return QStringLiteral("al-%1/alias (owner ").arg(QLatin1String(k.tag)); });
}

// A MailOut file another account put there is neither sent, claimed,
// renamed nor removed, at the start nor in the claim pass; the server's
// own file beside it goes out.
TEST_P(PlantedMailFiles, APlantedMailOutFileIsNeitherSentNorRenamed)
{
    if (!PythonPeer::moduleAvailable("aiosmtpd"))
        GTEST_SKIP() << "aiosmtpd missing";
    PythonPeer sink;
    const QString spool = path(QStringLiteral("spool"));
    ASSERT_TRUE(sink.start(QStringLiteral("smtp/smtp_recorder.py"), {QStringLiteral("--spool"), spool}));
    SetValue(ProductKey, QStringLiteral("SMTP_Delivery_Port"), VbValue(qint32(sink.port)), REG_DWORD);
    rawExec(QStringLiteral("UPDATE \"settings\" SET \"relay_mail\" = TRUE, \"smtp_relay\" = '127.0.0.1'"));
    closeRaw();
    const QString mailOut = dbDir() + QStringLiteral("MailOut/");
    const auto mail = [](const char* to) {
        return QByteArray("X-TSTo: <") + to + "@ext.test>\r\nX-TSSender: user@example.test\r\nFrom: user@example.test\r\n"
                                              "Subject: out\r\n\r\nbody\r\n";
    };
    writeFile(mailOut + QStringLiteral("100.msg"), mail("own"));
    QStringList planted;
    openWhile(mailOut, [&] {
        for (const Kind& k : kKinds)
            for (const char* extension : {".msg", ".rtr", ".pro"}) {
                const QString name = QLatin1String(k.tag) + QLatin1String(extension);
                plant(mailOut, name, mail(k.tag), k.plant);
                planted << name;
            }
    });
    planted.sort();
    const QStringList before = secretLook();
    startServer();
    ASSERT_TRUE(waitFor([&] { return QDir(spool).entryList({QStringLiteral("*.json")}, QDir::Files).size() == 1; }, 60000))
        << logText(QStringLiteral("SMTPout.log")).toStdString();
    const QByteArray record = readFile(spool + QLatin1Char('/') + QDir(spool).entryList({QStringLiteral("*.json")}).first());
    EXPECT_TRUE(record.contains("\"rcpt_tos\": [\"own@ext.test\"]")) << record.constData();
    EXPECT_TRUE(waitFor([&] {
        return QDir(mailOut).entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot, QDir::Name) == planted;
    }, 20000)) << QDir(mailOut).entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot).join(' ').toStdString();
    for (const char* extension : {".msg", ".rtr", ".pro"})
        expectLines(QStringLiteral("ZLGMail.log"), mailOut, [&](const Kind& k) {
            return QLatin1String(k.tag) + QLatin1String(extension) + QStringLiteral(" (owner ");
        });
    EXPECT_EQ(secretLook(), before);
    EXPECT_EQ(QDir(spool).entryList({QStringLiteral("*.json")}, QDir::Files).size(), 1);
}

ZL_DB_ENGINES(PlantedMailFiles);
