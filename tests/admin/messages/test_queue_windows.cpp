// The windows that change queued rows in place, on the real tree and both
// engines: which rows the list shows for each kind and node, how it sorts
// and cancels; which rows each cancel scope and kind marks, and how; which
// rows a requeue resets; and that none of them touches a row a connector
// holds.
#include "admin/tree/NodeSelect.h"
#include "admin/tree/ObjectTreeFixture.h"

#include "admin/messages/frmCancelMessages.h"
#include "admin/messages/frmPend.h"
#include "admin/messages/requeue_form.h"
#include "admin/tree/TreeRegistry.h"

#include <QApplication>
#include <QHeaderView>

namespace {

using zladmin::frmCancelMessages;
using zladmin::frmPend;
using zladmin::requeue_form;

// The defaults describe a routed, unsent, unlocked message from ann on carrier c1, which marks()
// reports as "0100". A test names just the fields that differ. Designated initializers must follow
// the declaration order, so a new field belongs where its callers can still list it in sequence.
struct Msg {
    const char* user = "ann";
    const char* carrier = "c1";
    bool scheduled = true;
    bool sent = false;
    bool error = false;
    int repeat = 0;
    bool lock = false;
    const char* requested = "2026-03-01 10:00:00";
    const char* original = "";
    const char* last = "";
    const char* frm = "desk";
    const char* message = "hello";
    const char* pin = "";
    int ordinix = 0;
};

// Rows are written and read back through raw(), past the windows under test, while choose(),
// openList() and openPanel() drive the program itself. The check of a row therefore does not
// depend on what a window believes it did.
class QueueWindows : public ObjectTreeFixture {
protected:
    void SetUp() override
    {
        // The carriers and users below need the database the base class prepares. The program is
        // not started here: each test calls start() itself, and two of them add their rows first.
        ObjectTreeFixture::SetUp();
        // A fatal assertion inside the base SetUp() returns from that function alone, so without
        // this test the inserts would run on a half-built fixture.
        if (HasFatalFailure())
            return;
        carrier(QStringLiteral("c1"), QStringLiteral("SMTP"));
        carrier(QStringLiteral("c2"), QStringLiteral("SMTP"));
        user(QStringLiteral("ann"), 'r');
        // The apostrophe is deliberate: a window that pastes the name into SQL without quoting it
        // would fail on this recipient.
        user(QStringLiteral("o'neil"), 'r');
        user(QStringLiteral("night"), 'g');
    }
    // Inserts the row; its message_id.
    qint64 add(const Msg& m)
    {
        // The eight leading placeholders and the six after the fixed times are filled strictly in
        // column order by the list below, fourteen values in all. date_time_sent and last_try
        // start at 2026-01-01, a day no test expects, so a time written by a cancel stands out.
        QSqlQuery q(raw());
        q.prepare(QStringLiteral(
            "INSERT INTO \"messages\" (\"user\", \"carrier\", \"scheduled\", \"sent\", \"error\", \"repeat_interval\", "
            "\"lock\", \"date_time_requested\", \"date_time_sent\", \"last_try\", \"repeat_stop\", "
            "\"original_recipient\", \"last_recipient\", \"frm\", \"message\", \"pin\", \"ordinix_index\", \"dialer\", "
            "\"transaction\") VALUES (?, ?, ?, ?, ?, ?, ?, ?, '2026-01-01 00:00:00', '2026-01-01 00:00:00', "
            "'2026-03-01 10:00:00', ?, ?, ?, ?, ?, ?, 3, 7)"));
        for (const QVariant& v : QVariantList{QString::fromUtf8(m.user), QString::fromUtf8(m.carrier), m.scheduled,
                                              m.sent, m.error, m.repeat, m.lock, QString::fromUtf8(m.requested),
                                              QString::fromUtf8(m.original), QString::fromUtf8(m.last),
                                              QString::fromUtf8(m.frm), QString::fromUtf8(m.message),
                                              QString::fromUtf8(m.pin), m.ordinix})
            q.addBindValue(v);
        // A failed insert has to be reported here, because the MAX query would still answer, with
        // the id of an earlier row or with 0 on an empty table.
        EXPECT_TRUE(q.exec()) << q.lastError().text().toStdString();
        QSqlQuery id(raw());
        // Taking the highest id works because the ids ascend and nothing else inserts between the
        // two statements.
        id.exec(QStringLiteral("SELECT MAX(\"message_id\") FROM \"messages\""));
        id.next();
        return id.value(0).toLongLong();
    }
    // "sent,scheduled,error,lock" of a row, and its two times.
    QString marks(qint64 id)
    {
        // Going through toBool() and int gives the digits 0 and 1 whether the engine returns
        // booleans or integers. A routed unsent row reads "0100", a cancelled one "1110", and a
        // row held by a connector ends in 1.
        QSqlQuery q(raw());
        q.prepare(QStringLiteral("SELECT \"sent\", \"scheduled\", \"error\", \"lock\", \"date_time_sent\", \"last_try\", "
                                 "\"dialer\", \"transaction\" FROM \"messages\" WHERE \"message_id\" = ?"));
        q.addBindValue(id);
        if (!q.exec() || !q.next())
            return QStringLiteral("<gone>");
        return QStringLiteral("%1%2%3%4").arg(int(q.value(0).toBool())).arg(int(q.value(1).toBool()))
            .arg(int(q.value(2).toBool())).arg(int(q.value(3).toBool()));
    }
    QString timeSent(qint64 id)
    {
        // The result has a fixed layout that CancelScopesKindsAndTimes cuts by position: 19
        // characters of date_time_sent, a bar at index 19, then last_try.
        QSqlQuery q(raw());
        q.prepare(QStringLiteral("SELECT \"date_time_sent\", \"last_try\" FROM \"messages\" WHERE \"message_id\" = ?"));
        q.addBindValue(id);
        q.exec();
        q.next();
        return q.value(0).toDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")) + QLatin1Char('|') +
               q.value(1).toDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    }
    // The node chosen as the popup action leaves it.
    void choose(const QString& path)
    {
        // PathHead is the last part of the path: "Recipients\o'neil" leaves "o'neil", and a branch
        // such as "Carriers" leaves its own name. It is set after the node is selected, so the
        // value the window reads is this one.
        SelectNode(*form, QStringLiteral("Zephlink\\") + path);
        mdlZLAdmin::PathHead = path.section(QLatin1Char('\\'), -1);
    }
    frmPend* openList(const QString& kind, const QString& path)
    {
        // Node and kind are both set before the window opens, since it takes no arguments for
        // them. When the window already exists the caller must press Refresh to make it read them.
        choose(path);
        mdlZLAdmin::MessageListKind = kind;
        if (!zladmin::MainWindow()->findChild<frmPend*>())
            prompt->onWindow(QStringLiteral("frmPend"), [](QWidget&) {});
        zladmin::tree::OpenModeless(QStringLiteral("frmPend"), zladmin::MainWindow(), 0);
        return zladmin::MainWindow()->findChild<frmPend*>();
    }
    QStringList recipients(frmPend& w)
    {
        // Each entry is recipient/from, in grid order, so comparing the list also checks the sort.
        // The recipient cell is the user, a space and the pin, hence the trim when the pin is
        // empty.
        QStringList out;
        for (int r = 0; r < w.PendingGrid.ListCount(); ++r)
            out << w.PendingGrid.Cell(r, 1).trimmed() + QLatin1Char('/') + w.PendingGrid.Cell(r, 2);
        return out;
    }
    template <class Page>
    Page* openPanel(const QString& name, const QString& path)
    {
        // PathHead has to be set by choose() before it is passed on in the next line. The cast
        // yields null when another panel is showing, which callers catch with ASSERT_NE.
        choose(path);
        zladmin::tree::OpenPanel(*form, name, mdlZLAdmin::PathHead);
        return qobject_cast<Page*>(form->CurrentPanel());
    }
};

// A click on an option button's own circle and label, as a user aims.
void pick(QAbstractButton& option) { QTest::mouseClick(&option, Qt::LeftButton, Qt::NoModifier, QPoint(6, option.height() / 2)); }

// Eight rows, each differing from the default in what decides its place: carrier, user, or one of
// the flags scheduled, sent and error. The sent row and the failed row must appear in none of the
// ten lists.
TEST_P(QueueWindows, ListShowsTheKindForTheNode)
{
    add({});
    add({.user = "o'neil", .carrier = "c2", .frm = "b"});
    add({.user = "ann", .carrier = "(local)", .frm = "local"});
    add({.user = "ann", .scheduled = false, .frm = "waiting"});
    add({.user = "night", .scheduled = false, .frm = "togroup"});
    add({.user = "ann", .sent = true, .frm = "done"});
    add({.user = "ann", .error = true, .frm = "failed"});
    // No user named ghost exists, so this row is expected under Carriers, where the user does not
    // matter, and must be missing under Recipients.
    add({.user = "ghost", .frm = "orphan"});
    start();
    // Pending means scheduled is set on a real carrier, scheduled means the flag is still false,
    // and local means the carrier is "(local)". The night row shows the split by node: Carriers
    // lists it beside ann's waiting row, Recipients leaves it out, and Groups lists it alone.
    const struct {
        const char* kind;
        const char* path;
        QStringList rows;
        const char* caption;
    } cases[] = {
        {"pending", "Carriers", {"ann/desk", "ghost/orphan", "o'neil/b"}, "Pending Messages"},
        {"pending", "Carriers\\c2", {"o'neil/b"}, "Pending Messages"},
        {"pending", "Recipients", {"ann/desk", "o'neil/b"}, "Pending Messages"},
        {"pending", "Recipients\\o'neil", {"o'neil/b"}, "Pending Messages"},
        {"scheduled", "Carriers", {"ann/waiting", "night/togroup"}, "Scheduled Messages"},
        {"scheduled", "Recipients", {"ann/waiting"}, "Scheduled Messages"},
        {"scheduled", "Groups", {"night/togroup"}, "Scheduled Messages"},
        {"scheduled", "Groups\\night", {"night/togroup"}, "Scheduled Messages"},
        {"local", "Recipients", {"ann/local"}, "Local Messages"},
        {"local", "Recipients\\ann", {"ann/local"}, "Local Messages"},
    };
    frmPend* w = nullptr;
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.kind) + " " + c.path);
        w = openList(QLatin1String(c.kind), QString::fromUtf8(c.path));
        ASSERT_NE(w, nullptr);
        // Shown again it only comes to the front: Refresh reads the new choice.
        QTest::mouseClick(&w->btnRefresh, Qt::LeftButton);
        EXPECT_EQ(recipients(*w), c.rows);
        EXPECT_EQ(w->windowTitle(), QLatin1String(c.caption));
        // Column 0 carries the message_id that the delete test below reads back, so it must exist
        // in the grid without being shown.
        EXPECT_TRUE(w->PendingGrid.isColumnHidden(0));
    }
    // Ten openings must have reused one window. A second frmPend would also make findChild() in
    // openList() ambiguous.
    EXPECT_EQ(zladmin::MainWindow()->findChildren<frmPend*>().size(), 1);
    screenshot(w, QStringLiteral("frmPend"));
}

