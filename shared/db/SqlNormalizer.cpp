#include "shared/db/SqlNormalizer.h"

#include <QRegularExpression>
#include <QSet>

namespace SqlNormalizer {

namespace {

bool isWordStart(QChar c) { return c.isLetter() || c == QLatin1Char('_'); }
bool isWordChar(QChar c) { return c.isLetterOrNumber() || c == QLatin1Char('_') || c == QLatin1Char('$'); }

const QRegularExpression& dateLiteralPattern()
{
    // Jet's #month/day/year[ hour:minute[:second]]# and the ISO order.
    static const QRegularExpression re(QStringLiteral(
        "^#\\s*(?:(\\d{1,2})/(\\d{1,2})/(\\d{4})|(\\d{4})-(\\d{1,2})-(\\d{1,2}))"
        "(?:\\s+(\\d{1,2}):(\\d{1,2})(?::(\\d{1,2}))?)?\\s*#$"));
    return re;
}

}  // namespace

QList<Token> Tokenize(const QString& sql)
{
    QList<Token> out;
    const int n = sql.size();
    int i = 0;
    auto push = [&](Token::Kind k, int from, int to) { out.append(Token{k, sql.mid(from, to - from)}); };
    while (i < n) {
        const QChar c = sql[i];
        const int start = i;
        if (c.isSpace()) {
            while (i < n && sql[i].isSpace())
                ++i;
            push(Token::Space, start, i);
        } else if (c == QLatin1Char('-') && i + 1 < n && sql[i + 1] == QLatin1Char('-')) {
            while (i < n && sql[i] != QLatin1Char('\n'))
                ++i;
            push(Token::Space, start, i);
        } else if (c == QLatin1Char('/') && i + 1 < n && sql[i + 1] == QLatin1Char('*')) {
            const int end = sql.indexOf(QLatin1String("*/"), i + 2);
            i = end < 0 ? n : end + 2;
            push(Token::Space, start, i);
        } else if (c == QLatin1Char('\'') || c == QLatin1Char('"')) {
            // A doubled quote stays inside; an unclosed literal runs to the end.
            ++i;
            while (i < n) {
                if (sql[i] == c) {
                    if (i + 1 < n && sql[i + 1] == c) {
                        i += 2;
                        continue;
                    }
                    ++i;
                    break;
                }
                ++i;
            }
            push(c == QLatin1Char('\'') ? Token::String : Token::Quoted, start, i);
        } else if (c == QLatin1Char('[')) {
            const int end = sql.indexOf(QLatin1Char(']'), i + 1);
            i = end < 0 ? n : end + 1;
            push(Token::Bracketed, start, i);
        } else if (c == QLatin1Char('#')) {
            const int end = sql.indexOf(QLatin1Char('#'), i + 1);
            if (end > 0 && dateLiteralPattern().match(sql.mid(i, end - i + 1)).hasMatch()) {
                i = end + 1;
                push(Token::DateLit, start, i);
            } else {
                ++i;
                push(Token::Other, start, i);
            }
        } else if (c.isDigit() || (c == QLatin1Char('.') && i + 1 < n && sql[i + 1].isDigit())) {
            while (i < n && (sql[i].isDigit() || sql[i] == QLatin1Char('.')))
                ++i;
            if (i < n && (sql[i] == QLatin1Char('e') || sql[i] == QLatin1Char('E'))) {
                int j = i + 1;
                if (j < n && (sql[j] == QLatin1Char('+') || sql[j] == QLatin1Char('-')))
                    ++j;
                if (j < n && sql[j].isDigit()) {
                    i = j;
                    while (i < n && sql[i].isDigit())
                        ++i;
                }
            }
            push(Token::Number, start, i);
        } else if (isWordStart(c)) {
            while (i < n && isWordChar(sql[i]))
                ++i;
            push(Token::Word, start, i);
        } else if (c == QLatin1Char('(')) {
            ++i;
            push(Token::LParen, start, i);
        } else if (c == QLatin1Char(')')) {
            ++i;
            push(Token::RParen, start, i);
        } else if (c == QLatin1Char(',')) {
            ++i;
            push(Token::Comma, start, i);
        } else if (c == QLatin1Char(';')) {
            ++i;
            push(Token::Semicolon, start, i);
        } else {
            // Two-character operators stay one token so that "||" is never
            // mistaken for two halves of something else.
            static const QSet<QString> twoChar = {QStringLiteral("<>"), QStringLiteral("<="), QStringLiteral(">="),
                                                  QStringLiteral("!="), QStringLiteral("||"), QStringLiteral("::")};
            if (i + 1 < n && twoChar.contains(sql.mid(i, 2)))
                i += 2;
            else
                ++i;
            push(Token::Other, start, i);
        }
    }
    return out;
}

QString StringValue(const Token& t)
{
    QString s = t.text;
    if (s.size() >= 2 && s.endsWith(QLatin1Char('\'')))
        s = s.mid(1, s.size() - 2);
    else
        s = s.mid(1);
    return s.replace(QLatin1String("''"), QLatin1String("'"));
}

QString IdentifierName(const Token& t)
{
    if (t.kind == Token::Bracketed)
        return t.text.mid(1, t.text.size() - 2).toLower();
    if (t.kind == Token::Quoted)
        return t.text.mid(1, t.text.size() - 2).replace(QLatin1String("\"\""), QLatin1String("\"")).toLower();
    return t.text.toLower();
}

namespace {

class Normalizer {
public:
    Normalizer(const QList<Token>& tokens, SqlEngine engine) : t_(tokens), engine_(engine) {}

