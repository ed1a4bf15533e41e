// The pattern rules: the wildcard search, the code notation, the cutting of
// records and fields, the lookup substitutions, and ProcessInput's records
// on both engines (fields, consumed counts, rejections).
#include "AsciiTest.h"

#include "shared/text/mdlZLCommonPattern.h"

using namespace mdlZLCommon;

namespace {

// Exercises the pattern rules in two layers. The plain TEST cases pass strings straight to the
// search, decode, split and cut functions and need no database. The PatternRulesTest cases run
// once per database engine, put patterns into the fixture's state or into lookup and settings
// rows, and then drive ProcessInput, ApplyLookup or LoadPatternSettings. What ProcessInput did is
// read back from message rows, collected notices, the log and the folders. Its cases call addCast
// first, because recipients are checked against the users in the database.
TEST(PatternSearch, FindPatternTable)
{
    // Positions count from 1, and 0 means not found. The last field is what the caller's pattern
    // has become after the call: "*abc*" is trimmed to "abc" and found in "xxabcx" at 3. An empty
    // pattern, or one trimmed to nothing, succeeds at 1 with an empty match.
    struct Case {
        QString pattern;
        QString target;
        int pos;
        QString match;
        QString trimmed;
    } cases[] = {
        {"a*c", "xabcbc", 2, "abc", "a*c"},
        {"a*c", "abbc", 1, "abbc", "a*c"},
        {"a*c", "xac", 0, "", "a*c"},
        {"*abc*", "xxabcx", 3, "abc", "abc"},
        {"?b", "abab", 1, "ab", "?b"},
        {"b?", "ab", 0, "", "b?"},
        {"", "xyz", 1, "", ""},
        {"*", "xyz", 1, "", ""},
        {"abc", "", 0, "", "abc"},
        {"a?c*e", "zabcde", 2, "abcde", "a?c*e"},
        {"a*b*c", "aXbYc", 1, "aXbYc", "a*b*c"},
        {"TO:", "xTO:john", 2, "TO:", "TO:"},
        {"longer", "short", 0, "", "longer"},
        // Characters as a reader counts them: a pair outside the Basic
        // Multilingual Plane and a letter with its mark are one each, CR
        // and LF two; a letter never matches the one under a mark.
        {"?b", "\U0001F600b", 1, "\U0001F600b", "?b"},
        {"a?c", "xae\u0301c", 2, "ae\u0301c", "a?c"},
        {"?c", "e\u0301c", 1, "e\u0301c", "?c"},
        {"e", "e\u0301e", 2, "e", "e"},
        {"e?", "e\u0301e", 0, "", "e?"},
        {"?\n", "\r\n", 1, "\r\n", "?\n"},
        {"a*c", "a\U0001F600c", 1, "a\U0001F600c", "a*c"},
        {"a*c", "ae\u0301c", 1, "ae\u0301c", "a*c"},
    };
    const PatternSymbols sym;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pattern.toStdString() + " in " + c.target.toStdString());
        // FindPattern strips outer wildcards from the string it is given, so each case hands over
        // a copy and compares it afterwards.
        QString p = c.pattern;
        QString match;
        EXPECT_EQ(FindPattern(p, c.target, match, sym), c.pos);
        // The match text is compared only for a hit; what a miss leaves in it is not part of the
        // contract tested here.
        if (c.pos) {
            EXPECT_EQ(match, c.match);
        }
        // Checked for misses too: trimming happens whether or not the target contains the pattern.
        EXPECT_EQ(p, c.trimmed);
    }
}

// The wildcard characters come from the symbols passed in, not from constants in the search.
TEST(PatternSearch, OwnSymbols)
{
    PatternSymbols sym;
    sym.single = "_";
    sym.multiple = "%";
    sym.trim = sym.multiple;  // the file input trims its own multiple wildcard
    // The outer "%" signs are trimmed, leaving "a%c". In "xxa_bc" the "a" is the third character
    // and "%" spans "_b", so the match is "a_bc" at 3.
    QString p = "%a%c%";
    QString match;
    EXPECT_EQ(FindPattern(p, "xxa_bc", match, sym), 3);
    EXPECT_EQ(match, "a_bc");
    p = "a_";
    // "_" needs exactly one character and takes the "b" of "zab", so the hit starts at 2.
    EXPECT_EQ(FindPattern(p, "zab", match, sym), 2);
    // "*" is a plain character under other symbols.
    p = "a*c";
    // A "*" still acting as a wildcard would match "abc" at 1; the literal "a*c" begins at 5.
    EXPECT_EQ(FindPattern(p, "abc a*c", match, sym), 5);
}

