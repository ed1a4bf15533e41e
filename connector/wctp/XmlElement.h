// The connector's small XML writer and reader for WCTP documents: one element
// record at a time. XmlElementToText writes a record as text; ParseXml takes
// the first element out of a text and leaves the caller its content, so a
// document is walked down level by level. Neither side decodes or encodes
// character references (callers escape first), and the reader never throws:
// it hands back the record as far as it was read.
#pragma once

#include <QString>

struct XmlElement {
    static constexpr int MaxAttributes = 100;
    QString Name;
    // Slots 1 to AttributeCount hold the attributes; slot 0 stays empty.
    QString AttributeName[MaxAttributes + 1];
    QString AttributeValue[MaxAttributes + 1];
    qint32 AttributeCount = 0;
    QString Text;
};

namespace mdlDial {

QString XmlElementToText(const XmlElement& element, bool lineBreak);
XmlElement ParseXml(QString& text);

// The reader's inner steps; positions are 1-based and 0 means "no match".
QString NormalizeWhitespace(QString& text);
QString StripXmlComments(QString& text);
qint32 WildcardMatch(QString& pattern, const QString& text, QString& matched);
qint32 WildcardMatchChars(const QString& pattern, const QString& text, QString& matched);

} // namespace mdlDial
