// frmDial::SendGet: the "get" carriers' run. Each message is one GET of the
// endpoint with a query from the body's parameter section; the headers of
// its header section stay set for the later requests of the run.
#include "connector/core/MessageFormat.h"
#include "connector/core/DispatchTable.h"
#include "connector/core/frmDial.h"
#include "connector/http/HttpDelivery.h"
#include "connector/http/HttpRun.h"
#include "shared/log/mdlZLErrorLogging.h"
#include "shared/text/ZlText.h"

namespace {

void detail(const QString& t)
{
    mdlZLErrorLogging::LogEvent(QStringLiteral("detail"), QStringLiteral("monitor/disk"), QStringLiteral("general"), t);
}

class GetRun : public HttpRun {
public:
    explicit GetRun(frmDial& form) : HttpRun(form, "SendGet", true) {}

    Transmit transmit(const QString&, const QString&) override
    {
        QString pathCopy;
        const QString base = startRequest(pathCopy);
        HttpRequestPlan plan;
        RunStep([&] {
            plan = ComposeGet(MarkedText, Merged.ParameterDelimiter.Value,
                              [this](const QString& v) { return mdlDial::ExpandMacros(v, Merged); });
        });
        logPlan(plan);
        for (const auto& h : plan.headers)
            setPersistentHeader(h.first.toLatin1(), h.second.toLatin1());
        HttpResponse r;
        if (!base.isEmpty() && portValid)
            r = client.Send("GET", QUrl(base + (pathCopy.isEmpty() ? QStringLiteral("/") : pathCopy) + plan.query,
                                        QUrl::TolerantMode),
                            {});
        bool delivered = false;
        if (r.bodyCut)
            detail(QStringLiteral("Response body cut at 1048576 bytes"));
        if (r.status == 0) {
            noAnswer(r);
        } else if (r.status < 200 || r.status > 204) {
            detail(QStringLiteral("Server returned error: ") + QString::number(r.status));
            detail(QStringLiteral("Received: \r\n") + ZlText::CutForLog(r.body));
        } else {
            detail(QStringLiteral("Server returned response: ") + QString::number(r.status));
            detail(QStringLiteral("Received: \r\n") + ZlText::CutForLog(r.body));
            delivered = ResponseKit::HttpVerdict(r.body, Merged);
        }
        const ResponseKit::HttpAnswer a{QString::number(r.status), r.headerText, r.body};
        keepAnswer(ResponseKit::GetResponseFile(a), ResponseKit::HttpResponseMessage(a), delivered);
        return delivered ? Transmit::Accepted : Transmit::Failed;
    }

private:
    void setPersistentHeader(const QByteArray& name, const QByteArray& value)
    {
        for (auto& h : client.PersistentHeaders)
            if (h.first.compare(name, Qt::CaseInsensitive) == 0) {
                h.second = value;
                return;
            }
        client.PersistentHeaders.append({name, value});
    }
};

}  // namespace

void frmDial::SendGet()
{
    GetRun run(*this);
    run.Run();
}

namespace HttpDelivery {

void RegisterProtocols()
{
    DialDispatch::Register(QStringLiteral("pst"), [](frmDial& f) { f.SendPost(); });
    DialDispatch::Register(QStringLiteral("get"), [](frmDial& f) { f.SendGet(); });
}

}  // namespace HttpDelivery
