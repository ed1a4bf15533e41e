// The text layouts an HTTP carrier's body pattern is written in: entry lists (D name D value D),
// the last-delimiter and blank-line splits, and value marks that keep a macro's value out of those
// parses (a delimiter, CR, LF, "%" or "\" in a value stays private until the parse is done, so a
// sender cannot add an entry, header or macro); the header rules and the censoring of
// credential-like names for log lines. Pure text work: nothing throws, nothing is logged.
#pragma once
#include <QList>
#include <QPair>
#include <QString>

namespace HttpEntries {

using Entry = QPair<QString, QString>;

// The marks of one delimiter: mark() is the value filter of the body
// pattern, unmark() gives a parsed piece its real characters back.
class ValueMarks {
public:
    explicit ValueMarks(const QString& delimiter);
    QString mark(const QString& value) const;
    QString unmark(const QString& text) const;

private:
    QString special_;  // special_[i] is marked as U+FDD0 + i
};

// Blanks, tabs, CR and LF off both ends.
QString TrimEntry(const QString& text);
// The entries of text, trimmed and still marked (the caller unmarks each
// name and value); entries with an empty name are left out.
QList<Entry> EntryList(const QString& text, const QString& delimiter);
// The text before the last delimiter (empty when there is none or it is the
// first character) and after it (the whole text when there is none); both
// trimmed, still marked.
QPair<QString, QString> LastDelimiterSplit(const QString& text, const QString& delimiter);
// The parts before and after the first CR LF CR LF (found: false, before is
// the whole text), both trimmed, still marked.
struct BlankLineParts {
    bool found = false;
    QString before, after;
};
BlankLineParts BlankLineSplit(const QString& text);

// An RFC 7230 token that is not one of the headers the client itself
// writes (Host, Content-Length, Transfer-Encoding, Connection).
bool HeaderNameAllowed(const QString& name);
// CR, LF and NUL as blanks: a value cannot start a header of its own.
QString HeaderValue(const QString& value);
// value, or "(CENSORED)" when name looks like a credential.
QString Shown(const QString& name, const QString& value);

}  // namespace HttpEntries