    QString run() { return scope(0, t_.size()); }

private:
    const QList<Token>& t_;
    SqlEngine engine_;
    // Every scope's result by its token range: a call that turns out not to
    // be translatable is read again as plain parentheses, and without this
    // each level of nested calls would normalise everything inside it twice.
    QHash<qint64, QString> scopes_;

    bool is(int i, Token::Kind k) const { return i >= 0 && i < t_.size() && t_[i].kind == k; }
    bool isWord(int i, const char* w) const
    {
        return is(i, Token::Word) && t_[i].text.compare(QLatin1String(w), Qt::CaseInsensitive) == 0;
    }
    int skipSpace(int i, int end) const
    {
        while (i < end && t_[i].kind == Token::Space)
            ++i;
        return i;
    }
    // Index of the ")" matching the "(" at open, or end when unmatched.
    int matching(int open, int end) const
    {
        int depth = 0;
        for (int i = open; i < end; ++i) {
            if (t_[i].kind == Token::LParen)
                ++depth;
            else if (t_[i].kind == Token::RParen && --depth == 0)
                return i;
        }
        return end;
    }

    // The arguments of a call whose "(" is at open and ")" at close, each
    // normalised as a scope of its own.
    QStringList arguments(int open, int close)
    {
        QStringList args;
        int depth = 0;
        int from = open + 1;
        for (int i = open + 1; i < close; ++i) {
            if (t_[i].kind == Token::LParen)
                ++depth;
            else if (t_[i].kind == Token::RParen)
                --depth;
            else if (t_[i].kind == Token::Comma && depth == 0) {
                args << scope(from, i).trimmed();
                from = i + 1;
            }
        }
        const QString last = scope(from, close).trimmed();
        if (!last.isEmpty() || !args.isEmpty())
            args << last;
        return args;
    }

    static QString quoteIdentifier(const QString& name)
    {
        QString n = name.toLower();
        n.replace(QLatin1Char('"'), QLatin1String("\"\""));
        return QLatin1Char('"') + n + QLatin1Char('"');
    }

    static QString dateText(const QString& lit)
    {
        const auto m = dateLiteralPattern().match(lit);
        const bool us = !m.captured(1).isEmpty();
        const int year = (us ? m.captured(3) : m.captured(4)).toInt();
        const int month = (us ? m.captured(1) : m.captured(5)).toInt();
        const int day = (us ? m.captured(2) : m.captured(6)).toInt();
        const int h = m.captured(7).toInt(), mi = m.captured(8).toInt(), s = m.captured(9).toInt();
        return QStringLiteral("'%1-%2-%3 %4:%5:%6'")
            .arg(year, 4, 10, QLatin1Char('0'))
            .arg(month, 2, 10, QLatin1Char('0'))
            .arg(day, 2, 10, QLatin1Char('0'))
            .arg(h, 2, 10, QLatin1Char('0'))
            .arg(mi, 2, 10, QLatin1Char('0'))
            .arg(s, 2, 10, QLatin1Char('0'));
    }

    // Jet's LIKE pattern in the engine's form: * and ? are the wildcards,
    // %, _ and the escape character itself are plain characters.
    static QString likePattern(const Token& t)
    {
        const QString body = t.text.mid(1, t.text.size() - 2);
        QString out;
        for (QChar c : body) {
            if (c == QLatin1Char('*'))
                out += QLatin1Char('%');
            else if (c == QLatin1Char('?'))
                out += QLatin1Char('_');
            else if (c == QLatin1Char('%') || c == QLatin1Char('_') || c == QLatin1Char('\\'))
                out += QLatin1Char('\\') + c;
            else
                out += c;
        }
        return QLatin1Char('\'') + out + QLatin1String("' ESCAPE '\\'");
    }

