// The delivery run of the web carriers ("pst" and "get") over the core's engine: one HttpClient
// for the run, the endpoint split once (BreakupHostAndPath) and expanded per message with its
// values percent-encoded, the request composed from the body pattern, the answer judged (status,
// then the success and error lists) and kept by the response kit. A message no server answered
// is a failed attempt; nothing here fails for good or halts the connector.
#pragma once
#include "connector/core/DeliveryRun.h"
#include "connector/core/ResponseKit.h"
#include "connector/http/HttpRequestPlan.h"
#include "connector/line/HttpClient.h"

#include <QUrl>

class HttpRun : public DeliveryRun {
public:
    HttpRun(frmDial& form, const char* procedureName, bool get);

    bool connect() override;
    void disconnect() override {}
    QString failureText() const override { return {}; }

protected:
    // The message's endpoint: scheme, host (values percent-encoded) and
    // port, or empty with the reason logged.
    QString endpointFor(const QString& path);
    // A message's request begins: the path expanded into pathCopy (values
    // percent-encoded), the endpoint and proxy lines, the credentials set
    // (and logged where allowed), a step's errors skipped from here on.
    // Returns the endpoint (empty when the host is not valid).
    QString startRequest(QString& pathCopy);
    void logPlan(const HttpRequestPlan& plan);
    void logCredentials();
    // No answer: the line and Qt's reason.
    void noAnswer(const HttpResponse& r);
    QString recipientKey() const;
    // The response kit's file and row for one answer; a delivered one is in
    // hand before them (AnswerAccepted).
    void keepAnswer(const QByteArray& file, const QString& message, bool delivered);

    HttpClient client;
    const bool isGet;
    // The start line's protocol: "Send using <name> protocol".
    QString protocolName;
    QString host, path, portText;
    bool portValid = false;
    bool tls = false;
    bool first = true;
};
