// Every window of the desktop client that its Load or its opener centres, on
// both engines: with the send window at the screen's corners and in its
// middle, each shows where its rule puts it by the size it shows at (over
// the send window, the setup window or the replies window, or on the
// screen), whole on the screen. Windows are made as their openers make them
// and shown without a modal loop.
#include "client/ClientFixture.h"

#include "support/CentredWindows.h"

#include "client/core/PresetWindows.h"
#include "client/core/Presets.h"
#include "client/core/about_form.h"
#include "client/core/frmClientLogin.h"
#include "client/core/frmDBPassword.h"
#include "client/core/frmDisplayOptions.h"
#include "client/core/frmGroupMembers.h"
#include "client/core/frmInfo.h"
#include "client/core/frmMorePresets.h"
#include "client/core/frmNewDBLocation.h"
#include "client/core/frmServerList.h"
#include "client/core/frmWait.h"
#include "client/core/local_users_form.h"
#include "client/core/serverwait_form.h"
#include "client/core/setup_form.h"
#include "client/queues/frmRecipients.h"
#include "client/queues/frmReplies.h"
#include "client/queues/log_form.h"
#include "client/queues/bad_form.h"
#include "client/queues/frmReplyDetails.h"
#include "client/queues/pending_form.h"
#include "client/queues/sent_form.h"
#include "client/queues/sched_form.h"
#include "client/reports/frmReports.h"
#include "client/send/frmAdhoc.h"
#include "client/send/frmFailureWarning.h"
#include "client/send/options_form.h"