    QString clock() const
    {
        return engine_ == SqlEngine::Postgres ? QStringLiteral("LOCALTIMESTAMP(0)")
                                              : QStringLiteral("datetime('now','localtime')");
    }

    // A call of one of Jet's functions; returns false when the name is not
    // one, or the call does not have the form the translation needs.
    bool function(int& i, int end, QString& out)
    {
        const QString name = t_[i].text.toLower();
        static const QSet<QString> known = {QStringLiteral("now"),   QStringLiteral("getdate"), QStringLiteral("dateadd"),
                                            QStringLiteral("iif"),   QStringLiteral("nz"),      QStringLiteral("isnull"),
                                            QStringLiteral("lcase"), QStringLiteral("ucase")};
        if (!known.contains(name))
            return false;
        const int open = skipSpace(i + 1, end);
        if (!is(open, Token::LParen))
            return false;
        const int close = matching(open, end);
        if (close >= end)
            return false;

        if (name == QLatin1String("lcase") || name == QLatin1String("ucase")) {
            out += name == QLatin1String("lcase") ? QStringLiteral("LOWER") : QStringLiteral("UPPER");
            ++i;  // the parentheses are handled as a scope of their own
            return true;
        }
        if (name == QLatin1String("now") || name == QLatin1String("getdate")) {
            if (skipSpace(open + 1, close) != close)
                return false;
            out += clock();
            i = close + 1;
            return true;
        }
        if (name == QLatin1String("dateadd")) {
            // The unit is the one double-quoted token that is not a name.
            const int u = skipSpace(open + 1, close);
            if (!is(u, Token::Quoted) && !is(u, Token::String))
                return false;
            const QString unit = t_[u].text.mid(1, t_[u].text.size() - 2).toLower();
            static const QHash<QString, QString> units = {{QStringLiteral("s"), QStringLiteral("second")},
                                                          {QStringLiteral("n"), QStringLiteral("minute")},
                                                          {QStringLiteral("h"), QStringLiteral("hour")},
                                                          {QStringLiteral("d"), QStringLiteral("day")}};
            if (!units.contains(unit))
                return false;
            const int comma = skipSpace(u + 1, close);
            if (!is(comma, Token::Comma))
                return false;
            const QStringList rest = arguments(comma, close);
            if (rest.size() != 2)
                return keepCall(i, open, close, out);
            if (engine_ == SqlEngine::Postgres)
                out += QStringLiteral("(CAST(%1 AS TIMESTAMP) + (%2) * INTERVAL '1 %3')")
                           .arg(rest[1], rest[0], units[unit]);
            else
                out += QStringLiteral("datetime(%1, (%2) || ' %3s')").arg(rest[1], rest[0], units[unit]);
            i = close + 1;
            return true;
        }
        const QStringList args = arguments(open, close);
        if (name == QLatin1String("iif")) {
            if (args.size() != 3)
                return keepCall(i, open, close, out);
            out += QStringLiteral("CASE WHEN %1 THEN %2 ELSE %3 END").arg(args[0], args[1], args[2]);
        } else if (name == QLatin1String("nz")) {
            if (args.size() == 1)
                out += QStringLiteral("COALESCE(%1, '')").arg(args[0]);
            else if (args.size() == 2)
                out += QStringLiteral("COALESCE(%1, %2)").arg(args[0], args[1]);
            else
                return keepCall(i, open, close, out);
        } else {  // isnull: Jet's test with one argument, SQL Server's default with two
            if (args.size() == 1)
                out += QStringLiteral("(%1 IS NULL)").arg(args[0]);
            else if (args.size() == 2)
                out += QStringLiteral("COALESCE(%1, %2)").arg(args[0], args[1]);
            else
                return keepCall(i, open, close, out);
        }
        i = close + 1;
        return true;
    }

    // A call of a known name with arguments the translation does not take
    // stays as written, each argument normalised alone. Read as one scope,
    // its parentheses could have a TOP turned into a subquery that takes
    // some of the commas inside it; the next pass would then count other
    // arguments and translate the call after all.
    bool keepCall(int& i, int open, int close, QString& out)
    {
        for (int k = i; k < open; ++k)
            out += t_[k].text;
        out += QLatin1Char('(');
        int depth = 0;
        int from = open + 1;
        for (int k = open + 1; k < close; ++k) {
            if (t_[k].kind == Token::LParen)
                ++depth;
            else if (t_[k].kind == Token::RParen)
                --depth;
            else if (t_[k].kind == Token::Comma && depth == 0) {
                out += scope(from, k) + t_[k].text;
                from = k + 1;
            }
        }
        out += scope(from, close) + QLatin1Char(')');
        i = close + 1;
        return true;
    }

