// frmDial::SendPost: the "pst" carriers' run. Each message is one POST, PUT
// or DELETE request laid out by HttpPostType; SendMessageFile posts a
// message file from the drop-file folder instead of the body text.
#include "connector/core/MessageFormat.h"
#include "connector/core/frmDial.h"
#include "connector/files/DeliveryFile.h"
#include "connector/http/HttpRun.h"
#include "shared/log/mdlZLErrorLogging.h"
#include "shared/process/mdlZLCommonProcess.h"
#include "shared/text/ZlText.h"

#include <QFile>

namespace {

void detail(const QString& t)
{
    mdlZLErrorLogging::LogEvent(QStringLiteral("detail"), QStringLiteral("monitor/disk"), QStringLiteral("general"), t);
}

class PostRun : public HttpRun {
public:
    explicit PostRun(frmDial& form) : HttpRun(form, "SendPost", false) {}

    Transmit transmit(const QString&, const QString&) override
    {
        MessageFile.clear();
        QString pathCopy;
        const QString base = startRequest(pathCopy);
        HttpRequestPlan plan;
        RunStep([&] {
            plan = ComposePost(Merged.HttpPostType.Value, MarkedText, Merged.ParameterDelimiter.Value,
                               [this](const QString& v) { return mdlDial::ExpandMacros(v, Merged); });
        });
        QByteArray body = plan.bodyBytes();
        if (plan.hasBody && Merged.SendMessageFile.Value && !messageFileBody(plan.bodyText, body))
            return Transmit::Failed;
        logPlan(plan);
        if (base.isEmpty() || !portValid) {
            detail(QStringLiteral("Unable to connect to server"));
            return Transmit::Failed;
        }
        HttpHeaders headers;
        if (!plan.contentType.isEmpty())
            headers.append({"Content-Type", plan.contentType.toLatin1()});
        for (const auto& h : plan.headers)
            headers.append({h.first.toLatin1(), h.second.toLatin1()});
        const QString target = (pathCopy.isEmpty() ? QStringLiteral("/") : pathCopy) + plan.query;
        const HttpResponse r = client.Send(plan.method, QUrl(base + target, QUrl::TolerantMode), headers, body);
        if (r.status == 0) {
            noAnswer(r);
            return Transmit::Failed;
        }
        const bool delivered = evaluate(r);
        const ResponseKit::HttpAnswer a{r.reasonPhrase, r.headerText, r.body};
        keepAnswer(ResponseKit::PostResponseFile(a, Merged.Responseincluderequest.Value,
                                                 recipientKey() + QLatin1Char('/') + f.PagerId, field("frm"),
                                                 requestText(plan, target, headers)),
                   ResponseKit::HttpResponseMessage(a), delivered);
        return delivered ? Transmit::Accepted : Transmit::Failed;
    }

private:
    // The file the body text names, when it is a regular file of the
    // drop-file folder: its bytes become the body and the outcome moves it.
    bool messageFileBody(const QString& name, QByteArray& body)
    {
        const QString file = DeliveryFile::ReadAllowedMessageFile(name.trimmed(), {f.AsciiPath}, body);
        if (file.isEmpty()) {
            detail(QStringLiteral("File not found: ") + name.trimmed());
            return false;
        }
        MessageFile = file;
        Transcript = QStringLiteral(" Contents of ") + file;
        TranscriptPlain = true;
        return true;
    }

    bool evaluate(const HttpResponse& r)
    {
        if (r.bodyCut)
            detail(QStringLiteral("Response body cut at 1048576 bytes"));
        if (r.status < 200 || r.status > 204) {
            detail(QStringLiteral("Received: ") + ZlText::CutForLog(r.reasonPhrase + QStringLiteral("\r\n") + r.body));
            return false;
        }
        detail(QStringLiteral("Server returned response: ") + QString::number(r.status));
        detail(QStringLiteral("Received: \r\n") + ZlText::CutForLog(r.body));
        return ResponseKit::HttpVerdict(r.body, Merged);
    }

    // The request as the response file's request part shows it, with the
    // credentials and credential-like entries censored.
    static QString requestText(const HttpRequestPlan& plan, const QString& target, const HttpHeaders& headers)
    {
        QString text = QString::fromLatin1(plan.method) + QLatin1Char(' ') + target + QStringLiteral(" HTTP/1.1\r\n");
        for (const auto& h : headers)
            text += QString::fromLatin1(h.first) + QStringLiteral(": ") +
                    HttpEntries::Shown(QString::fromLatin1(h.first), QString::fromLatin1(h.second)) +
                    QStringLiteral("\r\n");
        text += QStringLiteral("\r\n");
        if (plan.hasBody)
            text += plan.bodyText;
        else {
            QStringList pairs;
            for (const auto& p : plan.parameters)
                pairs << p.first + QLatin1Char('=') + HttpEntries::Shown(p.first, p.second);
            text += pairs.join(QLatin1Char('&'));
        }
        return text;
    }
};

}  // namespace

void frmDial::SendPost()
{
    PostRun run(*this);
    run.Run();
}
