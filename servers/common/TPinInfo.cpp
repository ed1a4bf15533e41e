/*
 * Loads pager id ranges from a text file into three parallel lists and finds the recipient for an
 * id. GetPinInfo locates the file with findPinFile, reads it whole, cuts each line with
 * SplitCommaText and appends one field to each list, so one index names one entry in all three.
 * GetRecipient walks that index in file order and the first match wins, so a narrow range must
 * stand before a wider one. Each list locks only its single calls, so the order in which the three
 * are filled and read matters.
 */
#include "servers/common/TPinInfo.h"

#include "servers/common/ProfileIni.h"
#include "shared/files/OwnFolder.h"
#include "shared/text/Cp1252.h"


namespace {

// Tab, CR and the space all fall in 1 to 32; code 0 does not count as a blank.
bool isBlank(QChar c) { return c.unicode() >= 1 && c.unicode() <= 32; }

// A whole number: blanks first, a sign, decimal digits, or hex after "$",
// "x" or "0x".
bool readWhole(const QString& text, qint64& value)
{
    // Only spaces are skipped here, not tabs; a text of spaces alone reaches ParseWhole empty.
    qsizetype i = 0;
    while (i < text.size() && text.at(i) == QLatin1Char(' '))
        ++i;
    return ProfileIni::ParseWhole(text.mid(i), true, value);
}

// Adds 32 to A to Z only ("A" 65 becomes "a" 97); letters outside ASCII keep their case and so
// stay different in a range comparison.
QString asciiLower(const QString& text)
{
    QString out = text;
    for (QChar& c : out)
        if (c.unicode() >= 'A' && c.unicode() <= 'Z')
            c = QChar(char16_t(c.unicode() + 32));
    return out;
}

// The first name of the folder that is "PinInfo.txt" without regard to
// case, whatever stands there (the rule judges it when it is read).
QString findPinFile(const QString& folder)
{
    const OwnFolder opened(folder, OwnFolder::Rule::Family);
    // When two names differ only in case, the one listed first is taken.
    for (const QString& n : OwnFolder::EntryNamesAt(opened.Fd()))
        if (n.compare(QLatin1String("PinInfo.txt"), Qt::CaseInsensitive) == 0)
            return folder + n;
    return QString();
}

}  // namespace

// Blanks separate fields just as commas do: 100,199,"Desk, night" gives three fields, while an
// unquoted Desk night gives two.
QStringList TPinInfo::SplitCommaText(const QString& line)
{
    QStringList fields;
    qsizetype i = 0;
    const qsizetype n = line.size();
    while (i < n && isBlank(line.at(i)))
        ++i;
    while (i < n) {
        QString field;
        if (line.at(i) == QLatin1Char('"')) {
            ++i;
            while (i < n) {
                if (line.at(i) == QLatin1Char('"')) {
                    // A doubled quote inside a quoted field stands for one quote; a single one
                    // ends the field. Without a closing quote the field runs to the end of the
                    // line.
                    if (i + 1 < n && line.at(i + 1) == QLatin1Char('"')) {
                        field += QLatin1Char('"');
                        i += 2;
                        continue;
                    }
                    ++i;
                    break;
                }
                field += line.at(i++);
            }
        } else {
            // At a comma this loop takes nothing, so 1,,3 gives 1, an empty field and 3.
            while (i < n && !isBlank(line.at(i)) && line.at(i) != QLatin1Char(','))
                field += line.at(i++);
        }
        fields.append(field);
        while (i < n && isBlank(line.at(i)))
            ++i;
        if (i < n && line.at(i) == QLatin1Char(',')) {
            ++i;
            if (i >= n) {
                fields.append(QString());  // a comma at the very end adds an empty field
                break;
            }
            while (i < n && isBlank(line.at(i)))
                ++i;
        }
    }
    return fields;
}

bool TPinInfo::GetPinInfo(const QString& folder)
{
    // The old entries go before the file is looked for, so a missing or refused file leaves empty
    // lists, not stale ones.
    firstIds_.Clear();
    lastIds_.Clear();
    recipients_.Clear();
    refusal_.clear();
    const QString path = findPinFile(folder);
    if (path.isEmpty())
        return false;
    // The ids a server pages and whom for: believed only from a file the
    // family takes as its own.
    QByteArray bytes;
    if (!OwnFolder::ReadOwnFile(path, OwnFolder::Rule::Family, bytes, &refusal_))
        return false;
    const QString text = Cp1252::decodeOutside(bytes);
    QStringList lines = text.split(QLatin1Char('\n'));
    // The split leaves an empty last piece after a final line feed, and for an empty file too;
    // without this step AnyLine would count a line in an empty file.
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    for (QString line : lines) {
        if (line.endsWith(QLatin1Char('\r')))
            line.chop(1);
        // The shortest line with three filled fields has five characters, as in 1,2,3; the test
        // also makes at(0) below valid.
        if (line.size() < 5)
            continue;
        const QChar first = line.at(0);
        if (first == QLatin1Char(' ') || first == QLatin1Char('#') || first == QLatin1Char(';'))
            continue;
        const QStringList fields = SplitCommaText(line);
        // Incomplete lines are dropped whole, which keeps the three lists equally long; fields
        // after the third are ignored.
        if (fields.size() < 3 || fields.at(0).isEmpty() || fields.at(1).isEmpty() || fields.at(2).isEmpty())
            continue;
        // The recipient is appended last and its list gives GetRecipient the count, so while the
        // lists fill, a counted index already has both its ids.
        firstIds_.Add(fields.at(0));
        lastIds_.Add(fields.at(1));
        recipients_.Add(fields.at(2));
    }
    // This counts raw lines, so a file of comments only still gives true.
    if (rule_ == ResultRule::AnyLine)
        return !lines.isEmpty();
    return true;
}

QString TPinInfo::GetRecipient(const QString& id) const
{
    qint64 value = 0;
    // The id alone decides between numeric and textual comparison, once for all entries.
    const bool numeric = readWhole(id, value);
    const QString lowered = asciiLower(id);
    const qsizetype count = recipients_.Count();
    for (qsizetype i = 0; i < count; ++i) {
        try {
            const QString first = firstIds_.Get(i);
            const QString last = lastIds_.Get(i);
            const QString recipient = recipients_.Get(i);
            // An entry a reload has emptied meanwhile is passed over.
            if (recipient.isEmpty())
                continue;
            // The catch-all is tested before the length, so it takes an id of any length.
            if (first == QLatin1String("*") && last == QLatin1String("*"))
                return recipient;
            // The length must match in both modes: 0123 is not found in the range 100 to 199,
            // although its value is 123.
            if (first.size() != id.size())
                continue;
            qint64 lo = 0;
            qint64 hi = 0;
            // For a numeric id, an entry whose bounds are not numbers is no match and is not tried
            // as text. Textually, abc lies between ABA and abz, since all three are lowered first.
            if (numeric ? readWhole(first, lo) && readWhole(last, hi) && lo <= value && value <= hi
                        : asciiLower(first) <= lowered && lowered <= asciiLower(last))
                return recipient;
        } catch (...) {
        }
    }
    return QString();
}