TEST(PatternSearch, DecodeAsciiTable)
{
    // A code is the delimiter plus exactly three digits: in "\0131" the digits 013 give CR and the
    // last "1" stays text. Too few digits or a value such as 300 leaves the text alone, while
    // three letters decode to a null character. Decoding is one pass: "\092013" becomes a
    // backslash followed by "013" and is not decoded again.
    struct Case {
        QString in;
        QString out;
    } cases[] = {
        {"\\0131", QString("\r1")},
        {"A\\01", "A\\01"},
        {"\\092013", "\\013"},
        {"\\013\\010", "\r\n"},
        {"\\126", "~"},
        {"\\300x", "\\300x"},
        {"\\abc", QString(QChar(0))},
        {"\\128", QString(QChar(0x20AC))},
        {"plain", "plain"},
    };
    for (const Case& c : cases) {
        QString t = c.in;
        // The result comes back both as the return value and in the argument, so the two are
        // compared separately.
        EXPECT_EQ(DecodeAscii(t, "\\"), c.out) << c.in.toStdString();
        EXPECT_EQ(t, c.out);
    }
}

TEST(PatternSearch, SplitFirstLineAndNulls)
{
    // CR LF counts as one line break, but LF CR does not: "a\n\rb" is split after the LF and the
    // CR stays at the head of the rest. Text without a break yields two empty strings, not the
    // text itself as first line.
    struct Case {
        QString text;
        QString first;
        QString rest;
    } cases[] = {
        {"a\r\nb\r\nc", "a", "b\r\nc"},
        {"a\nb", "a", "b"},
        {"a\rb", "a", "b"},
        {"a\n\rb", "a", "\rb"},
        {"abc", "", ""},
        {"\r\n", "", ""},
    };
    for (const Case& c : cases) {
        // Preset to non-empty values, so the rows that expect empty strings prove that both
        // outputs are overwritten even when no break is found.
        QString f = "x", r = "y";
        SplitFirstLine(c.text, f, r, QString(), QString());
        EXPECT_EQ(f, c.first);
        EXPECT_EQ(r, c.rest);
    }
    // Nulls go from the middle as well as from the end; cutting at the first null would give "a".
    EXPECT_EQ(StripNulls(QString("a") + QChar(0) + "b" + QChar(0)), "ab");
}

