// The list reports through their dialogs on both engines: the carrier list
// (types from the protocol code, the password mask), the recipient list
// (address by the carrier's protocol, kinds, full names that repeat), the
// group and display-group lists (nested "(G)" members, a dangling member,
// Show Empty, memberships of the other kind), each written to a file and
// compared whole; the carrier list printed to the PDF printer over many
// pages; the refusals before anything is written.
#include "admin/reports/ReportFixture.h"

#include "admin/reports/frmGroupList.h"
#include "admin/reports/frmRecipientList.h"
#include "admin/shell/mdlZLAdmin.h"

namespace {

using zladmin::frmGroupList;
using zladmin::frmRecipientList;

// Rows go in before start(), and each test then reads the reports back through a dialog. The
// seeded set is small enough to be compared whole, and most of its rows carry one edge case each,
// so a changed row alters several expected files at once.
class ListReports : public ReportFixture {
protected:
    // Writes the row with any carrier name it is given, whether or not such a carrier exists. The
    // column names are quoted because words such as "user" are reserved in SQL.
    void person(const QString& user, const QString& fullName, const QString& carrier, const QString& id,
                const QString& emailTo, bool adHoc = false, bool multiPage = false, bool emailOnly = false)
    {
        bound(QStringLiteral("INSERT INTO \"users\" (\"user\", \"full_name\", \"carrier\", \"id\", \"emailto\", "
                             "\"ad_hoc\", \"multi_page\", \"email_only\") VALUES (?, ?, ?, ?, ?, ?, ?, ?)"),
              {user, fullName, carrier, id, emailTo, adHoc, multiPage, emailOnly});
    }
    // Links two keys without checking that either has a row in "users", which is how seed() gets a
    // member that points to nobody.
    void member(const QString& group, const QString& user)
    {
        bound(QStringLiteral("INSERT INTO \"groups\" (\"group\", \"user\") VALUES (?, ?)"), {group, user});
    }
    // The carriers go in as alpha, beta, gamma, delta, so a report that shows delta before gamma
    // has sorted by key and not kept the order of insertion.
    void seed()
    {
        // Alpha is inserted by hand because it needs a phone number and a password. It is the one
        // seeded carrier with a password, so it alone may show the mask.
        bound(QStringLiteral("INSERT INTO \"carriers\" (\"carrier\", \"dial_type\", \"phone_number\", \"password\") "
                             "VALUES (?, ?, ?, ?)"),
              {QStringLiteral("alpha"), QStringLiteral("eml"), QStringLiteral("smtp.example"), QStringLiteral("s3cret")});
        carrier(QStringLiteral("beta"), QStringLiteral("fil"));
        carrier(QStringLiteral("gamma"), QStringLiteral("xmp"));
        // A type with no friendlier name in the expected files: "eml" is shown as SMTP and "xmp"
        // as XMPP, but "data247" comes out as it is stored.
        carrier(QStringLiteral("delta"), QStringLiteral("data247"));
        person(QStringLiteral("ann"), QStringLiteral("Ann Smith"), QStringLiteral("alpha"), QStringLiteral("111"),
               QStringLiteral("ann@example.com"));
        // Bob's carrier has no row in "carriers". The recipient list then still prints the name
        // "missing" but leaves the ID empty, although 222 is stored. The quotes in his full name
        // must come out doubled in the file.
        person(QStringLiteral("bob"), QStringLiteral("Bob \"B\""), QStringLiteral("missing"), QStringLiteral("222"), QString(""));
        // Cat is both ad hoc and multi-page, and the list shows "Ad-Hoc", so that kind wins over
        // the other. Her empty full name becomes an empty row when the list shows full names.
        person(QStringLiteral("cat"), QString(""), QStringLiteral("beta"), QStringLiteral("c-pin"), QString(""), true, true);
        // Dan and eve share the full name "Twin" so that a choice by full name is ambiguous. Their
        // kinds and IDs differ, which shows whose row was reported.
        person(QStringLiteral("dan"), QStringLiteral("Twin"), QStringLiteral("gamma"), QStringLiteral("d-pin"), QString(""),
               false, true);
        person(QStringLiteral("eve"), QStringLiteral("Twin"), QStringLiteral("gamma"), QStringLiteral("e-pin"), QString(""),
               false, false, true);
        user(QStringLiteral("team"), 'g', QStringLiteral("The Team"));
        user(QStringLiteral("sub"), 'g', QStringLiteral("Sub Group"));
        user(QStringLiteral("empty"), 'g', QStringLiteral("Nobody"));
        user(QStringLiteral("board"), 'd', QStringLiteral("Board"));
        member(QStringLiteral("team"), QStringLiteral("sub"));
        member(QStringLiteral("team"), QStringLiteral("ann"));
        // No user "ghost" exists. The group list must keep the line and leave the name, PIN and
        // carrier empty.
        member(QStringLiteral("team"), QStringLiteral("ghost"));
        member(QStringLiteral("sub"), QStringLiteral("bob"));
        // A display group is cat's only membership, which gives her the lone closing line in the
        // report by recipient. Ann is in both a group and a display group, and only the group may
        // be printed for her there.
        member(QStringLiteral("board"), QStringLiteral("cat"));
        member(QStringLiteral("board"), QStringLiteral("ann"));
    }
};

TEST_P(ListReports, CarrierListFiles)
{
    seed();
    start();
    auto* d = open<frmRecipientList>(QStringLiteral("Reports\\Carrier List"));
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->lblRecipient.text(), QStringLiteral("  Carrier(s)"));
    EXPECT_EQ(d->chkFullNames.text(), QStringLiteral("Recipients"));
    // Row 0 is the "(ALL)" entry; the keys follow in sorted order.
    EXPECT_EQ(listTexts(*d), (QStringList{"(ALL)", "alpha", "beta", "delta", "gamma"}));
    screenshot(d, QStringLiteral("frmRecipientList_carriers"));
    // Nothing was selected by the test, yet all four carriers are written: the dialog opens with
    // "(ALL)" in force. The summary has no password column at all.
    EXPECT_EQ(toFile(*d), lines({"\"Carrier List - 2026-03-15 10:30:00\"", "\"\"",
                                 "\"Name\",\"Type\",\"Phone/Addr\",\"Settings/Port\"",
                                 "\"alpha\",\"SMTP\",\"smtp.example\",\"\"", "\"beta\",\"File\",\"\",\"\"",
                                 "\"delta\",\"data247\",\"\",\"\"", "\"gamma\",\"XMPP\",\"\",\"\""}));
    // Details with the recipients of each carrier; the password only masked.
    d->optDetail.click();
    // On the carrier list this box, captioned "Recipients", adds the lines of each carrier's users
    // and does not switch the list to full names.
    d->chkFullNames.click();
    select(*d, {QStringLiteral("alpha"), QStringLiteral("beta")});
    // Numbers are written with a leading blank, as in " 0". Alpha's password becomes eight stars,
    // while beta has none and gets an empty field, not a mask. Recipient lines carry two fields
    // under ten heads. Bob appears nowhere, since his carrier is not among those listed.
    EXPECT_EQ(toFile(*d),
              lines({"\"Carrier List - 2026-03-15 10:30:00\"", "\"\"",
                     "\"Name\",\"Type\",\"Phone/Addr\",\"Settings/Port\",\"Init String\",\"Max Chars\",\"Password\","
                     "\"Pulse Dial\",\"Message Limit\",\"Failover\"",
                     "\"alpha\",\"SMTP\",\"smtp.example\",\"\",\"\",\" 0\",\"********\",\"False\",\" 0\",\"\"",
                     "\"ann\",\"Ann Smith\"",
                     "\"beta\",\"File\",\"\",\"\",\"\",\" 0\",\"\",\"False\",\" 0\",\"\"", "\"cat\",\"\""}));
    // Nothing selected: the heads alone; a blank file name is refused first.
    d->optSummary.click();
    // select() clears first, so an empty list leaves no row chosen, not even "(ALL)". This report
    // accepts that, whereas the group list refuses it.
    select(*d, {});
    EXPECT_EQ(toFile(*d), lines({"\"Carrier List - 2026-03-15 10:30:00\"", "\"\"",
                                 "\"Name\",\"Type\",\"Phone/Addr\",\"Settings/Port\""}));
    // "..." offers report.txt in the database folder; a choice fills the
    // box, a cancel leaves it and the dialog enabled.
    prompt->file(path(QStringLiteral("chosen")));
    d->btnBrowse.click();
    // The name "chosen" was picked without an extension and comes back with ".txt" added.
    EXPECT_EQ(d->txtSaveTo.text(), path(QStringLiteral("chosen.txt")));
    prompt->file(QString());
    d->btnBrowse.click();
    EXPECT_EQ(d->txtSaveTo.text(), path(QStringLiteral("chosen.txt")));
    EXPECT_TRUE(d->isEnabled());
    // Blanks alone count as no file name, so the check cannot be a plain test for an empty string.
    d->txtSaveTo.setText(QStringLiteral("   "));
    prompt->answer(QStringLiteral("Can't Generate Report"), ZlAnswer::OK);
    d->btnPrint.click();
    EXPECT_EQ(prompt->boxes.last().text, QStringLiteral("No file name was specified"));
    EXPECT_TRUE(prompt->drained());
}

