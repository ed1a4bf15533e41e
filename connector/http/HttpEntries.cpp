#include "connector/http/HttpEntries.h"

#include <QRegularExpression>

namespace HttpEntries {

namespace {
constexpr char16_t kFirstMark = 0xFDD0;
constexpr char16_t kLastMark = 0xFDEF;
bool isMark(QChar c) { return c.unicode() >= kFirstMark && c.unicode() <= kLastMark; }
bool isTrimmed(QChar c) { return c == u' ' || c == u'\t' || c == u'\r' || c == u'\n'; }
}  // namespace

ValueMarks::ValueMarks(const QString& delimiter) : special_(QStringLiteral("\r\n%\\"))
{
    for (const QChar c : delimiter.isEmpty() ? QStringLiteral("|") : delimiter)
        if (!special_.contains(c) && special_.size() < kLastMark - kFirstMark + 1)
            special_ += c;
}

QString ValueMarks::mark(const QString& value) const
{
    QString out;
    out.reserve(value.size());
    for (const QChar c : value) {
        if (isMark(c)) {
            out += QChar(0xFFFD);  // a mark of the sender's would unmark into syntax
            continue;
        }
        const qsizetype i = special_.indexOf(c);
        out += i < 0 ? c : QChar(char16_t(kFirstMark + i));
    }
    return out;
}

QString ValueMarks::unmark(const QString& text) const
{
    QString out = text;
    for (QChar& c : out)
        if (isMark(c) && c.unicode() - kFirstMark < special_.size())
            c = special_.at(c.unicode() - kFirstMark);
    return out;
}

QString TrimEntry(const QString& text)
{
    qsizetype b = 0, e = text.size();
    while (b < e && isTrimmed(text.at(b)))
        ++b;
    while (e > b && isTrimmed(text.at(e - 1)))
        --e;
    return text.mid(b, e - b);
}

QList<Entry> EntryList(const QString& text, const QString& delimiter)
{
    QList<Entry> entries;
    const QString d = delimiter.isEmpty() ? QStringLiteral("|") : delimiter;
    QString rest = text;
    // The part before the next delimiter, and the rest after it (nothing
    // when no delimiter follows).
    auto take = [&](QString& piece) {
        const qsizetype at = rest.indexOf(d);
        if (at < 0) {
            piece.clear();
            rest.clear();
            return;
        }
        piece = rest.left(at);
        rest = rest.mid(at + d.size());
    };
    while (!rest.isEmpty()) {
        QString skipped, name, value;
        take(skipped);
        if (rest.isEmpty())
            break;
        take(name);
        take(value);
        name = TrimEntry(name);
        if (!name.isEmpty())
            entries.append({name, TrimEntry(value)});
    }
    return entries;
}

QPair<QString, QString> LastDelimiterSplit(const QString& text, const QString& delimiter)
{
    const QString d = delimiter.isEmpty() ? QStringLiteral("|") : delimiter;
    const qsizetype at = text.lastIndexOf(d);
    if (at < 0)
        return {QString(), TrimEntry(text)};
    return {TrimEntry(text.left(at)), TrimEntry(text.mid(at + d.size()))};
}

BlankLineParts BlankLineSplit(const QString& text)
{
    BlankLineParts p;
    const qsizetype at = text.indexOf(QStringLiteral("\r\n\r\n"));
    if (at < 0) {
        p.before = TrimEntry(text);
        return p;
    }
    p.found = true;
    p.before = TrimEntry(text.left(at));
    p.after = TrimEntry(text.mid(at + 4));
    return p;
}

bool HeaderNameAllowed(const QString& name)
{
    // Anchored at the very end: "$" alone also matches before a final line
    // break, which would then end the header line.
    static const QRegularExpression token(QRegularExpression::anchoredPattern(QStringLiteral("[!#$%&'*+.^_`|~0-9A-Za-z-]+")));
    if (!token.match(name).hasMatch())
        return false;
    for (const char* own : {"host", "content-length", "transfer-encoding", "connection"})
        if (name.compare(QLatin1String(own), Qt::CaseInsensitive) == 0)
            return false;
    return true;
}

QString HeaderValue(const QString& value)
{
    QString out = value;
    for (QChar& c : out)
        if (c == u'\r' || c == u'\n' || c == u'\0')
            c = u' ';
    return out;
}

QString Shown(const QString& name, const QString& value)
{
    static const char* const words[] = {"authorization", "cookie", "pass", "pwd",        "secret", "token",
                                        "key",           "auth",   "sig",  "credential", "session"};
    for (const char* w : words)
        if (name.contains(QLatin1String(w), Qt::CaseInsensitive))
            return QStringLiteral("(CENSORED)");
    return value;
}

}  // namespace HttpEntries
