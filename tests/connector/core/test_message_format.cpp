// Message formatting: the subject split, the text rules in their order, the
// maximum lengths (and the values that are no lengths), the patterns, and
// the macros with their letter case, clocks and Unix times, the value filter
// (each value once, never expanded again) and the ready filters.
#include "support/ZlTest.h"
#include "support/ZoneAndLocale.h"

#include "connector/core/MessageFormat.h"
#include "shared/process/ProcessContext.h"
#include "shared/db/TemplateSettings.h"
#include "shared/log/mdlZLErrorLogging.h"

#include <QProcess>
#include <QRegularExpression>

using mdlDial::ExpandMacros;
using mdlDial::FormatMessage;

namespace {

// Runs a TemplateSettings through FormatMessage, or one pattern through ExpandMacros, and compares
// the exact text that comes out. Tests start from fresh(), change the settings they are about,
// make the call and read the results from the same object, because FormatMessage writes Subject,
// Message, Sender and RecipientId back into it. Tests that call ExpandMacros alone fill in Subject
// and Message by hand, since no split has run for them. The tables hold one row per rule, so a new
// rule is mostly a new row. The value filters are tested directly first and then inside a whole
// format.
class MessageFormatTest : public ZlTest {
protected:
    // The defaults go in first and the fixed addresses after them, so a test states only what
    // differs. The text goes into OriginalMessage, the input of the split; Subject and Message are
    // left for FormatMessage to fill.
    TemplateSettings fresh(const QString& text)
    {
        TemplateSettings ts;
        mdlDatabase::DefaultTemplateSettings(ts);
        ts.OriginalMessage = text;
        ts.Sender = "alice@corp.test";
        ts.Recipient = "bob";
        ts.RecipientFullName = "Bob B";
        ts.RecipientId = "5551234";
        ts.Carrier = "C1";
        return ts;
    }
};

// Marks the setting as given even when the value is empty. An empty pattern set this way is
// therefore a real choice, which the SubjectDefault test depends on.
void setText(TemplateText& key, const QString& value)
{
    key.Set = true;
    key.Value = value;
}

struct SplitCase {
    const char* name;
    QString delimiter;
    int searchLength;  // 0: not set
    QString text;
    QString subject;
    QString message;
    // The one element that matched, not the whole delimiter setting: ":|-|" on "a-b:c" gives "-".
    QString found;
};

// The rows fix one limit: counted from 1, the delimiter must stand before the smaller of search
// length and text length. In "ab:c" the colon is 3rd of 4 and splits; in "abc:" it is 4th of 4 and
// does not. In a list, an element counts only if a bar closes it, so "-|:" searches for "-" alone,
// while a setting with no bar at all is one element.
TEST_F(MessageFormatTest, SubjectSplitTable)
{
    // 39 letters put the colon at place 40, equal to the search length and so just too late; one
    // letter fewer is the last place that splits.
    const QString forty = QString(39, 'a') + ":rest";
    const QString thirtyNine = QString(38, 'a') + ":rest";
    const QList<SplitCase> cases = {
        {"word, colon, sentence", ":", 40, "Word: a sentence", "Word", " a sentence", ":"},
        {"colon at 40 does not split", ":", 40, forty, "", forty, ""},
        {"colon at 39 splits", ":", 40, thirtyNine, QString(38, 'a'), "rest", ":"},
        {"colon as the last character", ":", 40, "abc:", "", "abc:", ""},
        {"two elements: only the first searched", "-|:", 40, "x:y-z", "x:y", "z", "-"},
        {"closing bar: both searched", "-|:|", 40, "x:y-z", "x", "y-z", ":"},
        {"bar alone splits at a bar", "|", 40, "ab|cd", "ab", "cd", "|"},
        {"earliest wins", ":|-|", 40, "a-b:c", "a", "b:c", "-"},
        {"tie goes to the earlier element", "ab|a|", 40, "xabc", "x", "c", "ab"},
        {"search length 1: no split", ":", 1, "a:b", "", "a:b", ""},
        {"search length not set: no split", ":", 0, "a:b", "", "a:b", ""},
        {"empty delimiter: no split", "", 40, "a:b", "", "a:b", ""},
        {"search length lowered to a short text", ":", 40, "ab:c", "ab", "c", ":"},
    };
    for (const SplitCase& c : cases) {
        TemplateSettings ts = fresh(c.text);
        setText(ts.SubjectDelimiter, c.delimiter);
        // Zero in the table leaves Set false, so that row tests a missing length and not a length
        // of 0.
        ts.SubjectSearchLength.Set = c.searchLength != 0;
        ts.SubjectSearchLength.Value = c.searchLength;
        // Bare patterns show the two halves of the split as they are. The default body pattern
        // would put the subject back in front of the message.
        setText(ts.SubjectTemplate, "%Subject%");
        setText(ts.BodyTemplate, "%Message%");
        FormatMessage(ts);
        EXPECT_EQ(ts.Subject, c.subject) << c.name;
        EXPECT_EQ(ts.Message, c.message) << c.name;
        EXPECT_EQ(ts.DelimiterFound, c.found) << c.name;
    }
}

// The split still takes "Word" as the subject, but the default body pattern joins subject,
// delimiter and rest again: "Word" + ":" + " a sentence". A recipient who sees only the body loses
// nothing.
TEST_F(MessageFormatTest, DefaultPatternsGiveTheWholeTextAgain)
{
    TemplateSettings ts = fresh("Word: a sentence");
    setText(ts.SubjectDelimiter, ":");
    ts.SubjectSearchLength = {true, 40};
    FormatMessage(ts);
    EXPECT_EQ(ts.Subject, "Word");
    EXPECT_EQ(ts.Message, "Word: a sentence");
}

struct RuleCase {
    const char* name;
    // Changes the settings for one row; it runs on an object that already has the split and the
    // bare patterns.
    std::function<void(TemplateSettings&)> set;
    QString text;
    QString subject;  // with the split at ":" (search length 40)
    QString message;
};

// Rows without a colon in the text have no subject, so the whole text is the message. The blank
// after the colon belongs to the body and counts towards its length: "s: abcdef" with a maximum of
// 3 gives " ab". A maximum of 0 is a real length and empties the body, while "abc", "-1" and "2.5"
// count as not set and cut nothing.
TEST_F(MessageFormatTest, TextRulesTable)
{
    const QList<RuleCase> cases = {
        {"tabs become six blanks", [](TemplateSettings& t) { t.ExpandTabs = {true, true}; }, "s\tt: a\tb",
         "s      t", " a      b"},
        {"strip alpha keeps the number", [](TemplateSettings& t) { t.StripAlpha = {true, true}; },
         "Call me at 555-1234 now!", "", "555-1234"},
        {"strip non-printable: CR LF becomes one blank",
         [](TemplateSettings& t) { t.StripNonPrintable = {true, true}; }, "ab\r\ncd", "", "ab cd"},
        {"strip non-printable folds accents",
         [](TemplateSettings& t) { t.StripNonPrintable = {true, true}; }, QString::fromUtf8("caf\xc3\xa9"), "", "cafe"},
        {"strip non-printable marks a letter it has no look-alike for",
         [](TemplateSettings& t) { t.StripNonPrintable = {true, true}; }, QString::fromUtf8("St\xc3\xb6rung \xce\xa9 db1"), "",
         "Storung ? db1"},
        {"strip characters blank them", [](TemplateSettings& t) { setText(t.StripCharacters, "#*"); }, "a#b: c*d",
         "a b", " c d"},
        {"bare EOL fixed in the body only", [](TemplateSettings& t) { t.FixBareEOL = {true, true}; },
         "s\nx: a\nb\rc", "s\nx", " a\r\nb\r\nc"},
        {"subject max 10 before the pattern",
         [](TemplateSettings& t) {
             // The cut comes before the pattern, so the brackets are extra: ten characters are
             // kept and the finished subject has twelve.
             setText(t.SubjectMaxChars, "10");
             setText(t.SubjectTemplate, "[%Subject%]");
         },
         "0123456789ABCDEF: x", "[0123456789]", " x"},
        {"body max 3", [](TemplateSettings& t) { setText(t.BodyMaxChars, " 3 "); }, "s: abcdef", "s", " ab"},
        {"body max 0 empties", [](TemplateSettings& t) { setText(t.BodyMaxChars, "0"); }, "s: abc", "s", ""},
        {"no whole number: not set", [](TemplateSettings& t) { setText(t.BodyMaxChars, "abc"); }, "s: abc", "s",
         " abc"},
        {"negative: not set", [](TemplateSettings& t) { setText(t.SubjectMaxChars, "-1"); }, "subj: abc", "subj",
         " abc"},
        {"fraction: not set", [](TemplateSettings& t) { setText(t.BodyMaxChars, "2.5"); }, "s: abc", "s", " abc"},
        {"huge: whole text", [](TemplateSettings& t) { setText(t.BodyMaxChars, "99999999999999999999"); },
         "s: abc", "s", " abc"},
    };
    for (const RuleCase& c : cases) {
        TemplateSettings ts = fresh(c.text);
        setText(ts.SubjectDelimiter, ":");
        ts.SubjectSearchLength = {true, 40};
        setText(ts.SubjectTemplate, "%Subject%");
        setText(ts.BodyTemplate, "%Message%");
        // This must follow the common settings, because a row may replace one of them. Run
        // earlier, the "[%Subject%]" of the subject row would be overwritten by "%Subject%".
        c.set(ts);
        FormatMessage(ts);
        EXPECT_EQ(ts.Subject, c.subject) << c.name;
        EXPECT_EQ(ts.Message, c.message) << c.name;
    }
}

TEST_F(MessageFormatTest, AMaxCharsThatIsNoNumberLogsOneDetailLine)
{
    ctx().log_level = 2;
    ctx().log_to_disk = true;
    TemplateSettings ts = fresh("text");
    setText(ts.SubjectMaxChars, "ten");
    FormatMessage(ts);
    const QStringList& lines = mdlZLErrorLogging::OwnLogQueue();
    // An assertion that ends the test, since the next line reads element 0 of the list.
    ASSERT_EQ(lines.size(), 1);
    EXPECT_TRUE(lines[0].contains("SubjectMaxChars") && lines[0].contains("ten"));
}

TEST_F(MessageFormatTest, PatternsAddressesAndDefaults)
{
    TemplateSettings ts = fresh("hi %Sender% %InternetDomain%");
    // An empty subject pattern leaves no subject, so the expanded SubjectDefault takes its place
    // and is also stored back expanded.
    setText(ts.SubjectTemplate, "");
    setText(ts.SubjectDefault, "Page for %Recipient%");
    setText(ts.BodyTemplate, "%Message% / %sender% / %FULLNAME%");
    setText(ts.From, "%RecipientId%@pager.test");
    setText(ts.To, "%Sender%");
    setText(ts.EnvelopeFrom, "%Sender%");
    setText(ts.InternetDomain, "zl.test");
    FormatMessage(ts);
    EXPECT_EQ(ts.Subject, "Page for bob");
    EXPECT_EQ(ts.SubjectDefault.Value, "Page for bob");
    // The stored text is data: the macros a sender wrote into it stay text.
    EXPECT_EQ(ts.Message, "hi %Sender% %InternetDomain% / alice@corp.test / Bob B");
    EXPECT_EQ(ts.BodyTemplate.Value, ts.Message);
    // To is expanded after From has replaced the sender.
    EXPECT_EQ(ts.Sender, "5551234@pager.test");
    EXPECT_EQ(ts.RecipientId, "5551234@pager.test");
    EXPECT_EQ(ts.EnvelopeFrom.Value, "5551234@pager.test");
    EXPECT_EQ(ts.SMTPHelloHost.Value, "zl.test");
}

// Macro names match in any letter case, and an unknown name stays in the text as written. A
// backslash with three digits is a decimal character code: \065\066 gives "AB".
TEST_F(MessageFormatTest, MacroTable)
{
    TemplateSettings ts = fresh("");
    ts.Subject = "Subj";
    ts.Message = "Body";
    ts.DelimiterFound = ":";
    ts.Sender = "alice@corp.test";
    ts.RecipientId = "bob@xy";
    ts.OriginalRecipient = "orig";
    ts.LastRecipient = "last";
    ts.Comment1 = "c1";
    ts.Comment4 = "c4";
    // Seven minutes past midnight is the edge of the 12-hour clock: hour 0 must read 12:07 AM,
    // while the military form keeps 0007.
    ts.RequestedTime = QDateTime(QDate(2024, 3, 5), QTime(0, 7, 9));
    ts.Station = 12;
    ts.LoginName = "op";
    ts.ComputerName = "host";
    ts.Ordinix = "17";
    ts.Unique = "900";
    setText(ts.InternetDomain, "zl.test");
    const QList<std::pair<QString, QString>> cases = {
        {"%InternetDomain%", "zl.test"},   {"%subject%%SubjectDelimiter%%MESSAGE%", "Subj:Body"},
        {"%SenderMailbox%|%SenderDomain%", "alice|corp.test"},
        {"%RecipientMailbox%|%RecipientDomain%", "bob|"},  // fewer than three after "@"
        {"%Recipient%|%RecipientFullName%|%FullName%", "bob|Bob B|Bob B"},
        {"%OriginalRecipient%|%LastRecipient%|%Carrier%", "orig|last|C1"},
        {"%Comment1%%Comment2%%Comment3%%Comment4%", "c1c4"},
        {"%RequestedDate% %RequestedTime% %RequestedMilitaryTime%", "2024-03-05 12:07 AM 0007"},
        {"%Station%|%LoginName%|%ComputerName%|%Ordinix%|%Unique%", "12|op|host|17|900"},
        {"\\065\\066%Carrier%", "ABC1"},
        {"%NoSuchMacro%", "%NoSuchMacro%"},
        {"%DateTimeToUnixTime(2024-01-01 00:00:00)%", "1704067200"},
        {"x%datetimetounixtime(1/1/2024)%y", "x1704067200y"},
        {"%DateTimeToUnixTime(2024-01-01)% %DateTimeToUnixTime(no date)%", "1704067200 1704067200"},
    };
    for (const auto& [text, expected] : cases)
        EXPECT_EQ(ExpandMacros(text, ts), expected) << text.toStdString();

    // A variable passed by name is expanded in place as well as returned. The const strings and
    // temporaries elsewhere in these tests show only the returned text.
    QString inOut = "%Carrier%";
    EXPECT_EQ(ExpandMacros(inOut, ts), "C1");
    EXPECT_EQ(inOut, "C1");
}

TEST_F(MessageFormatTest, ValuesAreFilteredAndNeverExpandedAgain)
{
    TemplateSettings ts = fresh("");
    ts.Message = "a&b %Sender% %Carrier%";
    ts.Sender = "x'y%Unique%";
    // This text would turn up in the result if the sender's value were searched for macros again.
    ts.Unique = "SECRET";
    // Midnight, because %RequestedDate% carries no time of day and must still give the same second
    // as the expected number.
    ts.RequestedTime = QDateTime(QDate(2024, 1, 1), QTime(0, 0, 0));
    // The brackets make each filter call visible: a value filtered twice would read "[[C1]]", and
    // one that missed the filter would have none.
    const mdlDial::MacroFilter tag = [](const QString& v) { return "[" + v + "]"; };
    // The template's own text, "%" and "&" included, stays as written; each
    // value goes in once, through the filter.
    EXPECT_EQ(ExpandMacros(QString("100% <%Message%|%Sender%> &%Carrier%"), ts, tag),
              "100% <[a&b %Sender% %Carrier%]|[x'y%Unique%]> &[C1]");
    EXPECT_EQ(ExpandMacros(QString("%Message%"), ts), "a&b %Sender% %Carrier%");
    // A value that ends in "%" does not join the template text after it.
    ts.Subject = "50%";
    // If the inserted "50%" joined the text after it, its percent sign would open %Carrier% and
    // the result would be "50C1".
    EXPECT_EQ(ExpandMacros(QString("%Subject%Carrier%"), ts), "50%Carrier%");
    // The date argument is the template's: its macros are read as the date.
    EXPECT_EQ(ExpandMacros(QString("%DateTimeToUnixTime(%RequestedDate%)%"), ts, tag),
              "[" + QString::number(QDateTime(QDate(2024, 1, 1), QTime(0, 0, 0)).toSecsSinceEpoch()) + "]");
}

TEST_F(MessageFormatTest, ReadyValueFilters)
{
    struct Case {
        QString value, url, form, xml, json, shell;
    };
    const QList<Case> cases = {
        {"plain-1.2_~", "plain-1.2_~", "plain-1.2_~", "plain-1.2_~", "plain-1.2_~", "'plain-1.2_~'"},
        {"a b&c=d/e?f#g", "a%20b%26c%3Dd%2Fe%3Ff%23g", "a+b%26c%3Dd%2Fe%3Ff%23g", "a b&amp;c=d/e?f#g",
         "a b&c=d/e?f#g", "'a b&c=d/e?f#g'"},
        {"<x a=\"1\">it's</x>", "%3Cx%20a%3D%221%22%3Eit%27s%3C%2Fx%3E", "%3Cx+a%3D%221%22%3Eit%27s%3C%2Fx%3E",
         "&lt;x a=&quot;1&quot;&gt;it&apos;s&lt;/x&gt;", "<x a=\\\"1\\\">it's</x>", "'<x a=\"1\">it'\\''s</x>'"},
        {QString("l1\nl2\t\\") + QChar(1), "l1%0Al2%09%5C%01", "l1%0Al2%09%5C%01", "l1\nl2\t\\",
         "l1\\nl2\\t\\\\\\u0001", "'l1 l2 \\ '"},
        {"$(rm -rf ~) `id` \"$HOME\"", "%24%28rm%20-rf%20~%29%20%60id%60%20%22%24HOME%22",
         "%24%28rm+-rf+~%29+%60id%60+%22%24HOME%22", "$(rm -rf ~) `id` &quot;$HOME&quot;",
         "$(rm -rf ~) `id` \\\"$HOME\\\"", "'$(rm -rf ~) `id` \"$HOME\"'"},
        {QString::fromUtf8("caf\xc3\xa9"), "caf%C3%A9", "caf%C3%A9", QString::fromUtf8("caf\xc3\xa9"),
         QString::fromUtf8("caf\xc3\xa9"), QString::fromUtf8("'caf\xc3\xa9'")},
        {"", "", "", "", "", "''"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(mdlDial::UrlEncodeValue(c.value), c.url) << c.value.toStdString();
        EXPECT_EQ(mdlDial::FormEncodeValue(c.value), c.form) << c.value.toStdString();
        EXPECT_EQ(mdlDial::XmlEscapeValue(c.value), c.xml) << c.value.toStdString();
        EXPECT_EQ(mdlDial::JsonEscapeValue(c.value), c.json) << c.value.toStdString();
        EXPECT_EQ(mdlDial::ShellQuoteValue(c.value), c.shell) << c.value.toStdString();
    }
    // Typed into a terminal, DEL and C1 controls edit or signal as C0 ones do.
    EXPECT_EQ(mdlDial::ShellQuoteValue(QString("a") + QChar(0x7f) + QChar(0x85) + QChar(0x9f) + QChar(0xa0) + "b"),
              QString("'a   ") + QChar(0xa0) + "b'");
    // The shell's own reading of the quoted word gives the value back.
    const QString hostile = "it's $(id) `id` \\ \"x\" ;|&";
    QProcess sh;
    // printf %s adds no line break, so the output can be compared exactly. The value holds no
    // control characters, since those become blanks and could not come back.
    sh.start("/bin/sh", {"-c", "printf %s " + mdlDial::ShellQuoteValue(hostile)});
    ASSERT_TRUE(sh.waitForFinished(10000));
    EXPECT_EQ(QString::fromUtf8(sh.readAllStandardOutput()), hostile);
}

// The subject is quoted once, when its own pattern is expanded. The body then takes the finished
// "['Disk full']" as it stands, whereas message and sender are quoted on their way into the body.
TEST_F(MessageFormatTest, AFilteredFormatQuotesEachValueOnceAndTheSubjectAsItStands)
{
    TemplateSettings ts = fresh("Disk full: it's $(id) %Sender%");
    ts.SubjectDelimiter.Set = true;
    ts.SubjectDelimiter.Value = ":";
    ts.SubjectSearchLength.Set = true;
    ts.SubjectSearchLength.Value = 20;
    ts.SubjectTemplate.Value = "[%Subject%]";
    ts.BodyTemplate.Value = "page %Subject% %Message% %Sender%";
    FormatMessage(ts, mdlDial::ShellQuoteValue);
    EXPECT_EQ(ts.Subject, "['Disk full']");
    EXPECT_EQ(ts.Message, "page ['Disk full'] ' it'\\''s $(id) %Sender%' 'alice@corp.test'");
}

TEST_F(MessageFormatTest, ClockMacros)
{
    TemplateSettings ts = fresh("");
    // %Date% and %Time% read the computer's clock; %MilitaryTime% the
    // corrected one, which here runs 6 hours ahead.
    ctx().ServerTimeOffset = 0.25;
    // Times are taken before and after the macros, so a minute or a day that changes in between
    // still matches one of the two.
    const QDateTime before = QDateTime::currentDateTime();
    const QString date = ExpandMacros(QString("%Date%"), ts);
    const QString military = ExpandMacros(QString("%MilitaryTime%"), ts);
    const QDateTime after = QDateTime::currentDateTime();
    EXPECT_TRUE(date == before.date().toString("yyyy-MM-dd") || date == after.date().toString("yyyy-MM-dd"));
    // The offset is in days: 0.25 of 24 hours is the 6 hours added here.
    EXPECT_TRUE(military == before.addSecs(6 * 3600).toString("HHmm") ||
                military == after.addSecs(6 * 3600).toString("HHmm"));
    EXPECT_TRUE(QRegularExpression("^\\d{1,2}:\\d{2} (AM|PM)$").match(ExpandMacros(QString("%time%"), ts)).hasMatch());

    const QString zone = ExpandMacros(QString("[%ShortTimeZone%][%TimeZone%]"), ts);
    // An unknown macro would keep its percent signs, so their absence shows that both zone names
    // were replaced.
    EXPECT_FALSE(zone.contains('%')) << zone.toStdString();

    const qint64 now = QDateTime::currentSecsSinceEpoch();
    const qint64 unix = ExpandMacros(QString("%DateTimeToUnixTime()%"), ts).toLongLong();
    EXPECT_LE(std::abs(unix - now), 2);

    // Without ")%" the argument is empty (now) and the rest is dropped.
    const QString open = ExpandMacros(QString("a%DateTimeToUnixTime(2024-01-01 tail"), ts);
    EXPECT_EQ(open.left(1), "a");
    // Leftover text would make the conversion return 0, and the 2024 date would be far from now,
    // so a close match shows that both were dropped.
    EXPECT_LE(std::abs(open.mid(1).toLongLong() - now), 2);

    ts.Unique = "42";
    EXPECT_TRUE(ExpandMacros(QString("%LongUnique%"), ts).startsWith("42"));
}

// The time is taken as a part of the day, times 10 to the 15th, with 15 significant digits. 02:24
// is a tenth of a day and gives 100000000000000; one second is 1/86400 and gives 11574074074.0741,
// with eleven digits before the point and four after it.
TEST_F(MessageFormatTest, LongUniqueFractionTable)
{
    const QList<std::pair<QTime, QString>> cases = {
        {QTime(0, 0, 0), "0"},
        {QTime(0, 0, 1), "11574074074.0741"},
        {QTime(2, 24, 0), "100000000000000"},
        {QTime(12, 0, 0), "500000000000000"},
        {QTime(1, 0, 0), "41666666666666.7"},
    };
    for (const auto& [time, expected] : cases)
        EXPECT_EQ(mdlDial::LongUniqueFraction(time), expected) << time.toString().toStdString();
}

}  // namespace
