#include "connector/http/HttpRun.h"

#include "connector/core/MessageFormat.h"
#include "connector/core/frmDial.h"
#include "shared/db/DBObject.h"
#include "shared/registry/mdlZLRegistry.h"
#include "shared/db/mdlDatabaseTemplates.h"
#include "shared/log/mdlZLErrorLogging.h"

#include <QCoreApplication>
#include <QRegularExpression>

namespace {
void detail(const QString& t)
{
    mdlZLErrorLogging::LogEvent(QStringLiteral("detail"), QStringLiteral("monitor/disk"), QStringLiteral("general"), t);
}
void debug(const QString& t)
{
    mdlZLErrorLogging::LogEvent(QStringLiteral("debug"), QStringLiteral("monitor/disk"), QStringLiteral("general"), t);
}

// A port text is a whole number of 1 to 65535 and nothing else.
bool portNumber(const QString& text, int& port)
{
    bool ok = false;
    port = text.trimmed().toInt(&ok);
    return ok && port > 0 && port < 65536;
}

bool hostValid(const QString& host)
{
    static const QRegularExpression name(QStringLiteral("^[A-Za-z0-9.-]+$"));
    static const QRegularExpression v6(QStringLiteral("^\\[[0-9A-Fa-f:.]+\\]$"));
    return name.match(host).hasMatch() || v6.match(host).hasMatch();
}
}  // namespace

HttpRun::HttpRun(frmDial& form, const char* procedureName, bool get)
    : DeliveryRun(form, procedureName), isGet(get), protocolName(get ? QStringLiteral("HTTPGET") : QStringLiteral("HTTPPOST"))
{
    variance.cutToMaxChars = true;
    variance.cutToRecipient = false;
    variance.limitByMessage = false;
    variance.reconnectAtLimit = false;
    variance.sendingLine = false;
    variance.disconnectedLine = false;
    variance.exchangeLineEnd = false;
    variance.missingRecipientMsgLine = true;
    variance.moveMessageFile = !get;
    variance.finalFailureZeroRetries = get;
    variance.macroFilter = [this](const QString& v) {
        return HttpEntries::ValueMarks(Merged.ParameterDelimiter.Value).mark(v);
    };
    variance.bodyUnmark = [this](const QString& t) {
        return HttpEntries::ValueMarks(Merged.ParameterDelimiter.Value).unmark(t);
    };
}

bool HttpRun::connect()
{
    if (!first)
        return true;
    first = false;
    for (const TemplateSettings* t : {&CarrierTs, &ConnectorTs, &GlobalTs})
        mdlDatabase::MergeTemplateSettings(Merged, *t);
    detail(QStringLiteral("Send using ") + protocolName + QStringLiteral(" protocol"));
    QCoreApplication::processEvents();
    client.ProxyHost = mdlZLRegistry::GetSetting(QStringLiteral("ProxyHost")).toText();
    client.ProxyPort = mdlZLRegistry::GetSetting(QStringLiteral("ProxyPort")).toText();
    client.CaFile = TlsCaFile();
    f.PagerId.clear();
    frmDial::BreakupHostAndPath(f.CarrierRs->Fields(QStringLiteral("phone_number")).toText(), host, path);
    portText = f.CarrierRs->Fields(QStringLiteral("modem_settings")).toText();
    int port = 0;
    portValid = portNumber(portText, port);
    // A port that is no number is the carrier's fault, not the connector's:
    // every message of the run fails an attempt instead of a halt.
    if (!portValid)
        detail(QStringLiteral("Invalid port: ") + portText);
    tls = port == 443 || Merged.HttpProtocol.Value == QLatin1String("https");
    return true;
}

QString HttpRun::endpointFor(const QString& pathCopy)
{
    const QString hostCopy = mdlDial::ExpandMacros(host, Merged, mdlDial::UrlEncodeValue);
    if (!hostValid(hostCopy)) {
        detail(QStringLiteral("Invalid host: ") + hostCopy);
        return {};
    }
    (void)pathCopy;
    return (tls ? QStringLiteral("https://") : QStringLiteral("http://")) + hostCopy + QLatin1Char(':') +
           portText.trimmed();
}

QString HttpRun::startRequest(QString& pathCopy)
{
    pathCopy = mdlDial::ExpandMacros(path, Merged, mdlDial::UrlEncodeValue);
    const QString base = endpointFor(pathCopy);
    if (!base.isEmpty())
        detail(QStringLiteral("Sending message to ") + base + pathCopy);
    if (const QString proxy = client.ProxyLine(); !proxy.isEmpty())
        detail(proxy);
    logCredentials();
    SkipErrors = true;
    return base;
}

void HttpRun::logPlan(const HttpRequestPlan& plan)
{
    for (const QString& line : plan.debugLines)
        debug(line);
    for (const QString& line : plan.detailLines)
        detail(line);
}

void HttpRun::logCredentials()
{
    client.Username = f.CarrierRs->Fields(QStringLiteral("username")).toText();
    client.Password = f.CarrierRs->Fields(QStringLiteral("password")).toText();
    client.TimeoutSeconds = Merged.HttpResponseTimeout.Value > 0 ? Merged.HttpResponseTimeout.Value : 10;
    if ((!client.Username.isEmpty() || !client.Password.isEmpty()) && Merged.LogCredentials.Value)
        debug(QStringLiteral("Using Credentials - Username: ") + client.Username +
              QStringLiteral("  Password: (CENSORED)"));
}

void HttpRun::noAnswer(const HttpResponse& r)
{
    detail(QStringLiteral("Unable to connect to server"));
    if (!r.error.isEmpty())
        detail(r.error);
}

QString HttpRun::recipientKey() const { return UserRs ? UserRs->Fields(QStringLiteral("user")).toText() : QString(); }

void HttpRun::keepAnswer(const QByteArray& file, const QString& message, bool delivered)
{
    AnswerAccepted(delivered);
    RunStep([&] { ResponseKit::WriteResponseFile(Merged, file); });
    ResponseKit::ResponseSource source;
    source.carrier = f.CurrentCarrier;
    source.recipient = field("user");
    source.creatorName = field("creator_name");
    source.creatorMachine = field("creator_machine");
    source.originalRecipient = field("original_recipient");
    source.retryInterval = f.RetryInterval;
    ResponseKit::QueueResponseText(*f.MainDb, Merged, message, source, procedure);
}
