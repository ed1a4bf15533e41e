// The client's windows stand where their designs put them, on both engines:
// controls read back from the widgets against the design's twips through the
// kit's conversion (so the test holds on any font), the moves the windows make
// as they load (Close beside the information window's second button, the day
// field before the month, the report window's rows raised and its height cut
// by report), and every one of these windows walked for texts that do not fit,
// each with its screenshot.
#include "client/SendWindowFixture.h"

#include "support/TextFitWalk.h"
#include "support/TwipsPlaces.h"

#include "client/core/PresetWindows.h"
#include "client/core/frmDisplayOptions.h"
#include "client/core/frmGroupMembers.h"
#include "client/core/frmInfo.h"
#include "client/core/frmMorePresets.h"
#include "client/core/local_users_form.h"
#include "client/core/setup_form.h"
#include "client/reports/frmReports.h"
#include "client/send/frmFailureWarning.h"
#include "client/send/options_form.h"

#include <memory>

namespace {

// Adds to the send window fixture the rows these windows need, and two helpers that set a window's
// mode in the QCNet globals before building and loading it. The helpers do not put the globals
// back, so each call sets all the values its window needs.
class WindowLayouts : public SendWindowFixture {
protected:
    void addRecipients() override
    {
        // Makes one group and one single person; the names user and group are quoted because they
        // are SQL keywords. The group 'sales' is the recipient that info() asks for.
        rawExec(QStringLiteral("INSERT INTO \"users\" (\"user\", \"full_name\", \"gui_service\", \"group\") VALUES "
                               "('sales', 'Sales', TRUE, TRUE), ('plain', 'Plain Person', TRUE, FALSE)"));
        // Gives the group its one member, so that 'sales' is a group with somebody in it.
        rawExec(QStringLiteral("INSERT INTO \"groups\" (\"group\", \"user\") VALUES ('sales', 'plain')"));
    }

    static std::unique_ptr<zlc::frmInfo> info(bool filter)
    {
        // The constructor takes no arguments, so the mode and the recipient have to be in the
        // globals before the window is built and loaded.
        QCNet::RecipientFilterMode = filter;
        QCNet::InfoRecipientKey = QStringLiteral("sales");
        auto window = std::make_unique<zlc::frmInfo>();
        window->Load();
        return window;
    }

