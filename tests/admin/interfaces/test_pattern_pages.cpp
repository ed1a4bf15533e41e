// The pattern rule pages of the ASCII interface and of the serial input on
// both engines, opened through the tree: symbols, record boundaries, the
// field rules and the lookup table. What they store is read back through the
// readers' own code (the ASCII interface's LoadPatternSettings, its record
// cut and field extraction, its lookup substitution; the serial input's
// field-rule read), so a value stored in a form the readers misread fails.
#include "admin/PanelFixture.h"

#include "admin/interfaces/frmAddLookup.h"
#include "admin/interfaces/frmGSRecipient.h"
#include "admin/interfaces/frmGSRecord.h"
#include "admin/interfaces/frmGSSymbols.h"
#include "admin/interfaces/frmLookup.h"
#include "inputs/ascii/RizEdaviReaders.h"
#include "inputs/ascii/RizEdaviState.h"
#include "shared/input/InputPatterns.h"
#include "support/WholeCharacterCuts.h"

#include <QInputMethodEvent>

namespace {

using namespace mdlZLAdmin;
using zladmin::frmAddLookup;
using zladmin::frmGSRecipient;
using zladmin::frmGSRecord;
using zladmin::frmGSSymbols;
using zladmin::frmLookup;
using zladmin::MainWindow;

// Both prefixes end in the tree's separator, so a test appends only the node's name: Serial +
// "Symbols" gives Interfaces\DazAzuzaz\Settings\Symbols.
const QString Ascii = QStringLiteral("Interfaces\\RizEdavi\\Settings\\Advanced Polling\\");
const QString Serial = QStringLiteral("Interfaces\\DazAzuzaz\\Settings\\");

// Trims before converting, so " 7 " gives 7. toInt returns 0 for text that is no number, so the
// result means something only for entries the page accepts.
qint32 WholeNumberOf(const char* text) { return QString::fromLatin1(text).trimmed().toInt(); }

// Each test gets a started panel over the same six users and groups. The helpers open the settings
// row anew on each call, so they see what the last Apply stored and not what a page still shows.
class PatternPages : public PanelFixture {
protected:
    void SetUp() override
    {
        // A fatal assertion in the base SetUp only leaves that function; without the check that
        // follows, this one would go on to insert users into a fixture that is not ready.
        PanelFixture::SetUp();
        if (HasFatalFailure())
            return;
        // alice, Bob and team are what the recipient box must offer. viewers (kind 'd'), roaming
        // (ad_hoc) and pages (multi_page) exist to be left out of it.
        user(QStringLiteral("alice"), 'r');
        user(QStringLiteral("Bob"), 'r');
        user(QStringLiteral("team"), 'g');
        user(QStringLiteral("viewers"), 'd');
        user(QStringLiteral("roaming"), 'r');
        user(QStringLiteral("pages"), 'r');
        rawExec(QStringLiteral("UPDATE \"users\" SET \"ad_hoc\" = TRUE WHERE \"user\" = 'roaming'"));
        rawExec(QStringLiteral("UPDATE \"users\" SET \"multi_page\" = TRUE WHERE \"user\" = 'pages'"));
        start();
    }
    // The settings row as the interfaces read it.
    std::unique_ptr<RecordSet> settingsRow()
    {
        return AdminDb->OpenRecordset(QStringLiteral("SELECT * FROM \"settings\""));
    }
    // The ASCII interface's copy of its pattern columns.
    void asciiState(RizEdaviState& state)
    {
        // A snapshot: the recordset ends with this call, so a state filled before an Apply does
        // not show what that Apply stored.
        auto rs = settingsRow();
        RizEdavi::LoadPatternSettings(state, *rs);
    }
    // The field is the stem of the column names, not the page's name: "recipient" covers
    // dazazuzaz_recipient_static and dazazuzaz_recipient_name, while the Sender page's rule is
    // under "from".
    mdlZLCommon::FieldRule serialRule(const char* field)
    {
        auto rs = settingsRow();
        return InputPatterns::ReadFieldRule(*rs, QStringLiteral("dazazuzaz_") + QLatin1String(field),
                                            QStringLiteral("\\"));
    }
};

TEST_P(PatternPages, SymbolsKeepOneCharacterAndReachTheInterfaceTheyWereOpenedFor)
{
    struct Case {
        QString path;
        // The name in the audit row is not simply the tree path with slashes: "Interfaces" is
        // dropped for both, and "Settings" for the ASCII page only.
        const char* audit;
    };
    // One form class serves both nodes, so the reads after the loop look at each interface's own
    // columns to see that both were written.
    for (const Case& c : {Case{Ascii + QStringLiteral("Symbols"), "RizEdavi/Advanced Polling/Symbols"},
                          Case{Serial + QStringLiteral("Symbols"), "DazAzuzaz/Settings/Symbols"}}) {
        SCOPED_TRACE(c.audit);
        frmGSSymbols* page = open<frmGSSymbols>(c.path);
        ASSERT_NE(page, nullptr);
        EXPECT_EQ(page->txtEOR.text(), QStringLiteral("~"));
        EXPECT_FALSE(page->apply.isEnabled());
        // Only the first character survives leaving the box: "#x" becomes "#".
        retype(page->txtSingleWildcard, QStringLiteral("#x"));
        pressKey(Qt::Key_Tab);
        EXPECT_EQ(page->txtSingleWildcard.text(), QStringLiteral("#"));
        // An emptied box shows "~" again once it is left, so Apply has no empty symbol to store.
        retype(page->txtEOR, QString());
        pressKey(Qt::Key_Tab);
        EXPECT_EQ(page->txtEOR.text(), QStringLiteral("~"));
        // Enter while the box still holds two characters: the rule runs first.
        retype(page->txtDelimiter, QStringLiteral("%'"));
        // Apply going grey is the sign that Enter saved the page; a refused Apply stays enabled.
        pressKey(Qt::Key_Return);
        EXPECT_FALSE(page->apply.isEnabled());
        EXPECT_EQ(auditRows().last(), QLatin1String(c.audit) + QStringLiteral("|Modified|"));
    }
    RizEdaviState ascii;
    asciiState(ascii);
    EXPECT_EQ(ascii.rizedavi_single_wildcard, QStringLiteral("#"));
    EXPECT_EQ(ascii.rizedavi_ascii_delimiter, QStringLiteral("%"));
    EXPECT_EQ(ascii.rizedavi_eor, QStringLiteral("~"));
    auto rs = settingsRow();
    // The serial input has no state object in this test, so its columns are read directly by name.
    EXPECT_EQ(RecordFields::text(*rs, "dazazuzaz_single_wildcard"), QStringLiteral("#"));
    EXPECT_EQ(RecordFields::text(*rs, "dazazuzaz_ascii_delimiter"), QStringLiteral("%"));
    screenshot(MainWindow(), QStringLiteral("frmGSSymbols"));
}

TEST_P(PatternPages, RecordOffsetsAreWholeNumbersOrRefused)
{
    struct Case {
        const char* start;
        const char* end;
        bool stored;
    };
    // Blanks around a number are accepted, as in " 7 ". A fraction, letters, an empty box and text
    // after a digit are refused; the fifth case has its bad entry in the end offset, so both boxes
    // are checked.
    const Case cases[] = {{"-999", "0", true}, {" 7 ", "-999", true}, {"2.5", "0", false},
                          {"abc", "0", false}, {"0", "", false},      {"1'; DROP", "0", false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.start);
        frmGSRecord* page = open<frmGSRecord>(Ascii + QStringLiteral("Record"));
        ASSERT_NE(page, nullptr);
        retype(page->txtStartPattern, QStringLiteral("BEGIN"));
        retype(page->txtStartOffset, QLatin1String(c.start));
        retype(page->txtEndOffset, QLatin1String(c.end));
        // The answer is queued before the key is sent, because the box opens and is answered while
        // pressKey is still running.
        if (!c.stored)
            prompt->answer(QStringLiteral("Invalid Entry"), ZlAnswer::OK);
        pressKey(Qt::Key_Return);
        EXPECT_EQ(page->apply.isEnabled(), !c.stored);
        RizEdaviState ascii;
        asciiState(ascii);
        if (c.stored) {
            EXPECT_EQ(ascii.rizedavi_record_start_offset, WholeNumberOf(c.start));
            EXPECT_EQ(ascii.rizedavi_record_end_offset, WholeNumberOf(c.end));
        }
        // A refused Apply changed nothing, and leaving asks, and the answer No
        // keeps it so.
        if (!c.stored) {
            EXPECT_EQ(prompt->boxes.last().text, QStringLiteral("The offset must be a whole number"));
            prompt->answer(QStringLiteral("Changes Not Saved"), ZlAnswer::No);
        }
        // Going to another page is what brings up the question answered above. After a stored case
        // no answer is queued, because no question may come.
        open<ZlForm>(QStringLiteral("Interfaces\\Global\\Status"));
    }
    // Four refused cases queue two answers each, one for the refusal and one for leaving; all
    // eight must have been used.
    EXPECT_TRUE(prompt->drained());

    // The interface cuts its records by what the page stored: "BEGIN" -999
    // to "\013" 0 takes the text between them.
    frmGSRecord* page = open<frmGSRecord>(Ascii + QStringLiteral("Record"));
    retype(page->txtStartOffset, QStringLiteral("-999"));
    // The three digits are decimal, not octal: 013 is the carriage return, the "\r" in the text
    // cut below.
    retype(page->txtEndPattern, QStringLiteral("\\013"));
    retype(page->txtEndOffset, QStringLiteral("0"));
    // The pattern box keeps 40 characters. These 50 only show the cut; BEGIN replaces them before
    // Apply.
    retype(page->txtStartPattern, QString(50, QLatin1Char('B')));
    pressKey(Qt::Key_Tab);
    EXPECT_EQ(page->txtStartPattern.text().size(), 40);
    retype(page->txtStartPattern, QStringLiteral("BEGIN"));
    QTest::mouseClick(&page->apply, Qt::LeftButton);
    RizEdaviState ascii;
    asciiState(ascii);
    // The piece starts right after "BEGIN" and, with end offset 0, stops just before the "\r", so
    // neither pattern nor "noise " and "tail" are in it.
    const auto cut =
        mdlZLCommon::CutPiece(QStringLiteral("noise BEGINhello there\rtail"), ascii.rizedavi_record_start_pattern,
                              ascii.rizedavi_record_start_offset, ascii.rizedavi_record_end_pattern,
                              ascii.rizedavi_record_end_offset, ascii.symbols());
    EXPECT_TRUE(cut.cut);
    EXPECT_EQ(cut.piece, QStringLiteral("hello there"));
    EXPECT_EQ(auditRows().last(), QStringLiteral("RizEdavi/Advanced Polling/Record|Modified|"));
    screenshot(MainWindow(), QStringLiteral("frmGSRecord"));
}

TEST_P(PatternPages, FieldRulesStoreWhatTheExtractionNeeds)
{
    // Dynamic recipient "TO:" -999 to "|", dynamic message "MSG:" -999 to
    // "\013": the interface extracts exactly the two values.
    frmGSRecipient* page = open<frmGSRecipient>(Ascii + QStringLiteral("Recipient"));
    ASSERT_NE(page, nullptr);
    // The same form serves Recipient, Message and Sender, and its captions and messages carry the
    // name of the node it was opened for.
    EXPECT_EQ(page->optStatic.text(), QStringLiteral("Static Recipient"));
    QStringList offered;
    for (int i = 0; i < page->lstRecipients.count(); ++i)
        offered << page->lstRecipients.itemText(i);
    // An empty entry and "*" come first, then the names sorted without regard to case: a plain
    // byte order would put "Bob" before "alice".
    EXPECT_EQ(offered, (QStringList{"", "*", "alice", "Bob", "team"}));
    page->optDynamic.click();
    retype(page->txtStartPattern, QStringLiteral("TO:"));
    retype(page->txtStartOffset, QStringLiteral("-999"));
    // The end offset is not typed here, so the value the page starts with must already make the
    // extraction stop before the "|".
    retype(page->txtEndPattern, QStringLiteral("|"));
    pressKey(Qt::Key_Return);
    page = open<frmGSRecipient>(Ascii + QStringLiteral("Message"));
    ASSERT_NE(page, nullptr);
    // A message is free text, so the list of users and groups is hidden on this node.
    EXPECT_FALSE(page->lstRecipients.isVisible());
    page->optDynamic.click();
    retype(page->txtStartPattern, QStringLiteral("MSG:"));
    retype(page->txtStartOffset, QStringLiteral("-999"));
    retype(page->txtEndPattern, QStringLiteral("\\013"));
    pressKey(Qt::Key_Return);
    RizEdaviState ascii;
    asciiState(ascii);
    // The recipient runs from after "TO:" to the first "|", the message from after "MSG:" to the
    // "\r". The quote and the percent sign must come through storing and reading unchanged.
    const QString record = QStringLiteral("TO:alice|FROM:x|MSG:it's 100% done\rnext");
    EXPECT_EQ(mdlZLCommon::ExtractField(ascii.rizedavi_recipient, record, ascii.symbols()), QStringLiteral("alice"));
    EXPECT_EQ(mdlZLCommon::ExtractField(ascii.rizedavi_message, record, ascii.symbols()),
              QStringLiteral("it's 100% done"));
    screenshot(MainWindow(), QStringLiteral("frmGSRecipient"));

    // Static sender of the serial input: trimmed, cut to 40, blank refused.
    page = open<frmGSRecipient>(Serial + QStringLiteral("Sender"));
    ASSERT_NE(page, nullptr);
    page->optStatic.click();
    // The refusal leaves the page open with its edit, so the next value is typed into the same
    // box.
    retype(page->txtRecipient, QString());
    prompt->answer(QStringLiteral("Required Text"), ZlAnswer::OK);
    pressKey(Qt::Key_Return);
    EXPECT_EQ(prompt->boxes.last().text, QStringLiteral("The static Sender field cannot be left blank"));
    // The cut comes before the trim: 2 blanks and 45 letters are 47 characters, the first 40 are 2
    // blanks and 38 letters, and trimming leaves the 38 expected below.
    retype(page->txtRecipient, QStringLiteral("  ") + QString(45, QLatin1Char('s')));
    pressKey(Qt::Key_Tab);
    pressKey(Qt::Key_Return);
    mdlZLCommon::FieldRule from = serialRule("from");
    EXPECT_TRUE(from.is_static);
    EXPECT_EQ(from.name, QString(38, QLatin1Char('s')));

    // A stored static recipient shows only when it matches an entry exactly.
    for (const char* stored : {"alice", "ALICE", "roaming", "gone"}) {
        SCOPED_TRACE(stored);
        // Written straight into the table, since the page itself offers no way to pick three of
        // these names: "ALICE" differs in case, "roaming" is a user the list leaves out, and
        // "gone" is no user at all.
        bound(QStringLiteral("UPDATE \"settings\" SET \"dazazuzaz_recipient_static\" "
                             "= ?, \"dazazuzaz_recipient_name\" = ?"),
              {true, QLatin1String(stored)});
        page = open<frmGSRecipient>(Serial + QStringLiteral("Recipient"));
        ASSERT_NE(page, nullptr);
        const bool shown = QLatin1String(stored) == QLatin1String("alice");
        EXPECT_EQ(page->lstRecipients.currentText(), shown ? QStringLiteral("alice") : QString());
        if (!shown) {
            // With nothing picked, a static rule is refused, so the stored name that the box could
            // not show is not overwritten by a blank one.
            page->optStatic.click();
            prompt->answer(QStringLiteral("Required Text"), ZlAnswer::OK);
            QTest::mouseClick(&page->apply, Qt::LeftButton);
            EXPECT_EQ(serialRule("recipient").name, QLatin1String(stored));
            // Queued for the page change that follows: the refused edit is still unsaved, and No
            // drops it before the next name is tried.
            prompt->answer(QStringLiteral("Changes Not Saved"), ZlAnswer::No);
        }
        open<ZlForm>(QStringLiteral("Interfaces\\Global\\Status"));
    }
    // Letters pick, anything else does nothing.
    page = open<frmGSRecipient>(Serial + QStringLiteral("Recipient"));
    page->lstRecipients.setFocus();
    pressKey(Qt::Key_8);
    EXPECT_FALSE(page->apply.isEnabled());
    // "team" is the only entry offered that begins with T, so one key press settles the choice.
    pressKey(Qt::Key_T);
    EXPECT_EQ(page->lstRecipients.currentText(), QStringLiteral("team"));
    EXPECT_TRUE(page->apply.isEnabled());
    pressKey(Qt::Key_Return);
    EXPECT_EQ(serialRule("recipient").name, QStringLiteral("team"));
    EXPECT_TRUE(prompt->drained());
}

// A static value's width counts characters as a reader sees them, whether
// Apply comes by Enter in the box or after leaving it: an emoji at the last
// place is stored and shown again whole, a letter whose mark would fall past
// the width goes with its mark.
TEST_P(PatternPages, StaticValuesKeepEveryCharacterWhole)
{
    // Typed as an input method commits it: QTest types ASCII only.
    const auto typeOver = [](QLineEdit& box, const QString& text) {
        box.setFocus();
        // A committed text is inserted at the cursor and does not replace what is there, so the
        // box is emptied first.
        box.clear();
        QInputMethodEvent commit;
        commit.setCommitString(text);
        // sendEvent delivers before it returns, so the event can live on the stack and the text is
        // in the box when the lambda ends.
        QApplication::sendEvent(&box, &commit);
    };
    // The width is both the limit the page must keep and the length the sample texts are built
    // around, so the two change together.
    const struct {
        const char* node;
        const char* field;
        int width;
    } fields[] = {{"Sender", "from", 40}, {"Message", "message", 250}};
    for (const auto& f : fields) {
        for (const WholeCharacterCut& t : WholeCharacterCuts(f.width, 's')) {
            // Without leaving, Enter comes while the box still holds the overlong text, and Apply
            // has to cut it itself; with Tab the box is already cut by then.
            for (const bool leave : {false, true}) {
                // The samples differ at their end, so the last three code units are enough to tell
                // them apart in a failure.
                SCOPED_TRACE(std::string(f.node) + (leave ? " left " : " ") + t.typed.right(3).toStdString());
                frmGSRecipient* page = reopen<frmGSRecipient>(Serial + QLatin1String(f.node));
                ASSERT_NE(page, nullptr);
                page->optStatic.click();
                typeOver(page->txtRecipient, t.typed);
                if (leave) {
                    pressKey(Qt::Key_Tab);
                    EXPECT_EQ(page->txtRecipient.text(), t.kept);
                }
                pressKey(Qt::Key_Return);
                EXPECT_EQ(serialRule(f.field).name, t.kept);
                // Reopened so that the box is filled from the stored value, not from what was
                // typed into it.
                page = reopen<frmGSRecipient>(Serial + QLatin1String(f.node));
                ASSERT_NE(page, nullptr);
                EXPECT_EQ(page->txtRecipient.text(), t.kept);
            }
        }
    }
    EXPECT_TRUE(prompt->drained());
}

TEST_P(PatternPages, LookupRowsOfOneModuleAreReplacedInTheOrderShown)
{
    // A row of another module stays whatever this dialog does.
    bound(QStringLiteral("INSERT INTO \"lookup\" (\"module\", \"data_in\", "
                         "\"data_out\") VALUES (?, ?, ?)"),
          {3, QStringLiteral("x"), QStringLiteral("serial")});
    // Module 12 is the number under which the ASCII Sender page keeps its rows, and the one
    // ApplyLookup is given below.
    bound(QStringLiteral("INSERT INTO \"lookup\" (\"module\", \"data_in\", "
                         "\"data_out\") VALUES (?, ?, ?)"),
          {12, QStringLiteral("old"), QStringLiteral("gone")});
    frmGSRecipient* page = open<frmGSRecipient>(Ascii + QStringLiteral("Sender"));
    ASSERT_NE(page, nullptr);
    // Choosing Dynamic is not enough to enable the lookup button; the box beside it must be ticked
    // too.
    page->optDynamic.click();
    EXPECT_FALSE(page->btnLookup.isEnabled());
    page->chkLookup.click();
    ASSERT_TRUE(page->btnLookup.isEnabled());

    // This opens nothing: it only sets what to do with the next frmAddLookup window, so it must
    // come before the click on btnAdd. The texts are captured by copy because the handler runs
    // after this call has returned.
    const auto add = [&](const QString& in, const QString& out) {
        prompt->onWindow(QStringLiteral("frmAddLookup"), [in, out](QWidget& w) {
            auto& d = static_cast<frmAddLookup&>(w);
            EXPECT_EQ(d.windowTitle(), QStringLiteral("Add to Lookup Table"));
            retype(d.txtDataIn, in);
            retype(d.txtDataOut, out);
            QTest::mouseClick(&d.btnApply, Qt::LeftButton);
        });
    };
    // Runs while the click on btnLookup further down is still in progress, so capturing the test's
    // locals by reference is sound.
    prompt->onWindow(QStringLiteral("frmLookup"), [&](QWidget& w) {
        auto& d = static_cast<frmLookup&>(w);
        // Only module 12's row is listed; "x" of module 3 must not appear.
        EXPECT_EQ(d.LookupGrid.ListCount(), 1);
        EXPECT_EQ(d.LookupGrid.Cell(0, 0), QStringLiteral("old"));
        d.LookupGrid.topLevelItem(0)->setSelected(true);
        QTest::mouseClick(&d.btnDelete, Qt::LeftButton);
        add(QStringLiteral("o'brien"), QStringLiteral("Pat O'Brien"));
        QTest::mouseClick(&d.btnAdd, Qt::LeftButton);
        // A row with nothing to look for is not taken into the grid.
        add(QString(), QStringLiteral("dropped"));
        QTest::mouseClick(&d.btnAdd, Qt::LeftButton);
        add(QString(300, QLatin1Char('a')), QStringLiteral("long"));
        QTest::mouseClick(&d.btnAdd, Qt::LeftButton);
        add(QStringLiteral("ops*"), QStringLiteral("operations"));
        QTest::mouseClick(&d.btnAdd, Qt::LeftButton);
        // One row deleted and four additions tried, of which the one with the empty input is
        // dropped: 1 - 1 + 3 = 3.
        EXPECT_EQ(d.LookupGrid.ListCount(), 3);
        screenshot(&d, QStringLiteral("frmLookup"));
        QTest::mouseClick(&d.btnApply, Qt::LeftButton);
    });
    QTest::mouseClick(&page->btnLookup, Qt::LeftButton);
    EXPECT_TRUE(prompt->drained());

    RizEdaviState ascii;
    // ApplyLookup reads the table through this pointer, which loading the pattern columns is not
    // relied on to set. AdminDb keeps ownership.
    ascii.db = AdminDb.get();
    asciiState(ascii);
    // "ops*" replaces only the "ops" it matches and keeps the rest, so "opsteam" gives
    // "operationsteam". "old" was deleted and "x" belongs to module 3, so both stay as they are.
    for (const auto& [in, out] : {std::pair{"o'brien", "Pat O'Brien"}, std::pair{"opsteam", "operationsteam"},
                                  std::pair{"old", "old"}, std::pair{"x", "x"}}) {
        QString value = QLatin1String(in);
        RizEdavi::ApplyLookup(ascii, 12, value);
        EXPECT_EQ(value, QLatin1String(out)) << in;
    }
    QSqlQuery q(raw());
    q.exec(
        QStringLiteral("SELECT \"data_in\" FROM \"lookup\" WHERE \"module\" = "
                       "12 ORDER BY \"id\""));
    QStringList order;
    while (q.next())
        order << q.value(0).toString().left(8);
    // The ids follow the order in which the rows were added to the grid. The names are shortened
    // to 8 characters, so the long row shows as "aaaaaaaa".
    EXPECT_EQ(order, (QStringList{"o'brien", "aaaaaaaa", "ops*"}));
    q.exec(
        QStringLiteral("SELECT length(\"data_in\") FROM \"lookup\" WHERE "
                       "\"data_out\" = 'long'"));
    ASSERT_TRUE(q.next());
    // The 300 letters typed were cut to the 240 this column keeps.
    EXPECT_EQ(q.value(0).toInt(), 240);

    // Cancel after edits leaves the rows as they are.
    prompt->onWindow(QStringLiteral("frmLookup"), [](QWidget& w) {
        auto& d = static_cast<frmLookup&>(w);
        for (int i = 0; i < d.LookupGrid.ListCount(); ++i)
            d.LookupGrid.topLevelItem(i)->setSelected(true);
        // Delete empties only the grid; the table is untouched until the dialog's own Apply, which
        // Cancel avoids.
        QTest::mouseClick(&d.btnDelete, Qt::LeftButton);
        EXPECT_EQ(d.LookupGrid.ListCount(), 0);
        QTest::mouseClick(&d.btnCancel, Qt::LeftButton);
    });
    QTest::mouseClick(&page->btnLookup, Qt::LeftButton);
    q.exec(QStringLiteral("SELECT COUNT(*) FROM \"lookup\""));
    ASSERT_TRUE(q.next());
    // The three rows of module 12 and the one of module 3.
    EXPECT_EQ(q.value(0).toInt(), 4);
}

// Parameterized tests run only once their suite is instantiated; this line does it for the
// engines.
ZL_DB_ENGINES(PatternPages);

}  // namespace
