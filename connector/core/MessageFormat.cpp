#include "connector/core/MessageFormat.h"

#include "shared/db/mdlDatabase.h"
#include "shared/text/mdlZLCommonDates.h"
#include "shared/net/mdlZLCommonNet.h"
#include "shared/text/mdlZLCommonRegional.h"
#include "shared/text/mdlZLCommonText.h"
#include "shared/log/mdlZLErrorLogging.h"

#include <QCoreApplication>
#include <QStringList>

#include <cmath>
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

void replaceMacro(QString& text, const QString& macro, const QString& value)
{
    if (text.contains(macro, Qt::CaseInsensitive))
        text.replace(macro, value, Qt::CaseInsensitive);
}

// Step 3 of the expansion: "%DateTimeToUnixTime(" argument ")%" becomes the
// Unix time of the argument (now when it is empty). An argument that is no
// date leaves the call's date value as it was: the value of an earlier such
// macro of the text, or now.
void expandUnixTimes(QString& text)
{
    static const QString marker = QStringLiteral("%DateTimeToUnixTime(");
    static const QString closing = QStringLiteral(")%");
    QDateTime value = QDateTime::currentDateTime();
    for (;;) {
        const qsizetype at = text.indexOf(marker, 0, Qt::CaseInsensitive);
        if (at < 0)
            return;
        const QString before = text.left(at);
        const QString after = text.mid(at + marker.size());
        const qsizetype close = after.indexOf(closing, 0, Qt::CaseInsensitive);
        const QString argument = close < 0 ? QString() : after.left(close);
        const QString rest = close < 0 ? QString() : after.mid(close + closing.size());
        if (argument.isEmpty()) {
            value = QDateTime::currentDateTime();
        } else {
            const QDateTime read = mdlZLCommon::ParseLocalDateTime(argument);
            if (read.isValid())
                value = read;
        }
        text = before + QString::number(value.toSecsSinceEpoch()) + rest;
    }
}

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

