// The response kit's reading of a peer's answer: any success and error
// texts split into items and set as triggers, any answer body judged, and
// the response file and row message made from any answer. An item list
// never holds an empty item.
#include "FuzzInput.h"

#include "connector/core/ResponseKit.h"
#include "shared/db/TemplateSettings.h"
#include "shared/serial/WaitTriggers.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzz::Setup();
    fuzz::Input in(data, size);
    const qint32 result = in.byte() % 24;
    TemplateSettings ts;
    mdlDatabase::DefaultTemplateSettings(ts);
    ts.HttpSuccessResponse.Value = in.text('\x01');
    ts.HttpSuccessResponse.Set = !ts.HttpSuccessResponse.Value.isEmpty();
    ts.HttpErrorResponse.Value = in.text('\x01');
    ts.HttpErrorResponse.Set = !ts.HttpErrorResponse.Value.isEmpty();
    (ts.*ResponseKit::RawTcpKeys.success).Value = ts.HttpSuccessResponse.Value;
    (ts.*ResponseKit::RawTcpKeys.success).Set = ts.HttpSuccessResponse.Set;
    (ts.*ResponseKit::RawTcpKeys.error).Value = ts.HttpErrorResponse.Value;
    (ts.*ResponseKit::RawTcpKeys.error).Set = ts.HttpErrorResponse.Set;
    ResponseKit::HttpAnswer a;
    a.status = in.text('\x01');
    a.headerText = in.text('\x01');
    a.body = in.restText();
    for (const QString& item : ResponseKit::ResponseItems(ts.HttpSuccessResponse.Value))
        ZL_FUZZ_CHECK(!item.isEmpty());
    WaitTriggerList triggers;
    const qint32 successes = ResponseKit::SetResponseTriggers(triggers, ts);
    ZL_FUZZ_CHECK(successes >= 0 && successes <= 11);
    ResponseKit::StreamVerdict(ts, successes, result);
    ResponseKit::HttpVerdict(a.body, ts);
    ResponseKit::PostResponseFile(a, result & 1, a.status, a.headerText, a.body);
    ResponseKit::GetResponseFile(a);
    ResponseKit::HttpResponseMessage(a);
    ResponseKit::ResponseFolder(a.status);
    return 0;
}
