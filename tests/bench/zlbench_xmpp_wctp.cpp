// Document and chat carriers' delivery rates from the shipped zlconnector2 on
// SQLite, each beside a plain client measured in the same run against the
// same peer. WCTP: posts a second to wctpd (one request document a message)
// beside a bare HttpClient loop posting the same kind of document. XMPP:
// chats a second to a throw-away prosody, counted when the receiving bot has
// them all, beside a bare libstrophe sender through the same server and bot
// (needs root and prosody; skipped with a line otherwise). Ratios above 1
// are the better.
//
//   build/bench/zlbench_xmpp_wctp [--rows N]
#include "BenchConnector.h"
#include "peers/xmpp/ProsodyFixture.h"
#include "support/PythonPeer.h"

#include "connector/line/HttpClient.h"
#include "connector/wctp/WctpDocument.h"

#include <strophe.h>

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
    BenchConnector::DeliveryCost cost;
    const double viaConnector = home.Deliver("wctp", rows, false, 2, 7, &cost);

    HttpClient client;
    client.TimeoutSeconds = 15;
    WctpRequestValues v;
    v.SenderText = "ops";
    v.RecipientText = "5";
    v.Username = "acct";
    v.Password = "pw";
    v.InternetDomain = "example.test";
    BenchConnector::DurableCommits durable(home.path("durable-wctp.db"));
    auto loop = [&](bool commit) {
        QElapsedTimer t;
        t.start();
        for (int i = 0; i < rows; ++i) {
            v.MessageId = QString::number(i + 1);
            v.Timestamp = QDateTime::currentDateTimeUtc().toString("yyyy-MM-ddTHH:mm:ss");
            bool removed = false;
            client.Send("POST", QUrl(QStringLiteral("http://127.0.0.1:%1/wctp").arg(peer.port)),
                        {{"Content-Type", "text/xml; charset=utf-8"}, {"User-Agent", "Zephlink/8.1.0"}},
                        WctpDocument::BuildRequest(v, QStringLiteral("bench page %1").arg(i), removed).toUtf8());
            if (commit)
                durable.commit();
        }
        return rows / (t.elapsed() / 1000.0);
    };
    ratioLine("WCTP via zlconnector", viaConnector, "bare HttpClient loop", loop(false));
    ratioLine("WCTP via zlconnector", viaConnector, "bare + 1 durable commit", loop(true));
    BenchConnector::PrintCost("WCTP", cost);
    return true;
}

// The bot's chats so far from the sender's address.
int received(const XmppBot& bot, const QString& fromPrefix)
{
    return int(bot.messages().filter(QStringLiteral("message ") + fromPrefix).size());
}

// Waits until the bot has n chats from fromPrefix; seconds since start.
double waitReceived(const XmppBot& bot, const QString& fromPrefix, int n, const QElapsedTimer& t)
{
    while (received(bot, fromPrefix) < n && t.elapsed() < 600000)
        BenchConnector::spin(20);
    return received(bot, fromPrefix) < n ? 0 : t.elapsed() / 1000.0;
}

struct Bare {
    bool connected = false;
    bool ended = false;
};

void bareHandler(xmpp_conn_t*, xmpp_conn_event_t event, int, xmpp_stream_error_t*, void* ud)
{
    auto* b = static_cast<Bare*>(ud);
    if (event == XMPP_CONN_CONNECT)
        b->connected = true;
    else
        b->ended = true;
}