TEST(PatternSearch, CutPieceTable)
{
    // An offset of 0 starts at the start match and stops before the end match; -999 instead drops
    // the start match or keeps the end match. The consumed count is the end of the piece plus the
    // length of the end match: "a;b" cut at ";" gives "a" and 1 + 1 = 2, and with -999 gives "a;"
    // and 2 + 1 = 3. The end pattern "~" cuts up to the end of the text.
    struct Case {
        QString source;
        QString start;
        int startOffset;
        QString end;
        int endOffset;
        bool cut;
        QString piece;
        int consumed;
    } cases[] = {
        {"AB\r\nCD\r\n", "*", 0, "\r\n", 0, true, "AB", 4},
        {"CD\r\n", "*", 0, "\r\n", 0, true, "CD", 4},
        {"\r\nAB\r\n", "*", 0, "\r\n", 0, true, "\r\nAB", 6},
        {"AB", "*", 0, "\r\n", 0, false, "", 0},
        {"TO:john", "TO:", -999, "~", 0, true, "john", 7},
        {"TO:john", "TO:", 0, "~", 0, true, "TO:john", 7},
        {"a;b", "*", 0, ";", -999, true, "a;", 3},
        {"a;b", "*", 0, ";", 0, true, "a", 2},
        {"a;b", "*", 0, ";", 50, false, "", 0},
        {"abc", "b", -5, "~", 0, false, "", 0},
        {"abc", "z", 0, "~", 0, false, "", 0},
        {"abc", "*", 0, "~", -9, false, "", 0},
        // Offsets at the ends of the int range cut nothing (and never wrap).
        {"ab", "a", 2147483647, "~", 0, false, "", 0},
        {"ab", "a", 0, "~", 2147483647, false, "", 0},
        {"ab", "b", -2147483647 - 1, "~", 0, false, "", 0},
        {"a;b", "*", 0, ";", -2147483647 - 1, false, "", 0},
        {"a;b", "*", 0, ";", 2147483647, false, "", 0},
        // Positions, offsets and counts in characters as a reader counts them.
        {"ID\U0001F600john", "ID", 3, "~", 0, true, "john", 7},
        {"IDe\u0301john", "ID", 3, "~", 0, true, "john", 7},
        {"\U0001F600b;c", "*", 0, ";", 0, true, "\U0001F600b", 3},
        {"e\u0301b;c", "*", 0, ";", -999, true, "e\u0301b;", 4},
        {"x\U0001F600;e\u0301", "x", -999, "~", 0, true, "\U0001F600;e\u0301", 4},
    };
    const PatternSymbols sym;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.source.toStdString());
        QString s = c.start, e = c.end;
        const CutResult r = CutPiece(c.source, s, c.startOffset, e, c.endOffset, sym);
        EXPECT_EQ(r.cut, c.cut);
        // For a refused cut only the flag is compared; the empty piece and the 0 in those rows are
        // not looked at.
        if (c.cut) {
            EXPECT_EQ(r.piece, c.piece);
            EXPECT_EQ(r.consumed, c.consumed);
            // The same count in UTF-16 units, for a caller that cuts a QString.
            EXPECT_EQ(r.consumedLength, PatternCharsLength(c.source, c.consumed));
        }
    }
}

// Adds the setup for lookup rows and for one complete set of record rules to the shared ASCII
// fixture.
class PatternRulesTest : public AsciiTest {
protected:
    // Bound parameters carry backslashes and wildcards into the table unchanged, so a test can
    // write a rule just as it is stored.
    void addLookup(int module, const QString& in, const QString& out)
    {
        db->Execute(QStringLiteral("INSERT INTO \"lookup\" (\"module\", \"data_in\", \"data_out\") VALUES (?, ?, ?)"), -1,
                    {module, in, out});
    }
    // The rules of the watched application log: "TO:<r>|MSG:<text>" CR LF.
    void logRules()
    {
        // The record ends at CR LF, so a line that has not been finished yet cannot be cut as a
        // record.
        state->rizedavi_record_end_pattern = QStringLiteral("\r\n");
        state->rizedavi_recipient.start_pattern = QStringLiteral("TO:");
        // With -999 the piece begins after "TO:", so the recipient is "john" and not "TO:john".
        state->rizedavi_recipient.start_offset = -999;
        state->rizedavi_recipient.end_pattern = QStringLiteral("|");
        state->rizedavi_message.start_pattern = QStringLiteral("MSG:");
        state->rizedavi_message.start_offset = -999;
        state->rizedavi_message.end_pattern = QStringLiteral("~");
        // A static sender is not searched for in the text. With the name "*" the row takes
        // row_sender, which is why the tests find "watcher" in the frm column.
        state->rizedavi_from.is_static = true;
        state->rizedavi_from.name = QStringLiteral("*");
        state->row_sender = QStringLiteral("watcher");
        // The name under which the copy is stored in process/ or bad/ and which goes into
        // ascii_file; it differs from the name of the watched file on purpose.
        state->source_name = QStringLiteral("app1.7");
    }
};

// Recipient, sender and message are each cut with "*" and "~", so all three get the full text. As
// recipients the text falls into five words: "john" gets a row and the other four get a notice
// each.
TEST_P(PatternRulesTest, SeededSettingsMakeTheWholeTextOneRecord)
{
    addCast();
    const QString text = QStringLiteral("john boss Meeting at 10");
    // The whole input is reported as consumed; the text is plain ASCII, so characters and QString
    // units agree.
    EXPECT_EQ(RizEdavi::ProcessInput(*state, text, path("W/f.txt")), text.size());
    const QList<Row> r = rows();
    ASSERT_EQ(r.size(), 1);
    EXPECT_EQ(r[0].value("user"), "john");
    EXPECT_EQ(r[0].value("message"), text);
    EXPECT_EQ(r[0].value("frm"), text);
    EXPECT_EQ(notices.size(), 4);  // boss, Meeting, at, 10
    EXPECT_EQ(notices[0].reason, "Not a valid Zephlink recipient");
}