TEST_P(QueueWindows, ListCellsSortingAndDeleteOfThreeOfTen)
{
    // This text covers the cleaning of the message column. The carriage return and the line feed
    // become one space each, the tab becomes four, and \065 is read as a decimal code, 65, which
    // is A.
    add({.frm = "b", .message = "two\r\nlines\tand \\065", .pin = "555"});
    add({.repeat = 90, .frm = "a"});
    // The repeats run from 0 to 25200 seconds, odd rows start a day later than even ones, and From
    // changes from x to y at the fifth row. Each sortable column thus has its own order to prove.
    for (int i = 0; i < 8; ++i)
        add({.user = "o'neil", .repeat = 3600 * i,
             .requested = i % 2 ? "2026-03-02 09:00:00" : "2026-03-01 08:00:00", .frm = i < 4 ? "x" : "y"});
    start();
    frmPend* w = openList(QStringLiteral("pending"), QStringLiteral("Carriers"));
    ASSERT_NE(w, nullptr);
    ASSERT_EQ(w->PendingGrid.ListCount(), 10);
    EXPECT_EQ(w->CurrentSort, QStringLiteral("SortByRecipientAscending"));
    // Recipient first, ties by From.
    EXPECT_EQ(w->PendingGrid.Cell(0, 1), QStringLiteral("ann "));
    // The interval is stored in seconds and shown in minutes: 90 / 60 gives 1.50, with two
    // trailing spaces. The row comes first because its From is "a", ahead of ann's other row with
    // "b".
    EXPECT_EQ(w->PendingGrid.Cell(0, 5), QStringLiteral("1.50  "));
    EXPECT_EQ(w->PendingGrid.Cell(1, 1), QStringLiteral("ann 555"));
    EXPECT_EQ(w->PendingGrid.Cell(1, 3), QStringLiteral("two  lines    and A"));
    // Row 2 is the first o'neil row, the one added with i = 0.
    EXPECT_EQ(w->PendingGrid.Cell(2, 5), QStringLiteral("0.00  "));
    EXPECT_EQ(w->PendingGrid.Cell(0, 4), QStringLiteral("2026-03-01 10:00:00"));

    // Heading clicks: Start up, down, up; then From up; Recipient's first
    // click after a fresh sort turns it round.
    const auto click = [&](int column) {
        // The click point is computed from the section's current position and width, so it hits
        // the heading at any column size. The event goes to the viewport, because that is the
        // widget that receives a header's mouse input.
        QHeaderView* head = w->PendingGrid.header();
        const QPoint at(head->sectionViewportPosition(column) + head->sectionSize(column) / 2, head->height() / 2);
        QTest::mouseClick(head->viewport(), Qt::LeftButton, Qt::NoModifier, at);
        QCoreApplication::processEvents();
        return w->CurrentSort;
    };
    EXPECT_EQ(click(4), QStringLiteral("SortByStartAscending"));
    EXPECT_EQ(w->PendingGrid.Cell(0, 4), QStringLiteral("2026-03-01 08:00:00"));
    EXPECT_EQ(click(4), QStringLiteral("SortByStartDescending"));
    EXPECT_EQ(w->PendingGrid.Cell(0, 4), QStringLiteral("2026-03-02 09:00:00"));
    EXPECT_EQ(click(4), QStringLiteral("SortByStartAscending"));
    EXPECT_EQ(click(2), QStringLiteral("SortByFromAscending"));
    EXPECT_EQ(w->PendingGrid.Cell(0, 2), QStringLiteral("a"));
    EXPECT_EQ(click(5), QStringLiteral("SortByRepeatAscending"));
    EXPECT_EQ(click(5), QStringLiteral("SortByRepeatDescending"));
    // The longest interval is 3600 * 7 = 25200 seconds, which is 420 minutes.
    EXPECT_EQ(w->PendingGrid.Cell(0, 5), QStringLiteral("420.00  "));
    // Calling the sort directly sets a known ascending order, so the single click that follows has
    // to reverse it. The list stays in descending recipient order for the delete below: o'neil in
    // rows 0 to 7, ann in rows 8 and 9.
    w->SortByRecipientAscending();
    EXPECT_EQ(click(1), QStringLiteral("SortByRecipientDescending"));
    EXPECT_EQ(w->PendingGrid.Cell(0, 1).trimmed(), QStringLiteral("o'neil"));

    // Delete of three of ten, one of them held by a connector: the three
    // leave the list, the other seven keep their order; the held row stays
    // unsent and the box says so. No answers No first.
    QStringList before;
    for (int r = 0; r < 10; ++r)
        before << w->PendingGrid.Cell(r, 0);
    // The lock is set behind the window's back, after the list was loaded. The grid knows nothing
    // of it, so the cancel must look at the row in the database when it runs.
    rawExec(QStringLiteral("UPDATE \"messages\" SET \"lock\" = TRUE WHERE \"message_id\" = ") + before[5]);
    for (int r : {1, 5, 8})
        w->PendingGrid.setSelected(r, true);
    // The refusal comes first and must leave both list and rows alone. The selection survives it,
    // as the second click cancels the same three rows without selecting them again.
    prompt->answer(QStringLiteral("Cancel Messages"), ZlAnswer::No);
    QTest::mouseClick(&w->btnCancel, Qt::LeftButton);
    EXPECT_EQ(prompt->boxes.last().defaultButton, ZlAnswer::No);
    EXPECT_EQ(w->PendingGrid.ListCount(), 10);
    EXPECT_EQ(marks(before[1].toLongLong()), QStringLiteral("0100"));
    prompt->answer(QStringLiteral("Cancel Messages"), ZlAnswer::Yes)
        .answer(QStringLiteral("Messages Cancelled"), ZlAnswer::OK);
    QTest::mouseClick(&w->btnCancel, Qt::LeftButton);
    QStringList left;
    for (int r = 0; r < w->PendingGrid.ListCount(); ++r)
        left << w->PendingGrid.Cell(r, 0);
    // Row 5 is gone from the list although its message was not cancelled. Leaving the list and
    // being marked are separate outcomes, so the marks are checked one by one below.
    EXPECT_EQ(left, (QStringList{before[0], before[2], before[3], before[4], before[6], before[7], before[9]}));
    // A cancelled row counts as sent with an error and keeps its scheduled flag: "0100" becomes
    // "1110".
    EXPECT_EQ(marks(before[1].toLongLong()), QStringLiteral("1110"));
    EXPECT_EQ(marks(before[8].toLongLong()), QStringLiteral("1110"));
    EXPECT_EQ(marks(before[5].toLongLong()), QStringLiteral("0101"));
    EXPECT_EQ(prompt->boxes.last().text, QStringLiteral("Some messages were unable to be canceled because they were locked"));
    EXPECT_EQ(marks(before[0].toLongLong()), QStringLiteral("0100"));
    EXPECT_TRUE(prompt->drained());
}

