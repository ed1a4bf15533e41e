#include "connector/core/MessageFormat.h"

#include "shared/db/mdlDatabase.h"
#include "shared/text/mdlZLCommonDates.h"
#include "shared/net/mdlZLCommonNet.h"
#include "shared/text/mdlZLCommonRegional.h"
#include "shared/text/Cp1252.h"
#include "shared/text/mdlZLCommonText.h"
#include "shared/log/mdlZLErrorLogging.h"
#include "shared/text/ZlText.h"

#include <QCoreApplication>
#include <QStringList>

#include <cmath>
#include <functional>
#include <limits>
#include <optional>

namespace mdlDial {

namespace {

const QString kTab = QStringLiteral("\t");

// A maximum length: a whole number of 0 or more. Anything else is treated as
// not set, with one detail line, instead of failing the message every time.
std::optional<qsizetype> maxChars(const TemplateText& key, const char* keyName)
{
    if (!key.Set)
        return std::nullopt;
    const QString t = key.Value.trimmed();
    bool digits = !t.isEmpty();
    for (QChar c : t)
        digits = digits && c >= u'0' && c <= u'9';
    if (!digits) {
        mdlZLErrorLogging::LogEvent(QStringLiteral("detail"), QStringLiteral("monitor/disk"),
                                    QStringLiteral("general"),
                                    QStringLiteral("Ignoring ") + QLatin1String(keyName) +
                                        QStringLiteral(": not a whole number of 0 or more: ") + key.Value);
        return std::nullopt;
    }
    bool ok = false;
    const qlonglong n = t.toLongLong(&ok);
    if (!ok || n > std::numeric_limits<qsizetype>::max())
        return std::numeric_limits<qsizetype>::max();
    return qsizetype(n);
}

QString stripAlpha(const QString& text)
{
    QString out = text;
    for (QChar& c : out)
        if (!((c >= u'0' && c <= u'9') || c == u'-'))
            c = u' ';
    mdlZLCommon::CollapseSpaces(out);
    while (out.startsWith(u' '))
        out.remove(0, 1);
    while (out.endsWith(u' '))
        out.chop(1);
    return out;
}

// One macro of the table: its name with both "%", and its value, or none
// when it is not to be filled (the name then stays in the text).
struct Macro {
    QString name;
    std::function<std::optional<QString>()> value;
};

// The macros in the order the system lists them. Clock values are read only
// when their macro is met.
QList<Macro> macroTable(const TemplateSettings& ts)
{
    auto v = [](const QString& x) { return [x]() -> std::optional<QString> { return x; }; };
    auto requested = [&ts](QString (*form)(const QDateTime&)) {
        return [&ts, form]() -> std::optional<QString> {
            if (!ts.RequestedTime.isValid())
                return std::nullopt;
            return form(ts.RequestedTime);
        };
    };
    return {
        {QStringLiteral("%InternetDomain%"), v(ts.InternetDomain.Value)},
        {QStringLiteral("%Subject%"), v(ts.Subject)},
        {QStringLiteral("%SubjectDelimiter%"), v(ts.DelimiterFound)},
        {QStringLiteral("%Message%"), v(ts.Message)},
        {QStringLiteral("%Sender%"), v(ts.Sender)},
        {QStringLiteral("%SenderMailbox%"), v(mdlZLCommon::AddressMailbox(ts.Sender))},
        {QStringLiteral("%SenderDomain%"), v(mdlZLCommon::AddressDomain(ts.Sender))},
        {QStringLiteral("%Recipient%"), v(ts.Recipient)},
        {QStringLiteral("%RecipientFullName%"), v(ts.RecipientFullName)},
        {QStringLiteral("%FullName%"), v(ts.RecipientFullName)},
        {QStringLiteral("%OriginalRecipient%"), v(ts.OriginalRecipient)},
        {QStringLiteral("%LastRecipient%"), v(ts.LastRecipient)},
        {QStringLiteral("%RecipientId%"), v(ts.RecipientId)},
        {QStringLiteral("%RecipientMailbox%"), v(mdlZLCommon::AddressMailbox(ts.RecipientId))},
        {QStringLiteral("%RecipientDomain%"), v(mdlZLCommon::AddressDomain(ts.RecipientId))},
        {QStringLiteral("%Carrier%"), v(ts.Carrier)},
        {QStringLiteral("%Comment1%"), v(ts.Comment1)},
        {QStringLiteral("%Comment2%"), v(ts.Comment2)},
        {QStringLiteral("%Comment3%"), v(ts.Comment3)},
        {QStringLiteral("%Comment4%"), v(ts.Comment4)},
        // %Date% and %Time% read the computer's own clock, not the corrected one.
        {QStringLiteral("%Date%"), [] { return std::optional(mdlZLCommon::ShortDateText(QDate::currentDate())); }},
        {QStringLiteral("%Time%"), [] { return std::optional(mdlZLCommon::MediumTimeText(QTime::currentTime())); }},
        {QStringLiteral("%MilitaryTime%"),
         [] { return std::optional(mdlZLCommon::FormatHhNn(mdlDatabase::NowCorrected())); }},
        {QStringLiteral("%RequestedDate%"),
         requested([](const QDateTime& t) { return mdlZLCommon::ShortDateText(t.date()); })},
        {QStringLiteral("%RequestedTime%"),
         requested([](const QDateTime& t) { return mdlZLCommon::MediumTimeText(t.time()); })},
        {QStringLiteral("%RequestedMilitaryTime%"),
         requested([](const QDateTime& t) { return mdlZLCommon::FormatHhNn(t); })},
        {QStringLiteral("%TimeZone%"), [] { return std::optional(mdlZLCommon::TimeZoneAbbrev()); }},
        {QStringLiteral("%ShortTimeZone%"), [] { return std::optional(mdlZLCommon::TimeZoneInitial()); }},
        {QStringLiteral("%Station%"), v(QString::number(ts.Station))},
        {QStringLiteral("%LoginName%"), v(ts.LoginName)},
        {QStringLiteral("%ComputerName%"), v(ts.ComputerName)},
        {QStringLiteral("%Ordinix%"), v(ts.Ordinix)},
        {QStringLiteral("%Unique%"), v(ts.Unique)},
        {QStringLiteral("%LongUnique%"),
         [&ts] { return std::optional(ts.Unique + LongUniqueFraction(mdlDatabase::NowCorrected().time())); }},
    };
}

// The expansion itself: one pass over the template's own text. A macro's
// value goes in through the filter and is never searched again, so a sender
// who writes "%Sender%" or a secret macro into a message gets that text
// sent, not the value. Text that names no macro is copied as it stands.
class Expansion {
public:
    // subjectAsItStands: "%Subject%" goes in unfiltered.
    Expansion(const TemplateSettings& ts, const MacroFilter& filter, bool subjectAsItStands = false)
        : table_(macroTable(ts)), filter_(filter), subjectAsItStands_(subjectAsItStands)
    {
    }

