#include "connector/mail/ServerReply.h"

#include "connector/line/TcpControl.h"
#include "shared/process/mdlZLCommonProcess.h"
#include "shared/log/mdlZLErrorLogging.h"

namespace ServerReply {

namespace {

constexpr int Connected = 7;

void logAt(const char* level, const QString& text)
{
    mdlZLErrorLogging::LogEvent(level, "monitor/disk", "general", text);
}

// 0-based index one past the line end (CR LF counts as one end), 0 when
// the line has not ended yet.
qsizetype lineEndAfter(const QString& work)
{
    qsizetype end = work.indexOf(u'\r');
    if (end < 0)
        end = work.indexOf(u'\n');
    else if (end + 1 == work.size())
        return 0;  // the LF of this CR LF may be in the next read
    else if (work.at(end + 1) == u'\n')
        ++end;
    return end < 0 ? 0 : end + 1;
}

struct Analysis {
    bool finalFound = false;
    qint32 code = 0;
};

// Takes continuation lines off the front of work (into text when given)
// until the final line is at the front, a line has not ended yet, or the
// front is no reply line at all.
Analysis analyse(QString& work, QString* text)
{
    Analysis a;
    while (work.size() > 3) {
        const QString head = work.left(3);
        if (head < QLatin1String("200") || head > QLatin1String("999"))
            return a;
        if (work.at(3) != u'-') {
            a.finalFound = true;
            qint32 code = 0;
            for (const QChar c : head) {
                if (!c.isDigit())
                    break;
                code = code * 10 + c.digitValue();
            }
            a.code = code;
            return a;
        }
        const qsizetype end = lineEndAfter(work);
        if (end == 0)
            return a;
        logAt("debug", "Received:" + work.left(end));
        if (text)
            *text += work.left(end);
        work.remove(0, end);
    }
    return a;
}

bool hasLineEnd(const QString& s) { return s.contains(u'\r') || s.contains(u'\n'); }

}  // namespace

QString GetTCPData(TcpControl& tcp)
{
    try {
        return tcp.GetData();
    } catch (...) {
        return QString();
    }
}

qint32 GetTCPResponse(TcpControl& tcp, qint32 timeoutSeconds)
{
    try {
        qint32 polls = 0;
        QString work;
        Analysis a;
        bool disconnected = false;
        while (polls < timeoutSeconds * 10 && !a.finalFound && !disconnected) {
            if (tcp.State() == Connected) {
                work += GetTCPData(tcp);
                a = analyse(work, nullptr);
                if (a.finalFound) {
                    // The rest of the final line is usually on its way.
                    work += GetTCPData(tcp);
                    if (!hasLineEnd(work)) {
                        mdlZLCommon::Pause(0.5);
                        work += GetTCPData(tcp);
                    }
                }
                mdlZLCommon::Pause(0.1);
                ++polls;
            } else {
                // A reply that came just before the peer closed is still in
                // the peek text.
                disconnected = true;
                if (!tcp.PeekText.isEmpty()) {
                    work = tcp.PeekText;
                    a = analyse(work, nullptr);
                }
            }
        }
        if (a.finalFound) {
            logAt("detail", "Received:" + work);
            return a.code;
        }
        if (tcp.State() == Connected) {
            logAt("debug", "No Response");
            return -1;
        }
        logAt("detail", "Disconnected - State: " + tcp.StateName());
        return -2;
    } catch (...) {
        return 0;
    }
}

qint32 GetTCPResponseAndText(TcpControl& tcp, qint32 timeoutSeconds, QString& replyText)
{
    replyText.clear();
    try {
        qint32 polls = 0;
        QString work;
        Analysis a;
        while (tcp.State() == Connected && polls < timeoutSeconds * 10 && !a.finalFound) {
            work += GetTCPData(tcp);
            a = analyse(work, &replyText);
            if (a.finalFound) {
                work += GetTCPData(tcp);
                if (!hasLineEnd(work)) {
                    mdlZLCommon::Pause(0.5);
                    work += GetTCPData(tcp);
                }
            }
            mdlZLCommon::Pause(0.1);
            ++polls;
        }
        replyText += work;
        if (tcp.State() == Connected) {
            if (a.finalFound) {
                logAt("detail", "Received:" + work);
                return a.code;
            }
            logAt("debug", "No Response");
            return -1;
        }
        if (a.finalFound)
            logAt("detail", "Disconnected - State: " + tcp.StateName() + "  Data: " + work);
        else
            logAt("detail", "Disconnected - State: " + tcp.StateName());
        return -2;
    } catch (...) {
        return 0;
    }
}


}  // namespace ServerReply