TEST_P(QueueWindows, CancelScopesKindsAndTimes)
{
    start();
    // One case is a scope, the node it is opened on, the four boxes to tick and the rows on either
    // side of the line. The first cancelled row is also inserted a second time as a locked copy,
    // so that list must not be empty.
    struct Case {
        const char* scope;
        const char* path;
        bool pending, scheduled, repeating, local;
        QList<Msg> cancelled;  // each must be marked
        QList<Msg> kept;       // each must stay
        // True where both times of a cancelled row must equal its requested time; otherwise they
        // must carry today's date. In the table it goes with the cases that tick just the
        // repeating box.
        bool requestedTime = false;
    };
    const Msg routed{}, waiting{.scheduled = false}, repeating{.repeat = 60}, local{.carrier = "(local)"};
    // The pending box treats repeats differently by scope: for a single carrier or group it takes
    // them too, while for all groups a repeating row of night stays. For groups, a pending row
    // also belongs when night is its original or last recipient, but a repeating row only when
    // night is its user. The recipients scope leaves out night, a group, and ghost, who is no
    // user.
    const QList<Case> cases = {
        {"carrier", "Carriers\\c1", true, false, false, false,
         {routed, repeating}, {waiting, Msg{.carrier = "c2"}, Msg{.sent = true}}},
        {"carriers", "Carriers", false, true, false, false, {waiting}, {routed, local, Msg{.scheduled = false, .repeat = 5}}},
        {"recipient", "Recipients\\o'neil", false, false, true, false,
         {Msg{.user = "o'neil", .repeat = 60}}, {repeating, Msg{.user = "o'neil"}}, true},
        {"recipients", "Recipients", false, false, false, true,
         {local}, {routed, Msg{.user = "night", .carrier = "(local)"}, Msg{.user = "ghost", .carrier = "(local)"}}},
        {"groups", "Groups", true, false, false, false,
         {Msg{.user = "ann", .original = "night"}, Msg{.user = "night"}, Msg{.user = "x", .last = "night"}},
         {Msg{.user = "night", .repeat = 30}, routed}},
        {"groups", "Groups", false, false, true, false,
         {Msg{.user = "night", .repeat = 30}}, {Msg{.user = "ann", .repeat = 30, .original = "night"}}, true},
        {"group", "Groups\\night", true, false, false, false,
         {Msg{.user = "night", .repeat = 30}, Msg{.user = "ann", .last = "night"}}, {routed}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.scope) + " " + c.path);
        // Rows left by an earlier case could fall into this scope, so each case starts with an
        // empty table.
        rawExec(QStringLiteral("DELETE FROM \"messages\""));
        QList<qint64> cancelled, kept;
        for (const Msg& m : c.cancelled)
            cancelled << add(m);
        for (const Msg& m : c.kept)
            kept << add(m);
        // A held row of the scope is left to its connector.
        Msg held = c.cancelled.first();
        // The locked copy matches the scope and the ticked boxes, which is why the box about
        // locked messages is expected in every case.
        held.lock = true;
        const qint64 heldId = add(held);
        // The panel takes its scope from this global, so it is set before the panel opens.
        mdlZLAdmin::MessageScope = QLatin1String(c.scope);
        auto* page = openPanel<frmCancelMessages>(QStringLiteral("frmCancelMessages"), QString::fromUtf8(c.path));
        ASSERT_NE(page, nullptr);
        EXPECT_TRUE(page->chkPending.isChecked());
        // All four boxes are set explicitly, because Pending is already ticked when the panel
        // opens and would otherwise widen the cases that want another kind.
        page->chkPending.setChecked(c.pending);
        page->chkScheduled.setChecked(c.scheduled);
        page->chkRepeating.setChecked(c.repeating);
        page->chkLocal.setChecked(c.local);
        prompt->answer(QStringLiteral("Messages Cancelled"), ZlAnswer::OK);
        QTest::mouseClick(&page->btnOK, Qt::LeftButton);
        EXPECT_EQ(prompt->boxes.last().text,
                  QStringLiteral("Some messages were unable to be canceled because they were locked"));
        for (qint64 id : cancelled) {
            EXPECT_EQ(marks(id), QStringLiteral("1110")) << id;
            const QString times = timeSent(id);
            // In the other branch left(10) is the first date and mid(19, 11) the bar with the
            // second date. Clock times are left out, since they depend on when the click ran.
            if (c.requestedTime)
                EXPECT_EQ(times, QStringLiteral("2026-03-01 10:00:00|2026-03-01 10:00:00"));
            else
                EXPECT_EQ(times.left(10) + times.mid(19, 11),
                          QDate::currentDate().toString(Qt::ISODate) + QLatin1Char('|') +
                              QDate::currentDate().toString(Qt::ISODate))
                    << times.toStdString();
        }
        // Kept rows begin with different marks: "0100" when routed, "0000" when waiting, "1100"
        // when already sent. The one value none of them may reach is the cancelled one.
        for (qint64 id : kept)
            EXPECT_NE(marks(id), QStringLiteral("1110")) << id;
        // Just the first and last digits are compared, because the scheduled digit follows the
        // case: a held routed row reads "0101", a held waiting one "0001".
        EXPECT_EQ(marks(heldId).left(1), QStringLiteral("0"));
        EXPECT_EQ(marks(heldId).right(1), QStringLiteral("1"));
    }
    // Nothing ticked: no box and no change.
    auto* page = openPanel<frmCancelMessages>(QStringLiteral("frmCancelMessages"), QStringLiteral("Carriers"));
    page->chkPending.setChecked(false);
    // The number of boxes is taken before the click, so an unexpected box would show as a larger
    // count.
    const int boxes = prompt->boxes.size();
    QTest::mouseClick(&page->btnOK, Qt::LeftButton);
    EXPECT_EQ(prompt->boxes.size(), boxes);
    screenshot(page, QStringLiteral("frmCancelMessages"));
    QTest::mouseClick(&page->btnCancel, Qt::LeftButton);
    EXPECT_EQ(mdlZLAdmin::CurrentPanelName, mdlZLAdmin::about_form_name);
}

