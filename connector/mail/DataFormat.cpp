#include "connector/mail/ServerReply.h"

namespace ServerReply {

QString DataFormat(const QString& text)
{
    // A bare CR or LF would hide a line-leading "." from the stuffing and
    // let the peer see an early end of data; every line end becomes CR LF.
    QString lines;
    lines.reserve(text.size() + 8);
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (c == u'\r') {
            lines += QLatin1String("\r\n");
            if (i + 1 < text.size() && text.at(i + 1) == u'\n')
                ++i;
        } else if (c == u'\n') {
            lines += QLatin1String("\r\n");
        } else {
            lines += c;
        }
    }
    QString out;
    out.reserve(lines.size() + 8);
    bool lineStart = true;
    for (qsizetype i = 0; i < lines.size(); ++i) {
        const QChar c = lines.at(i);
        if (lineStart && c == u'.')
            out += u'.';
        out += c;
        lineStart = (c == u'\n');
    }
    return out;
}

}  // namespace ServerReply
