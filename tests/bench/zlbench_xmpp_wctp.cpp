// Document and chat carriers' delivery rates from the shipped zlconnector2 on
// SQLite, each beside a plain client measured in the same run against the
// same peer. WCTP: posts a second to wctpd (one request document a message)
// beside a bare HttpClient loop posting the same kind of document. Ratios
// above 1 are the better.
//
//   build/bench/zlbench_xmpp_wctp [--rows N]
#include "BenchConnector.h"
#include "support/PythonPeer.h"

#include "connector/line/HttpClient.h"
#include "connector/wctp/WctpDocument.h"

#include <cstring>

namespace {

using BenchConnector::Home;

void ratioLine(const char* measured, double rate, const char* plain, double plainRate)
{
    std::printf("%-30s %10.1f /s   %-30s %10.1f /s   ratio %.3f\n", measured, rate, plain, plainRate,
                plainRate > 0 ? rate / plainRate : 0.0);
}

QStringList pages(int n)
{
    QStringList t;
    for (int i = 0; i < n; ++i)
        t << QStringLiteral("bench page %1").arg(i);
    return t;
}

// WCTP through the connector against a bare loop of the same documents.
bool benchWctp(Home& home, int rows)
{
    PythonPeer peer;
    if (!peer.start("wctp/wctpd.py", {"--journal", home.path("wctpd.jsonl"), "--script", "accept"}))
        return false;
    home.db().Execute(QStringLiteral("INSERT INTO \"carriers\" (\"carrier\", \"dial_type\", \"modem_settings\", "
                                     "\"phone_number\", \"failover\", \"retries\", \"message_limit\", "
                                     "\"max_pin_length\", \"maxchars\", \"username\", \"password\") VALUES "
                                     "('wctp', 'wct', ?, '127.0.0.1/wctp', '', 0, 0, 0, 0, 'acct', 'pw')"),
                      -1, {QString::number(peer.port)});
    home.queue("wctp", "bob", pages(rows));
    const double viaConnector = home.Deliver("wctp", rows);

    HttpClient client;
    client.TimeoutSeconds = 15;
    WctpRequestValues v;
    v.SenderText = "ops";
    v.RecipientText = "5";
    v.Username = "acct";
    v.Password = "pw";
    v.InternetDomain = "example.test";
    QElapsedTimer t;
    t.start();
    for (int i = 0; i < rows; ++i) {
        v.MessageId = QString::number(i + 1);
        v.Timestamp = QDateTime::currentDateTimeUtc().toString("yyyy-MM-ddTHH:mm:ss");
        bool removed = false;
        client.Send("POST", QUrl(QStringLiteral("http://127.0.0.1:%1/wctp").arg(peer.port)),
                    {{"Content-Type", "text/xml; charset=utf-8"}, {"User-Agent", "Zephlink/8.1.0"}},
                    WctpDocument::BuildRequest(v, QStringLiteral("bench page %1").arg(i), removed).toUtf8());
    }
    ratioLine("WCTP via zlconnector", viaConnector, "bare HttpClient loop", rows / (t.elapsed() / 1000.0));
    return true;
}

}  // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    int rows = 300;
    for (int i = 1; i + 1 < argc; ++i)
        if (std::strcmp(argv[i], "--rows") == 0)
            rows = std::atoi(argv[i + 1]);
    Home home("zlbench_xmpp_wctp");
    if (!home.ok())
        return 1;
    home.db().Execute("INSERT INTO \"users\" (\"user\", \"full_name\", \"id\", \"maxchars\") VALUES ('bob', 'Bob', '5', 0)");
    if (!benchWctp(home, rows))
        return 1;
    return 0;
}