    QString expand(const QString& text)
    {
        QString out;
        out.reserve(text.size());
        qsizetype at = 0;
        while (at < text.size()) {
            const qsizetype mark = text.indexOf(u'%', at);
            if (mark < 0) {
                out += QStringView(text).mid(at);
                break;
            }
            out += QStringView(text).mid(at, mark - at);
            at = expandAt(text, mark, out);
        }
        return out;
    }

private:
    // Expands what begins at the "%" at mark into out; the position after it.
    qsizetype expandAt(const QString& text, qsizetype mark, QString& out)
    {
        const QStringView rest = QStringView(text).mid(mark);
        if (rest.startsWith(kUnixTime, Qt::CaseInsensitive))
            return unixTime(text, mark + kUnixTime.size(), out);
        for (const Macro& m : table_) {
            if (!rest.startsWith(m.name, Qt::CaseInsensitive))
                continue;
            const std::optional<QString> value = m.value();
            if (!value)
                break;
            const bool asItStands = subjectAsItStands_ && m.name == QLatin1String("%Subject%");
            out += filter_ && !asItStands ? filter_(*value) : *value;
            return mark + m.name.size();
        }
        out += u'%';
        return mark + 1;
    }

    // "%DateTimeToUnixTime(" argument ")%": the Unix time of the argument
    // (now when it is empty). An argument that is no date leaves the date
    // value of an earlier such macro of the text, or now. Without ")%" the
    // argument is empty and the rest of the text goes. The argument is the
    // template's own text; macros in it are filled (unfiltered: they are
    // read as a date, not sent) before it is read.
    qsizetype unixTime(const QString& text, qsizetype argStart, QString& out)
    {
        const qsizetype close = text.indexOf(kClosing, argStart, Qt::CaseInsensitive);
        const QString argument =
            close < 0 ? QString() : Expansion(*this, MacroFilter()).expand(text.mid(argStart, close - argStart));
        if (argument.isEmpty()) {
            unixValue_ = QDateTime::currentDateTime();
        } else {
            const QDateTime read = mdlZLCommon::ParseLocalDateTime(argument);
            if (read.isValid())
                unixValue_ = read;
        }
        const QString number = QString::number(unixValue_.toSecsSinceEpoch());
        out += filter_ ? filter_(number) : number;
        return close < 0 ? text.size() : close + kClosing.size();
    }

