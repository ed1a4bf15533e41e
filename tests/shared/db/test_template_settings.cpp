// The template settings record: defaults, the reader's edge cases, the
// writer's form and round trip, and the merge's precedence.
#include "support/ZlTest.h"

#include "shared/process/ProcessContext.h"
#include "shared/db/TemplateSettings.h"
#include "shared/db/mdlDatabase.h"

#include <QSet>

using namespace mdlDatabase;

namespace {

// Each test starts from a record that SetUp has just reset and from an empty list of reports. The
// reporter is shared outside the fixture, so SetUp installs a callback that appends to this
// fixture's list. Tests that need more records build them with parsed(), which leaves rec
// untouched.
class TemplateSettingsTest : public ZlTest {
protected:
    void SetUp() override
    {
        ZlTest::SetUp();
        reported.clear();
        // The accessor gives back the hook itself, so this assignment replaces whatever callback
        // was there. The lambda holds this, so messages reach the list of the fixture set up last.
        TemplateUnknownSettingReporter() = [this](const QString& m) { reported << m; };
        DefaultTemplateSettings(rec);
    }
    TemplateSettings rec;
    QStringList reported;

    // Resets before parsing, so a key missing from the text keeps its default with Set false. The
    // result of the parse is dropped; a test that needs it calls ParseTemplateSettings directly.
    TemplateSettings parsed(const QString& text, bool report = false)
    {
        TemplateSettings r;
        DefaultTemplateSettings(r);
        ParseTemplateSettings(r, text, QString(), QString(), report);
        return r;
    }
    // Gives the settings text alone. The subject and body templates come out through separate
    // arguments and are dropped here.
    QString written(const TemplateSettings& r)
    {
        QString s, sub, body;
        WriteTemplateSettings(r, s, sub, body);
        return s;
    }
};

TEST_F(TemplateSettingsTest, ResetGivesTheDefaultsWithNothingSet)
{
    EXPECT_FALSE(rec.HasSettings);
    // Nothing set: the writer writes nothing.
    EXPECT_EQ(written(rec), QString());

    // Exactly five flags are true after a reset.
    EXPECT_TRUE(rec.SMTPSendReset.Value);
    EXPECT_TRUE(rec.UseCarrierAuth.Value);
    EXPECT_TRUE(rec.GSMUseCmgf.Value);
    EXPECT_TRUE(rec.GSMUseCmgs.Value);
    EXPECT_TRUE(rec.GSMUseGT.Value);
    // The list is kept by hand: a new flag has to be added here, or to the true ones above, or its
    // default goes unchecked.
    const bool others[] = {rec.StripNonPrintable.Value, rec.FixBareEOL.Value, rec.StripAlpha.Value,
                           rec.ExpandTabs.Value, rec.EnvelopeFromAsEmail.Value, rec.ForceAdhocEmail.Value,
                           rec.UseAlternateDNS.Value, rec.LogCredentials.Value, rec.Responseincluderequest.Value,
                           rec.IgnoreCD.Value, rec.UseTelnet.Value, rec.UseFilterDll.Value,
                           rec.UseFilterDllFile.Value, rec.SendMessageFile.Value, rec.AltParser.Value,
                           rec.AltParserStripTags.Value, rec.GroupLabelAfter.Value, rec.SMTPForceStartTls.Value,
                           rec.SMTPQpEncode.Value, rec.SMTPUseDkim.Value, rec.SmtpFriendlyNames.Value,
                           rec.WCTPBase64Encode.Value, rec.SNPPMessOnly.Value, rec.GSMUseWscl.Value,
                           rec.GSMUseSmsm2m.Value, rec.GSMUseMmmg.Value, rec.GSMUseCpoint.Value,
                           rec.GSMSetTextModeOnce.Value};
    for (bool b : others)
        EXPECT_FALSE(b);

    // Pairs of the value after the reset and the default expected. They are compared as signed
    // 32-bit numbers, the range the reader clamps to.
    const std::pair<qint32, qint32> numbers[] = {
        {rec.SubjectSearchLength.Value, 0},     {rec.SMTPConnectTimeout.Value, 30},
        {rec.PauseTime.Value, 1000},            {rec.InterMessageDelay.Value, 0},
        {rec.InterCommandDelay.Value, 1000},    {rec.GSMCMGLDelay.Value, 0},
        {rec.HttpResponseTimeout.Value, 10},    {rec.RawTcpResponseTimeout.Value, 1},
        {rec.RawSerialResponseTimeout.Value, 1}};
    for (auto [got, want] : numbers)
        EXPECT_EQ(got, want);

    // Defaults with percent signs are stored as written; the reset does not expand them.
    EXPECT_EQ(rec.SMTPHelloHost.Value, "%InternetDomain%");
    EXPECT_EQ(rec.SubjectDelimiter.Value, ":");
    EXPECT_EQ(rec.SubjectDefault.Value, "Text Message");
    // This limit is kept as text, so its default is the string "0" and not a number.
    EXPECT_EQ(rec.SubjectMaxChars.Value, "0");
    EXPECT_EQ(rec.ParameterDelimiter.Value, "|");
    EXPECT_EQ(rec.SMTPForceAuth.Value, "plain");
    // In memory the commands hold a real carriage return. In the settings text the same character
    // is written as \013.
    EXPECT_EQ(rec.ModemWakeupCommand.Value, QString("AT\r"));
    EXPECT_EQ(rec.ModemHangupCommand.Value, QString("ATH0\r"));
    EXPECT_EQ(rec.GSMCMGLString.Value, QString("AT+CMGL=\"REC UNREAD\""));
    EXPECT_EQ(rec.HttpProtocol.Value, "http");
    EXPECT_EQ(rec.TcpProtocol.Value, "tcp");
    EXPECT_EQ(rec.SubjectTemplate.Value, "%Subject%");
    EXPECT_EQ(rec.BodyTemplate.Value, "%Subject%%SubjectDelimiter%%Message%");
    // A default fills Value but leaves Set false. The writer and the merge depend on that
    // difference: a default is neither saved nor able to hide a value from another source.
    EXPECT_FALSE(rec.SubjectTemplate.Set);
    EXPECT_FALSE(rec.InternetDomain.Value.isEmpty());
}

TEST_F(TemplateSettingsTest, ResetKeepsUniqueAndTakesTheCorrectedNow)
{
    // The record gets values that differ from the defaults first, so the checks below show that
    // the reset clears them and does not merely leave a fresh record alone.
    rec.Unique = "42";
    rec.Carrier = "c";
    rec.Station = 5;
    rec.UsesOrdinix = true;
    // The offset counts in days, so 1.0 must move RequestedTime forward by 24 hours.
    ctx().ServerTimeOffset = 1.0;  // one day ahead
    DefaultTemplateSettings(rec);
    EXPECT_EQ(rec.Unique, "42");
    EXPECT_EQ(rec.Carrier, "");
    EXPECT_EQ(rec.Station, 0);
    EXPECT_FALSE(rec.UsesOrdinix);
    // Two seconds are allowed either way, because the clock runs on between the reset and this
    // check.
    EXPECT_LE(qAbs(rec.RequestedTime.secsTo(QDateTime::currentDateTime().addDays(1))), 2);
}

TEST_F(TemplateSettingsTest, WriterOrderHoldsEachKeyOnce)
{
    const QStringList& words = TemplateKeyWords();
    // Adding or removing a key changes this number, the one below and the line count in
    // EveryKeySurvivesWriteAndRead.
    EXPECT_EQ(words.size(), 91);
    QSet<QString> lower;
    for (const QString& w : words)
        lower.insert(w.toLower());
    // The reader matches keys without regard to case, so two words that differ in case alone would
    // be the same key. Lowering them into a set would show that as a smaller count.
    EXPECT_EQ(lower.size(), 91);
    EXPECT_EQ(words.first(), "From");
    EXPECT_EQ(words.last(), "RawSerialResponseTimeout");
}

TEST_F(TemplateSettingsTest, ReaderCases)
{
    // A setting is a line with exactly one "=". A value that needs the character itself writes it
    // as a backslash and three decimal digits: a\061b has one "=" on its line and decodes to a=b,
    // while a=b makes two and the line is refused. A flag is true for the word true in either
    // case; "yes" and "1" set it to False, even where the default is True. Halves round to the
    // even neighbour, so 2.5 gives 2 and 3.5 gives 4. &H1F is hexadecimal, 16 + 15 = 31.
    struct Case {
        QString text;
        std::function<void(const TemplateSettings&)> check;
    } cases[] = {
        {"From=x", [](auto& r) { EXPECT_TRUE(r.From.Set); EXPECT_EQ(r.From.Value, "x"); }},
        {"   FROM   =   x   ", [](auto& r) { EXPECT_EQ(r.From.Value, "x"); }},
        {"Filter = a\\061b", [](auto& r) { EXPECT_TRUE(r.Filter.Set); EXPECT_EQ(r.Filter.Value, "a=b"); }},
        {"Filter = a=b", [](auto& r) { EXPECT_FALSE(r.Filter.Set); }},
        {"ExpandTabs = yes", [](auto& r) { EXPECT_TRUE(r.ExpandTabs.Set); EXPECT_FALSE(r.ExpandTabs.Value); }},
        {"expandtabs = TRUE", [](auto& r) { EXPECT_TRUE(r.ExpandTabs.Value); }},
        {"UseCarrierAuth = 1", [](auto& r) { EXPECT_TRUE(r.UseCarrierAuth.Set); EXPECT_FALSE(r.UseCarrierAuth.Value); }},
        {"SMTPConnectTimeout = 2.5", [](auto& r) { EXPECT_EQ(r.SMTPConnectTimeout.Value, 2); }},
        {"SMTPConnectTimeout = 3.5", [](auto& r) { EXPECT_EQ(r.SMTPConnectTimeout.Value, 4); }},
        {"SMTPConnectTimeout = 1 000", [](auto& r) { EXPECT_EQ(r.SMTPConnectTimeout.Value, 1000); }},
        {"SMTPConnectTimeout = &H1F", [](auto& r) { EXPECT_EQ(r.SMTPConnectTimeout.Value, 31); }},
        {"SMTPConnectTimeout = abc", [](auto& r) { EXPECT_TRUE(r.SMTPConnectTimeout.Set); EXPECT_EQ(r.SMTPConnectTimeout.Value, 0); }},
        {"SMTPConnectTimeout =", [](auto& r) { EXPECT_EQ(r.SMTPConnectTimeout.Value, 0); }},
        {"SMTPConnectTimeout = -7", [](auto& r) { EXPECT_EQ(r.SMTPConnectTimeout.Value, -7); }},
        // Beyond 32 bits: clamped, and later lines are still read.
        {"PauseTime = 99999999999\r\nPauseChar = *", [](auto& r) {
             // 99999999999 is above 2^31 - 1 = 2147483647, so it stops at that limit instead of
             // wrapping round.
             EXPECT_EQ(r.PauseTime.Value, 2147483647);
             EXPECT_EQ(r.PauseChar.Value, "*");
         }},
        {"PauseTime = -99999999999", [](auto& r) { EXPECT_EQ(r.PauseTime.Value, -2147483647 - 1); }},
        {"SMTPTLSVersion = tls1.2", [](auto& r) { EXPECT_EQ(r.SMTPTLSVersion.Value, "TLS1.2"); }},
        {"SMTPForceAuth = LOGIN", [](auto& r) { EXPECT_EQ(r.SMTPForceAuth.Value, "login"); }},
        {"HttpProtocol = HTTPS\r\nTcpProtocol = UDP\r\nHttpPostType = XML", [](auto& r) {
             // These three values are folded to lower case, whereas SMTPTLSVersion above is folded
             // to upper case.
             EXPECT_EQ(r.HttpProtocol.Value, "https");
             EXPECT_EQ(r.TcpProtocol.Value, "udp");
             EXPECT_EQ(r.HttpPostType.Value, "xml");
         }},
        {"Filter =", [](auto& r) { EXPECT_TRUE(r.Filter.Set); EXPECT_EQ(r.Filter.Value, ""); }},
        {"SmtpSubjectDefault = a", [](auto& r) { EXPECT_EQ(r.SubjectDefault.Value, "a"); }},
        {"SubjectDefault = b", [](auto& r) { EXPECT_EQ(r.SubjectDefault.Value, "b"); }},
        {"PauseTime = 5\r\nPauseTime = 7", [](auto& r) { EXPECT_EQ(r.PauseTime.Value, 7); }},
        {"ModemHangupCommand = ATH\\013", [](auto& r) { EXPECT_EQ(r.ModemHangupCommand.Value, QString("ATH\r")); }},
        {"GSMCMGLString = AT+CMGL=4", [](auto& r) { EXPECT_FALSE(r.GSMCMGLString.Set); }},
        {"GSMCMGLString = AT+CMGL\\061\\034ALL\\034", [](auto& r) {
             // The line holds one bare "=", so it counts as a setting; \061 and \034 are decoded
             // afterwards into "=" and the quotes.
             EXPECT_EQ(r.GSMCMGLString.Value, QString("AT+CMGL=\"ALL\""));
         }},
        {"AuthToken = abc\\061", [](auto& r) { EXPECT_EQ(r.AuthToken.Value, "abc="); }},
        // A lone LF stays inside its line: one line, two "=": not a setting.
        {"From = a\nTo = b", [](auto& r) { EXPECT_FALSE(r.From.Set); EXPECT_FALSE(r.To.Set); }},
        // Tabs are not trimmed: the value keeps them.
        {"StripCharacters = \tx", [](auto& r) { EXPECT_EQ(r.StripCharacters.Value, "\tx"); }},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        c.check(parsed(c.text));
    }
}

TEST_F(TemplateSettingsTest, HasSettingsAndReporting)
{
    // HasSettings turns true for any line with exactly one "=", even under an unknown key, and for
    // a subject or body that is not blank. "Nonsense = 1" is therefore reported and still counts,
    // while "Filter = a=b" is reported and does not. A tab is not trimmed from a key, so "From\t"
    // is unknown.
    struct Case {
        QString text, subject, body;
        bool hasSettings;
        QStringList reports;
    } cases[] = {
        {"", "", "", false, {}},
        {"\r\n\r\n", "", "", false, {}},
        {"From = a\r\n", "", "", true, {}},
        {"=", "", "", true, {"Unknown setting: ="}},
        {"Nonsense = 1", "", "", true, {"Unknown setting: Nonsense = 1"}},
        {"From\t= x", "", "", true, {"Unknown setting: From\t= x"}},
        {"Filter = a=b", "", "", false, {"Unknown setting: Filter = a=b"}},
        {"no equals sign\r\n \t \r\n", "", "", false, {"Unknown setting: no equals sign"}},
        {"", "   ", "", false, {}},
        {"", " S ", "", true, {}},
        {"", "", "B", true, {}},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        // The list lives as long as the test, so without this the reports of one row would run
        // into the next.
        reported.clear();
        TemplateSettings r;
        DefaultTemplateSettings(r);
        const bool result = ParseTemplateSettings(r, c.text, c.subject, c.body, true);
        EXPECT_EQ(r.HasSettings, c.hasSettings);
        EXPECT_EQ(reported, c.reports);
        // With reporting on, the result says whether anything was reported, not whether the parse
        // succeeded.
        EXPECT_EQ(result, !c.reports.isEmpty());
        // Reporting off never shows anything and returns false.
        reported.clear();
        // Resets again so that the second pass does not start with the values and HasSettings of
        // the first.
        DefaultTemplateSettings(r);
        EXPECT_FALSE(ParseTemplateSettings(r, c.text, c.subject, c.body, false));
        EXPECT_TRUE(reported.isEmpty());
    }
    TemplateSettings r;
    DefaultTemplateSettings(r);
    // A blank subject counts as not given and leaves the default in place. A body with text is
    // trimmed, so " X " is stored as "X".
    ParseTemplateSettings(r, "", "   ", " X ", false);
    EXPECT_FALSE(r.SubjectTemplate.Set);
    EXPECT_EQ(r.SubjectTemplate.Value, "%Subject%");
    EXPECT_EQ(r.BodyTemplate.Value, "X");
}

TEST_F(TemplateSettingsTest, WriterFormAndRoundTrip)
{
    // The lines already stand in the writer's order and spelling, which is why the output can be
    // compared whole. A set flag is written even when it is False, and "=", quotes, carriage
    // returns and backslashes come back as decimal codes, so C:\filters is saved as C:\092filters.
    const QString text = QStringLiteral(
        "From = %Sender%@example.org\r\n"
        "SubjectDelimiter = :|-\r\n"
        "SubjectSearchLength = 40\r\n"
        "StripNonPrintable = True\r\n"
        "InternetDomain = example.net\r\n"
        "SMTPForceAuth = login\r\n"
        "SMTPTLSVersion = TLS1.2\r\n"
        "SMTPConnectTimeout = -5\r\n"
        "SubjectDefault = Page\r\n"
        "ModemHangupCommand = ATH0\\013\r\n"
        "GSMCMGLString = AT+CMGL\\061\\034ALL\\034\r\n"
        "PauseTime = 250\r\n"
        "UseCarrierAuth = False\r\n"
        "Filter = C:\\092filters\\092f.exe\r\n"
        "RawSerialResponseTimeout = 3\r\n");
    TemplateSettings r;
    DefaultTemplateSettings(r);
    ParseTemplateSettings(r, text, "S", "", false);
    QString s, sub, body;
    WriteTemplateSettings(r, s, sub, body);
    EXPECT_EQ(s, text);
    EXPECT_EQ(sub, "S");
    EXPECT_EQ(body, "");  // unset body: empty, so a save does not pin the default
}

// The backslash has to be escaped too. The value contains the characters \065, which the reader
// would turn into "A" if they were written bare; written as \092065 they decode to the same four
// characters again.
TEST_F(TemplateSettingsTest, EveryKeySurvivesWriteAndRead)
{
    // Awkward values for every text key: "=", backslashes, line breaks,
    // blanks at the ends, non-ASCII.
    const QString awkward = QStringLiteral("  a=b\\c\r\nd \"q\" / \\065 é  ");
    // Giving every key a value turns on its Set flag, which the writer needs to put the key out.
    // The assignments below replace Value alone and rely on those flags.
    QString all;
    for (const QString& k : TemplateKeyWords())
        all += k + QStringLiteral(" = 7\r\n");
    TemplateSettings r = parsed(all);
    // Texts get the awkward value, flags true, numbers a negative.
    TemplateSettings* p = &r;
    for (TemplateText* t : {&p->From, &p->To, &p->StripCharacters, &p->InternetDomain, &p->EnvelopeFrom,
                            &p->ReplyTo, &p->ParameterDelimiter, &p->PauseChar, &p->MessageBreakChar,
                            &p->SubjectDelimiter, &p->SubjectDefault, &p->SubjectMaxChars, &p->BodyMaxChars,
                            &p->ModemWakeupCommand, &p->ModemHangupCommand, &p->Filter, &p->GSMCMGLString,
                            &p->AuthToken, &p->AuthClientSecret, &p->WCTPResponsesTo, &p->RawTcpErrorResponse})
        t->Value = awkward;
    r.PauseTime.Value = -12;
    r.SMTPQpEncode.Value = true;
    QString s, sub, body;
    WriteTemplateSettings(r, s, sub, body);
    // One line break for each key shows that the breaks inside the awkward values were escaped; a
    // bare one would split its line in two.
    EXPECT_EQ(s.count(QStringLiteral("\r\n")), 91);
    TemplateSettings back = parsed(s);
    // Pointers to members let one loop compare a sample of the text fields.
    for (TemplateText TemplateSettings::*m :
         {&TemplateSettings::From, &TemplateSettings::Filter, &TemplateSettings::GSMCMGLString,
          &TemplateSettings::AuthToken, &TemplateSettings::SubjectMaxChars, &TemplateSettings::ModemHangupCommand,
          &TemplateSettings::MessageBreakChar})
        EXPECT_EQ((back.*m).Value, awkward);
    EXPECT_EQ(back.PauseTime.Value, -12);
    EXPECT_TRUE(back.SMTPQpEncode.Value);
    QString s2, sub2, body2;
    WriteTemplateSettings(back, s2, sub2, body2);
    // Writing the reread record again must give the same text, which also covers the keys not
    // compared by name above.
    EXPECT_EQ(s2, s);
}

// The merge fills in what the target has not yet set, so the source merged first wins. The
// recipient's settings must go in before the global ones.
TEST_F(TemplateSettingsTest, MergePrecedence)
{
    // "Filter =" with nothing after it still sets the key, to an empty text.
    TemplateSettings recipient = parsed("InternetDomain = r.example\r\nFilter =");
    TemplateSettings global = parsed("InternetDomain = g.example\r\nFilter = f\r\nPauseTime = 9");
    // Parsing into a record already filled adds to it: the subject arrives here and the three
    // settings above stay.
    ParseTemplateSettings(global, "", "G", "", false);
    TemplateSettings target;
    DefaultTemplateSettings(target);
    target.Carrier = "keep";
    MergeTemplateSettings(target, recipient);
    MergeTemplateSettings(target, global);
    EXPECT_EQ(target.InternetDomain.Value, "r.example");
    EXPECT_TRUE(target.Filter.Set);
    EXPECT_EQ(target.Filter.Value, "");  // an empty set value hides the lower one
    EXPECT_EQ(target.PauseTime.Value, 9);
    EXPECT_EQ(target.SubjectTemplate.Value, "G");
    EXPECT_FALSE(target.HasSettings);  // the merge leaves the target's flag alone
    EXPECT_EQ(target.Carrier, "keep");

    // A source without HasSettings adds nothing, even with flags set.
    TemplateSettings empty;
    DefaultTemplateSettings(empty);
    // Sets the field by hand, without the parser, so HasSettings stays false. The merge looks at
    // that flag first and skips the whole source.
    empty.ReplyTo.Set = true;
    empty.ReplyTo.Value = "x";
    MergeTemplateSettings(target, empty);
    EXPECT_FALSE(target.ReplyTo.Set);
}

// Here the first of two equal keys counts, where ParseTemplateSettings lets the last one win: 5
// and then 7 gives 5 here and 7 there.
TEST_F(TemplateSettingsTest, FirstWinsReader)
{
    TemplateSettings r;
    DefaultTemplateSettings(r);
    ReadTemplateSettingsFirstWins(r, "PauseTime = 5\r\nPauseTime = 7\r\nStripAlpha =  TRUE  \r\n"
                                     "GSMCMGLString =  AT+CMGL  \r\nBogus = 1",
                                  " ", "B1");
    EXPECT_EQ(r.PauseTime.Value, 5);
    EXPECT_TRUE(r.StripAlpha.Value);
    EXPECT_EQ(r.GSMCMGLString.Value, "AT+CMGL");
    // The blank subject leaves the template unset and so still open to the second call.
    EXPECT_FALSE(r.SubjectTemplate.Set);
    EXPECT_EQ(r.BodyTemplate.Value, "B1");
    // This reader leaves HasSettings false though it took settings, so MergeTemplateSettings would
    // add nothing from such a record.
    EXPECT_FALSE(r.HasSettings);
    // The second call works on the same record. PauseTime and the body were set by the first and
    // hold; PauseChar and the subject were still open and are taken.
    ReadTemplateSettingsFirstWins(r, "PauseTime = 9\r\nPauseChar = *", "X", "B2");
    EXPECT_EQ(r.PauseTime.Value, 5);
    EXPECT_EQ(r.PauseChar.Value, "*");
    EXPECT_EQ(r.SubjectTemplate.Value, "X");
    EXPECT_EQ(r.BodyTemplate.Value, "B1");
    // The unknown key Bogus was passed over without a report.
    EXPECT_TRUE(reported.isEmpty());
}

}  // namespace