    // Builds and loads the report window for one report code; the caller owns it, and it is
    // destroyed with the returned pointer.
    static std::unique_ptr<zlc::frmReports> reports(int code)
    {
        QCNet::ClientReportCode = code;
        auto window = std::make_unique<zlc::frmReports>();
        window->Load();
        return window;
    }
};

TEST_P(WindowLayouts, TheSetupWindowsBoxesAndButtonsStandAtTheirDesignedPlaces)
{
    // Built but not loaded, so the places checked are those the constructor gives.
    zlc::setup_form setup;
    ExpectTwipsSize(setup, 4980, 5475);
    // Each row is a name, then left, top, width and height in twips. For example, datadir ends at
    // 1560 + 3015 = 4575 and its button Command1 starts 30 further on, at 4605.
    ExpectTwipsPlaces(setup, {
        {"datadir", 1560, 120, 3015, 285},      {"Command1", 4605, 120, 285, 285},
        {"fPresetFile", 1560, 480, 3015, 285},  {"Command2", 4605, 480, 285, 285},
        {"fsender", 1560, 840, 3015, 285},      {"fgroups", 1560, 1200, 3015, 315},
        {"fstation", 1560, 1580, 615, 285},     {"ffreq", 1560, 1920, 615, 285},
        {"fMaxMsgLength", 1560, 2280, 615, 285}, {"fspell", 1560, 2760, 2175, 255},
        {"btndisplay", 1560, 3360, 1815, 375},  {"fCURegistry", 960, 4200, 3135, 255},
        {"fLMRegistry", 960, 4440, 2895, 255},  {"bye", 1080, 4920, 975, 375},
        {"apply", 3120, 4920, 975, 375},
    });
    // The rule under the display options, and the labels at the left edge.
    ExpectTwipsLine(setup.Line1, 240, 3960, 4740, 3960);
    EXPECT_EQ(setup.Label1.x(), ZlTwips::ToPixels(120));
    // Compared with the field itself and not with a number: the label has to share its row's top.
    EXPECT_EQ(setup.Label7.y(), setup.fMaxMsgLength.y());

    // Takes the setup window's address, so setup is declared first and, as locals go in reverse
    // order, is destroyed after it.
    zlc::frmDisplayOptions options(&setup);
    ExpectTwipsSize(options, 2985, 5505);
    ExpectTwipsPlaces(options, {
        {"fRemovePresets", 480, 120, 2175, 315}, {"fRemoveOptions", 480, 380, 2175, 315},
        {"fClear", 480, 2720, 2175, 315},        {"optBefore", 600, 3360, 2175, 255},
        {"optAfter", 600, 3600, 2175, 255},      {"btnClose", 960, 4920, 1095, 375},
    });
    EXPECT_EQ(options.Frame1.geometry().topLeft(), ZlTwips::Point(360, 3960));
}

TEST_P(WindowLayouts, TheRecipientWindowsStandAtTheirDesignedPlaces)
{
    zlc::local_users_form local;
    ExpectTwipsSize(local, 6270, 3525);
    // The two lists have one size and one top; the left one ends at 240 + 2655 = 2895, which
    // leaves 465 before the right one at 3360.
    ExpectTwipsPlaces(local, {
        {"picked", 240, 480, 2655, 1815},  {"unpicked", 3360, 480, 2655, 1815},
        {"fRecipientListFile", 2160, 2520, 3465, 285}, {"Command3", 5730, 2520, 285, 285},
        {"Command2", 1440, 3000, 975, 375}, {"Command1", 3840, 3000, 975, 375},
    });
    // Each heading stands over its list.
    EXPECT_LE(local.Label1.geometry().bottom(), local.picked.y());
    EXPECT_EQ(local.Label2.x(), local.unpicked.x());

    zlc::frmGroupMembers members;
    ExpectTwipsSize(members, 2655, 3750);
    ExpectTwipsPlaces(members, {{"lstMembers", 120, 120, 2415, 2955}, {"close", 840, 3240, 975, 375}});

    // Not loaded, so Close is still at its designed 1800, where it overlaps the second button (840
    // + 975 = 1815) by 15 twips. Loading moves it clear, as the loop below checks.
    zlc::frmInfo designed;
    ExpectTwipsSize(designed, 4605, 3030);
    ExpectTwipsPlaces(designed, {
        {"lblFullName", 120, 120, 855, 255},   {"txtFullName", 1320, 120, 3135, 285},
        {"lblShortName", 120, 480, 855, 255},  {"txtShortName", 1320, 480, 3135, 285},
        {"lblComment1", 120, 840, 2055, 255},  {"txtExtra1", 1320, 840, 3135, 285},
        {"lblComment4", 120, 1920, 2055, 255}, {"txtExtra4", 1320, 1920, 3135, 285},
        {"btnGroupMembers", 840, 2520, 975, 375}, {"btnClose", 1800, 2520, 975, 375},
    });
    // Loaded in either mode, the second button shows and Close stands beside it.
    for (const bool filter : {true, false}) {
        const auto loaded = info(filter);
        // isHidden tells whether the button itself was hidden, so the answer does not depend on
        // the window being on the screen.
        EXPECT_FALSE(loaded->btnGroupMembers.isHidden()) << filter;
        ExpectTwipsPlaces(*loaded, {{"btnGroupMembers", 840, 2520, 975, 375}, {"btnClose", 2760, 2520, 975, 375}});
    }
}

TEST_P(WindowLayouts, ThePresetWindowsStandAtTheirDesignedPlaces)
{
    zlc::preset_form button;
    ExpectTwipsSize(button, 5040, 3420);
    ExpectTwipsPlaces(button, {
        {"Label1", 120, 150, 855, 255},          {"fbutton", 1080, 120, 3855, 285},
        {"Label2", 120, 630, 1575, 255},         {"lstRecipients", 1680, 600, 3255, 315},
        {"Label3", 120, 1080, 855, 255},         {"preset_text", 120, 1320, 4815, 1335},
        {"close", 840, 2880, 1095, 375},         {"apply", 2760, 2880, 1095, 375},
    });
    zlc::frmMorePresets list;
    ExpectTwipsSize(list, 8640, 5595);
    ExpectTwipsPlaces(list, {
        {"lstPresets", 120, 120, 8415, 4770}, {"btnEdit", 1440, 5040, 855, 375},
        {"btnCancel", 3840, 5040, 855, 375},  {"btnAccept", 6240, 5040, 855, 375},
    });
    // Built on the list window, which has to outlive it. Neither is loaded here, as only the
    // constructed places matter.
    zlc::frmEditMorePresets edit(list);
    ExpectTwipsSize(edit, 4530, 3795);
    ExpectTwipsPlaces(edit, {
        {"lblDescription", 120, 120, 855, 255}, {"txtDescription", 120, 360, 4215, 285},
        {"Label2", 120, 760, 1575, 255},        {"lstRecipients", 1680, 720, 2655, 315},
        {"lblMessage", 120, 1320, 975, 255},    {"txtMessage", 120, 1560, 4215, 1335},
        {"btnCancel", 840, 3240, 855, 375},     {"btnAccept", 2640, 3240, 855, 375},
    });
    zlc::frmPresetPrompting prompting;
    ExpectTwipsSize(prompting, 4815, 4530);
    // The three buttons step by 1440 (360, 1800, 3240) and are 1095 wide, which leaves 345 between
    // neighbours.
    ExpectTwipsPlaces(prompting, {
        {"lstPresets", 120, 120, 4575, 3600}, {"btnCancel", 360, 3960, 1095, 375},
        {"btnNoMsg", 1800, 3960, 1095, 375},  {"btnApply", 3240, 3960, 1095, 375},
    });
}

TEST_P(WindowLayouts, TheSendWindowsOptionsAndWarningStandAtTheirDesignedPlaces)
{
    for (const bool monthFirst : {true, false}) {
        // Set before the window is built and loaded, because the date order decides which field
        // comes first. Each pass therefore needs a new window.
        QCNet::MonthFirstDates = monthFirst;
        zlc::options_form options;
        options.Load();
        ExpectTwipsSize(options, 5100, 4395);
        // Only the left edges trade places. With the month first it stands at 3120 and the day at
        // 3720; otherwise the reverse. The tops stay with their fields: send_month keeps 255 and
        // send_day 240 in both orders. The stop row uses the same two columns.
        const int month = monthFirst ? 3120 : 3720;
        const int day = monthFirst ? 3720 : 3120;
        ExpectTwipsPlaces(options, {
            {"send_month", month, 255, 375, 285},  {"send_day", day, 240, 375, 285},
            {"send_year", 4320, 240, 495, 285},    {"send_hour", 3120, 600, 375, 285},
            {"send_minute", 3720, 600, 375, 285},  {"send_ampm", 4215, 600, 615, 315},
            {"repeat_days", 3120, 1335, 375, 285}, {"repeat_hours", 3120, 1665, 375, 285},
            {"repeat_minutes", 3120, 2040, 375, 285}, {"stop_month", month, 2640, 375, 285},
            {"stop_day", day, 2640, 375, 285},     {"stop_year", 4320, 2640, 495, 285},
            {"stop_ampm", 4215, 3000, 615, 315},   {"Command2", 1200, 3840, 975, 375},
            {"Command1", 3000, 3840, 975, 375},
        });
        // The separators stand between the fields of their row, bold.
        for (QLabel* slash : {&options.lblSlash1, &options.lblSlash2, &options.lblSlash3, &options.lblSlash4})
            EXPECT_EQ(slash->text(), QStringLiteral("/"));
        for (QLabel* colon : {&options.lblColon1, &options.lblColon2})
            EXPECT_EQ(colon->text(), QStringLiteral(":"));
        EXPECT_TRUE(options.lblSlash1.font().bold());
        // 3495 is 3120 + 375, the right edge of whichever field comes first, so the slash's place
        // holds for both date orders.
        EXPECT_EQ(options.lblSlash1.x(), ZlTwips::ToPixels(3495));
        EXPECT_EQ(options.lblSlash2.y(), options.send_day.y());
        EXPECT_EQ(options.lblColon2.y(), options.stop_hour.y());
        // The second slash has to end exactly where the year field begins, with no gap and no
        // overlap in pixels.
        EXPECT_EQ(options.lblSlash2.x() + options.lblSlash2.width(), options.send_year.x());
        // The two rules across the window.
        ExpectTwipsLine(options.Line1, 120, 1080, 4920, 1080);
        ExpectTwipsLine(options.Line2, 120, 3600, 4920, 3600);
    }
    zlc::frmFailureWarning warning;
    ExpectTwipsSize(warning, 4425, 1740);
    ExpectTwipsPlaces(warning, {
        {"Label1", 1440, 120, 1575, 375}, {"Label2", 120, 600, 4335, 375}, {"btnOK", 1560, 1200, 1215, 375}});
}

TEST_P(WindowLayouts, TheReportWindowRaisesItsRowsAndLosesHeightByReport)
{
    {
        // Report 1 is checked after loading, so this also shows that loading it leaves the rows
        // and the height as listed here. The other reports are measured against these numbers.
        const auto designed = reports(1);
        ExpectTwipsSize(*designed, 3855, 5805);
        ExpectTwipsPlaces(*designed, {
            {"lblRecipient", 1320, 0, 1215, 255}, {"lstRecipients", 480, 240, 2895, 1785},
            {"fStartDate", 860, 2160, 1005, 285}, {"fStartTime", 860, 2520, 1020, 285},
            {"fEndDate", 2760, 2160, 1020, 285},  {"fEndTime", 2760, 2520, 1020, 285},
            {"Frame1", 120, 2895, 3615, 500},     {"Frame2", 120, 3480, 3615, 380},
            {"txtSaveTo", 720, 4800, 2415, 285},  {"btnBrowse", 3165, 4800, 300, 300},
            {"btnClose", 720, 5280, 975, 375},    {"btnPrint", 2160, 5280, 975, 375},
        });
        // For these buttons and boxes only the corner is checked, not the size.
        EXPECT_EQ(designed->optPrint.pos(), ZlTwips::Point(240, 3960));
        EXPECT_EQ(designed->chkZero.pos(), ZlTwips::Point(2280, 4080));
        EXPECT_EQ(designed->chkPreview.pos(), ZlTwips::Point(720, 4200));
        EXPECT_EQ(designed->optSave.pos(), ZlTwips::Point(240, 4560));
        ExpectTwipsLine(designed->Line4, 2040, 3960, 2040, 4440);
        // The frames' rules: at the top and 460 below it, 360 below the second's top.
        ExpectTwipsLine(designed->Line1, 0, 0, 3615, 0);
        // Measured inside the frames, not from the window: the rules run the frames' full width of
        // 3615, and 460 and 360 fall within the frame heights of 500 and 380.
        ExpectTwipsLine(designed->Line2, 0, 460, 3615, 460);
        ExpectTwipsLine(designed->Line3, 0, 360, 3615, 360);
    }
    // The date row is designed at 2160, so report 11 raises the rows by 2040, report 21 by 1910
    // and report 31 by 3760. A negative top puts the date row above the window's upper edge: for
    // report 31 the print row is then at -1600 + 1800 = 200.
    const struct {
        int code;
        int top;     // the date row's top as moved
        int height;  // the window's
        // Only report 21 keeps the recipient list. Its print row at 250 + 1800 = 2050 starts just
        // below the list's designed end, 240 + 1785 = 2025.
        bool list;
    } cases[] = {{11, 120, 5805 - 1750, false}, {21, 250, 5805 - 1600, true}, {31, -1600, 2355, false}};
    for (const auto& c : cases) {
        const auto window = reports(c.code);
        ExpectTwipsSize(*window, 3855, c.height);
        EXPECT_EQ(window->lstRecipients.isHidden(), !c.list) << c.code;
        EXPECT_TRUE(window->Line4.isHidden()) << c.code;
        EXPECT_TRUE(window->chkZero.isHidden()) << c.code;
        // Checks the top only. The sum is converted in one go, since converting top and offset
        // separately could round to a different pixel.
        const auto at = [&](QWidget& w, int offset) {
            EXPECT_EQ(w.y(), ZlTwips::ToPixelsY(c.top + offset)) << c.code << " " << w.objectName().toStdString();
        };
        for (QWidget* w : std::initializer_list<QWidget*>{&window->lblStartDate, &window->fStartDate,
                                                          &window->lblEndDate, &window->fEndDate})
            at(*w, 0);
        for (QWidget* w : std::initializer_list<QWidget*>{&window->lblStartTime, &window->fStartTime,
                                                          &window->lblEndTime, &window->fEndTime})
            at(*w, 360);
        // The offsets are mostly the designed distances from the date row, such as 2895 - 2160 =
        // 735 here and 3480 - 2160 = 1320 for the next frame.
        at(window->Frame1, 735);
        at(window->Frame2, 1320);
        at(window->optPrint, 1800);
        // Here the move changes the layout: chkZero was designed 120 below optPrint, but now
        // shares its top. It and Line4 are hidden in these reports, yet their places are still
        // checked.
        at(window->chkZero, 1800);
        at(window->Line4, 1800);
        at(window->chkPreview, 2040);
        at(window->optSave, 2400);
        at(window->txtSaveTo, 2640);
        at(window->btnBrowse, 2640);
        // The bottom buttons come 240 lower against the rows than designed: 5280 - 2160 would be
        // 3120. For report 31 they end at -1600 + 3360 + 375 = 2135, inside the height of 2355.
        at(window->btnPrint, 3360);
        at(window->btnClose, 3360);
        // Nothing visible reaches past the shortened bottom.
        for (QWidget* w : window->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly)) {
            // isVisibleTo asks whether the widget would show if the window did, so it works on a
            // window that is not on the screen.
            if (w->isVisibleTo(window.get())) {
                EXPECT_LE(w->geometry().bottom(), window->height()) << c.code << " " << w->objectName().toStdString();
            }
        }
    }
    // The scheduled reports have neither period nor filters.
    const auto scheduled = reports(21);
    // isVisibleTo is also false when a parent between the widget and the window is hidden, so a
    // control counts as gone even if only its frame was hidden.
    for (QWidget* w : std::initializer_list<QWidget*>{&scheduled->fStartDate, &scheduled->optSummary,
                                                      &scheduled->optAll, &scheduled->Line1, &scheduled->Line3})
        EXPECT_FALSE(w->isVisibleTo(scheduled.get())) << w->objectName().toStdString();
}