TEST_P(QueueWindows, RequeueByLastOrdinixAndDates)
{
    // Both rows of ann share one requested time, so the time alone cannot tell which is last; the
    // higher message_id has to decide. The newer one also has its error flag set, to show that a
    // requeue clears it.
    const qint64 older = add({.sent = true, .requested = "2026-03-01 10:30:00"});
    const qint64 newest = add({.sent = true, .error = true, .requested = "2026-03-01 10:30:00"});
    // The three o'neil rows sit around the range tested below: ordinix 5 is inside, 9 is outside,
    // and 6 is on the upper end but locked.
    const qint64 inRange = add({.user = "o'neil", .sent = true, .requested = "2026-03-01 22:30:00", .ordinix = 5});
    const qint64 edge = add({.user = "o'neil", .sent = true, .requested = "2026-03-01 22:31:30", .ordinix = 9});
    const qint64 held = add({.user = "o'neil", .lock = true, .requested = "2026-03-01 22:30:00", .ordinix = 6});
    start();

    // Last message of ann: the newer of two rows of one time.
    auto* page = openPanel<requeue_form>(QStringLiteral("requeue_form"), QStringLiteral("Recipients\\ann"));
    ASSERT_NE(page, nullptr);
    EXPECT_TRUE(page->Option3.isChecked());
    // The range fields stay disabled until their own option is chosen, which the Option1 step
    // below depends on for typing.
    EXPECT_FALSE(page->fordi_start.isEnabled());
    QTest::mouseClick(&page->Command1, Qt::LeftButton);
    // A requeue clears sent, scheduled and error together, taking this row from "1110" to "0000".
    // The older row keeps its "1100".
    EXPECT_EQ(marks(newest), QStringLiteral("0000"));
    EXPECT_EQ(marks(older), QStringLiteral("1100"));

    // Ordinix 1..6 of o'neil: the held row stays with its connector.
    page = openPanel<requeue_form>(QStringLiteral("requeue_form"), QStringLiteral("Recipients\\o'neil"));
    // Choosing the option is what enables the range fields, so it has to come before any typing.
    pick(page->Option1);
    ASSERT_TRUE(page->fordi_start.isEnabled());
    // Values are corrected when the field loses focus: 0 rises to 1 and 1500 drops to 999. Typing
    // and leaving are both needed, as setting the text alone would not leave the field.
    typeAndLeave(page->fordi_start, QStringLiteral("0"));
    EXPECT_EQ(page->fordi_start.text(), QStringLiteral("1"));
    typeAndLeave(page->fordi_end, QStringLiteral("1500"));
    EXPECT_EQ(page->fordi_end.text(), QStringLiteral("999"));
    typeAndLeave(page->fordi_end, QStringLiteral("6"));
    prompt->answer(QStringLiteral("Requeue Messages"), ZlAnswer::OK);
    QTest::mouseClick(&page->Command1, Qt::LeftButton);
    // The count covers locked rows inside the range, here just the one with ordinix 6.
    EXPECT_EQ(prompt->boxes.last().text, QStringLiteral("1 message(s) are being delivered and were not requeued"));
    EXPECT_EQ(marks(inRange), QStringLiteral("0000"));
    EXPECT_EQ(marks(edge), QStringLiteral("1100"));
    EXPECT_EQ(marks(held), QStringLiteral("0101"));

    // Dates on the Carriers branch: 10:30 PM to 10:31 PM of 1 March (a
    // 24-hour hour works too); the row at 10:31:30 lies outside.
    rawExec(QStringLiteral("UPDATE \"messages\" SET \"sent\" = TRUE WHERE \"lock\" = FALSE"));
    // The time is written afresh so the row lies exactly on the start of the range, whatever the
    // requeue by ordinix left there.
    bound(QStringLiteral("UPDATE \"messages\" SET \"date_time_requested\" = '2026-03-01 22:30:00' WHERE \"message_id\" = ?"),
          {inRange});
    page = openPanel<requeue_form>(QStringLiteral("requeue_form"), QStringLiteral("Carriers"));
    pick(page->Option2);
    mdlZLAdmin::MonthFirstDates = true;
    for (auto [f, v] : std::initializer_list<std::pair<QLineEdit*, const char*>>{
             {&page->fmm_start, "3"}, {&page->fdd_start, "1"}, {&page->fyy_start, "2026"}, {&page->fhh_start, "10"},
             {&page->ftt_start, "30"}, {&page->fmm_end, "3"}, {&page->fdd_end, "1"}, {&page->fyy_end, "2026"},
             {&page->fhh_end, "22"}, {&page->ftt_end, "31"}})
        f->setText(QLatin1String(v));
    page->start_ampm.setText(QStringLiteral("PM"));
    // The end hour is 22, so the AM beside it must not matter: the range ends at 22:31:00. The
    // start hour 10 does need its PM to become 22:30.
    page->end_ampm.setText(QStringLiteral("AM"));
    prompt->answer(QStringLiteral("Requeue Messages"), ZlAnswer::OK);
    QTest::mouseClick(&page->Command1, Qt::LeftButton);
    // The row's time equals the start of the range, so the lower bound is inclusive.
    EXPECT_EQ(marks(inRange), QStringLiteral("0000"));
    EXPECT_EQ(marks(edge), QStringLiteral("1100"));
    // This row was requested at 10:30 in the morning. Had the PM of the start been ignored, the
    // range would have begun at 10:30 and reset the row to "0000".
    EXPECT_EQ(marks(newest), QStringLiteral("1000"));

    // Entry errors, each its own box; nothing asked on leaving after them.
    const struct {
        // Each entry spoils one field of an otherwise valid range, so the expected box can have
        // one cause. A two-digit year is refused, not completed, and hour 24 is already too high.
        QLineEdit* field;
        const char* value;
        const char* message;
    } errors[] = {{&page->fmm_start, "13", "Invalid Start Date"}, {&page->fyy_start, "26", "Invalid Start Date"},
                  {&page->fdd_end, "0", "Invalid End Date"},     {&page->fhh_start, "24", "Invalid Start Time"},
                  {&page->ftt_end, "x", "Invalid End Time"},     {&page->fdd_start, "31", "Invalid Start Date"}};
    for (const auto& e : errors) {
        const QString kept = e.field->text();
        e.field->setText(QLatin1String(e.value));
        // Day 31 is valid in March, so the month is moved to April, which has 30 days, to make the
        // date impossible.
        if (e.field == &page->fdd_start)
            page->fmm_start.setText(QStringLiteral("4"));
        prompt->answer(QStringLiteral("Entry Error"), ZlAnswer::OK);
        QTest::mouseClick(&page->Command1, Qt::LeftButton);
        EXPECT_EQ(prompt->boxes.last().text, QLatin1String(e.message)) << e.value;
        // The old value goes back before the next entry; otherwise an earlier error would still be
        // present and could be the one reported.
        e.field->setText(kept);
        page->fmm_start.setText(QStringLiteral("3"));
    }
    screenshot(page, QStringLiteral("requeue_form"));
    form->ShowPanel(mdlZLAdmin::about_form_name);
    EXPECT_TRUE(prompt->drained());
}

// TEST_P bodies do not run until their suite is instantiated with parameters, so without this line
// none of the tests above would execute.
ZL_DB_ENGINES(QueueWindows);

}  // namespace
