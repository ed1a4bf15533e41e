// The record servers' text tests: required texts (each item escape-decoded;
// an empty item never occurs) in any or all form, and the printable-ASCII
// filter that keeps TAB, LF and CR. Pure; nothing raises.
#pragma once

#include <QString>
#include <QStringList>

namespace RecordText {

bool ContainsAny(const QString& text, const QStringList& items);
bool ContainsAll(const QString& text, const QStringList& items);
QString StripNonAsciiText(const QString& text);
// The operator rule: "OR" any, "AND" all, anything else lets nothing pass;
// an empty list passes everything.
bool PassesRequired(const QString& text, const QStringList& items, const QString& op);

}  // namespace RecordText