    // A TOP n of one SELECT of a UNION (INTERSECT, EXCEPT) limits that
    // SELECT only, which a LIMIT at the end of the whole would not: the
    // SELECT from member on becomes a subquery with its own LIMIT.
    static void limitMember(QString& out, qsizetype member, const QString& limit)
    {
        if (limit.isEmpty() || member < 0)
            return;
        qsizetype k = out.size();
        while (k > member && out[k - 1].isSpace())
            --k;
        const QString select = out.mid(member, k - member);
        out.replace(member, k - member,
                    QStringLiteral("SELECT * FROM (") + select + QStringLiteral(" LIMIT ") + limit +
                        QStringLiteral(") AS \"zl_top\""));
    }

    static void appendLimit(QString& out, const QString& limit)
    {
        if (limit.isEmpty())
            return;
        int k = out.size();
        while (k > 0 && out[k - 1].isSpace())
            --k;
        out.insert(k, QStringLiteral(" LIMIT ") + limit);
    }

    // One scope: the whole text or the inside of one pair of parentheses.
    // A TOP n of the scope's SELECT becomes LIMIT n at the scope's end.
    QString scope(int from, int end)
    {
        const qint64 range = (qint64(from) << 32) | quint32(end);
        const auto known = scopes_.constFind(range);
        if (known != scopes_.constEnd())
            return known.value();
        const QString out = scopeOnce(from, end);
        scopes_.insert(range, out);
        return out;
    }

    // The end of one statement of the scope: its SELECT's TOP n is a LIMIT
    // at the end, or of that SELECT alone in a compound one. A SELECT that
    // an unclosed "(" runs into is not wrapped: the subquery's ")" would
    // close that "(" for the next pass, which would then read other text.
    static void endStatement(QString& out, QString& limit, qsizetype& member, bool& compound, bool unclosed)
    {
        if (compound && !unclosed)
            limitMember(out, member, limit);
        else
            appendLimit(out, limit);
        limit.clear();
        member = -1;
        compound = false;
    }

