// The stream side of the response kit with the raw serial keys beside the
// raw TCP ones: the list walk into wait triggers (empty items end a list,
// success texts first, at most 11 in all) and the verdict of a wait's
// result for every combination of set lists.
#include <gtest/gtest.h>

#include "connector/core/ResponseKit.h"
#include "shared/db/TemplateSettings.h"
#include "shared/serial/WaitTriggers.h"

namespace {

TemplateSettings serialTexts(const char* success, const char* error)
{
    TemplateSettings ts;
    if (success) {
        ts.RawSerialSuccessResponse.Set = true;
        ts.RawSerialSuccessResponse.Value = QString::fromLatin1(success);
    }
    if (error) {
        ts.RawSerialErrorResponse.Set = true;
        ts.RawSerialErrorResponse.Value = QString::fromLatin1(error);
    }
    return ts;
}

QList<QByteArray> triggers(const WaitTriggerList& t)
{
    QList<QByteArray> out;
    for (qint32 i = 0; i < t.WaitTriggerCount; ++i)
        out << t.WaitTriggers[size_t(i)];
    return out;
}

TEST(ResponseKitTest, SerialListsBecomeTriggers)
{
    struct Row {
        const char* success;
        const char* error;
        qint32 successCount;
        QList<QByteArray> set;
    };
    const QList<Row> rows = {
        {"ACK|Done", "nak", 2, {"ack", "done", "nak"}},
        {"ok||lost", nullptr, 1, {"ok"}},      // an empty item ends the list
        {"|ok", "err", 0, {"err"}},            // a leading "|" registers nothing
        {nullptr, "e1|e2", 0, {"e1", "e2"}},
        {"s1|s2|s3|s4|s5|s6|s7|s8", "e1|e2|e3|e4|e5", 8,
         {"s1", "s2", "s3", "s4", "s5", "s6", "s7", "s8", "e1", "e2", "e3"}},  // 11 slots
        {"s1|s2|s3|s4|s5|s6|s7|s8|s9|s10|s11|s12", "e1", 11,
         {"s1", "s2", "s3", "s4", "s5", "s6", "s7", "s8", "s9", "s10", "s11"}},
    };
    for (const Row& r : rows) {
        WaitTriggerList t;
        t.SetWaitTrigger("stale");
        const TemplateSettings ts = serialTexts(r.success, r.error);
        EXPECT_EQ(ResponseKit::SetResponseTriggers(t, ts, ResponseKit::RawSerialKeys), r.successCount) << r.success;
        EXPECT_EQ(triggers(t), r.set) << r.success;
        // The raw TCP keys are other keys: nothing of these is theirs.
        EXPECT_EQ(ResponseKit::SetResponseTriggers(t, ts), 0);
        EXPECT_EQ(t.WaitTriggerCount, 0);
    }
}

TEST(ResponseKitTest, SerialVerdicts)
{
    struct Row {
        const char* success;
        const char* error;
        qint32 successCount;
        qint32 result;
        bool delivered;
        bool permanent;
    };
    const QList<Row> rows = {
        {nullptr, nullptr, 0, 0, true, false},  // no lists: silence delivers
        {nullptr, nullptr, 0, 1, true, false},
        {"ack", nullptr, 1, 1, true, false},
        {"ack", nullptr, 1, 0, false, false},   // not found: a failed attempt
        {"ack|ok", "nak", 2, 2, true, false},
        {"ack|ok", "nak", 2, 3, false, true},   // an error text: for good
        {"ack|ok", "nak", 2, 0, false, false},
        {nullptr, "nak", 0, 1, false, true},    // only errors: never delivered
        {nullptr, "nak", 0, 0, false, false},
        {"|", "nak", 0, 1, false, true},        // a success list of no items
    };
    for (const Row& r : rows) {
        const TemplateSettings ts = serialTexts(r.success, r.error);
        const ResponseKit::Verdict v = ResponseKit::StreamVerdict(ts, r.successCount, r.result, ResponseKit::RawSerialKeys);
        EXPECT_EQ(v.success, r.delivered) << (r.success ? r.success : "-") << " " << r.result;
        EXPECT_EQ(v.permanent, r.permanent) << (r.success ? r.success : "-") << " " << r.result;
        EXPECT_EQ(ResponseKit::ResponseTextsSet(ts, ResponseKit::RawSerialKeys), r.success || r.error);
        EXPECT_FALSE(ResponseKit::ResponseTextsSet(ts));
    }
}

}  // namespace
