// The connector's one HTTP client per delivery run (POST, GET, WCTP, SNS, the lookup): each
// request on a connection of its own over HTTP/1.1, no cookies, cache or redirects, through the
// configured proxy with pre-emptive Basic credentials; the answer comes back decoded, headers
// bounded at 64 KB and the body at BodyLimit. Nothing throws: no (whole) answer is an
// HttpResponse with status 0 and the reason in error.
#pragma once
#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>
#include <QUrl>

struct HttpResponse {
    int status = 0;  // 0: no answer came about
    QString reasonPhrase;
    QString headerText;  // "Name: value" lines joined by CR LF
    QString body;
    QString error;  // why no (whole) answer came, for a detail line
    bool bodyCut = false;
};

using HttpHeaders = QList<QPair<QByteArray, QByteArray>>;

class HttpClient {
public:
    enum class Charset { Cp1252, Utf8 };
    static constexpr qint64 BodyLimit = 1048576;

    HttpClient();
    ~HttpClient();

    // Proxy_Host as it stands: "" none, exactly "Use_IE" the system's proxy
    // for each request, else a host used with ProxyPort's leading number.
    QString ProxyHost;
    QString ProxyPort;
    QString Username;
    QString Password;
    qint32 TimeoutSeconds = 10;  // 0 or below: 10
    // An extra CA file trusted beside the system's (TLS_CA_File).
    QString CaFile;
    // Headers sent with every later request of this client (GET's).
    HttpHeaders PersistentHeaders;

    HttpResponse Send(const QByteArray& method, const QUrl& url, const HttpHeaders& headers,
                      const QByteArray& body = QByteArray());

    // Percent-encoding of text over the bytes of charset (a blank is %20,
    // "+" is %2B; a character Windows-1252 lacks becomes "?").
    static QString urlEncode(const QString& text, Charset charset);
    // The answer's text: by the charset it names, else UTF-8 when valid,
    // else Windows-1252.
    static QString decodeBody(const QByteArray& bytes, const QByteArray& contentType);
    // The proxy line of a request ("" none), as the runs log it.
    QString ProxyLine() const;
};

// The extra CA file named by the registry value TLS_CA_File under the
// product key ("" when not set).
QString TlsCaFile();