    QString scopeOnce(int from, int end)
    {
        QString out;
        QString limit;
        qsizetype member = -1;  // where the statement's current SELECT begins in out
        bool compound = false;
        bool unclosed = false;  // a "(" without its ")" ran to the scope's end
        for (int i = from; i < end;) {
            const Token& tok = t_[i];
            switch (tok.kind) {
            case Token::Bracketed:
                out += quoteIdentifier(tok.text.mid(1, tok.text.size() - 2));
                ++i;
                break;
            case Token::Quoted:
                out += quoteIdentifier(tok.text.mid(1, tok.text.size() - 2).replace(QLatin1String("\"\""), QLatin1String("\"")));
                ++i;
                break;
            case Token::DateLit:
                out += dateText(tok.text);
                ++i;
                break;
            case Token::LParen: {
                const int close = matching(i, end);
                out += QLatin1Char('(') + scope(i + 1, close);
                if (close < end)
                    out += QLatin1Char(')');
                else
                    unclosed = true;
                i = close + 1;
                break;
            }
            case Token::Semicolon:
                endStatement(out, limit, member, compound, unclosed);
                out += tok.text;
                ++i;
                break;
            case Token::Other:
                out += tok.text == QLatin1String("&") ? QStringLiteral("||") : tok.text;
                ++i;
                break;
            case Token::Word: {
                if (isWord(i, "true") || isWord(i, "false")) {
                    out += tok.text.toUpper();
                    ++i;
                } else if (isWord(i, "union") || isWord(i, "intersect") || isWord(i, "except")) {
                    limitMember(out, member, limit);
                    limit.clear();
                    member = -1;
                    compound = true;
                    out += tok.text;
                    ++i;
                } else if (isWord(i, "select")) {
                    if (member < 0)
                        member = out.size();
                    out += tok.text;
                    ++i;
                    int j = skipSpace(i, end);
                    if (isWord(j, "distinct") || isWord(j, "distinctrow") || isWord(j, "all")) {
                        for (; i <= j; ++i)
                            out += t_[i].text;
                        j = skipSpace(i, end);
                    }
                    if (isWord(j, "top")) {
                        const int num = skipSpace(j + 1, end);
                        // A second TOP right after the first is no form of
                        // Jet's: both stay as written for the engine to
                        // judge, so that a second pass finds the same text.
                        if (is(num, Token::Number) && !isWord(skipSpace(num + 1, end), "top")) {
                            limit = t_[num].text;
                            i = num + 1;  // the blank before TOP stays, the one after the number goes
                            if (is(i, Token::Space) && !out.isEmpty() && out.back().isSpace())
                                ++i;
                        }
                    }
                } else if (isWord(i, "like")) {
                    out += tok.text;
                    ++i;
                    const int lit = skipSpace(i, end);
                    if (is(lit, Token::String) && !isWord(skipSpace(lit + 1, end), "escape")) {
                        for (; i < lit; ++i)
                            out += t_[i].text;
                        out += likePattern(t_[lit]);
                        i = lit + 1;
                    }
                } else if (!function(i, end, out)) {
                    out += tok.text;
                    ++i;
                }
                break;
            }
            default:
                out += tok.text;
                ++i;
                break;
            }
        }
        endStatement(out, limit, member, compound, unclosed);
        return out;
    }
};

}  // namespace

QString Normalize(const QString& sql, SqlEngine engine)
{
    const QList<Token> tokens = Tokenize(sql);
    return Normalizer(tokens, engine).run();
}

int StatementCount(const QString& sql)
{
    int count = 0;
    bool content = false;
    for (const Token& t : Tokenize(sql)) {
        if (t.kind == Token::Semicolon) {
            if (content)
                ++count;
            content = false;
        } else if (t.kind != Token::Space) {
            content = true;
        }
    }
    return count + (content ? 1 : 0);
}

namespace {

bool secretColumn(const QString& name)
{
    static const QSet<QString> names = {QStringLiteral("password"), QStringLiteral("tempdata1"),
                                        QStringLiteral("tempdata2"), QStringLiteral("dun_password")};
    return names.contains(name);
}

QString maskAuthLines(const QString& literal)
{
    static const QRegularExpression re(QStringLiteral("((?:^|\\n)[ \\t]*Auth\\w*[ \\t]*=)[^\\r\\n']*"),
                                       QRegularExpression::CaseInsensitiveOption);
    QString s = literal;
    return s.replace(re, QStringLiteral("\\1***"));
}

bool isIdentifier(const Token& t)
{
    return t.kind == Token::Bracketed || t.kind == Token::Quoted || t.kind == Token::Word;
}

}  // namespace

QString MaskSecrets(const QString& sql)
{
    QList<Token> t = Tokenize(sql);
    const QString stars = QStringLiteral("'***'");
    auto next = [&](int i) {
        ++i;
        while (i < t.size() && t[i].kind == Token::Space)
            ++i;
        return i;
    };
    // name = 'literal' (UPDATE ... SET and WHERE).
    for (int i = 0; i < t.size(); ++i) {
        if (!isIdentifier(t[i]) || !secretColumn(IdentifierName(t[i])))
            continue;
        const int eq = next(i);
        if (eq < t.size() && t[eq].text == QLatin1String("=")) {
            const int lit = next(eq);
            if (lit < t.size() && t[lit].kind == Token::String)
                t[lit].text = stars;
        }
    }
    // INSERT INTO table (columns) VALUES (literals): by position.
    for (int i = 0; i < t.size(); ++i) {
        if (!(t[i].kind == Token::Word && t[i].text.compare(QLatin1String("insert"), Qt::CaseInsensitive) == 0))
            continue;
        int j = i;
        while (j < t.size() && t[j].kind != Token::LParen)
            ++j;
        QList<bool> secret;
        for (++j; j < t.size() && t[j].kind != Token::RParen; ++j)
            if (isIdentifier(t[j]))
                secret << secretColumn(IdentifierName(t[j]));
        while (j < t.size() && t[j].kind != Token::LParen)
            ++j;
        int pos = 0, depth = 0;
        for (++j; j < t.size(); ++j) {
            if (t[j].kind == Token::LParen)
                ++depth;
            else if (t[j].kind == Token::RParen && depth-- == 0)
                break;
            else if (t[j].kind == Token::Comma && depth == 0)
                ++pos;
            else if (t[j].kind == Token::String && pos < secret.size() && secret[pos])
                t[j].text = stars;
        }
    }
    QString out;
    for (const Token& tok : t)
        out += tok.kind == Token::String ? maskAuthLines(tok.text) : tok.text;
    return out;
}

}  // namespace SqlNormalizer