TEST_P(ListReports, DetailedCarrierListPrintsOnManyPages)
{
    // The number is padded to three digits, so 7 gives "c007" and the order of the keys is the
    // order of the numbers up to c150.
    for (int i = 1; i <= 150; ++i)
        bound(QStringLiteral("INSERT INTO \"carriers\" (\"carrier\", \"dial_type\", \"password\") VALUES (?, ?, ?)"),
              {QStringLiteral("c%1").arg(i, 3, 10, QLatin1Char('0')), QStringLiteral("tap"), QStringLiteral("pw-secret")});
    user(QStringLiteral("someone"), 'r');  // no first-use hint
    start();
    auto* d = open<frmRecipientList>(QStringLiteral("Reports\\Carrier List"), true);
    ASSERT_NE(d, nullptr);
    d->optDetail.click();
    const QString pdf = path(QStringLiteral("carriers.pdf"));
    toPdf(*d, pdf);
    EXPECT_EQ(prompt->boxes.last().title, QStringLiteral("Report Printed"));
    const int pages = PdfPrinter::Pages(pdf);
    // Only a lower bound is fixed, as the exact number of pages depends on the font metrics of the
    // machine. The checks below use the number actually printed.
    EXPECT_GE(pages, 3);
    const QString text = PdfPrinter::Text(pdf, {QStringLiteral("-layout")});
    // One title for each page: the heading is repeated on every page and not just printed on the
    // first.
    EXPECT_EQ(text.count(QStringLiteral("Carrier List - 2026-03-15 10:30:00")), pages);
    // One mask for each of the 150 carriers. Together with the next check this shows that the
    // password column was printed and that the stored text did not reach the page.
    EXPECT_EQ(text.count(QStringLiteral("********")), 150);
    EXPECT_FALSE(text.contains(QStringLiteral("pw-secret")));
    // Without this flag the loop would pass when the PDF holds no "Type:" at all, because the
    // position check would not run once.
    bool typeSeen = false;
    for (const auto& w : PdfPrinter::Words(pdf))
        if (w.text == QLatin1String("Type:")) {
            typeSeen = true;
            // A twip is a twentieth of a point, so 4000 twips are 200 pt and the word should start
            // at 18 + 200 = 218. Anything from 216.5 to 219.5 passes, which leaves room for glyph
            // bearings and rounding.
            EXPECT_NEAR(w.xMin, 218.0, 1.5);  // "#4000#": 200 pt right of the 18 pt margin
        }
    EXPECT_TRUE(typeSeen);
    EXPECT_EQ(zladmin::frmPrintPreview::Current(), nullptr);

    // A PDF that cannot be written is said, never "sent to the printer".
    toPdf(*d, path(QStringLiteral("no/such/dir/x.pdf")), QStringLiteral("Print Failed"));
    EXPECT_EQ(prompt->boxes.last().title, QStringLiteral("Print Failed"));
    // Cancel in the printer dialog: nothing loaded, nothing shown.
    const int boxes = prompt->boxes.size();
    // The click is made here and not through toPdf(), which would queue an answer for a message
    // box that a cancelled print does not show. The count of boxes is compared because the last
    // box is still the one from the failed print.
    prompt->onWindow(QStringLiteral("comdial_printer"), [](QWidget& w) { static_cast<QDialog&>(w).reject(); });
    d->btnPrint.click();
    EXPECT_EQ(prompt->boxes.size(), boxes);
    EXPECT_EQ(zladmin::frmPrintPreview::Current(), nullptr);
    EXPECT_TRUE(prompt->drained());
}