    Expansion(const Expansion& other, const MacroFilter& filter)
        : table_(other.table_), filter_(filter), unixValue_(other.unixValue_)
    {
    }

    inline static const QString kUnixTime = QStringLiteral("%DateTimeToUnixTime(");
    inline static const QString kClosing = QStringLiteral(")%");
    QList<Macro> table_;
    const MacroFilter& filter_;
    QDateTime unixValue_ = QDateTime::currentDateTime();
    bool subjectAsItStands_ = false;
};

}  // namespace

QString LongUniqueFraction(const QTime& time)
{
    const double value = (time.msecsSinceStartOfDay() / 1000) / 86400.0 * 1e15;
    if (value < 1.0)
        return QStringLiteral("0");
    const int intDigits = int(std::floor(std::log10(value))) + 1;
    QString out = QString::number(value, 'f', std::max(0, 15 - intDigits));
    if (out.contains(u'.')) {
        while (out.endsWith(u'0'))
            out.chop(1);
        if (out.endsWith(u'.'))
            out.chop(1);
    }
    return out;
}

QString ExpandMacros(QString& text, const TemplateSettings& ts, const MacroFilter& filter)
{
    mdlZLCommon::UnescapeText(text);
    text = Expansion(ts, filter).expand(text);
    return text;
}

QString ExpandMacros(const QString& text, const TemplateSettings& ts, const MacroFilter& filter)
{
    QString copy = text;
    return ExpandMacros(copy, ts, filter);
}

namespace {

QString percentEncoded(const QString& value, bool form)
{
    QString out;
    for (const char b : value.toUtf8()) {
        const auto c = static_cast<unsigned char>(b);
        if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
            c == '_' || c == '~')
            out += QChar(c);
        else if (form && c == ' ')
            out += u'+';
        else
            out += u'%' + QStringLiteral("%1").arg(c, 2, 16, QLatin1Char('0')).toUpper();
    }
    return out;
}

}  // namespace

QString UrlEncodeValue(const QString& value) { return percentEncoded(value, false); }
QString FormEncodeValue(const QString& value) { return percentEncoded(value, true); }

QString XmlEscapeValue(const QString& value)
{
    QString out;
    out.reserve(value.size());
    for (const QChar c : value) {
        switch (c.unicode()) {
        case '&': out += QStringLiteral("&amp;"); break;
        case '<': out += QStringLiteral("&lt;"); break;
        case '>': out += QStringLiteral("&gt;"); break;
        case '"': out += QStringLiteral("&quot;"); break;
        case '\'': out += QStringLiteral("&apos;"); break;
        default:
            // Not even a character reference may carry these: a document
            // holding one is refused by every parser.
            if ((c.unicode() < 0x20 && c != u'\t' && c != u'\n' && c != u'\r') || c.unicode() == 0xFFFE ||
                c.unicode() == 0xFFFF)
                continue;
            out += c;
        }
    }
    return out;
}

QString JsonEscapeValue(const QString& value)
{
    QString out;
    out.reserve(value.size());
    for (const QChar c : value) {
        switch (c.unicode()) {
        case '"': out += QStringLiteral("\\\""); break;
        case '\\': out += QStringLiteral("\\\\"); break;
        case '\b': out += QStringLiteral("\\b"); break;
        case '\f': out += QStringLiteral("\\f"); break;
        case '\n': out += QStringLiteral("\\n"); break;
        case '\r': out += QStringLiteral("\\r"); break;
        case '\t': out += QStringLiteral("\\t"); break;
        default:
            if (c.unicode() < 0x20)
                out += QStringLiteral("\\u%1").arg(c.unicode(), 4, 16, QLatin1Char('0'));
            else
                out += c;
        }
    }
    return out;
}

QString ShellQuoteValue(const QString& value)
{
    QString inner = value;
    for (QChar& c : inner) {
        const char16_t u = c.unicode();
        if (u < 0x20 || (u >= 0x7f && u <= 0x9f))
            c = u' ';
    }
    inner.replace(u'\'', QStringLiteral("'\\''"));
    return u'\'' + inner + u'\'';
}