QString ExpandMacros(QString& text, const TemplateSettings& ts)
{
    mdlZLCommon::UnescapeText(text);

    // Table order matters: a value inserted here is searched by the macros
    // after it, never by those before it. Clock values are taken only when
    // their macro is present.
    replaceMacro(text, QStringLiteral("%InternetDomain%"), ts.InternetDomain.Value);
    replaceMacro(text, QStringLiteral("%Subject%"), ts.Subject);
    replaceMacro(text, QStringLiteral("%SubjectDelimiter%"), ts.DelimiterFound);
    replaceMacro(text, QStringLiteral("%Message%"), ts.Message);
    replaceMacro(text, QStringLiteral("%Sender%"), ts.Sender);
    replaceMacro(text, QStringLiteral("%SenderMailbox%"), mdlZLCommon::AddressMailbox(ts.Sender));
    replaceMacro(text, QStringLiteral("%SenderDomain%"), mdlZLCommon::AddressDomain(ts.Sender));
    replaceMacro(text, QStringLiteral("%Recipient%"), ts.Recipient);
    replaceMacro(text, QStringLiteral("%RecipientFullName%"), ts.RecipientFullName);
    replaceMacro(text, QStringLiteral("%FullName%"), ts.RecipientFullName);
    replaceMacro(text, QStringLiteral("%OriginalRecipient%"), ts.OriginalRecipient);
    replaceMacro(text, QStringLiteral("%LastRecipient%"), ts.LastRecipient);
    replaceMacro(text, QStringLiteral("%RecipientId%"), ts.RecipientId);
    replaceMacro(text, QStringLiteral("%RecipientMailbox%"), mdlZLCommon::AddressMailbox(ts.RecipientId));
    replaceMacro(text, QStringLiteral("%RecipientDomain%"), mdlZLCommon::AddressDomain(ts.RecipientId));
    replaceMacro(text, QStringLiteral("%Carrier%"), ts.Carrier);
    replaceMacro(text, QStringLiteral("%Comment1%"), ts.Comment1);
    replaceMacro(text, QStringLiteral("%Comment2%"), ts.Comment2);
    replaceMacro(text, QStringLiteral("%Comment3%"), ts.Comment3);
    replaceMacro(text, QStringLiteral("%Comment4%"), ts.Comment4);
    // %Date% and %Time% read the computer's own clock, not the corrected one.
    if (text.contains(QStringLiteral("%Date%"), Qt::CaseInsensitive))
        replaceMacro(text, QStringLiteral("%Date%"), mdlZLCommon::ShortDateText(QDate::currentDate()));
    if (text.contains(QStringLiteral("%Time%"), Qt::CaseInsensitive))
        replaceMacro(text, QStringLiteral("%Time%"), mdlZLCommon::MediumTimeText(QTime::currentTime()));
    if (text.contains(QStringLiteral("%MilitaryTime%"), Qt::CaseInsensitive))
        replaceMacro(text, QStringLiteral("%MilitaryTime%"), mdlZLCommon::FormatHhNn(mdlDatabase::NowCorrected()));
    if (ts.RequestedTime.isValid()) {
        replaceMacro(text, QStringLiteral("%RequestedDate%"), mdlZLCommon::ShortDateText(ts.RequestedTime.date()));
        replaceMacro(text, QStringLiteral("%RequestedTime%"), mdlZLCommon::MediumTimeText(ts.RequestedTime.time()));
        replaceMacro(text, QStringLiteral("%RequestedMilitaryTime%"), mdlZLCommon::FormatHhNn(ts.RequestedTime));
    }
    if (text.contains(QStringLiteral("%TimeZone%"), Qt::CaseInsensitive))
        replaceMacro(text, QStringLiteral("%TimeZone%"), mdlZLCommon::TimeZoneAbbrev());
    if (text.contains(QStringLiteral("%ShortTimeZone%"), Qt::CaseInsensitive))
        replaceMacro(text, QStringLiteral("%ShortTimeZone%"), mdlZLCommon::TimeZoneInitial());
    replaceMacro(text, QStringLiteral("%Station%"), QString::number(ts.Station));
    replaceMacro(text, QStringLiteral("%LoginName%"), ts.LoginName);
    replaceMacro(text, QStringLiteral("%ComputerName%"), ts.ComputerName);
    replaceMacro(text, QStringLiteral("%Ordinix%"), ts.Ordinix);
    replaceMacro(text, QStringLiteral("%Unique%"), ts.Unique);
    if (text.contains(QStringLiteral("%LongUnique%"), Qt::CaseInsensitive))
        replaceMacro(text, QStringLiteral("%LongUnique%"),
                     ts.Unique + LongUniqueFraction(mdlDatabase::NowCorrected().time()));
    expandUnixTimes(text);
    return text;
}

QString ExpandMacros(const QString& text, const TemplateSettings& ts)
{
    QString copy = text;
    return ExpandMacros(copy, ts);
}

void FormatMessage(TemplateSettings& ts)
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
        ts.Subject = mdlZLCommon::StripNonPrintable(mdlZLCommon::FoldToAscii(ts.Subject));
        ts.Message = mdlZLCommon::StripNonPrintable(mdlZLCommon::FoldToAscii(ts.Message));
    }
    if (!ts.StripCharacters.Value.isEmpty()) {
        ts.Subject = mdlZLCommon::BlankChars(ts.Subject, ts.StripCharacters.Value);
        ts.Message = mdlZLCommon::BlankChars(ts.Message, ts.StripCharacters.Value);
    }
    if (ts.FixBareEOL.Value)
        mdlZLCommon::NormalizeCrLf(ts.Message);
    if (const auto n = maxChars(ts.SubjectMaxChars, "SubjectMaxChars"))
        ts.Subject = ts.Subject.left(*n);
    if (const auto n = maxChars(ts.BodyMaxChars, "BodyMaxChars"))
        ts.Message = ts.Message.left(*n);

    // 9.-10. The patterns; %Subject% in the body pattern is the new subject.
    ts.Subject = ExpandMacros(ts.SubjectTemplate.Value, ts);
    ts.Message = ExpandMacros(ts.BodyTemplate.Value, ts);
    if (ts.Subject.isEmpty() && ts.SubjectDefault.Set)
        ts.Subject = ExpandMacros(ts.SubjectDefault.Value, ts);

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