// The printer dialog is titled as itself after "..." left "Save Report To"
// on the tree form's one common dialog.
TEST_P(ListReports, ThePrinterDialogHasItsOwnTitleAfterTheFileDialog)
{
    seed();
    start();
    auto* d = open<frmRecipientList>(QStringLiteral("Reports\\Carrier List"));
    ASSERT_NE(d, nullptr);
    d->optSave.click();
    prompt->file(path(QStringLiteral("chosen")));
    d->btnBrowse.click();
    // This must hold before going on: the title check below proves something only if the common
    // dialog has just served as a file dialog.
    ASSERT_EQ(d->txtSaveTo.text(), path(QStringLiteral("chosen.txt")));
    d->optPrint.click();
    d->chkPreview.setChecked(false);
    // Filled by the handler while the click below is running. If the printer dialog did not come
    // up, it stays empty and the comparison with "Print" fails.
    QString title;
    prompt->onWindow(QStringLiteral("comdial_printer"), [&](QWidget& w) {
        title = w.windowTitle();
        static_cast<QDialog&>(w).reject();
    });
    d->btnPrint.click();
    EXPECT_EQ(title, QStringLiteral("Print"));
    EXPECT_TRUE(prompt->drained());
}

TEST_P(ListReports, PreviewRoadPrintsFromItsButtonAndANewPrintBuildsANewReport)
{
    seed();
    start();
    auto* d = open<frmRecipientList>(QStringLiteral("Reports\\Carrier List"));
    ASSERT_NE(d, nullptr);
    const QString pdf = path(QStringLiteral("preview.pdf"));
    prompt->onWindow(QStringLiteral("comdial_printer"), PdfPrinter::Accept(pdf, QPageLayout::Landscape));
    // No option is touched first, so this also shows that a newly opened dialog prints through the
    // preview.
    d->btnPrint.click();
    zladmin::frmPrintPreview* w = zladmin::frmPrintPreview::Current();
    ASSERT_NE(w, nullptr);
    EXPECT_TRUE(w->isVisible());
    // The landscape page accepted in the printer dialog has to reach the document before the
    // preview is laid out.
    EXPECT_EQ(w->SGP.Orientation, -1);
    EXPECT_EQ(w->SGP.BodyRows().size(), 8);  // four carriers, each with its blank row
    screenshot(w, QStringLiteral("frmPrintPreview"));
    // Print with the preview still open builds the report now asked for.
    d->optDetail.click();
    // Print asks for the printer again each time, so the second click needs a handler of its own.
    prompt->onWindow(QStringLiteral("comdial_printer"), PdfPrinter::Accept(pdf, QPageLayout::Landscape));
    d->btnPrint.click();
    // Fetched again, since the second Print may have put another window in place of the first and
    // the old pointer must not be relied on.
    w = zladmin::frmPrintPreview::Current();
    ASSERT_NE(w, nullptr);
    // The same four carriers now take four rows each, 16 in place of 8. A preview that was merely
    // brought to the front would still hold 8.
    EXPECT_EQ(w->SGP.BodyRows().size(), 16);
    // The window's Print button prints every page and closes the window.
    w->SGP.PressButton(0);
    // The button closes the window, so w must not be used from here on; the remaining checks read
    // the PDF.
    EXPECT_EQ(zladmin::frmPrintPreview::Current(), nullptr);
    EXPECT_EQ(PdfPrinter::Pages(pdf), 1);
    EXPECT_TRUE(PdfPrinter::Text(pdf).contains(QStringLiteral("Settings/Port:")));
    EXPECT_TRUE(prompt->drained());
}

