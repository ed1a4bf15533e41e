// The verdict on a modem's answer to a submitted SMS, from complete lines only: a line that merely
// echoes a sent text line is excused once, as are "> " prompts and unsolicited +CMTI:, +CDS: and
// RING lines. "+CMGS: n" or OK (V0 "0") delivers; ERROR, "+CMS ERROR..." and "+CME ERROR..." (V0
// "4") fail; for the "sms" command form only "SMS message sent" delivers. Anything else leaves
// the verdict pending until the caller's deadline.
#pragma once

#include <QByteArray>
#include <QList>

class GsmLineClassifier {
public:
    enum class Verdict { Pending, Delivered, Failed };

    // sentText: the bytes written for the packet (its lines are the echo to
    // excuse); commandForm: the "sms" command's own answer is awaited.
    GsmLineClassifier(const QByteArray& sentText, bool commandForm);

    // The verdict on everything received since the packet was written.
    Verdict Classify(const QByteArray& received) const;

private:
    QList<QByteArray> sentLines_;
    bool commandForm_;
};
