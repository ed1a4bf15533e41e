#include "connector/gsm/GsmLineClassifier.h"

namespace {

QList<QByteArray> linesOf(const QByteArray& text, bool completeOnly)
{
    QList<QByteArray> lines;
    QByteArray current;
    for (const char c : text) {
        if (c == '\r' || c == '\n') {
            lines << current;
            current.clear();
        } else {
            current += c;
        }
    }
    if (!completeOnly)
        lines << current;
    return lines;
}

// A line as the modem's echo shows it: without the text-entry prompt in
// front and the SUB that ended the entry.
QByteArray echoForm(QByteArray line)
{
    while (line.startsWith("> "))
        line.remove(0, 2);
    line.replace('\x1a', QByteArray());
    return line.trimmed();
}

bool startsWithNoCase(const QByteArray& line, const char* prefix)
{
    return line.toUpper().startsWith(QByteArray(prefix));
}

}  // namespace

GsmLineClassifier::GsmLineClassifier(const QByteArray& sentText, bool commandForm) : commandForm_(commandForm)
{
    for (const QByteArray& l : linesOf(sentText, false)) {
        const QByteArray e = echoForm(l);
        if (!e.isEmpty())
            sentLines_ << e;
    }
}

GsmLineClassifier::Verdict GsmLineClassifier::Classify(const QByteArray& received) const
{
    QList<QByteArray> excusable = sentLines_;
    for (const QByteArray& raw : linesOf(received, true)) {
        const QByteArray line = echoForm(raw);
        if (line.isEmpty())
            continue;
        // The echo of a text line is the text, not an answer: "ok" or
        // "Disk ERROR" written by a user decide nothing.
        const qsizetype echo = excusable.indexOf(line);
        if (echo >= 0) {
            excusable.removeAt(echo);
            continue;
        }
        if (startsWithNoCase(line, "+CMTI:") || startsWithNoCase(line, "+CDS:") || line.toUpper() == "RING")
            continue;
        const QByteArray upper = line.toUpper();
        if (commandForm_) {
            if (upper == "SMS MESSAGE SENT")
                return Verdict::Delivered;
            if (upper == "ERROR")
                return Verdict::Failed;
            continue;
        }
        if (upper.startsWith("+CMGS:") || upper == "OK" || upper == "0")
            return Verdict::Delivered;
        if (upper == "ERROR" || upper == "4" || upper.startsWith("+CMS ERROR") || upper.startsWith("+CME ERROR"))
            return Verdict::Failed;
    }
    return Verdict::Pending;
}
