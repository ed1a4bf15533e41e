/*
 * Parses the "[Server]" section once, in the constructor, into a hash of lower-case keys, and the
 * readers answer from that hash without touching the file again. Values stay text until asked for:
 * ReadNumber and ReadFlag convert on each call through ParseNumber and fall back to the caller's
 * default when the key is absent or its text is no number. DecodeCharCodes stands apart and is
 * applied by callers that want escapes resolved, since the readers return them as written.
 */
#include "servers/common/ProfileIni.h"

#include "shared/files/OwnFolder.h"

#include "shared/text/Cp1252.h"
#include "shared/text/ZlText.h"

#include <QFile>

namespace {

constexpr int kMaxValue = 2047;

QString unquote(QString value)
{
    // The size test keeps a lone quote, which both starts and ends the text, from being taken for
    // a pair. Mixed quotes stay as they are.
    if (value.size() >= 2 && ((value.startsWith(QLatin1Char('"')) && value.endsWith(QLatin1Char('"'))) ||
                              (value.startsWith(QLatin1Char('\'')) && value.endsWith(QLatin1Char('\'')))))
        value = value.mid(1, value.size() - 2);
    return value;
}

}  // namespace

ProfileIni::ProfileIni(const QString& path)
{
    // The settings choose the folders a server writes into and the filter it
    // runs: believed only from a file the family takes as its own, in the
    // program folder as the program rule holds it.
    QByteArray bytes;
    if (!OwnFolder::ReadOwnFile(path, OwnFolder::Rule::Family, bytes, &refusal_))
        return;
    exists_ = true;
    const QString text = Cp1252::decodeOutside(bytes);
    bool inServer = false;
    for (QString line : text.split(QLatin1Char('\n'))) {
        line = line.trimmed();
        if (line.isEmpty() || line.startsWith(QLatin1Char(';')))
            continue;
        if (line.startsWith(QLatin1Char('[')) && line.endsWith(QLatin1Char(']'))) {
            // Blanks inside the brackets are dropped, so "[ server ]" counts too. Each header sets
            // the flag anew, so a second "[Server]" section adds to the first.
            inServer = line.mid(1, line.size() - 2).trimmed().compare(QLatin1String("Server"), Qt::CaseInsensitive) == 0;
            continue;
        }
        const qsizetype eq = line.indexOf(QLatin1Char('='));
        // A line without "=" (-1) or with nothing before it (0) has no key and is passed over.
        if (!inServer || eq <= 0)
            continue;
        const QString key = line.left(eq).trimmed().toLower();
        if (values_.contains(key))
            continue;  // the first line of a key wins, as the profile reader's did
        // Trimming comes before unquoting, so blanks inside quotes survive: key = " a " keeps
        // both. The quotes are gone before the cut and don't count towards the limit.
        values_.insert(key, ZlText::CutChars(unquote(line.mid(eq + 1).trimmed()), kMaxValue));
    }
}

bool ProfileIni::Has(const QString& key) const { return values_.contains(key.toLower()); }

QString ProfileIni::ReadString(const QString& key, const QString& def) const
{
    return values_.value(key.toLower(), def);
}

bool ProfileIni::ParseNumber(const QString& text, qint64& value) { return ParseWhole(text.trimmed(), false, value); }

bool ProfileIni::ParseWhole(const QString& text, bool xIsHex, qint64& value)
{
    QString t = text;
    bool negative = false;
    if (t.startsWith(QLatin1Char('-')) || t.startsWith(QLatin1Char('+'))) {
        negative = t.startsWith(QLatin1Char('-'));
        t = t.mid(1);
    }
    int base = 10;
    if (t.startsWith(QLatin1String("0x"), Qt::CaseInsensitive)) {
        base = 16;
        t = t.mid(2);
    } else if (t.startsWith(QLatin1Char('$')) || (xIsHex && t.startsWith(QLatin1Char('x'), Qt::CaseInsensitive))) {
        base = 16;
        t = t.mid(1);
    }
    if (t.isEmpty())
        return false;
    // Checked by hand because toLongLong would itself accept a second sign or prefix: "--5" and
    // "0x0x10" stop here.
    for (QChar c : t) {
        const char16_t u = c.unicode();
        const bool dec = u >= '0' && u <= '9';
        const bool hex = dec || (u >= 'a' && u <= 'f') || (u >= 'A' && u <= 'F');
        if (base == 10 ? !dec : !hex)
            return false;
    }
    bool ok = false;
    const qint64 v = t.toLongLong(&ok, base);
    // Digits too large for 64 bits end here, with value left untouched.
    if (!ok)
        return false;
    value = negative ? -v : v;
    return true;
}

qint64 ProfileIni::ReadNumber(const QString& key, qint64 def) const
{
    qint64 v = 0;
    return Has(key) && ParseNumber(ReadString(key), v) ? v : def;
}

bool ProfileIni::ReadFlag(const QString& key, bool def) const
{
    qint64 v = 0;
    return Has(key) && ParseNumber(ReadString(key), v) ? v != 0 : def;
}

QString ProfileIni::ReadFolder(const QString& key, const QString& def) const
{
    // The default goes through the same rule, so "out" comes back as "out/" whether read or
    // defaulted.
    QString v = ReadString(key, def);
    if (!v.endsWith(QLatin1Char('/')))
        v += QLatin1Char('/');
    return v;
}

QString DecodeCharCodes(const QString& text)
{
    QString out = text;
    qsizetype at = out.indexOf(QLatin1Char('\\'));
    while (at >= 0) {
        // Three characters must follow the backslash; "\065" at the very end just fits (0 + 3 <
        // 4).
        if (at + 3 >= out.size())
            break;
        const QString digits = out.mid(at + 1, 3);
        const auto digit = [](QChar c) { return c.unicode() >= '0' && c.unicode() <= '9'; };
        if (!digit(digits.at(0)) || !digit(digits.at(1)) || !digit(digits.at(2)))
            break;
        const int code = digits.toInt();
        if (code > 255) {
            at = out.indexOf(QLatin1Char('\\'), at + 4);
            continue;
        }
        out.replace(at, 4, Cp1252::charOf(static_cast<unsigned char>(code)));
        // Searching on after the new character keeps a decoded backslash from starting another
        // escape: "\092065" ends as "\065", not "A".
        at = out.indexOf(QLatin1Char('\\'), at + 1);
    }
    return out;
}