TEST_P(ListReports, RecipientListFiles)
{
    seed();
    start();
    auto* d = open<frmRecipientList>(QStringLiteral("Reports\\Recipient List"));
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->lblRecipient.text(), QStringLiteral("Recipient(s)"));
    // The seeded groups and the display group share the "users" table with the recipients but must
    // not be listed here.
    EXPECT_EQ(listTexts(*d), (QStringList{"(ALL)", "ann", "bob", "cat", "dan", "eve"}));
    screenshot(d, QStringLiteral("frmRecipientList"));
    const char* heads = "\"Recipient\",\"Full Name\",\"Carrier\",\"ID\",\"Type\",\"Failover\",\"Forward\"";
    // The ID depends on the carrier's type: ann is on an "eml" carrier and shows her e-mail
    // address, not 111, while cat, dan and eve show their stored IDs.
    EXPECT_EQ(toFile(*d), lines({"\"Recipient List - 2026-03-15 10:30:00\"", "\"\"", heads,
                                 "\"ann\",\"Ann Smith\",\"alpha\",\"ann@example.com\",\"Normal\",\"\",\"\"",
                                 "\"bob\",\"Bob \"\"B\"\"\",\"missing\",\"\",\"Normal\",\"\",\"\"",
                                 "\"cat\",\"\",\"beta\",\"c-pin\",\"Ad-Hoc\",\"\",\"\"",
                                 "\"dan\",\"Twin\",\"gamma\",\"d-pin\",\"Multi-Page\",\"\",\"\"",
                                 "\"eve\",\"Twin\",\"gamma\",\"e-pin\",\"Email-Only\",\"\",\"\""}));
    // Full Names: every non-group full name; a repeated one reports the first
    // row by key both times.
    d->chkFullNames.click();
    EXPECT_EQ(listTexts(*d), (QStringList{"(ALL)", "", "Ann Smith", "Bob \"B\"", "Twin", "Twin"}));
    // select() goes by text, so this marks both "Twin" rows. Two lines are expected, each for dan,
    // because the name is looked up again and dan's key comes before eve's.
    select(*d, {QStringLiteral("Twin")});
    EXPECT_EQ(toFile(*d), lines({"\"Recipient List - 2026-03-15 10:30:00\"", "\"\"",
                                 "\"Full Name\",\"Recipient\",\"Carrier\",\"ID\",\"Type\",\"Failover\",\"Forward\"",
                                 "\"Twin\",\"dan\",\"gamma\",\"d-pin\",\"Multi-Page\",\"\",\"\"",
                                 "\"Twin\",\"dan\",\"gamma\",\"d-pin\",\"Multi-Page\",\"\",\"\""}));
    d->chkFullNames.click();
    // Unticking the box fills the list with keys again. value(1) yields an empty string if the
    // list is too short, where an index would be out of range.
    EXPECT_EQ(listTexts(*d).value(1), QStringLiteral("ann"));
    // Details: the page size as number text with its blank, the flags.
    d->optDetail.click();
    select(*d, {QStringLiteral("ann")});
    const QList<QByteArray> detail = toFile(*d).split('\n');
    // Title, blank line, heads and ann's line make four parts, and the line end after ann leaves
    // an empty fifth. Ann is therefore at index 3.
    ASSERT_EQ(detail.size(), 5);
    EXPECT_TRUE(detail[3].startsWith("\"ann\",\"Ann Smith\",\"alpha\",\"ann@example.com\",\"Normal\",\"\",\"\",\"\","
                                      "\" 160\",\"False\",\"False\",\"False\",\"False\",\"False\",\"False\","))
        << detail[3].toStdString();
    // The preview's rows of one recipient in Details.
    prompt->onWindow(QStringLiteral("comdial_printer"), PdfPrinter::Accept(path(QStringLiteral("r.pdf"))));
    // toFile() left the dialog on the save option, so printing has to be chosen again before the
    // preview can appear.
    d->optPrint.click();
    d->btnPrint.click();
    auto* w = zladmin::frmPrintPreview::Current();
    ASSERT_NE(w, nullptr);
    ASSERT_EQ(w->SGP.BodyRows().size(), 8);
    // The preview shows the number without the leading blank that the file has: "160" here, " 160"
    // there.
    EXPECT_EQ(w->SGP.BodyRows()[3][0].text, QStringLiteral("Max Chars: 160"));
    EXPECT_EQ(w->SGP.BodyRows()[1][1].text, QStringLiteral("ID: ann@example.com"));
    EXPECT_EQ(w->SGP.HeaderRows().size(), 1);
}