namespace {

class ClientCentredWindows : public ClientFixture {};

template <typename Window, typename... Args>
QWidget* Loaded(Args&&... args)
{
    auto* window = new Window(std::forward<Args>(args)...);
    window->Load();
    return window;
}

TEST_P(ClientCentredWindows, EachStandsWhereItsLoadOrOpenerPutsIt)
{
    openSendWindow();
    zlc::send_form* send = QCNet::SendForm;
    ASSERT_NE(send, nullptr);
    // The windows that others are opened from, shown as their openers show
    // them.
    zlc::setup_form setup;
    setup.Load();
    // The replies window as it stands at its place, not loaded: its Load
    // unloads it on a machine without a local recipient.
    zlc::frmReplies replies;
    replies.lstMessages.AddItem(QStringLiteral("1\tsomeone\t2024-05-08 12:00:00\tA reply"));
    // A preset the prompt offers, and the list the edit window edits a row of.
    QCNet::PresetTable[1].Recipient = QStringLiteral("sales");
    QCNet::PresetTable[1].Description = QStringLiteral("Lunch");
    QCNet::PresetTable[1].Message = QStringLiteral("Lunch is ready");
    zlc::frmMorePresets more;
    more.Load();
    more.lstPresets.setCurrentItem(more.lstPresets.topLevelItem(0));
    const auto shown = [](QWidget* w) {
        return [w] {
            if (!w->isVisible()) {
                w->show();
                EXPECT_TRUE(QTest::qWaitForWindowExposed(w));
            }
            return w;
        };
    };
    const QList<CentredWindow> windows = {
        // The start-up windows, shown before the send window.
        {QStringLiteral("serverwait_form"), Centring::OnScreen,
         [] {
             zlc::ShowServerWait();
             return static_cast<QWidget*>(zlc::ServerWait());
         },
         {}, [](QWidget*) { zlc::UnloadServerWait(); }},
        {QStringLiteral("frmClientLogin"), Centring::OnScreen, [] { return Loaded<zlc::frmClientLogin>(); }},
        {QStringLiteral("frmNewDBLocation"), Centring::OnScreen, [] { return Loaded<zlc::frmNewDBLocation>(); }},
        {QStringLiteral("frmDBPassword"), Centring::OnScreen, [] { return Loaded<zlc::frmDBPassword>(); }},
        {QStringLiteral("frmServerList"), Centring::OnScreen, [] { return Loaded<zlc::frmServerList>(); }},
        {QStringLiteral("about_form"), Centring::OnScreen, [] { return Loaded<zlc::about_form>(); }},
        {QStringLiteral("frmFailureWarning"), Centring::OnScreen, [] { return Loaded<zlc::frmFailureWarning>(); }},
        // Over the send window.
        {QStringLiteral("setup_form"), Centring::OverOwner, [] { return Loaded<zlc::setup_form>(); }},
        {QStringLiteral("options_form"), Centring::OverOwner, [] { return Loaded<zlc::options_form>(); }},
        {QStringLiteral("frmAdhoc"), Centring::OverOwner, [] { return Loaded<zlc::frmAdhoc>(); }},
        {QStringLiteral("frmInfo"), Centring::OverOwner, [] { return Loaded<zlc::frmInfo>(); }},
        {QStringLiteral("frmGroupMembers"), Centring::OverOwner, [] { return Loaded<zlc::frmGroupMembers>(); }},
        {QStringLiteral("local_users_form"), Centring::OverOwner, [] { return Loaded<zlc::local_users_form>(); }},
        {QStringLiteral("preset_form"), Centring::OverOwner, [] { return Loaded<zlc::preset_form>(); }},
        {QStringLiteral("frmMorePresets"), Centring::OverOwner, [] { return Loaded<zlc::frmMorePresets>(); }},
        {QStringLiteral("pending_form"), Centring::OverOwner, [] { return Loaded<zlc::pending_form>(); }},
        {QStringLiteral("sent_form"), Centring::OverOwner, [] { return Loaded<zlc::sent_form>(); }},
        {QStringLiteral("bad_form"), Centring::OverOwner, [] { return Loaded<zlc::bad_form>(); }},
        {QStringLiteral("frmPresetPrompting"), Centring::OverOwner,
         [] {
             auto* prompting = new zlc::frmPresetPrompting;
             EXPECT_TRUE(prompting->Offer(QStringLiteral("sales"), QStringLiteral("Sales"), false));
             return static_cast<QWidget*>(prompting);
         }},
        {QStringLiteral("frmEditMorePresets"), Centring::OverOwner,
         [&more] { return Loaded<zlc::frmEditMorePresets>(more); }},
        {QStringLiteral("sched_form"), Centring::OverOwner, [] { return Loaded<zlc::sched_form>(); }},
        {QStringLiteral("log_form"), Centring::OverOwner, [] { return Loaded<zlc::log_form>(); }},
        {QStringLiteral("frmReports"), Centring::OverOwner, [] { return Loaded<zlc::frmReports>(); }},
        {QStringLiteral("frmWait"), Centring::OverOwner,
         [] {
             QCNet::ShowWait();
             for (QWidget* w : QApplication::topLevelWidgets())
                 if (dynamic_cast<zlc::frmWait*>(w) && w->isVisible())
                     return w;
             return static_cast<QWidget*>(nullptr);
         },
         {}, [](QWidget*) { QCNet::HideWait(); }},
        // Over the window they are opened from.
        {QStringLiteral("frmDisplayOptions"), Centring::OverOwner,
         [&setup] { return Loaded<zlc::frmDisplayOptions>(&setup); }, shown(&setup)},
        {QStringLiteral("frmReplyDetails"), Centring::OverOwner,
         [&replies] {
             auto* details = new zlc::frmReplyDetails(replies);
             details->LoadReply(0);
             return static_cast<QWidget*>(details);
         },
         shown(&replies)},
        {QStringLiteral("frmRecipients"), Centring::OverOwner, [&replies] { return Loaded<zlc::frmRecipients>(replies); },
         shown(&replies)},
    };
    EXPECT_EQ(ExpectCentredWherever(*send, QStringLiteral("zlc"), windows).size(), windows.size());
}

ZL_DB_ENGINES(ClientCentredWindows);

}  // namespace