void FormatMessage(TemplateSettings& ts, const MacroFilter& filter)
{
    QString body = ts.OriginalMessage;
    QString subject;
    ts.DelimiterFound.clear();

    // 1. Subject split at the earliest delimiter that begins before the
    // search length. Of a list of several, the last element is not searched.
    if (ts.SubjectDelimiter.Set && !ts.SubjectDelimiter.Value.isEmpty() && ts.SubjectSearchLength.Set &&
        ts.SubjectSearchLength.Value >= 2) {
        if (body.size() < ts.SubjectSearchLength.Value)
            ts.SubjectSearchLength.Value = qint32(body.size());
        QStringList elements = ts.SubjectDelimiter.Value.split(u'|');
        if (elements.first().isEmpty())
            elements.first() = QStringLiteral("|");
        const qsizetype searched = elements.size() == 1 ? 1 : elements.size() - 1;
        qsizetype best = ts.SubjectSearchLength.Value;  // positions counted from 1
        std::optional<QString> winner;
        for (qsizetype i = 0; i < searched; ++i) {
            const qsizetype at = body.indexOf(elements.at(i));
            if (at >= 0 && at + 1 < best) {
                best = at + 1;
                winner = elements.at(i);
            }
        }
        if (winner) {
            ts.DelimiterFound = *winner;
            subject = body.left(best - 1);
            body = body.mid(best - 1 + winner->size());
        }
    }

    // 2.-8. The text rules act on the message's own text only.
    ts.Subject = subject;
    ts.Message = body;
    if (ts.ExpandTabs.Value) {
        ts.Subject.replace(kTab, QStringLiteral("      "));
        ts.Message.replace(kTab, QStringLiteral("      "));
    }
    if (ts.StripAlpha.Value) {
        ts.Subject = stripAlpha(ts.Subject);
        ts.Message = stripAlpha(ts.Message);
        QCoreApplication::processEvents();
    }
    if (ts.StripNonPrintable.Value) {
        // A letter the code page lacks has no look-alike: it goes as "?", a
        // mark that something stood there, not as a silent gap.
        ts.Subject = mdlZLCommon::StripNonPrintable(Cp1252::asCodePage(mdlZLCommon::FoldToAscii(ts.Subject)));
        ts.Message = mdlZLCommon::StripNonPrintable(Cp1252::asCodePage(mdlZLCommon::FoldToAscii(ts.Message)));
    }
    if (!ts.StripCharacters.Value.isEmpty()) {
        ts.Subject = mdlZLCommon::BlankChars(ts.Subject, ts.StripCharacters.Value);
        ts.Message = mdlZLCommon::BlankChars(ts.Message, ts.StripCharacters.Value);
    }
    if (ts.FixBareEOL.Value)
        mdlZLCommon::NormalizeCrLf(ts.Message);
    if (const auto n = maxChars(ts.SubjectMaxChars, "SubjectMaxChars"))
        ts.Subject = ZlText::CutChars(ts.Subject, *n);
    if (const auto n = maxChars(ts.BodyMaxChars, "BodyMaxChars"))
        ts.Message = ZlText::CutChars(ts.Message, *n);

    // 9.-10. The patterns; %Subject% in the body pattern is the new subject.
    ts.Subject = ExpandMacros(ts.SubjectTemplate.Value, ts, filter);
    if (filter) {
        // The subject is in the pattern's syntax already: filtering it again
        // would quote the quotes.
        mdlZLCommon::UnescapeText(ts.BodyTemplate.Value);
        ts.Message = Expansion(ts, filter, true).expand(ts.BodyTemplate.Value);
        ts.BodyTemplate.Value = ts.Message;
    } else {
        ts.Message = ExpandMacros(ts.BodyTemplate.Value, ts);
    }
    if (ts.Subject.isEmpty() && ts.SubjectDefault.Set)
        ts.Subject = ExpandMacros(ts.SubjectDefault.Value, ts, filter);

    // 11.-12. Addresses last, so subject and text still show the stored ones.
    if (ts.From.Set)
        ts.Sender = ExpandMacros(ts.From.Value, ts);
    if (ts.To.Set)
        ts.RecipientId = ExpandMacros(ts.To.Value, ts);
    ExpandMacros(ts.EnvelopeFrom.Value, ts);
    ExpandMacros(ts.EnvelopeTo.Value, ts);
    ExpandMacros(ts.SMTPHelloHost.Value, ts);
    ExpandMacros(ts.WCTPResponsesTo.Value, ts);
}

}  // namespace mdlDial
