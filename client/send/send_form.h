// The desktop client's main window "Zephlink Client": the recipient list and
// the selected recipients, the message box with its character counter, the
// preset buttons, SEND, the status counters and the server clock, and the
// polling timer that follows this client's transactions. Closing it saves the
// settings and ends the program. Database failures of its handlers go to the
// client's error routine; the tick gives up quietly after three.
#pragma once

#include "client/send/SendOptions.h"
#include "shared/widgets/ZlCommonDialog.h"
#include "shared/widgets/ZlForm.h"
#include "shared/widgets/ZlList.h"
#include "shared/widgets/ZlStatusBar.h"

#include <QAction>
#include <QDateTime>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTimer>
#include <QToolBar>

namespace zlc {

class send_form : public ZlForm {
    Q_OBJECT
public:
    send_form();
    ~send_form() override;
    void Load() override;

    // ---- Public operations ----
    void cancel_all_messages();
    void show_users();
    void update_counters();
    void go_to_systray();
    void UpdateBad(qint32& count);
    // The layout rule of every resize; it holds the window at least this
    // size in twips.
    void Layout();
    static constexpr int kMinWidth = 6600;
    static constexpr int kMinHeight = 5500;
    // The click handlers other windows and keys run.
    void send_Click();
    void ClearSelectedRecipients();
    void ClearMessageText();
    void reset_counters_Click();
    // The send's rows, one per picked entry, committed together (the send
    // action's insert step).
    void SendRows(const QString& text, qint32 transaction);
    // The fonts of the lists and the message box from the settings.
    void ApplyFonts();
    // LocalRecipient from the sender (the part before "@") when the users
    // table holds that key as a local recipient, else "".
    void FindLocalRecipient();
    // The spell check of the message.
    void check_spell_Click();
    // Where the dictionaries lie (a test's own folder).
    QString SpellDictionaryFolder = QStringLiteral("/usr/share/hunspell/");
    // The recipient filter (frmInfo in filter mode), modal; the send window
    // stays enabled (Tools "Filter Recipients" and Ctrl+F).
    void ShowFilter();
    // The details window of one entry's key, modal.
    void ShowInfo(const QString& key);

    // ---- Controls ----
    QMenuBar menuBar;
    QMenu mnuFile, mnuView, mnuTools, mnuReports, mnuHelp;
    QAction* setup = nullptr;
    QAction* exit = nullptr;
    QAction* v_local_users = nullptr;
    QAction* v_network_users = nullptr;
    QAction* pending = nullptr;
    QAction* sent = nullptr;
    QAction* bad = nullptr;
    QAction* history = nullptr;
    QAction* scheduled = nullptr;
    QAction* local_users = nullptr;
    QAction* presets = nullptr;
    QAction* tools_filter = nullptr;
    QAction* check_spell = nullptr;
    QAction* reset_counters = nullptr;
    QAction* Contents = nullptr;
    QAction* about = nullptr;
    QLabel zltime;
    QLabel Label2, fuser_list_type, Label3, Label1, Label7, cc;
    ZlList unpicked;
    ZlList picked;
    QPlainTextEdit message;
    QToolBar tbrMain, tbrClearRecipients, tbrClearMessage, tbrSchedule;
    QPushButton btnProg1, btnProg2, btnProg3, btnProg4, btnProg5, btnProgMore;
    QPushButton send;
    QPushButton btnResize, upfocus, upfocus2;
    ZlStatusBar sbrCounters;
    QTimer repeat_timer;
    // Blinks the "Received Messages" button ten ticks long when the replies
    // window finds more replies.
    QTimer tmrReceiveFlash;
    int ReceiveFlashCount = 0;
    // The client's one printer and its print dialog (the history's Print
    // and the reports).
    ZlCommonDialog comdial;

    // ---- Window state ----
    bool PollBusy = false;
    bool SendBusy = false;
    bool CountersBusy = false;
    bool WasMinimised = false;
    bool Unloading = false;
    bool ListsLoading = false;
    // A left press on one of the lists arms the click that follows it; any
    // key typed on a list disarms it, so keyboard navigation never picks.
    bool ListClickArmed = false;
    // The arming press came with Shift: the click shows the details.
    bool ShiftClickPending = false;
    bool SuppressFailureWarning = false;
    qint32 ClosedSentCount = 0;
    qint32 ClosedBadCount = 0;
    QDateTime LastServerTime;
    QString LocalRecipient;  // = OwnLocalRecipient
    qint32 MaxMsgLength = 2000;
    // The PIN typed in frmAdhoc as typed, at most 80 characters; "" when
    // cancelled.
    QString AdhocPin;

    QPushButton* ProgButton(int n);
    // The preset addressed last (1 to 200).
    int CurrentPreset = 0;
    // A press on preset button n (1 to 5) with this mouse button.
    void ProgButton_Press(int n, Qt::MouseButton button);
    // Preset n into the window as the keys and the list window place it.
    void PlacePreset(int n);
    // The text into the message box by the preset insertion rule.
    void InsertPreset(const QString& text);
    // The window's shortcuts, seen before the focused control; true when
    // the key was taken.
    bool KeyPreview(QKeyEvent& key);

public slots:
    void repeat_timer_Timer();
    void tmrReceiveFlash_Timer();
    void message_Change();
    void zltime_Click();
    void fuser_list_type_Click();
    // The click after an arming press: picks, drops or shows the details.
    void unpicked_Click();
    void picked_Click();
    void upfocus_Click();
    void upfocus2_Click();
    void sbrCounters_PanelClick(int index);

protected:
    void Form_Unload(int& Cancel) override;
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    // A press on the window while it is disabled (a press on its controls
    // comes up to it) and a click on its background.
    bool event(QEvent* event) override;

private:
    void BuildMenus();
    void BuildMainToolbar();
    void BuildControls();
    void ApplyDisplayOptions();
    void MinimiseStep();
    void Restored();
    // While a dialog of the client has the window disabled: every other
    // visible, enabled window of the program is brought forward in turn, so
    // the open dialog never sits hidden behind a window that takes no input.
    void ShowOpenDialogs();
    bool ReadControlRow(bool& schedState, QDateTime& stamp, bool& paused);
    void CheckClock();
    void Resynchronise(const QDateTime& stamp);
    void ShowClockState();
    void ShowClockText();
    void CountTransactions();
    void CountReplies();
    void Place(QWidget& w, int left, int top, int width, int height);
    int PlaceMainToolbar();
    void AddRowsOfQuery(const QString& sql, const QVariantList& params);
    void AddLocalRow(const QString& key);
    void DropPickedFromUnpicked();
    void MoveToPicked(int row);
    // The row's whole text to the end of `to`, and out of `from`.
    static void MoveRow(ZlList& from, int row, ZlList& to);
    // Asks frmAdhoc for a PIN; a PIN typed adds an ad-hoc entry for key.
    void PickAdhoc(const QString& key);
    // The current row of a click that a press armed (disarming it), else -1.
    int ArmedClickRow(const ZlList& list);
    // A press on a list (true when it is taken), a key typed on one (true
    // when it is taken).
    bool List_MouseDown(ZlList& list, const QMouseEvent& mouse);
    bool List_KeyPress(ZlList& list, const QKeyEvent& key);
    // The recipient's presets offered when PresetPrompting is on; false
    // when the offer was cancelled (nothing is then picked).
    bool OfferPresets(const QString& key, const QString& caption, bool onlyFirst);
    void PickPresetRecipient(const QString& key);
};

}  // namespace zlc