TEST_P(PatternRulesTest, RecordsFieldsAndCounts)
{
    addCast();
    logRules();
    // The source file must exist on disk, because the accepted message leaves a copy of it in
    // process/.
    writeFile(path("W/app1.log"), "TO:john|MSG:disk full\r\n");
    // "TO:john|" is 8 characters, "MSG:" 4, "disk full" 9 and CR LF 2, which makes 23. The
    // trailing "TO:ma" has no record end and is left out of the count.
    EXPECT_EQ(RizEdavi::ProcessInput(*state, "TO:john|MSG:disk full\r\nTO:ma", path("W/app1.log")), 23);
    // Nothing is consumed for the unfinished record, so a caller can offer the same text again
    // once more has arrived; no row or notice may come of it.
    EXPECT_EQ(RizEdavi::ProcessInput(*state, "TO:ma", path("W/app1.log")), 0);
    const QList<Row> r = rows();
    ASSERT_EQ(r.size(), 1);
    EXPECT_EQ(r[0].value("user"), "john");
    EXPECT_EQ(r[0].value("frm"), "watcher");
    EXPECT_EQ(r[0].value("message"), "disk full");
    EXPECT_EQ(r[0].value("ascii_file"), "app1.7");
    EXPECT_TRUE(QFile::exists(path("P/process/app1.7")));
    EXPECT_TRUE(log().contains("Message accepted. Recipient: john Sender: watcher"));
}

// A record that lacks a field is rejected but still counted as consumed, 10 characters in both
// calls, so one bad record does not hold up those after it.
TEST_P(PatternRulesTest, MissingRecipientAndMessage)
{
    addCast();
    logRules();
    writeFile(path("W/app1.log"), "x");
    EXPECT_EQ(RizEdavi::ProcessInput(*state, "MSG:lost\r\n", path("W/app1.log")), 10);
    EXPECT_EQ(RizEdavi::ProcessInput(*state, "TO:john|\r\n", path("W/app1.log")), 10);
    EXPECT_TRUE(rows().isEmpty());
    ASSERT_EQ(notices.size(), 2);
    EXPECT_EQ(notices[0].reason, "Recipient not found in text");
    EXPECT_EQ(notices[1].reason, "Message not found in text");
    // The notice leaves the recipient blank even though it was found; the log line names john.
    EXPECT_TRUE(notices[1].recipient.isEmpty());
    const QString l = log();
    EXPECT_TRUE(l.contains("Recipient not Found in text"));
    EXPECT_TRUE(l.contains("Message rejected. Recipient:  Source: app1.7"));
    EXPECT_TRUE(l.contains("Message rejected. Recipient: john Sender: watcher Source: app1.7"));
    EXPECT_TRUE(QFile::exists(path("P/bad/app1.7")));
}

TEST_P(PatternRulesTest, RecipientChecksByQuery)
{
    addCast();
    // Recipients may be separated by commas or blanks, and a bad one does not stop the good ones:
    // "john,ops-off" gives one row and one notice. "folder" is refused alone but gets a row when
    // it follows "adhoc 77". "multi zz" yields two notices, one for the unknown name and one
    // because nobody is left.
    struct Case {
        QString recipients;
        QStringList users;
        QStringList reasons;
    } cases[] = {
        {"john,ops-off", {"john"}, {"Not a valid Zephlink recipient"}},
        {"folder", {}, {"Not a valid Zephlink recipient"}},
        {"ops-off", {}, {"Not a valid Zephlink recipient"}},
        {"adhoc 77 folder ops-off", {"adhoc", "folder"}, {"Ad-hoc PIN/ID is a recipient w/o the ascii service enabled"}},
        {"multi", {}, {"No valid Recipients in message"}},
        {"multi zz", {}, {"Not a valid Zephlink recipient", "No valid Recipients in message"}},
    };
    // The text before the bar is the recipient list and the text after it the message, so a case
    // needs only "<recipients>|text".
    state->rizedavi_recipient.end_pattern = QStringLiteral("|");
    state->rizedavi_message.start_pattern = QStringLiteral("|");
    state->rizedavi_message.start_offset = -999;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.recipients.toStdString());
        // Rows and notices would otherwise pile up from case to case and spoil the exact lists
        // compared below.
        db->Execute("DELETE FROM \"messages\"");
        notices.clear();
        RizEdavi::ProcessInput(*state, c.recipients + "|text", path("W/f"));
        EXPECT_EQ(column("user"), c.users);
        QStringList reasons;
        for (const Notice& n : notices)
            reasons << n.reason;
        EXPECT_EQ(reasons, c.reasons);
    }
}

