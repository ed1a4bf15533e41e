// Message formatting of the connector: FormatMessage turns a message's stored text into the
// subject and text a delivery sends, by its merged template settings; ExpandMacros fills a
// template's %macros% from the record's fields, each value once and through the protocol's value
// filter (ready ones quote for a URL or form, XML, JSON, a POSIX shell). Nothing raises: a bad
// maximum length is ignored with one detail line, and a macro that cannot be filled stays.
#pragma once

#include "shared/db/TemplateSettings.h"

#include <QString>

#include <functional>

namespace mdlDial {

// How a macro's value is written into a template of a protocol's own syntax
// (an empty filter writes it as it is).
using MacroFilter = std::function<QString(const QString&)>;

// Reads OriginalMessage and the keys; writes DelimiterFound, Subject and
// Message, may replace Sender (From set) and RecipientId (To set), and leaves
// every pattern it expanded replaced by its expansion. filter writes the
// values into the subject and body patterns; "%Subject%" in the body pattern
// is the subject pattern's result, already filtered, and goes in as it is.
void FormatMessage(TemplateSettings& ts, const MacroFilter& filter = {});

// Replaces the macros of text (escapes decoded first), writes the result
// back into text and returns it. Only the template's own text is searched:
// every value goes in through filter and is never expanded again; the
// template's text outside its macros stays as written.
QString ExpandMacros(QString& text, const TemplateSettings& ts, const MacroFilter& filter = {});
QString ExpandMacros(const QString& text, const TemplateSettings& ts, const MacroFilter& filter = {});

// The ready value filters, each on the value's UTF-8 where bytes count.
// URL: every byte but A-Z a-z 0-9 - . _ ~ as %XX (a path segment or query
// value). Form: the same with a blank as "+" (x-www-form-urlencoded).
QString UrlEncodeValue(const QString& value);
QString FormEncodeValue(const QString& value);
// XML text or attribute value: & < > " ' as entities; the control characters
// XML 1.0 cannot carry at all are left out.
QString XmlEscapeValue(const QString& value);
// The inside of a JSON string: " \ and control characters escaped.
QString JsonEscapeValue(const QString& value);
// One whole POSIX shell word in single quotes ('it'\''s'): the template puts
// no quotes of its own around the macro. Control characters (C0, DEL, C1)
// become blanks first: typed into a terminal they would signal or edit.
QString ShellQuoteValue(const QString& value);

// The "%LongUnique%" tail: the part of the day elapsed at the given moment
// times 10^15, in plain decimal with at most 15 significant digits.
QString LongUniqueFraction(const QTime& time);

}  // namespace mdlDial
