// The send window as a frame: controls, load step, layout rule, minimising
// and restoring, the character counter and closing. The send action, the
// polling tick and the recipient lists live in their own units.
#include "client/send/send_form.h"

#include "client/core/ClientWindowRegistry.h"
#include "client/core/QCNet.h"
#include "client/core/frmMorePresets.h"
#include "shared/db/RecordSet.h"
#include "shared/db/mdlDatabase.h"
#include "shared/log/ErrorGuard.h"
#include "shared/process/DataWait.h"
#include "shared/process/mdlZLCommonProcess.h"
#include "shared/text/mdlZLCommonText.h"
#include "shared/widgets/ZlKeyPreview.h"
#include "shared/widgets/ZlPrompt.h"
#include "shared/widgets/ZlTwips.h"
#include "shared/widgets/mdlZephlinkTray.h"
#include "shared/text/ZlText.h"

#include <QApplication>
#include <QCloseEvent>
#include <QMouseEvent>
#include <QScreen>
#include <QStyle>
#include <QSystemTrayIcon>
#include <QVBoxLayout>

#include <cmath>

namespace zlc {

namespace {

// Rounds half to the even neighbour, as the layout's figures are given.
int Round(double v) { return int(std::nearbyint(v)); }

// The widget's font can only be read in place, so a copy is changed and set back.
void Bold(QWidget& w)
{
    QFont f = w.font();
    f.setBold(true);
    w.setFont(f);
}

// The menu owns the action. Its object name matters as well: BuildMenus finds view_replies again
// by that name.
QAction* Entry(QMenu& menu, const char* name, const QString& caption)
{
    QAction* a = menu.addAction(caption);
    a->setObjectName(QLatin1String(name));
    return a;
}

// Wraps steps the window can do without, such as restoring its place or looking up the local
// recipient.
void SkipStep(const std::function<void()>& step) { SkipFailure(step); }

// The number of tabs is chosen by the length of the description, so that the keys line up: short
// descriptions take two, longer ones take one.
struct ShortcutLine {
    const char* description;
    int tabs;
    const char* keys;
};

// The help boxes' lines: the description, its tabs, the keys, CR LF.
QString ShortcutText(std::initializer_list<ShortcutLine> lines)
{
    QString text;
    for (const ShortcutLine& l : lines)
        text += QLatin1String(l.description) + QString(l.tabs, u'\t') + QLatin1String(l.keys) +
                QStringLiteral("\r\n");
    return text;
}

}  // namespace

// Controls and menus are built before anything is connected, because the connections use the
// actions and names made there.
send_form::send_form() : ZlForm(QStringLiteral("send_form"))
{
    setWindowTitle(QStringLiteral("Zephlink Client"));
    setWindowIcon(style()->standardIcon(QStyle::SP_MessageBoxInformation));
    BuildControls();
    BuildMenus();
    // Sets the period without starting the timer; Load shortens it to 100 milliseconds.
    repeat_timer.setInterval(1000);
    connect(&repeat_timer, &QTimer::timeout, this, &send_form::repeat_timer_Timer);
    tmrReceiveFlash.setObjectName(QStringLiteral("tmrReceiveFlash"));
    tmrReceiveFlash.setInterval(500);
    connect(&tmrReceiveFlash, &QTimer::timeout, this, &send_form::tmrReceiveFlash_Timer);
    connect(&message, &QPlainTextEdit::textChanged, this, &send_form::message_Change);
    connect(&send, &QPushButton::clicked, this, &send_form::send_Click);
    connect(&btnResize, &QPushButton::clicked, this, &send_form::Layout);
    connect(&upfocus, &QPushButton::clicked, this, &send_form::upfocus_Click);
    connect(&upfocus2, &QPushButton::clicked, this, &send_form::upfocus2_Click);
    connect(&sbrCounters, &ZlStatusBar::PanelClick, this, &send_form::sbrCounters_PanelClick);
    // The click is the left button's release, once the list has made the
    // row under the pointer current.
    connect(&unpicked, &ZlList::MouseUp, this, [this](Qt::MouseButton button) {
        // Unloading is tested because clicks can still arrive while Form_Unload lets events
        // through.
        if (button == Qt::LeftButton && !Unloading)
            unpicked_Click();
    });
    connect(&picked, &ZlList::MouseUp, this, [this](Qt::MouseButton button) {
        if (button == Qt::LeftButton && !Unloading)
            picked_Click();
    });
    // Key presses reach the list itself, whereas mouse presses reach its viewport. Both are
    // therefore watched, the viewports in the loop below.
    unpicked.installEventFilter(this);
    picked.installEventFilter(this);
    message.viewport()->installEventFilter(this);
    for (QWidget* w : {static_cast<QWidget*>(&zltime), static_cast<QWidget*>(&fuser_list_type),
                       static_cast<QWidget*>(&Label2), static_cast<QWidget*>(unpicked.viewport()),
                       static_cast<QWidget*>(picked.viewport())})
        w->installEventFilter(this);
    new ZlKeyPreview(*this, [this](QKeyEvent& key) { return KeyPreview(key); });  // owned by the window
    for (int n = 1; n <= 5; ++n)
        ProgButton(n)->installEventFilter(this);
    btnProgMore.installEventFilter(this);
    // A click waits for the list (its closing turns the window back on), so
    // the message box gets the focus only once the list has gone.
    connect(&btnProgMore, &QPushButton::clicked, this, [this] {
        QCNet::DisableSendForm();
        frmMorePresets::ShowModal();
        message.setFocus();
    });
    // Set last, so code that goes through this pointer does not meet a window that is still being
    // built.
    QCNet::SendForm = this;
}

send_form::~send_form()
{
    // Clears the pointer only if it still names this window, so another one registered since is
    // left alone.
    if (QCNet::SendForm == this)
        QCNet::SendForm = nullptr;
}

// Names and fills the controls, makes them children of the window and gives them their design
// places, which Layout later replaces with places worked out from the window's size.
void send_form::BuildControls()
{
    const auto name = [](QObject& o, const char* n) { o.setObjectName(QLatin1String(n)); };
    name(zltime, "zltime");
    zltime.setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    name(Label2, "Label2");
    Label2.setText(QStringLiteral("Recipient List"));
    Bold(Label2);
    name(fuser_list_type, "fuser_list_type");
    name(Label3, "Label3");
    Label3.setText(QStringLiteral("Selected Recipients"));
    Bold(Label3);
    name(Label1, "Label1");
    Label1.setText(QStringLiteral("Message Text"));
    Bold(Label1);
    name(Label7, "Label7");
    Label7.setText(QStringLiteral("Characters"));
    Bold(Label7);
    name(cc, "cc");
    cc.setText(QStringLiteral("0"));
    name(unpicked, "unpicked");
    unpicked.setColumns({QStringLiteral("full name"), QStringLiteral("recipient")});
    name(picked, "picked");
    picked.setColumns({QStringLiteral("Full Name"), QStringLiteral("Recipient")});
    name(message, "message");
    message.setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    name(tbrMain, "tbrMain");
    BuildMainToolbar();
    name(tbrClearRecipients, "tbrClearRecipients");
    tbrClearRecipients.addAction(style()->standardIcon(QStyle::SP_DialogResetButton),
                                 QStringLiteral("Clear Selected Recipients"), this,
                                 &send_form::ClearSelectedRecipients);
    name(tbrClearMessage, "tbrClearMessage");
    tbrClearMessage.addAction(style()->standardIcon(QStyle::SP_DialogDiscardButton), QStringLiteral("Clear Message Text"),
                              this, &send_form::ClearMessageText);
    name(tbrSchedule, "tbrSchedule");
    tbrSchedule.addAction(style()->standardIcon(QStyle::SP_FileDialogDetailedView),
                          QStringLiteral("Schedule This Message"), this, [] {
                              QCNet::DisableSendForm();
                              // When the window does not open, nothing would close later and turn
                              // the send window back on, so it is done here at once.
                              if (!QCNet::OpenWindow(QStringLiteral("options_form")))
                                  QCNet::EnableSendForm();
                          });
    for (int n = 1; n <= 5; ++n) {
        QPushButton* b = ProgButton(n);
        b->setObjectName(QStringLiteral("btnProg%1").arg(n));
        b->setText(QStringLiteral("Prog %1").arg(n));
        Bold(*b);
    }
    name(btnProgMore, "btnProgMore");
    btnProgMore.setText(QStringLiteral("More"));
    Bold(btnProgMore);
    name(send, "send");
    send.setText(QStringLiteral("SEND"));
    QFont sendFont = send.font();
    sendFont.setBold(true);
    sendFont.setItalic(true);
    sendFont.setPointSizeF(sendFont.pointSizeF() * 15.75 / 8.25);
    send.setFont(sendFont);
    // These buttons are never shown. They are there to be clicked from code, as event and
    // eventFilter do with upfocus.
    for (auto [button, n, text] : {std::tuple{&btnResize, "btnResize", "resize"}, std::tuple{&upfocus, "upfocus", "uf"},
                                   std::tuple{&upfocus2, "upfocus2", "uf2"}}) {
        name(*button, n);
        button->setText(QLatin1String(text));
        button->setParent(this);
        button->hide();
    }
    name(sbrCounters, "sbrCounters");
    sbrCounters.setPanels({QStringLiteral("Sched:"), QStringLiteral("Pend:"), QStringLiteral("Sent:"),
                           QStringLiteral("Bad:"), QStringLiteral("Rcvd:")});
    name(repeat_timer, "repeat_timer");
    // The controls are members of the window. They are destroyed before its base class and take
    // themselves off its list of children then, so Qt does not delete them a second time.
    for (QWidget* w : std::initializer_list<QWidget*>{&tbrMain, &zltime, &Label2, &fuser_list_type, &Label3, &Label1, &Label7, &cc,
                                                      &unpicked, &picked, &message, &tbrClearRecipients,
                                                      &tbrClearMessage, &tbrSchedule, &btnProg1, &btnProg2, &btnProg3,
                                                      &btnProg4, &btnProg5, &btnProgMore, &send, &sbrCounters})
        w->setParent(this);
    Place(tbrMain, 75, 0, 3660, 450);
    Place(zltime, 4680, 0, 1575, 255);
    Place(Label2, 120, 540, 1215, 255);
    Place(fuser_list_type, 1320, 540, 855, 255);
    Place(Label3, 2760, 540, 1800, 255);
    Place(unpicked, 120, 795, 2295, 1395);
    Place(picked, 2760, 795, 2295, 1395);
    Place(tbrClearRecipients, 5160, 780, 465, 390);
    Place(Label1, 120, 2340, 1455, 255);
    Place(Label7, 3720, 2340, 975, 225);
    Place(cc, 4680, 2340, 375, 255);
    Place(message, 120, 2580, 4935, 1215);
    Place(tbrClearMessage, 5160, 2580, 465, 390);
    Place(tbrSchedule, 5280, 3300, 465, 510);
    // Buttons stand 840 twips apart and are 735 wide, which leaves gaps of 105. The fifth starts
    // at 3480, and More follows at 4320 in the same step.
    for (int n = 1; n <= 5; ++n)
        Place(*ProgButton(n), 120 + (n - 1) * 840, 3900, 735, 255);
    Place(btnProgMore, 4320, 3900, 735, 255);
    Place(send, 5175, 3900, 1095, 615);
    Place(sbrCounters, 120, 4260, 5025, 255);
    // Zero sets no limit on the number of lines; the length of the text is held in message_Change.
    message.setMaximumBlockCount(0);
}

// The main toolbar: the queue windows and cancel all, with two gaps; its
// buttons are named actions, so keys and tests reach them as clicks do.
void send_form::BuildMainToolbar()
{
    const auto button = [this](const char* name, QStyle::StandardPixmap icon, const char* tip) {
        QAction* a = tbrMain.addAction(style()->standardIcon(icon), QLatin1String(tip));
        a->setObjectName(QLatin1String(name));
        return a;
    };
    // The form name is captured as a bare pointer, so it must be a string literal, which lasts as
    // long as the program.
    const auto window = [this](QAction* a, const char* form) {
        connect(a, &QAction::triggered, this, [form] {
            QCNet::DisableSendForm();
            if (!QCNet::OpenWindow(QLatin1String(form)))
                QCNet::EnableSendForm();
        });
    };
    connect(button("tbrCancelAll", QStyle::SP_BrowserStop, "Cancel all pending messages"), &QAction::triggered, this,
            &send_form::cancel_all_messages);
    tbrMain.addSeparator();
    window(button("tbrPending", QStyle::SP_FileDialogListView, "Pending messages"), "pending_form");
    window(button("tbrSent", QStyle::SP_DialogApplyButton, "Sent messages"), "sent_form");
    window(button("tbrBad", QStyle::SP_MessageBoxCritical, "Bad messages"), "bad_form");
    // Unlike the buttons beside it, this one leaves the send window enabled, so messages can be
    // written while frmReplies is open.
    connect(button("tbrReceived", QStyle::SP_ArrowDown, "Received Messages"), &QAction::triggered, this,
            [] { SkipFailure([] { QCNet::OpenWindow(QStringLiteral("frmReplies")); }); });
    tbrMain.addSeparator();
    window(button("tbrHistory", QStyle::SP_FileDialogContentsView, "History"), "log_form");
}

// Blinks the received button for ten ticks of 500 milliseconds, about five seconds. Odd counts
// blank the icon and even counts show it. The tenth tick sets the count back to 0, so the blinking
// ends with the icon in place and the next run starts afresh.
void send_form::tmrReceiveFlash_Timer()
{
    QAction* received = tbrMain.findChild<QAction*>(QStringLiteral("tbrReceived"));
    static const QIcon image = style()->standardIcon(QStyle::SP_ArrowDown);
    ++ReceiveFlashCount;
    const bool done = ReceiveFlashCount >= 10;
    if (done)
        ReceiveFlashCount = 0;
    if (received)
        received->setIcon(ReceiveFlashCount % 2 == 0 ? image : QIcon());
    if (done)
        tmrReceiveFlash.stop();
}

void send_form::BuildMenus()
{
    menuBar.setParent(this);
    menuBar.setObjectName(QStringLiteral("menuBar"));
    mnuFile.setTitle(QStringLiteral("&File"));
    mnuFile.setObjectName(QStringLiteral("File"));
    setup = Entry(mnuFile, "setup", QStringLiteral("&Setup"));
    exit = Entry(mnuFile, "exit", QStringLiteral("E&xit"));
    mnuTools.setTitle(QStringLiteral("&Tools"));
    mnuTools.setObjectName(QStringLiteral("tools"));
    tools_filter = Entry(mnuTools, "tools_filter", QStringLiteral("Filter Recipients"));
    presets = Entry(mnuTools, "presets", QStringLiteral("&Presets"));
    local_users = Entry(mnuTools, "local_users", QStringLiteral("&Local Recipients"));
    check_spell = Entry(mnuTools, "check_spell", QStringLiteral("&Check Spelling"));
    reset_counters = Entry(mnuTools, "reset_counters", QStringLiteral("&Reset Counters"));
    mnuView.setTitle(QStringLiteral("&View"));
    mnuView.setObjectName(QStringLiteral("view"));
    pending = Entry(mnuView, "pending", QStringLiteral("&Pending"));
    sent = Entry(mnuView, "sent", QStringLiteral("&Sent"));
    bad = Entry(mnuView, "bad", QStringLiteral("&Bad"));
    scheduled = Entry(mnuView, "scheduled", QStringLiteral("&Scheduled"));
    // No member keeps this action; it is found again by its name when the menu is connected below.
    Entry(mnuView, "view_replies", QStringLiteral("&Replies"));
    history = Entry(mnuView, "history", QStringLiteral("&History"));
    v_local_users = Entry(mnuView, "v_local_users", QStringLiteral("&Local Recipients"));
    v_network_users = Entry(mnuView, "v_network_users", QStringLiteral("&Network Recipients"));
    mnuReports.setTitle(QStringLiteral("&Reports"));
    mnuReports.setObjectName(QStringLiteral("reports"));
    // Each submenu carries two report codes, by recipient and by date. The code also ends the
    // action's name, so scheduled messages by date becomes reports_scheduled_31.
    for (auto [title, name, byRecipient, byDate] :
         {std::tuple{"&Sent Messages", "reports_sent", 1, 11}, {"Scheduled &Messages", "reports_scheduled", 21, 31}}) {
        QMenu* sub = mnuReports.addMenu(QLatin1String(title));
        sub->setObjectName(QLatin1String(name));
        for (auto [caption, code] : {std::pair{"by &Recipient", byRecipient}, {"by &Date/Time", byDate}}) {
            QAction* a = sub->addAction(QLatin1String(caption));
            a->setObjectName(QStringLiteral("%1_%2").arg(QLatin1String(name)).arg(code));
            // C++17 does not allow a structured binding to be captured by its plain name, so the
            // lambda takes a copy under the same name.
            connect(a, &QAction::triggered, this, [code = code] {
                // Stored before the window is opened, so the choice is already there while
                // frmReports opens.
                QCNet::ClientReportCode = code;
                QCNet::OpenWindow(QStringLiteral("frmReports"));
            });
        }
    }
    mnuHelp.setTitle(QStringLiteral("&Help"));
    mnuHelp.setObjectName(QStringLiteral("help"));
    Contents = Entry(mnuHelp, "Contents", QStringLiteral("&Contents"));
    QAction* hotKeys = Entry(mnuHelp, "help_HotKeys", QStringLiteral("&Keyboad Shortcuts"));
    QAction* mouse = Entry(mnuHelp, "help_mouse_shortcuts", QStringLiteral("&Mouse Shortcuts"));
    about = Entry(mnuHelp, "about", QStringLiteral("&About"));
    connect(hotKeys, &QAction::triggered, this, [] {
        MsgBox(ShortcutText({{"Cancel All Messages", 1, "Ctrl-A"},
                             {"Send Message", 2, "Ctrl-S"},
                             {"Clear Selected Recipients", 1, "Ctrl-X"},
                             {"Clear Message Text", 2, "Ctrl-K"},
                             {"Clear Recipients & Message", 1, "Ctrl-E"},
                             {"Set Focus to Recipient List", 1, "Ctrl-R"},
                             {"Set Focus to Message Text", 1, "Ctrl-T"},
                             {"Show All Preset Message", 1, "Ctrl-P"},
                             {"Preset Message (1-9)", 1, "Ctrl-(1-9)"},
                             {"Filter Recipients", 2, "Ctrl-F"}}),
               ZlButtons::OK, QStringLiteral("Keyboard Shortcuts"));
    });
    connect(mouse, &QAction::triggered, this, [] {
        MsgBox(ShortcutText({{"View Pending Messages", 1, "Click on Pend"},
                             {"View Sent Messages", 1, "Click on Sent"},
                             {"View Bad Messages", 1, "Click on Bad"},
                             {"Program Preset Message", 1, "Right-Click on Prog1-Prog5"},
                             {"Filter Recipient List", 2, "Right-Click on Recipient List"},
                             {"Show Recipient Details", 1, "Shift-Click on Recipient"},
                             {"Show Group Details", 2, "Shift-Click on Group"},
                             {"Spell Check Message", 1, "Double-Click on Message Text"},
                             {"Switch Network/Local List", 1, "Click on (Network)/(Local)"},
                             {"Set Focus to Recipient List", 1, "Click on Recipients Heading"}}),
               ZlButtons::OK, QStringLiteral("Mouse Shortcuts"));
    });
    for (QMenu* m : {&mnuFile, &mnuTools, &mnuView, &mnuReports, &mnuHelp})
        menuBar.addMenu(m);

    connect(exit, &QAction::triggered, this, [this] { close(); });
    connect(reset_counters, &QAction::triggered, this, &send_form::reset_counters_Click);
    connect(v_local_users, &QAction::triggered, this, [this] {
        // Both view entries set the same flag and then rebuild the list, so the flag has to change
        // before show_users runs.
        QCNet::ShowLocalRecipients = true;
        show_users();
    });
    connect(v_network_users, &QAction::triggered, this, [this] {
        QCNet::ShowLocalRecipients = false;
        show_users();
    });
    // Windows that disable the send window while they are open; one that is
    // not there gives its box and leaves the window as it was.
    const auto disabling = [this](QAction* a, const char* window) {
        connect(a, &QAction::triggered, this, [window] {
            QCNet::DisableSendForm();
            if (!QCNet::OpenWindow(QLatin1String(window)))
                QCNet::EnableSendForm();
        });
    };
    disabling(pending, "pending_form");
    disabling(sent, "sent_form");
    disabling(bad, "bad_form");
    disabling(scheduled, "sched_form");
    disabling(history, "log_form");
    disabling(presets, "frmMorePresets");
    disabling(local_users, "local_users_form");
    disabling(about, "about_form");
    connect(mnuView.findChild<QAction*>(QStringLiteral("view_replies")), &QAction::triggered, this,
            [] { QCNet::OpenWindow(QStringLiteral("frmReplies")); });
    connect(setup, &QAction::triggered, this, [] {
        // The check leaves its result in SetupDenied. It comes before the send window is disabled,
        // so a refusal has nothing to undo.
        QCNet::CheckSetupAccess();
        if (QCNet::SetupDenied)
            return;
        QCNet::DisableSendForm();
        if (!QCNet::OpenWindow(QStringLiteral("setup_form")))
            QCNet::EnableSendForm();
    });
    connect(tools_filter, &QAction::triggered, this, &send_form::ShowFilter);
    connect(check_spell, &QAction::triggered, this, &send_form::check_spell_Click);
    connect(Contents, &QAction::triggered, this, [] { QCNet::OpenWindow(QStringLiteral("help_contents")); });
}

// Numbers run from 1: 1 to 5 are the preset buttons and 6 is More. Other numbers give null, and
// callers here use the result untested, so their loops must stay in that range.
QPushButton* send_form::ProgButton(int n)
{
    QPushButton* buttons[] = {nullptr, &btnProg1, &btnProg2, &btnProg3, &btnProg4, &btnProg5, &btnProgMore};
    return n >= 1 && n <= 6 ? buttons[n] : nullptr;
}

// Design places are twips below the menu bar.
void send_form::Place(QWidget& w, int left, int top, int width, int height)
{
    // Adding the height of the menu bar lets a top of 0 mean the first line beneath it. The
    // figures are converted from twips to pixels first, as the menu height is already in pixels.
    const int menu = menuBar.sizeHint().height();
    w.setGeometry(ZlTwips::Rect(left, top, width, height).translated(0, menu));
}

// Prepares the window from the settings. The saved place comes before Layout, which works from the
// window's size. The recipient lookup comes last, since it needs the database and the rest does
// not.
void send_form::Load()
{
    const ClientSettings& s = QCNet::Settings;
    SkipStep([this] { QCNet::PlaceSendWindow(*this); });
    repeat_timer.setInterval(100);
    Layout();
    // The status bar's panels are counted from 1.
    sbrCounters.setPanelText(1, QStringLiteral("Sched: 0"));
    sbrCounters.setPanelText(2, QStringLiteral("Pend:  0"));
    sbrCounters.setPanelText(3, QStringLiteral("Sent:  0"));
    sbrCounters.setPanelText(4, QStringLiteral("Bad:  0"));
    ApplyFonts();
    ListClickArmed = false;
    ApplyDisplayOptions();
    // message_Change works from this copy, and a value of 0 or less switches the limit off.
    MaxMsgLength = s.MaxMsgLength;
    SkipStep([this] { FindLocalRecipient(); });
}

void send_form::ApplyFonts()
{
    const ClientSettings& s = QCNet::Settings;
    // Large, or the small list font, which wins over large.
    QFont lists = font();
    QFont text = font();
    if (s.LargeFont) {
        // Scales in proportion to the window's own font: at 8.25 points the lists and the message
        // box get 9.75.
        lists.setPointSizeF(font().pointSizeF() * 9.75 / 8.25);
        text = lists;
    }
    if (s.SmallFont) {
        lists.setPointSizeF(font().pointSizeF() * 6.75 / 8.25);
        // With both settings on, the lists become small and the message box goes back to the
        // normal font.
        text = font();
    }
    unpicked.setFont(lists);
    picked.setFont(lists);
    message.setFont(text);
}

void send_form::ApplyDisplayOptions()
{
    const ClientSettings& s = QCNet::Settings;
    // Runs to 6 so that the More button goes along with the five presets.
    for (int n = 1; n <= 6; ++n)
        ProgButton(n)->setVisible(!s.RemovePresets);
    presets->setVisible(!s.RemovePresets);
    tbrSchedule.setVisible(!s.RemoveOptions);
    for (QAction* a : {pending, bad, sent, history, scheduled})
        a->setVisible(!s.RemoveLogs);
    mnuReports.menuAction()->setVisible(!s.RemoveLogs);
    Contents->setVisible(!s.RemoveHelp);
    check_spell->setVisible(!s.RemoveSpell);
}

void send_form::FindLocalRecipient()
{
    const QString key = mdlZLCommon::TextBefore(QCNet::Settings.Sender, QStringLiteral("@"), QCNet::Settings.Sender);
    // Emptied before the query, so a failing query or a sender who is no local user leaves no old
    // name behind.
    LocalRecipient.clear();
    QCNet::OpenDatabase();
    auto rs = QCNet::Db->OpenRecordset(
        QStringLiteral("SELECT 1 FROM \"users\" WHERE \"user\" = ? AND \"local\" = TRUE LIMIT 1"), 8, true, true, -1,
        {key});
    if (!rs->Eof())
        LocalRecipient = key;
}

// Works out every place anew from the window's present size, in twips below the menu bar.
// Resizing, minimising and restoring all come through here, so it also hands over to MinimiseStep
// and Restored.
void send_form::Layout()
{
    if (Unloading)
        return;
    if (isMinimized()) {
        MinimiseStep();
        return;
    }
    // Comes before the size check, which may return early; otherwise polling would have to wait
    // for the next layout to start again.
    if (WasMinimised)
        Restored();
    // The least size that shows every control.
    const int minW = ZlTwips::ToPixels(kMinWidth), minH = ZlTwips::ToPixelsY(kMinHeight);
    // Either side may be too small by itself, so each is raised separately and the other is kept.
    if (width() < minW || height() < minH) {
        resize(std::max(width(), minW), std::max(height(), minH));
        return;  // the resize lays the window out again
    }
    const int menu = menuBar.sizeHint().height();
    menuBar.setGeometry(0, 0, width(), menu);
    const double H = ZlTwips::FromPixelsY(height() - menu);
    const double W = ZlTwips::FromPixels(width());
    const int T = PlaceMainToolbar();
    // The rows below the toolbar move down by whatever its buttons need
    // beyond the design's 450 twips; the rule below then keeps the bottom
    // row where it is.
    const int drop = T - 450;
    const int top = 795 + drop;
    Place(Label2, 120, 540 + drop, 1215, 255);
    Place(fuser_list_type, 1320, 540 + drop, 855, 255);
    // The lists take five eighths of any extra height and the message box the rest. With H at 6040
    // and T at 450, 4000 / 1.6 + 115 gives lists 2615 high.
    const int LH = Round((H - T - 1590) / 1.6 + 115);
    const int mTop = top + LH + 300;
    // In the same example the message box starts at 795 + 2615 + 300 = 3710 and gets 6040 - 450 -
    // 1500 - 2615 = 1475, so it ends at 5185.
    const int mHeight = int(H - T - 1500 - LH);
    // The two lists share the width. With W at 6400 each gets about 2700: the left one runs from
    // 120 to 2820 and the right one from 3045 to 5755, close to the message box's edge at 5760.
    const int HW = Round((W - 1000) / 2);
    const int mWidth = int(W - 760);
    Place(unpicked, 120, top, HW, LH);
    Place(picked, HW + 345, top, HW + 10, LH);
    Place(Label3, HW + 345, 540 + drop, 1800, 255);
    Place(message, 120, mTop, mWidth, mHeight);
    const int labelTop = Round(mTop - 260);
    const int toolLeft = 120 + mWidth + 80;
    Place(Label1, 120, labelTop, 1455, 255);
    Place(Label7, int(W - 1920), labelTop, 975, 225);
    Place(cc, int(W - 1920) + 975, labelTop, 375, 255);
    Place(zltime, int(W - 1700), 0, 1575, 255);
    Place(tbrClearRecipients, toolLeft, top, 465, 390);
    Place(tbrClearMessage, toolLeft, mTop, 465, 390);
    Place(tbrSchedule, toolLeft, mTop + mHeight - 510, 465, 510);
    // Toolbar height and list height cancel out in this sum, so Y comes to H - 735 and the SEND
    // button ends 120 twips above the bottom. For H at 6040, Y is 5305.
    const int Y = Round(mTop + mHeight + 120);
    Place(send, toolLeft + 465 - 1095, Y, 1095, 615);
    // A tenth of the width goes to gaps and the rest to the six buttons. A message box 5640 wide
    // leaves 5040: gaps of 84 and buttons of 756, in steps of 840.
    const int G = Round((mWidth - 600) * 0.1) / 6;
    const int B = Round((mWidth - 600) * 0.9) / 6;
    for (int k = 0; k < 6; ++k)
        Place(*ProgButton(k + 1), 120 + k * (G + B), Y, B, 255);
    const int sendLeft = toolLeft + 465 - 1095;
    // Ends 80 twips short of the SEND button and shares its bottom edge, below the row of presets.
    Place(sbrCounters, 120, Y + 615 - 255, sendLeft - 120 - 80, 255);
    repeat_timer.setInterval(100);
}

// The main toolbar under the menu bar, at its design place, as tall and
// wide as its buttons need when that is more; its height in twips.
int send_form::PlaceMainToolbar()
{
    const QSize need = tbrMain.sizeHint();
    // The design size is the floor. A larger height returned from here is what moves the rows in
    // Layout down.
    const int height = std::max(450, ZlTwips::FromPixelsY(need.height()));
    const int width = std::max(3660, ZlTwips::FromPixels(need.width()));
    Place(tbrMain, 75, 0, width, height);
    return height;
}

void send_form::resizeEvent(QResizeEvent* event)
{
    ZlForm::resizeEvent(event);
    SkipStep([this] { Layout(); });
}

void send_form::changeEvent(QEvent* event)
{
    ZlForm::changeEvent(event);
    // Minimising and restoring are reported as a change of state and need not bring a resize with
    // them, so Layout is called from here too.
    if (event->type() == QEvent::WindowStateChange)
        SkipStep([this] { Layout(); });
}

void send_form::go_to_systray()
{
    QCNet::AddTrayIcon(this, QStringLiteral("Zephlink Client"));
    QSystemTrayIcon* icon = mdlZephlink::TrayIcon(this);
    // Without a notification area the window stays on the task bar.
    if (!icon->isVisible())
        return;
    // This runs when the window is called back from the icon. Changing a window flag hides the
    // window in Qt, so show follows both changes. Staying on top for a moment brings it to the
    // front, and clearing the flag lets other windows cover it again.
    mdlZephlink::HookTrayWindow(icon, [this] {
        showNormal();
        QCoreApplication::processEvents();
        setWindowFlag(Qt::WindowStaysOnTopHint, true);
        show();
        QCoreApplication::processEvents();
        setWindowFlag(Qt::WindowStaysOnTopHint, false);
        show();
        raise();
        QCoreApplication::processEvents();
        QCNet::RemoveTrayIcon();
    });
    // Hidden only after the icon is visible and hooked up, so there is a way back to the window.
    hide();
}

// The timer stops only once no tick runs, and the database closes only once
// no send runs: a tick or send paused beneath this step finishes first, and
// the step ends from that tick's or send's own end.
void send_form::MinimiseStep()
{
    if (!QCNet::Settings.MinimizeToTaskBar)
        go_to_systray();
    // Set before the busy test, because the delayed retry goes on only while this flag stands and
    // the window is still minimised.
    WasMinimised = true;
    if (PollBusy || SendBusy) {
        // Tries again every 100 milliseconds instead of waiting here, which would keep the paused
        // tick or send beneath from ever finishing.
        QTimer::singleShot(100, this, [this] {
            if (WasMinimised && isMinimized())
                MinimiseStep();
        });
        return;
    }
    repeat_timer.stop();
    SkipStep([] {
        if (QCNet::Db)
            QCNet::Db->CloseDb();
    });
}

void send_form::Restored()
{
    // Cleared first, so a layout set off by the steps below does not come back in here.
    WasMinimised = false;
    QCNet::EnableSendForm();
    repeat_timer.setInterval(100);
    repeat_timer.start();
}

void send_form::message_Change()
{
    const QString text = message.toPlainText();
    // The box takes at most MaxMsgLength characters.
    if (MaxMsgLength > 0 && ZlText::CharCount(text) > MaxMsgLength) {
        QTextCursor c = message.textCursor();
        const int pos = c.position();
        // Without the blocker, setPlainText would send textChanged and call this method again from
        // within itself.
        QSignalBlocker block(message);
        const QString kept = ZlText::CutChars(text, MaxMsgLength);
        message.setPlainText(kept);
        c = message.textCursor();
        // Setting the text puts the cursor at the start, so its old position is restored, but no
        // further than the new end. With a limit of 5, "abcdefg" and the cursor at 7 become
        // "abcde" and 5.
        c.setPosition(std::min(pos, int(kept.size())));
        message.setTextCursor(c);
    }
    // Counted from the box after any cut, and with the same measure as the limit, so the two
    // figures agree.
    cc.setText(QString::number(ZlText::CharCount(message.toPlainText())));
}

void send_form::zltime_Click()
{
    // Adds the time shown, with a blank on either side, to the end of the text, wherever the
    // cursor was. The change passes through message_Change, so the length limit and the counter
    // apply.
    message.setPlainText(message.toPlainText() + QLatin1Char(' ') + zltime.text() + QLatin1Char(' '));
    message.moveCursor(QTextCursor::End);
}

void send_form::upfocus_Click()
{
    // Going through the other list first makes unpicked receive the focus anew even if it already
    // had it. upfocus2_Click does the same for picked.
    picked.setFocus();
    unpicked.setFocus();
}

void send_form::upfocus2_Click()
{
    unpicked.setFocus();
    picked.setFocus();
}

bool send_form::event(QEvent* event)
{
    // The window manager may activate the disabled window too (its title
    // bar, the task bar, a window switcher): the open dialog comes forward
    // then as well, or the window would only look frozen.
    if (event->type() == QEvent::WindowActivate && !Unloading && !isEnabled())
        QTimer::singleShot(0, this, &send_form::ShowOpenDialogs);
    const bool press = event->type() == QEvent::MouseButtonPress;
    const bool release = event->type() == QEvent::MouseButtonRelease;
    // Handled here and not in a mouse handler because QWidget drops mouse events for a disabled
    // window inside its own event method.
    if ((press || release) && !Unloading) {
        const auto* mouse = static_cast<QMouseEvent*>(event);
        if (!isEnabled()) {
            // Deferred: the dialog is raised once this press has been handled.
            if (press)
                QTimer::singleShot(0, this, &send_form::ShowOpenDialogs);
        } else if (release && mouse->button() == Qt::LeftButton && !ListsLoading &&
                   !childAt(mouse->position().toPoint())) {
            // The background itself, not a label's or another control's place.
            upfocus.click();
        }
    }
    return ZlForm::event(event);
}

void send_form::ShowOpenDialogs()
{
    // Tested again because the call was deferred: the dialog may have closed, or the program begun
    // to end, since the press.
    if (Unloading || isEnabled())
        return;
    for (QWidget* w : QApplication::topLevelWidgets()) {
        const Qt::WindowType type = w->windowType();
        // Leaves out hidden windows, menus, tool tips and other popups, as well as a window that
        // is itself disabled.
        if (w == this || !w->isVisible() || !w->isEnabled() || (type != Qt::Window && type != Qt::Dialog))
            continue;
        w->raise();
        w->activateWindow();
    }
}

bool send_form::eventFilter(QObject* watched, QEvent* event)
{
    // Labels have no click signal, so the release stands in for one. The event is not swallowed
    // here and goes on to the checks below.
    if (event->type() == QEvent::MouseButtonRelease && !Unloading) {
        if (watched == &zltime)
            zltime_Click();
        else if (watched == &fuser_list_type)
            fuser_list_type_Click();
        else if (watched == &Label2)
            upfocus.click();
    }
    if (watched == message.viewport() && event->type() == QEvent::MouseButtonDblClick && !Unloading) {
        check_spell_Click();
        // Swallowed, so the double-click does not also select a word in the box.
        return true;
    }
    // The preset buttons act on the press, whichever mouse button it is.
    for (int n = 1; n <= 5; ++n)
        if (watched == ProgButton(n) && event->type() == QEvent::MouseButtonPress && !Unloading) {
            ProgButton_Press(n, static_cast<QMouseEvent*>(event)->button());
            // The button never sees the press, so it sends no click of its own; ProgButton_Press
            // decides by the mouse button.
            return true;
        }
    if (watched == &btnProgMore && event->type() == QEvent::MouseButtonRelease &&
        static_cast<QMouseEvent*>(event)->button() == Qt::RightButton) {
        // A right click opens the presets without disabling the send window first, while the left
        // click goes through the button's own connection.
        QCNet::OpenWindow(QStringLiteral("frmMorePresets"));
        return true;
    }
    if (event->type() == QEvent::MouseButtonPress && !Unloading &&
        (watched == unpicked.viewport() || watched == picked.viewport()))
        return List_MouseDown(watched == unpicked.viewport() ? unpicked : picked,
                              *static_cast<QMouseEvent*>(event));
    if (event->type() == QEvent::KeyPress && !Unloading && (watched == &unpicked || watched == &picked))
        return List_KeyPress(watched == &unpicked ? unpicked : picked, *static_cast<QKeyEvent*>(event));
    return ZlForm::eventFilter(watched, event);
}

void send_form::Form_Unload(int& Cancel)
{
    (void)Cancel;
    // Raised before anything else: closing windows and letting events through can call the
    // handlers above, which test this flag and stand back.
    Unloading = true;
    repeat_timer.stop();
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->objectName() == QLatin1String("frmReplies"))
            SkipStep([w] { w->close(); });
    // A poll under way ends first (at most about five seconds); its flag is
    // the program's own, looked at every tenth of a second.
    SkipStep([this] {
        QCoreApplication::processEvents();
        DataWait::For(WaitClock::Real(), 5100, [this] { return !PollBusy; }, {}, 100);
    });
    // Stopped a second time because events handled during the wait may have started the timer
    // again.
    repeat_timer.stop();
    // Comes after the wait, so that a poll which ended in time no longer needs the connection.
    SkipStep([] {
        if (QCNet::Db)
            QCNet::Db->CloseDb();
    });
    Guarded("send_form Form_Unload", [] { QCNet::SaveSettings(); });
    // Closes the other open windows one at a time, each in its own step, before the program is
    // told to end.
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w != this && w->objectName() != QLatin1String("send_form"))
            SkipStep([w] { w->close(); });
    QCNet::EndProgram(0);
}

}  // namespace zlc
