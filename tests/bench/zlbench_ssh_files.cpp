// Benchmark of the SSH and file carriers. SSH (as root, with openssh-server):
// 200 rows typed by zlconnector2's SendSSH into one shell session of a
// throw-away sshd, messages per second against the limit of the session's
// fixed waits (the drain before each send plus one wait cycle, both measured
// here), and beside it the OpenSSH client typing the same 200 command lines
// into one session. Files: 2,000 rows delivered by SendFile into one folder
// (files per second from the first sent row to the last), beside a plain
// loop that writes the same texts in the same folder as a temporary file,
// fsyncs and renames it. Prints each figure and its ratio; exit 1 when not
// every row went out.
#include "tests/bench/BenchConnector.h"
#include "peers/sshd/SshdFixture.h"

#include "connector/line/SshClient.h"
#include "connector/line/SshLine.h"
#include "support/FixtureModes.h"

#include <QFile>

#include <fcntl.h>
#include <unistd.h>

namespace {

// The plain client: temp-write, fsync, rename, files per second.
double plainLoop(const QString& folder, const QStringList& texts)
{
    QElapsedTimer t;
    t.start();
    int n = 0;
    for (const QString& text : texts) {
        const QByteArray temp = QFile::encodeName(folder + QStringLiteral("/.plain%1.part").arg(n));
        const QByteArray final = QFile::encodeName(folder + QStringLiteral("/plain%1.txt").arg(n++));
        const int fd = ::open(temp.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
        const QByteArray bytes = text.toLatin1();
        if (fd < 0 || ::write(fd, bytes.constData(), size_t(bytes.size())) != bytes.size() || ::fsync(fd) != 0 ||
            ::close(fd) != 0 || ::rename(temp.constData(), final.constData()) != 0)
            return 0;
    }
    return texts.size() / (t.elapsed() / 1000.0);
}

const char* kCommand = "printf '%s\\n' %Message% >> \"$HOME/bench.txt\" && echo DONE$((6*7))";

// One message's fixed cost in the session: the drain before a send on a
// quiet channel plus one wait cycle, in seconds.
double fixedWaits(SshdFixture& sshd)
{
    auto client = NewLibSshClient();
    SshLine line(*client);
    SshSessionOptions o;
    o.PhoneNumber = QStringLiteral("127.0.0.1");
    o.PortText = QString::number(sshd.port);
    o.UserName = sshd.user;
    o.Password = sshd.password;
    if (!line.OpenSshSession(o))
        return 0;
    QElapsedTimer t;
    t.start();
    const int rounds = 5;
    for (int i = 0; i < rounds; ++i) {
        line.SendSSHData(QByteArray(), true, false);
        line.WaitForSshData(0, false, true);
    }
    const double each = t.elapsed() / 1000.0 / rounds;
    line.CloseSshSession();
    return each;
}

// The OpenSSH client typing the lines into one session: lines per second.
double openSshClient(BenchConnector::Home& home, SshdFixture& sshd, const QStringList& texts)
{
    QByteArray input;
    for (const QString& text : texts)
        input += "printf '%s\\n' '" + text.toUtf8() + "' >> \"$HOME/plain.txt\" && echo DONE$((6*7))\n";
    input += "exit\n";
    QProcess ssh;
    ssh.start(QStringLiteral("/usr/bin/ssh"),
              {"-tt", "-i", home.path("client_key"), "-o", "UserKnownHostsFile=" + home.path("ssh/known_hosts"), "-o",
               "StrictHostKeyChecking=yes", "-o", "BatchMode=yes", "-F", "/dev/null", "-p", QString::number(sshd.port),
               sshd.user + "@127.0.0.1"});
    if (!ssh.waitForStarted(10000))
        return 0;
    QElapsedTimer t;
    t.start();
    ssh.write(input);
    ssh.waitForBytesWritten(30000);
    ssh.waitForFinished(300000);
    const double seconds = t.elapsed() / 1000.0;
    const int lines = int(sshd.homeFile("plain.txt").count('\n'));
    if (lines != texts.size()) {
        std::fprintf(stderr, "OpenSSH client: %d of %d lines\n", lines, int(texts.size()));
        return 0;
    }
    return texts.size() / seconds;
}

// 0 when the SSH half ran (or cannot run here), 1 when rows were left.
int sshBench(BenchConnector::Home& home, int rows)
{
    if (!SshdFixture::Available()) {
        std::printf("ssh: skipped (needs root and openssh-server)\n");
        return 0;
    }
    SshdFixture sshd;
    if (!sshd.start({"PubkeyAuthentication yes", "AuthorizedKeysFile " + sshd.folder() + "/authorized_keys"}) ||
        !sshd.trust(home.path("ssh/known_hosts")))
        return 1;
    QProcess::execute("/usr/bin/ssh-keygen", {"-q", "-t", "ed25519", "-N", "", "-f", home.path("client_key")});
    QFile::copy(home.path("client_key.pub"), sshd.folder() + "/authorized_keys");
    home.db().Execute(QStringLiteral("INSERT INTO \"carriers\" (\"carrier\", \"dial_type\", \"modem_settings\", "
                                     "\"phone_number\", \"username\", \"password\", \"retries\", \"message_limit\", "
                                     "\"max_pin_length\", \"maxchars\") VALUES ('BSSH', 'tcp', ?, '127.0.0.1', ?, ?, 0, "
                                     "0, 0, 0)"),
                      -1, {QString::number(sshd.port), sshd.user, sshd.password});
    home.db().Execute(QStringLiteral("INSERT INTO \"templates\" (\"type\", \"name\", \"settings\", \"subject\", "
                                     "\"body\") VALUES (30, 'BSSH', ?, '', ?)"),
                      -1,
                      {QStringLiteral("TcpProtocol = ssh\r\nRawTcpSuccessResponse = DONE42\r\nRawTcpResponseTimeout = 10"),
                       QString::fromLatin1(kCommand) + QLatin1Char('\r')});
    QStringList texts;
    for (int i = 0; i < rows; ++i)
        texts << QStringLiteral("Disk %1 full on host %2").arg(i).arg(i % 17);
    home.queue(QStringLiteral("BSSH"), QStringLiteral("ops"), texts);
    const double run = home.Deliver(QStringLiteral("BSSH"), rows);
    const double waits = fixedWaits(sshd);
    const double limit = waits > 0 ? 1.0 / waits : 0;
    const double plain = openSshClient(home, sshd, texts);
    std::printf("ssh: %d rows in one session, %.2f messages/s by SendSSH, limit of the fixed waits %.2f messages/s "
                "(%.3f s each), ratio %.3f; OpenSSH client %.1f lines/s\n",
                rows, run, limit, waits, limit > 0 ? run / limit : 0.0, plain);
    return run > 0 ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const int rows = argc > 1 ? std::max(2, std::atoi(argv[1])) : 2000;
    const int sshRows = argc > 2 ? std::max(2, std::atoi(argv[2])) : 200;
    BenchConnector::Home home("ZLBenchFiles");
    if (!home.ok())
        return 2;
    home.db().Execute(QStringLiteral("INSERT INTO \"users\" (\"user\", \"full_name\") VALUES ('ops', 'Operations')"));
    if (sshBench(home, sshRows) != 0)
        return 1;
    const QString folder = home.path(QStringLiteral("out"));
    FixtureModes::Folder(folder);
    home.db().Execute(QStringLiteral("INSERT INTO \"carriers\" (\"carrier\", \"dial_type\", \"modem_settings\", "
                                     "\"phone_number\", \"retries\", \"message_limit\", \"max_pin_length\", \"maxchars\") "
                                     "VALUES ('BFILE', 'fil', '.txt', ?, 0, 0, 0, 0)"),
                      -1, {folder});
    QStringList texts;
    for (int i = 0; i < rows; ++i)
        texts << QStringLiteral("Disk %1 full on host %2").arg(i).arg(i % 17);
    home.queue(QStringLiteral("BFILE"), QStringLiteral("ops"), texts);
    const double run = home.Deliver(QStringLiteral("BFILE"), rows);
    const int files = int(QDir(folder).entryList({QStringLiteral("ZLBenchFiles*"), QStringLiteral("ZLConnector2*")},
                                                 QDir::Files)
                              .size());
    const double plain = plainLoop(folder, texts);
    std::printf("delivery files: %d rows, %.1f files/s by SendFile, %.1f files/s by a plain write-fsync-rename loop, "
                "ratio %.3f\n",
                rows, run, plain, plain > 0 ? run / plain : 0.0);
    if (files != rows) {
        std::fprintf(stderr, "%d files for %d rows\n", files, rows);
        return 1;
    }
    return run > 0 ? 0 : 1;
}
