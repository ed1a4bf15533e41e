// Benchmarks of the mail input, on SQLite and on a throw-away PostgreSQL
// cluster (scripts/pg-throwaway.sh): files a second of the pass over 1,000
// MIME mails, as a ratio of the same engine's bare 28-column insert rate
// measured in the same run; the interface's own decoding of those mails
// beside GMime 3 parsing the same files (ratio); and the pass's time on a
// 20 MB mail over its time on a 2 MB one (about 10 when linear).
#include "BenchInputHome.h"
#include "database/DatabaseCreation.h"
#include "inputs/mail/GMailState.h"
#include "inputs/mail/GMimeMailObject.h"
#include "inputs/mail/MailDecoding.h"
#include "inputs/mail/MailPass.h"
#include "shared/db/DBObject.h"
#include "shared/db/RecordSet.h"
#include "shared/db/mdlDatabase.h"
#include "shared/log/mdlZLErrorLogging.h"
#include "shared/process/ProcessContext.h"
#include "shared/text/Cp1252.h"

#include "BenchPostgres.h"
#include "BenchSmoke.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <cstdio>
#include "support/FixtureModes.h"
#include "support/paths/TestPaths.h"

namespace {

// Each mail gets its number through arg(), which replaces only a percent sign followed by a digit;
// the one after 95 stays as it is. The plain part exercises quoted-printable: =3D is an equals
// sign, =E2=80=93 the three UTF-8 bytes of a dash, and the trailing = a soft break that joins
// "off" and "line".
const QByteArray kMail =
    "Received: from client.example (127.0.0.1)\r\nX-TSSender: ops@remote.example\r\n"
    "From: \"Plant Ops\" <ops@remote.example>\r\nTo: ops-desk@example.com\r\n"
    "Subject: =?utf-8?B?VGFuayA0IHZvbGw=?=\r\nMIME-Version: 1.0\r\n"
    "Content-Type: multipart/alternative; boundary=\"alt-1\"\r\n\r\n"
    "--alt-1\r\nContent-Type: text/plain; charset=\"utf-8\"\r\nContent-Transfer-Encoding: quoted-printable\r\n\r\n"
    "Level=3D95% =E2=80=93 pump 2 off=\r\nline, sensor %1\r\n"
    "--alt-1\r\nContent-Type: text/html; charset=\"utf-8\"\r\n\r\n<p>Level 95%</p>\r\n--alt-1--\r\n";

// Set once in main before anything else uses it, without a trailing slash, so paths built from it
// add their own.
QString g_home;
const int kMails = BenchSmoke::Size(1000, 50);

// A MailIn file as the mail server writes it: closed to the group whatever
// the umask (the pass leaves one its group may write where it is).
void writeMail(const QString& path, const QByteArray& content) { FixtureModes::File(path, content); }

// The mailbox ops-desk belongs to jsmith and matches the first part of the file names the
// benchmarks write to MailIn. The caller owns the connection and must keep it alive as long as a
// GMailState points to it.
std::unique_ptr<DBObject> freshDatabase()
{
    auto db = benchNewDatabase();
    db->Execute(QStringLiteral("INSERT INTO \"users\" (\"user\", \"mail_service\") VALUES ('jsmith', TRUE)"));
    db->Execute(QStringLiteral("INSERT INTO \"mailboxes\" (\"zluser\", \"mailuser\", \"server\") VALUES ('jsmith', 'ops-desk', '')"));
    return db;
}

// The baseline for the pass: the same number of rows, written by parameterised statements with no
// mail handling. The value list below follows the order of cols, 28 of each, so the two must be
// changed together.
double bareInsertsPerSecond(DBObject& db, int n)
{
    QStringList cols = {"user", "pin", "message", "carrier", "date_time_requested", "date_time_sent", "scheduled", "sent",
                        "ascii_file", "mail_file", "frm", "error", "lock", "ordinix_index", "repeat_interval", "repeat_stop",
                        "station", "retries", "last_try", "transaction", "creator_name", "creator_machine",
                        "original_recipient", "last_recipient", "server", "archived", "priority", "dialer"};
    QStringList quoted, marks;
    // Names such as user are reserved words in PostgreSQL and need the quotes.
    for (const QString& c : cols) {
        quoted << QLatin1Char('"') + c + QLatin1Char('"');
        marks << QStringLiteral("?");
    }
    const QString sql = QStringLiteral("INSERT INTO \"messages\" (%1) VALUES (%2)").arg(quoted.join(", "), marks.join(", "));
    const QString now = QStringLiteral("2024-05-01 12:00:00");
    QElapsedTimer t;
    t.start();
    for (int i = 0; i < n; ++i)
        db.Execute(sql, -1,
                   {"jsmith", "", QStringLiteral("Tank 4 voll:Level=95% pump %1").arg(i), "", now, now, false, false, "",
                    "x.pro", "ops@remote.example", false, false, 0, 0, now, 2, 0, now, i, "RovErid", "bench", "jsmith",
                    "jsmith", "", false, 0, 0});
    // passRate counts the rows of this table after the pass, so the baseline's rows must be gone
    // by then.
    db.Execute(QStringLiteral("DELETE FROM \"messages\""));
    return n * 1000.0 / double(qMax<qint64>(1, t.elapsed()));
}

// Holds a plain pointer to db and does not own it. The mail folder comes from the process context,
// not from the database, so successive benchmarks meet in the same MailIn and empty it themselves.
GMailState stateFor(DBObject& db)
{
    GMailState s;
    s.db = &db;
    s.MailInDir = ctx().DB_Dir + QStringLiteral("MailIn/");
    s.MailOutDir = ctx().DB_Dir + QStringLiteral("MailOut/");
    s.RetryInterval = 60;
    s.Domain = QStringLiteral("example.com");
    s.ExchangeFolder = g_home + QStringLiteral("/tmp/");
    mdlDatabase::DefaultTemplateSettings(s.MailSettings);
    FixtureModes::Folder(s.MailInDir);
    return s;
}

// Passes until MailIn holds no mail; milliseconds.
qint64 drain(GMailState& s)
{
    QElapsedTimer t;
    t.start();
    // The end is judged by the folder, not by a result of the call, so several passes may share
    // the work. It also means that the pass must take each .msg file away or rename it for the
    // loop to finish.
    while (!QDir(s.MailInDir).entryList({QStringLiteral("*.msg")}, QDir::Files).isEmpty())
        ZLGMail::check_for_messages(s);
    return t.elapsed();
}

void clearMailIn(const GMailState& s)
{
    // Removes files of any suffix, since drain looks only at *.msg and would not notice others
    // left behind.
    for (const QString& f : QDir(s.MailInDir).entryList(QDir::Files))
        QFile::remove(s.MailInDir + f);
}

bool passRate(const char* engine)
{
    auto db = freshDatabase();
    // Measured first and on the same connection, so that both rates come from the same engine and
    // database.
    const double inserts = bareInsertsPerSecond(*db, kMails);
    GMailState s = stateFor(*db);
    clearMailIn(s);
    // The name joins mailbox, domain and number with dollar signs; the first two agree with the
    // seeded mailbox and the state's Domain, and the number keeps the files apart.
    for (int i = 0; i < kMails; ++i)
        writeMail(s.MailInDir + QStringLiteral("ops-desk$example.com$%1.msg").arg(i), QString::fromLatin1(kMail).arg(i).toLatin1());
    const qint64 ms = drain(s);
    const int rows = mdlDatabase::NzText(db->OpenRecordset(QStringLiteral("SELECT COUNT(*) FROM \"messages\""))->Fields(0)).toInt();
    // For example, 1000 mails in 2500 ms are 400 files a second; beside 1600 bare inserts a second
    // the ratio is 0.25.
    const double files = kMails * 1000.0 / double(qMax<qint64>(1, ms));
    std::printf("%-10s pass: %.0f files/s, bare 28-column insert: %.0f rows/s, ratio %.2f (%d rows)\n", engine, files,
                inserts, files / inserts, rows);
    clearMailIn(s);
    if (rows != kMails)
        std::printf("%-10s THE PASS WROTE %d ROWS of %d\n", engine, rows, kMails);
    // Only the row count decides success, one row for each mail; the ratio is printed but not
    // judged.
    return rows == kMails;
}

void decodingBesideGMime()
{
    const QString folder = g_home + QStringLiteral("/fixtures/");
    FixtureModes::Folder(folder);
    QList<QString> files;
    for (int i = 0; i < kMails; ++i) {
        files << folder + QStringLiteral("m%1.msg").arg(i);
        writeMail(files.last(), QString::fromLatin1(kMail).arg(i).toLatin1());
    }
    QElapsedTimer t;
    t.start();
    // Both loops add the lengths of what they decoded, and the sum is printed, so the decoded text
    // is really used.
    qsizetype chars = 0;
    for (const QString& f : files) {
        // Opening and reading the file is inside the timing here and in the GMime loop, so both
        // sides carry the same file cost.
        QFile in(f);
        in.open(QIODevice::ReadOnly);
        const QString text = Cp1252::toUnicode(in.readAll());
        const qsizetype gap = text.indexOf(QStringLiteral("\r\n\r\n"));
        ZLGMail::MailBodyFields fields;
        // Line breaks are put on both ends so that the first and last headers are bounded like
        // those between them. The body starts four characters after the gap, past the blank line's
        // two CRLF pairs.
        fields.HeaderText = QStringLiteral("\r\n") + ZLGMail::Unfold(text.left(gap)) + QStringLiteral("\r\n");
        fields.BodyText = text.mid(gap + 4);
        ZLGMail::GetMessageBody2(fields);
        const QString body = fields.BodyText;  // decoded by the extraction
        chars += body.size() + ZLGMail::GetHeaderValue(fields.HeaderText, QStringLiteral("subject")).size();
    }
    const qint64 own = qMax<qint64>(1, t.elapsed());
    t.restart();
    // One object is loaded again for each file, so its construction is paid once.
    GMimeMailObject mail;
    for (const QString& f : files) {
        QFile in(f);
        in.open(QIODevice::ReadOnly);
        mail.LoadBytes(in.readAll());
        chars += mail.Body().size() + mail.Subject().size();
    }
    const qint64 gmime = qMax<qint64>(1, t.elapsed());
    std::printf("decoding of 1,000 mails: own %lld ms, GMime 3 %lld ms, ratio own/GMime %.2f (%lld characters)\n",
                static_cast<long long>(own), static_cast<long long>(gmime), double(own) / double(gmime),
                static_cast<long long>(chars));
}

void largeMails()
{
    auto db = freshDatabase();
    GMailState s = stateFor(*db);
    clearMailIn(s);
    auto mailOf = [](int megabytes) {
        QByteArray m = "X-TSSender: a@b.example\r\nSubject: big\r\nContent-Type: multipart/mixed; boundary=b\r\n\r\n--b\r\n"
                       "Content-Type: text/plain; charset=utf-8\r\nContent-Transfer-Encoding: quoted-printable\r\n\r\n";
        // Whole 56-byte units are appended until the size is reached, so a mail passes its nominal
        // size by less than one unit plus the closing boundary. The markup and the entity sit in a
        // plain-text part.
        QByteArray line = "Level=3D95% =E2=80=93 pump 2 off=\r\nline <b>x</b> &amp;\r\n";
        while (m.size() < megabytes * 1024 * 1024)
            m += line;
        return m + "--b--\r\n";
    };
    qint64 times[2];
    int i = 0;
    // Each mail is drained before the next is written, so each time covers a single mail. The
    // array has one slot for each of the two sizes.
    for (int mb : {BenchSmoke::Size(2, 1), BenchSmoke::Size(20, 2)}) {
        writeMail(s.MailInDir + QStringLiteral("ops-desk$example.com$%1.msg").arg(mb), mailOf(mb));
        times[i++] = qMax<qint64>(1, drain(s));
    }
    // Ten times the bytes should take about ten times as long; work growing with the square of the
    // size would tend towards 100.
    std::printf("one mail: 2 MB %lld ms, 20 MB %lld ms, ratio %.1f (about 10 when linear)\n",
                static_cast<long long>(times[0]), static_cast<long long>(times[1]), double(times[1]) / double(times[0]));
    clearMailIn(s);
}

}  // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QTemporaryDir home;
    g_home = home.path();
    const QString dbDir = benchInputHome(g_home, QStringLiteral("ZLBenchGMail"));

    bool ok = passRate("SQLite");
    decodingBesideGMime();
    largeMails();

    const QString state = g_home + QStringLiteral("/pgstate");
    // An empty result means the cluster did not start; the exit code 2 tells this apart from 1, a
    // wrong row count.
    if (BenchPostgres::startForFolder(state, dbDir).isEmpty())
        return 2;
    // The call stands on the left of && so that it runs even when the SQLite pass has failed. The
    // name it is given only labels the output.
    ok = passRate("PostgreSQL") && ok;
    // The cluster's state lies under the temporary home, so it is stopped before that directory is
    // removed at the end of main.
    BenchPostgres::stop(state);
    return ok ? 0 : 1;
}