// A bare libstrophe client sending rows chats to bob as resource, each
// followed by a durable commit when given; chats per second from the first
// send to the bot's last receipt.
double bareRate(const ProsodyFixture& server, const XmppBot& bot, int rows, const char* resource,
                BenchConnector::DurableCommits* durable = nullptr)
{
    const QByteArray jid = QByteArray("zl2@example.test/") + resource;
    xmpp_initialize();
    xmpp_ctx_t* ctx = xmpp_ctx_new(nullptr, nullptr);
    xmpp_conn_t* conn = xmpp_conn_new(ctx);
    xmpp_conn_set_flags(conn, XMPP_CONN_FLAG_MANDATORY_TLS | XMPP_CONN_FLAG_DISABLE_SM);
    xmpp_conn_set_jid(conn, jid.constData());
    xmpp_conn_set_pass(conn, "zl2pw");
    xmpp_conn_set_cafile(conn, server.caFile().toLocal8Bit().constData());
    Bare b;
    xmpp_connect_client(conn, "127.0.0.1", server.c2sPort, bareHandler, &b);
    QElapsedTimer guard;
    guard.start();
    while (!b.connected && !b.ended && guard.elapsed() < 30000)
        xmpp_run_once(ctx, 50);
    double rate = 0;
    if (b.connected) {
        QElapsedTimer t;
        t.start();
        for (int i = 0; i < rows; ++i) {
            xmpp_stanza_t* m = xmpp_message_new(ctx, "chat", "bob@example.test", nullptr);
            xmpp_message_set_body(m, qPrintable(QStringLiteral("bare %1").arg(i)));
            xmpp_send(conn, m);
            xmpp_stanza_release(m);
            // Written at once, the way a plain client would (no wait turn).
            xmpp_run_once(ctx, 0);
            while (xmpp_conn_send_queue_len(conn) > 0)
                xmpp_run_once(ctx, 1);
            if (durable)
                durable->commit();
        }
        while (received(bot, QString::fromLatin1(jid)) < rows && t.elapsed() < 600000) {
            xmpp_run_once(ctx, 10);
            BenchConnector::spin(5);
        }
        if (received(bot, QString::fromLatin1(jid)) >= rows)
            rate = rows / (t.elapsed() / 1000.0);
        xmpp_disconnect(conn);
        for (int i = 0; i < 50 && !b.ended; ++i)
            xmpp_run_once(ctx, 20);
    }
    xmpp_conn_release(conn);
    xmpp_ctx_free(ctx);
    return rate;
}

// XMPP through the connector against a bare libstrophe sender.
void benchXmpp(Home& home, int rows)
{
    if (!ProsodyFixture::Available()) {
        std::printf("XMPP: skipped (needs root and prosody)\n");
        return;
    }
    ProsodyFixture server;
    XmppBot bot;
    if (!server.start({"zl:zlpw", "zl2:zl2pw", "bob:bobpw"}) || !bot.start(server, "bob@example.test/bot", "bobpw")) {
        std::printf("XMPP: prosody or its bot did not start\n");
        return;
    }
    BenchConnector::reg(mdlZLRegistry::ProductKey, "TLS_CA_File", server.caFile());
    home.db().Execute(QStringLiteral("INSERT INTO \"users\" (\"user\", \"full_name\", \"id\", \"maxchars\") VALUES "
                                     "('bobx', 'Bob', 'bob@example.test', 0)"));
    home.db().Execute(QStringLiteral("INSERT INTO \"carriers\" (\"carrier\", \"dial_type\", \"modem_settings\", "
                                     "\"phone_number\", \"username\", \"password\", \"retries\", \"message_limit\", "
                                     "\"max_pin_length\", \"maxchars\") VALUES ('xmpp', 'xmp', ?, '127.0.0.1', "
                                     "'zl@example.test', 'zlpw', 0, 0, 0, 0)"),
                      -1, {QString::number(server.c2sPort)});
    home.queue("xmpp", "bobx", pages(rows));
    BenchConnector::DeliveryCost cost;
    const double viaConnector = home.Deliver("xmpp", rows, false, 2, 7, &cost);
    QElapsedTimer t;
    t.start();
    waitReceived(bot, "zl@example.test/zlc2", rows, t);
    if (received(bot, "zl@example.test/zlc2") < rows)
        std::printf("XMPP: the bot did not get every chat of the connector\n");
    ratioLine("XMPP via zlconnector", viaConnector, "bare libstrophe sender", bareRate(server, bot, rows, "bare"));
    BenchConnector::DurableCommits durable(home.path("durable-xmpp.db"));
    ratioLine("XMPP via zlconnector", viaConnector, "bare + 1 durable commit",
              bareRate(server, bot, rows, "durable", &durable));
    BenchConnector::PrintCost("XMPP", cost);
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
    benchXmpp(home, rows);
    return 0;
}
