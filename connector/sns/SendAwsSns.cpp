// frmDial::SendAwsSns: the "sns" carriers' run, the HTTP run's third
// variant. Each message is one SNS Publish request (a form over UTF-8,
// percent-encoded) signed with AWS Signature Version 4 from one clock read;
// TLS only for the port number 443, no client credentials, no response kit.
// The secret key never reaches a log. A message is delivered when the answer
// holds "<MessageId>"; anything else is a failed attempt.
#include "connector/core/DispatchTable.h"
#include "connector/core/MessageFormat.h"
#include "connector/core/frmDial.h"
#include "connector/http/HttpRun.h"
#include "connector/sns/SnsDelivery.h"
#include "shared/log/mdlZLErrorLogging.h"
#include "shared/text/ZlText.h"

#include <QDateTime>

namespace {

void detail(const QString& t)
{
    mdlZLErrorLogging::LogEvent(QStringLiteral("detail"), QStringLiteral("monitor/disk"), QStringLiteral("general"), t);
}
void debug(const QString& t)
{
    mdlZLErrorLogging::LogEvent(QStringLiteral("debug"), QStringLiteral("monitor/disk"), QStringLiteral("general"), t);
}

const QString ContentType = QStringLiteral("application/x-www-form-urlencoded; charset=utf-8");
const QString SignedHeaders = QStringLiteral("content-type;host;x-amz-date");

class SnsRun : public HttpRun {
public:
    explicit SnsRun(frmDial& form) : HttpRun(form, "SendAwsSns", false)
    {
        protocolName = QStringLiteral("AwsSns");
        variance.moveMessageFile = false;
        variance.finalFailureZeroRetries = false;
        variance.noRecipientZeroRetries = true;
    }

    bool connect() override
    {
        const bool ok = HttpRun::connect();
        // HttpProtocol plays no part here: the port number alone decides.
        int port = 0;
        bool number = false;
        port = portText.trimmed().toInt(&number);
        tls = number && port == 443;
        return ok;
    }

    Transmit transmit(const QString&, const QString&) override
    {
        const QString hostCopy = mdlDial::ExpandMacros(host, Merged, mdlDial::UrlEncodeValue);
        const QString pathCopy = mdlDial::ExpandMacros(path, Merged, mdlDial::UrlEncodeValue);
        detail(QStringLiteral("Sending message to ") + hostCopy + QLatin1Char(':') + portText + pathCopy);
        if (const QString proxy = client.ProxyLine(); !proxy.isEmpty())
            detail(proxy);
        SkipErrors = true;
        const QString payload = QStringLiteral("Action=Publish&Version=2010-03-31&PhoneNumber=") +
                                HttpClient::urlEncode(Merged.RecipientId, HttpClient::Charset::Utf8) +
                                QStringLiteral("&Message=") + HttpClient::urlEncode(TextSent, HttpClient::Charset::Utf8);
        const QString accessKey = f.CarrierRs->Fields(QStringLiteral("username")).toText();
        const QString secretKey = f.CarrierRs->Fields(QStringLiteral("password")).toText();
        if (Merged.LogCredentials.Value)
            debug(QStringLiteral("Using Credentials - AccessKey: ") + accessKey + QStringLiteral("  SecretKey: (CENSORED)"));
        const HttpHeaders headers = signedHeaders(hostCopy, pathCopy, payload, accessKey, secretKey);
        detail(QStringLiteral("Sent Headers:"));
        for (const auto& h : headers)
            detail(QString::fromLatin1(h.first) + QLatin1Char(':') + QString::fromUtf8(h.second));
        detail(QStringLiteral("Sent Body:"));
        detail(payload);
        const QString base = endpointFor(pathCopy);
        HttpResponse r;
        if (!base.isEmpty() && portValid) {
            client.TimeoutSeconds = 30;
            r = client.Send("POST", QUrl(base + (pathCopy.isEmpty() ? QStringLiteral("/") : pathCopy), QUrl::TolerantMode),
                            headers, payload.toLatin1());
        }
        if (r.status == 0) {
            noAnswer(r);
            return Transmit::Failed;
        }
        if (r.status < 200 || r.status > 204) {
            detail(QStringLiteral("Received: ") + ZlText::CutForLog(r.reasonPhrase + QStringLiteral("\r\n") + r.body));
            return Transmit::Failed;
        }
        detail(QStringLiteral("Server returned response: ") + QString::number(r.status));
        detail(QStringLiteral("Received: \r\n") + ZlText::CutForLog(r.body));
        return r.body.contains(QLatin1String("<MessageId>")) ? Transmit::Accepted : Transmit::Failed;
    }

private:
    // The four headers of a Publish request, the last one its signature.
    // Both stamps come from one clock read (two reads disagree across UTC
    // midnight), and the canonical URI is the path actually sent.
    static HttpHeaders signedHeaders(const QString& hostCopy, const QString& pathCopy, const QString& payload,
                                     const QString& accessKey, const QString& secretKey)
    {
        const QStringList labels = hostCopy.split(QLatin1Char('.'));
        const QString service = labels.size() > 1 ? labels.at(0) : QString();
        const QString region = labels.size() > 2 ? labels.at(1) : QString();
        const QDateTime now = QDateTime::currentDateTimeUtc();
        const QString dateStamp = now.toString(QStringLiteral("yyyyMMdd"));
        const QString amzDate = now.toString(QStringLiteral("yyyyMMdd'T'HHmmss'Z'"));
        const QString scope = dateStamp + QLatin1Char('/') + region + QLatin1Char('/') + service + QStringLiteral("/aws4_request");
        const QString canonical = QStringList{QStringLiteral("POST"),
                                              pathCopy.isEmpty() ? QStringLiteral("/") : pathCopy,
                                              QString(),
                                              QStringLiteral("content-type:") + ContentType,
                                              QStringLiteral("host:") + hostCopy,
                                              QStringLiteral("x-amz-date:") + amzDate,
                                              QString(),
                                              SignedHeaders,
                                              frmDial::GetAwsHash(payload)}
                                      .join(QLatin1Char('\n'));
        const QString toSign = QStringList{QStringLiteral("AWS4-HMAC-SHA256"), amzDate, scope, frmDial::GetAwsHash(canonical)}
                                   .join(QLatin1Char('\n'));
        const QString signature =
            frmDial::GetAwsSignature(frmDial::GetAwsSigningKey(secretKey, dateStamp, region, service), toSign);
        return {{"content-type", ContentType.toLatin1()},
                {"host", hostCopy.toUtf8()},
                {"x-amz-date", amzDate.toLatin1()},
                {"Authorization", (QStringLiteral("AWS4-HMAC-SHA256 Credential=") + accessKey + QLatin1Char('/') + scope +
                                   QStringLiteral(", SignedHeaders=") + SignedHeaders + QStringLiteral(", Signature=") +
                                   signature)
                                      .toUtf8()}};
    }
};

}  // namespace

void frmDial::SendAwsSns()
{
    SnsRun run(*this);
    run.Run();
}
