#include "shared/input/WebFormText.h"

#include "shared/text/Cp1252.h"

namespace WebFormText {

namespace {

bool IsMessageLine(const QByteArray& bytes, qsizetype at)
{
    return bytes.size() - at >= 4 && bytes.mid(at, 4).toLower() == "msg=";
}

}  // namespace

QString DecodeField(const QByteArray& bytes) { return Cp1252::decodeOutside(bytes); }

QByteArray EncodeFile(const QString& text) { return text.toUtf8(); }

QString DecodeFile(const QByteArray& bytes)
{
    QString text;
    text.reserve(bytes.size());
    qsizetype at = 0;
    // CR LF is the same two bytes in both code pages and inside no character
    // of either, so the lines can be cut before they are read.
    while (at < bytes.size() && !IsMessageLine(bytes, at)) {
        const qsizetype end = bytes.indexOf("\r\n", at);
        if (end < 0)
            break;
        text += DecodeField(bytes.mid(at, end - at)) + QStringLiteral("\r\n");
        at = end + 2;
    }
    text += DecodeField(bytes.mid(at));
    return text;
}

}  // namespace WebFormText