TEST_P(ListReports, GroupAndDisplayGroupListFiles)
{
    seed();
    start();
    auto* d = open<frmGroupList>(QStringLiteral("Reports\\Group List"));
    ASSERT_NE(d, nullptr);
    // The group without members is offered in the list even though the report leaves it out until
    // Show Empty is ticked.
    EXPECT_EQ(listTexts(*d), (QStringList{"(ALL)", "empty", "sub", "team"}));
    screenshot(d, QStringLiteral("frmGroupList"));
    const QString title = QStringLiteral("\"Group Member List - By Group - 2026-03-15 10:30:00\"");
    // Team's members stand by key as ann, ghost, sub; the "(G)" mark is put before a nested group
    // without moving it to the front. A "" line closes each group.
    EXPECT_EQ(toFile(*d), lines({title, "\"\"", "\"Group\",\"Description\",\"Recipient\",\"Full Name\"",
                                 "\"sub\",\"Sub Group\",\"bob\",\"Bob \"\"B\"\"\"", "\"\"",
                                 "\"team\",\"The Team\",\"ann\",\"Ann Smith\"", "\"team\",\"The Team\",\"ghost\",\"\"",
                                 "\"team\",\"The Team\",\"(G)sub\",\"Sub Group\"", "\"\""}));
    // Show Empty and Details: the empty group's four fields, member lines six.
    d->chkZero.click();
    d->optDetail.click();
    select(*d, {QStringLiteral("empty"), QStringLiteral("team")});
    // The empty group has no closing "" line of its own, so team follows at once. The nested group
    // keeps to four fields under six heads, while ghost gets all six with the unknown ones empty.
    EXPECT_EQ(toFile(*d), lines({title, "\"\"",
                                 "\"Group\",\"Description\",\"Recipient\",\"Full Name\",\"PIN\",\"Carrier\"",
                                 "\"empty\",\"Nobody\",\"\",\"\"",
                                 "\"team\",\"The Team\",\"ann\",\"Ann Smith\",\"ann@example.com\",\"alpha\"",
                                 "\"team\",\"The Team\",\"ghost\",\"\",\"\",\"\"",
                                 "\"team\",\"The Team\",\"(G)sub\",\"Sub Group\"", "\"\""}));
    // By recipient: a membership of a display group is skipped, but still
    // counts as a membership (the "" line of cat).
    d->chkZero.click();
    d->optSummary.click();
    // Turning the report round refills the list with recipients and puts "(ALL)" back in force,
    // which is why the next file covers everyone without a call to select().
    d->optRecipient.click();
    EXPECT_EQ(d->lblRecipient.text(), QStringLiteral("Recipient(s)"));
    // Ann's membership of board is left out. Cat has no other, so only her closing "" remains, the
    // second of the two at the end. Dan and eve belong to nothing and leave no line.
    EXPECT_EQ(toFile(*d), lines({"\"Group Member List - By Recipient - 2026-03-15 10:30:00\"", "\"\"",
                                 "\"Recipient\",\"Full Name\",\"Group\",\"Description\"",
                                 "\"ann\",\"Ann Smith\",\"team\",\"The Team\"", "\"\"",
                                 "\"bob\",\"Bob \"\"B\"\"\",\"sub\",\"Sub Group\"", "\"\"", "\"\""}));
    // Nothing selected is refused before the file check.
    select(*d, {});
    // Both the selection and the file name are now missing, so the text of the box shows which of
    // the two is checked first.
    d->txtSaveTo.clear();
    prompt->answer(QStringLiteral("Can't Generate Report"), ZlAnswer::OK);
    d->btnPrint.click();
    EXPECT_EQ(prompt->boxes.last().text, QStringLiteral("No recipients were selected"));

    auto* dg = open<frmGroupList>(QStringLiteral("Reports\\Display Group List"));
    ASSERT_NE(dg, nullptr);
    EXPECT_EQ(dg->lblRecipient.text(), QStringLiteral("Display Group(s)"));
    EXPECT_EQ(listTexts(*dg), (QStringList{"(ALL)", "board"}));
    EXPECT_EQ(toFile(*dg), lines({"\"Display Group Member List - By Display Group - 2026-03-15 10:30:00\"", "\"\"",
                                  "\"Display Group\",\"Description\",\"Recipient\",\"Full Name\"",
                                  "\"board\",\"Board\",\"ann\",\"Ann Smith\"", "\"board\",\"Board\",\"cat\",\"\"",
                                  "\"\""}));
    // The same class words its refusal by what the list holds: "No groups" here, "No recipients"
    // above.
    select(*dg, {});
    prompt->answer(QStringLiteral("Can't Generate Report"), ZlAnswer::OK);
    dg->btnPrint.click();
    EXPECT_EQ(prompt->boxes.last().text, QStringLiteral("No groups were selected"));
    EXPECT_TRUE(prompt->drained());
}

// Google Test runs a TEST_P body only for the parameters its fixture is instantiated with, so a
// new fixture class needs a line like this one.
ZL_DB_ENGINES(ListReports);

}  // namespace