TEST_P(WindowLayouts, EveryPlacedWindowShowsItsTextsWhole)
{
    // The openers capture setup and list by reference, so both have to live until the walk is
    // over.
    zlc::setup_form setup;
    // info() sets this key itself; setting it here covers the windows opened without that helper,
    // such as frmGroupMembers.
    QCNet::InfoRecipientKey = QStringLiteral("sales");
    // The edit window edits the list's current row.
    zlc::frmMorePresets list;
    list.Load();
    list.lstPresets.setCurrentItem(list.lstPresets.topLevelItem(0));
    // A template because Load is called on the window's own type, before the pointer is turned
    // into a plain QWidget.
    const auto loaded = [](auto* window) {
        window->Load();
        return static_cast<QWidget*>(window);
    };
    // The outer lambda takes the code and returns the opener, which keeps its own copy. release()
    // hands the window over; otherwise it would be destroyed as the opener returns.
    const auto report = [](int code) { return [code]() -> QWidget* { return reports(code).release(); }; };
    const auto information = [](bool filter) { return [filter]() -> QWidget* { return info(filter).release(); }; };
    // No window in this list is built until its opener runs. Windows that differ by mode or report
    // code appear once for each, under names of their own.
    const QList<WindowOpener> openers = {
        {QStringLiteral("walk_setup_form"), [&] { return loaded(new zlc::setup_form); }, {}},
        {QStringLiteral("walk_frmDisplayOptions"), [&] { return loaded(new zlc::frmDisplayOptions(&setup)); }, {}},
        {QStringLiteral("walk_local_users_form"), [&] { return loaded(new zlc::local_users_form); }, {}},
        {QStringLiteral("walk_preset_form"), [&] { return loaded(new zlc::preset_form); }, {}},
        {QStringLiteral("walk_frmMorePresets"), [&] { return loaded(new zlc::frmMorePresets); }, {}},
        {QStringLiteral("walk_frmEditMorePresets"), [&] { return loaded(new zlc::frmEditMorePresets(list)); }, {}},
        {QStringLiteral("walk_frmPresetPrompting"), [&] { return static_cast<QWidget*>(new zlc::frmPresetPrompting); }, {}},
        {QStringLiteral("walk_frmGroupMembers"), [&] { return loaded(new zlc::frmGroupMembers); }, {}},
        {QStringLiteral("walk_frmInfo_filter"), information(true), {}},
        {QStringLiteral("walk_frmInfo_info"), information(false), {}},
        {QStringLiteral("walk_options_form"), [&] { return loaded(new zlc::options_form); }, {}},
        {QStringLiteral("walk_frmFailureWarning"), [&] { return static_cast<QWidget*>(new zlc::frmFailureWarning); }, {}},
        {QStringLiteral("walk_frmReports_1"), report(1), {}},
        {QStringLiteral("walk_frmReports_11"), report(11), {}},
        {QStringLiteral("walk_frmReports_21"), report(21), {}},
        {QStringLiteral("walk_frmReports_31"), report(31), {}},
    };
    // The sizes are compared so that a window missing from the walk's result fails the test.
    EXPECT_EQ(WalkTextFit(QStringLiteral("zlc"), openers).size(), openers.size());
}

// TEST_P cases run only once their suite is instantiated; this does so for the database engines.
ZL_DB_ENGINES(WindowLayouts);

}  // namespace
