// Every report of the tree's Reports branch, opened by the keyboard: the
// dialog of its code with the scope control of the code shown and the
// others hidden, the pending layouts without period and result options,
// one screenshot per layout; and Enter on the dialog's Print runs it.
#include "admin/reports/ReportFixture.h"

#include "admin/reports/frmSentMsgReport.h"
#include "admin/reports/frmStatisticsReport.h"
#include "admin/shell/mdlZLAdmin.h"
#include "support/TwipsPlaces.h"

namespace {

// Adds nothing to the fixture. It gives these tests a suite name of their own, to which the
// engines are bound at the end.
class ReportPanels : public ReportFixture {};

TEST_P(ReportPanels, EveryCodeOpensItsLayoutByKeyboard)
{
    carrier(QStringLiteral("alpha"), QStringLiteral("tap"));
    user(QStringLiteral("ann"), 'r');
    start();
    // One expected opening: the path below "Reports", the object name of the dialog, the code it
    // must set, and the one scope control that may be visible.
    struct Leaf {
        const char* path;
        const char* panel;
        int code;
        const char* scope;  // list, dialers, interfaces, text, none
    };
    // The codes run in tens by branch: 1 to 7 sent, 11 to 17 pending, 21 to 26 statistics. The
    // last digits do not match throughout: pending has no connector report and so no 12, and
    // Station ends in 7 for messages but is 26 in statistics.
    const Leaf leaves[] = {
        {"Carrier List", "frmRecipientList", 61, "list"},        {"Recipient List", "frmRecipientList", 41, "list"},
        {"Group List", "frmGroupList", 81, "list"},              {"Display Group List", "frmGroupList", 91, "list"},
        {"Sent Messages\\Carrier", "frmSentMsgReport", 1, "list"}, {"Sent Messages\\Connector", "frmSentMsgReport", 2, "dialers"},
        {"Sent Messages\\Interface", "frmSentMsgReport", 3, "interfaces"},
        {"Sent Messages\\Recipient", "frmSentMsgReport", 4, "list"}, {"Sent Messages\\Sender", "frmSentMsgReport", 5, "text"},
        {"Sent Messages\\List", "frmSentMsgReport", 6, "none"},   {"Sent Messages\\Station", "frmSentMsgReport", 7, "text"},
        {"Pending Messages\\Carrier", "frmSentMsgReport", 11, "list"},
        {"Pending Messages\\Interface", "frmSentMsgReport", 13, "interfaces"},
        {"Pending Messages\\Recipient", "frmSentMsgReport", 14, "list"},
        {"Pending Messages\\Sender", "frmSentMsgReport", 15, "text"},
        {"Pending Messages\\List", "frmSentMsgReport", 16, "none"},
        {"Pending Messages\\Station", "frmSentMsgReport", 17, "text"},
        {"Statistics\\Carrier", "frmStatisticsReport", 21, "list"},
        {"Statistics\\Connector", "frmStatisticsReport", 22, "dialers"},
        {"Statistics\\Interface", "frmStatisticsReport", 23, "interfaces"},
        {"Statistics\\Recipient", "frmStatisticsReport", 24, "list"},
        {"Statistics\\Sender", "frmStatisticsReport", 25, "text"},
        {"Statistics\\Station", "frmStatisticsReport", 26, "text"},
    };
    for (const Leaf& leaf : leaves) {
        auto* d = open<zladmin::ReportDialog>(QStringLiteral("Reports\\") + QLatin1String(leaf.path), true);
        ASSERT_NE(d, nullptr) << leaf.path;
        // The dialog is opened by its base class, so the object name is what tells which concrete
        // panel was built.
        EXPECT_EQ(d->objectName(), QLatin1String(leaf.panel)) << leaf.path;
        // The code is a global that opening a leaf sets. It is checked on each turn because one
        // panel class serves many codes.
        EXPECT_EQ(mdlZLAdmin::ReportCode, leaf.code);
        const QString scope = QLatin1String(leaf.scope);
        EXPECT_EQ(d->lstRecipients.isVisible(), scope == QLatin1String("list")) << leaf.path;
        // Row 0 is "(ALL)". It must be selected when the list is the scope, and must not be when
        // the list is hidden behind another control.
        EXPECT_EQ(d->lstRecipients.IsSelected(0), scope == QLatin1String("list")) << leaf.path;
        // The statistics dialog passes this cast too, being derived from the message dialog. Only
        // the recipient and group list dialogs skip the block.
        if (auto* m = qobject_cast<zladmin::frmSentMsgReport*>(d)) {
            // One box stands for its whole group here: the first connector box and interface box
            // 6.
            EXPECT_EQ(m->chkDialer[0].isVisible(), scope == QLatin1String("dialers")) << leaf.path;
            EXPECT_EQ(m->chkInterface[6].isVisible(), scope == QLatin1String("interfaces")) << leaf.path;
            EXPECT_EQ(m->txtSender.isVisible(), scope == QLatin1String("text")) << leaf.path;
            // True for 11 to 17 only; 7 and 21 fall outside. Pending reports swap the period and
            // the result options for the box of repeating messages.
            const bool pending = leaf.code > 10 && leaf.code < 20;
            EXPECT_EQ(m->fStartDate.isVisible(), !pending) << leaf.path;
            EXPECT_EQ(m->chkRepeating.isVisible(), pending) << leaf.path;
            EXPECT_EQ(m->Frame2.isVisible(), !pending) << leaf.path;
            // Every control stays inside the panel.
            for (QWidget* w : d->findChildren<QWidget*>()) {
                // Only direct children are compared, because geometry() is given in the parent's
                // coordinates. The bottom of a control inside a frame would be measured from that
                // frame and not from the panel.
                if (w->isVisible() && w->parentWidget() == d) {
                    EXPECT_LE(w->geometry().bottom(), d->height()) << leaf.path << " " << w->objectName().toStdString();
                }
            }
        }
        // The code is part of the name, as in "frmSentMsgReport_11", since the panel name alone
        // would make the layouts overwrite each other.
        screenshot(d, QStringLiteral("%1_%2").arg(QLatin1String(leaf.panel)).arg(leaf.code));
    }
    // Enter presses Print: a file report of the last dialog, by keyboard.
    auto* d = open<zladmin::ReportDialog>(QStringLiteral("Reports\\Statistics\\Station"), true);
    ASSERT_NE(d, nullptr);
    d->optSave.click();
    d->txtSaveTo.setText(path(QStringLiteral("keys.txt")));
    prompt->answer(QStringLiteral("File Saved"), ZlAnswer::OK);
    // The focus is put in the text box, not on the button, so Return has to reach Print as the
    // dialog's default action.
    d->txtSaveTo.setFocus();
    pressKey(Qt::Key_Return);
    EXPECT_TRUE(QFile::exists(path(QStringLiteral("keys.txt"))));
    EXPECT_TRUE(prompt->drained());
}

// The lower block of the message and statistics dialogs where their twips
// tables put it, for every scope: the sent carrier, connector and recipient
// scopes keep the design's places, the other sent scopes move the block
// below their top, the pending ones 400 higher from the output options on;
// the statistics dialog has a design and a move of its own, which moves the
// controls and keeps the window's designed height. The lines of
// the option frames stand where they are drawn.
TEST_P(ReportPanels, TheMessageDialogsLowerBlockStandsWhereItsTwipsPutIt)
{
    user(QStringLiteral("ann"), 'r');
    start();
    // Tops in twips; -1 where the scope hides the control or the table gives
    // no place.
    struct Lower {
        // The tops of the controls whose place depends on the scope, and last the height of the
        // whole dialog. The left edges do not vary with the scope and are written into the checks.
        int period, repeating, frame1, frame2, print, preview, fullNames, save, saveTo, button, height;
    };
    // The design's places cannot be had from sentAt(2280). The frames and the save options would
    // agree, but the Full Names box would land at 4360 and not 4320, the button at 5640 and not
    // 5400, and the height would be 6280 and not 5835.
    const Lower sentDesign{2280, -1, 3015, 3600, 4080, 4320, 4320, 4680, 4920, 5400, 5835};
    // Everything is measured from t, the top of the date row. For the interface scope t is 1500,
    // which puts Frame1 at 2235, Frame2 at 2820, the button at 4860 and the height at 5500.
    const auto sentAt = [](int t) {
        return Lower{t, -1, t + 735, t + 1320, t + 1800, t + 2040, t + 2080, t + 2400, t + 2640, t + 3360, t + 4000};
    };
    // Here t is the top of the block though nothing stands on it, as the date row is hidden. For
    // the list scope t is 0: the repeating box is at 360, Frame1 at 735, the print option at 1400
    // and the height 3600.
    const auto pendingAt = [](int t) {
        return Lower{-1, t + 360, t + 735, -1, t + 1400, t + 1640, t + 1680, t + 2000, t + 2240, t + 2960, t + 3600};
    };
    const Lower statisticsDesign{2280, -1, -1, 3020, 3600, 3840, 3720, 4200, 4440, 4920, 5355};
    // The height stays 5355 whatever t is, unlike in the two moves above. With t at 1080 the
    // button goes up to 4080 and the space below it is left empty.
    const auto statisticsAt = [](int t) {
        return Lower{t, -1, -1, t + 840, t + 1440, t + 1680, t + 1720, t + 2040, t + 2280, t + 3000, 5355};
    };
    const struct {
        const char* path;
        Lower at;
    } scopes[] = {
        {"Sent Messages\\Carrier", sentDesign},          {"Sent Messages\\Connector", sentDesign},
        {"Sent Messages\\Recipient", sentDesign},        {"Sent Messages\\Interface", sentAt(1500)},
        {"Sent Messages\\Sender", sentAt(1080)},         {"Sent Messages\\List", sentAt(120)},
        {"Sent Messages\\Station", sentAt(1080)},        {"Pending Messages\\Carrier", pendingAt(2000)},
        {"Pending Messages\\Interface", pendingAt(1000)}, {"Pending Messages\\Recipient", pendingAt(2000)},
        {"Pending Messages\\Sender", pendingAt(500)},    {"Pending Messages\\List", pendingAt(0)},
        {"Pending Messages\\Station", pendingAt(500)},   {"Statistics\\Carrier", statisticsDesign},
        {"Statistics\\Connector", statisticsDesign},     {"Statistics\\Recipient", statisticsDesign},
        {"Statistics\\Interface", statisticsAt(1560)},   {"Statistics\\Sender", statisticsAt(1080)},
        {"Statistics\\Station", statisticsAt(1080)},
    };
    for (const auto& scope : scopes) {
        SCOPED_TRACE(scope.path);
        // Opening by the message dialog's class also works for the statistics leaves, which derive
        // from it. The cast that follows tells the two apart.
        auto* d = open<zladmin::frmSentMsgReport>(QStringLiteral("Reports\\") + QLatin1String(scope.path));
        ASSERT_NE(d, nullptr);
        const bool statistics = qobject_cast<zladmin::frmStatisticsReport*>(d) != nullptr;
        const Lower& l = scope.at;
        // A place of -1 skips only the position check; whether the control is hidden is covered by
        // the test above. The time row stands 360 twips below the date row.
        if (l.period >= 0) {
            ExpectTwipsPoints(*d, {{"lblStartDate", 0, l.period},
                                   {"fStartDate", 790, l.period},
                                   {"lblEndDate", 1900, l.period},
                                   {"fEndDate", 2650, l.period},
                                   {"lblStartTime", 0, l.period + 360},
                                   {"fStartTime", 790, l.period + 360},
                                   {"lblEndTime", 1900, l.period + 360},
                                   {"fEndTime", 2650, l.period + 360}});
        }
        if (l.repeating >= 0)
            ExpectTwipsPoints(*d, {{"chkRepeating", 150, l.repeating}});
        if (l.frame1 >= 0)
            ExpectTwipsPoints(*d, {{"Frame1", 0, l.frame1}});
        if (l.frame2 >= 0)
            ExpectTwipsPoints(*d, {{"Frame2", 0, l.frame2}});
        // These controls exist in every scope and are checked without a condition. The browse
        // button is 5 twips further right in the statistics dialog.
        ExpectTwipsPoints(*d, {{"optPrint", 120, l.print},
                               {"chkPreview", 600, l.preview},
                               {"chkFullNames", 2160, l.fullNames},
                               {"optSave", 120, l.save},
                               {"txtSaveTo", 600, l.saveTo},
                               {"btnBrowse", statistics ? 3045 : 3040, l.saveTo},
                               {"btnPrint", 1320, l.button}});
        if (!statistics)
            ExpectTwipsPoints(*d, {{"chkZero", 2160, l.print}});
        // The upright line starts level with the print option and is 480 twips long, so it moves
        // with the output options: for the sent interface scope it runs from 3300 to 3780.
        ExpectTwipsLine(d->Line4, 1920, l.print, 1920, l.print + 480);
        if (l.height >= 0)
            ExpectTwipsSize(*d, 3640, l.height);
        // A line's place counts from its parent's corner, so the parent is checked along with the
        // coordinates: 0, 0 would mean another spot in another frame. In statistics both lines
        // belong to Frame2, in the message dialogs Line1 and Line2 belong to Frame1.
        if (statistics) {
            EXPECT_EQ(d->Line1.parentWidget(), &d->Frame2);
            EXPECT_EQ(d->Line3.parentWidget(), &d->Frame2);
            ExpectTwipsLine(d->Line1, 0, 0, 3600, 0);
            ExpectTwipsLine(d->Line3, 0, 480, 3600, 480);
        } else {
            EXPECT_EQ(d->Line1.parentWidget(), &d->Frame1);
            EXPECT_EQ(d->Line2.parentWidget(), &d->Frame1);
            EXPECT_EQ(d->Line3.parentWidget(), &d->Frame2);
            ExpectTwipsLine(d->Line1, 0, 0, 3600, 0);
            ExpectTwipsLine(d->Line2, 0, 460, 3600, 460);
            ExpectTwipsLine(d->Line3, 0, 360, 3600, 360);
            // Being children of the frames, the lines have to disappear with them. The pending
            // scopes, which hide Frame2, are where this could differ.
            EXPECT_EQ(d->Line1.isVisible(), d->Frame1.isVisible());
            EXPECT_EQ(d->Line3.isVisible(), d->Frame2.isVisible());
        }
    }
}

ZL_DB_ENGINES(ReportPanels);

}  // namespace