// The place of "*" in a rule says where it may match: "NO*" at the start, "*.X" at the end, "*-*"
// anywhere and repeatedly. "NO55.X" loses both ends and becomes "55", while "ete" changes only its
// first "e". The "***" rule catches a value that no other rule fits, so "555" becomes "ops" but
// "123" still becomes "john".
TEST_P(PatternRulesTest, LookupSubstitutions)
{
    addLookup(11, "123", "john");
    addLookup(11, "***", "ops");
    addLookup(12, "*.X", "");
    addLookup(12, "NO*", "");
    addLookup(12, "e*", "E-");
    addLookup(13, "*-*", " ");
    // The code in the rule is decoded before the comparison, so it matches a real CR in the value.
    addLookup(13, "\\013", "<cr>");
    struct Case {
        int module;
        QString in;
        QString out;
    } cases[] = {
        {11, "123", "john"},
        {11, "555", "ops"},
        {12, "NO55.X", "55"},
        {12, "keep", "keep"},
        {12, "ete", "E-te"},
        {12, "e\u0301te", "e\u0301te"},  // the e under its mark is no "e"
        {13, "a-b-c", "a b c"},
        {13, "\r", "<cr>"},
    };
    for (const Case& c : cases) {
        QString v = c.in;
        // The value is rewritten in place, and the return value tells whether anything was
        // changed.
        EXPECT_EQ(RizEdavi::ApplyLookup(*state, c.module, v), c.in != c.out);
        EXPECT_EQ(v, c.out) << c.in.toStdString();
    }
}

TEST_P(PatternRulesTest, SettingsRowLoadsDecoded)
{
    // The row holds the end pattern as readable codes, eight plain characters; loading has to turn
    // them into the two characters CR and LF.
    db->Execute("UPDATE \"settings\" SET \"rizedavi_record_end_pattern\" = ?, \"rizedavi_recipient_start_offset\" = -999, "
                "\"rizedavi_from_static\" = TRUE, \"rizedavi_reg_int\" = TRUE", -1, {"\\013\\010"});
    auto rs = db->OpenRecordset("SELECT * FROM \"settings\"");
    ASSERT_FALSE(rs->Eof());
    // A fresh state, so that the values compared below come from the row and not from what the
    // fixture has set.
    RizEdaviState loaded;
    RizEdavi::LoadPatternSettings(loaded, *rs);
    EXPECT_EQ(loaded.rizedavi_single_wildcard, "?");
    EXPECT_EQ(loaded.rizedavi_multiple_wildcard, "*");
    EXPECT_EQ(loaded.rizedavi_ascii_delimiter, "\\");
    EXPECT_EQ(loaded.rizedavi_eor, "~");
    EXPECT_EQ(loaded.rizedavi_record_start_pattern, "*");
    EXPECT_EQ(loaded.rizedavi_record_end_pattern, "\r\n");
    EXPECT_EQ(loaded.rizedavi_recipient.start_offset, -999);
    EXPECT_TRUE(loaded.rizedavi_from.is_static);
    EXPECT_TRUE(loaded.rizedavi_reg_int);
    // A column the UPDATE did not touch, so this is the seeded default passing through the loader.
    EXPECT_EQ(loaded.rizedavi_message.end_pattern, "~");
}

ZL_DB_ENGINES(PatternRulesTest);

}  // namespace
