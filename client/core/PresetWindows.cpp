/*
 * Edits and offers the entries of the shared PresetTable in two dialogs. The opener that Register
 * stores builds a preset_form, loads it from the entry the send window's CurrentPreset names, runs
 * it modally and then switches the send window back on; Apply writes the fields into that same
 * entry, renews the button captions and saves the table. frmPresetPrompting has to be filled by
 * Offer before it is shown, and its Apply puts the chosen message into the send window.
 */
#include "client/core/PresetWindows.h"

#include "client/core/ClientWindowRegistry.h"
#include "client/core/Presets.h"
#include "client/core/QCNet.h"
#include "client/send/send_form.h"
#include "shared/db/RecordSet.h"
#include "shared/db/mdlDatabase.h"
#include "shared/log/ErrorGuard.h"
#include "shared/process/mdlZLCommonProcess.h"
#include "shared/widgets/ZlPrompt.h"
#include "shared/widgets/ZlTwips.h"
#include "shared/widgets/ZlTwipsControls.h"
#include "shared/text/ZlText.h"

namespace zlc {

namespace {

const QString kNone = QStringLiteral("(none)");
constexpr int kLongestPresetText = 200;

// Group wins over local, and a Null flag counts as false. A group "Sales" becomes "Sales(G)" with
// GroupLabelAfter on and "(G)Sales" with it off.
QString ShownName(const RecordSet& rs)
{
    const auto flag = [&rs](const char* c) { return rs.Fields(QLatin1String(c)).toCBool().value_or(false); };
    const QString marker = flag("group") ? QStringLiteral("(G)") : flag("local") ? QStringLiteral("(L)") : QString();
    const QString name = rs.Fields(QStringLiteral("full_name")).toText();
    return QCNet::Settings.GroupLabelAfter ? name + marker : marker + name;
}

// While security is off everyone may program; otherwise the login needs the Client Administrator
// right.
bool MayProgram()
{
    return !QCNet::SecurityActive || QCNet::HasRight(QCNet::kClientAdminRight);
}

}  // namespace

preset_form::preset_form() : ZlDialog(QStringLiteral("preset_form"))
{
    ZlTwips::PlaceControls(*this, {
        {&Label1, "Label1", "Button Text", 120, 150, 855, 255},
        {&fbutton, "fbutton", nullptr, 1080, 120, 3855, 285},
        {&Label2, "Label2", "Recipient (optional)", 120, 630, 1575, 255},
        {&lstRecipients, "lstRecipients", nullptr, 1680, 600, 3255, 315},
        {&Label3, "Label3", "Message", 120, 1080, 855, 255},
        {&preset_text, "preset_text", nullptr, 120, 1320, 4815, 1335},
        {&close, "close", "Close", 840, 2880, 1095, 375},
        {&apply, "apply", "Apply", 2760, 2880, 1095, 375},
    });
    setFixedSize(ZlTwips::Size(5040, 3420));
    setDefaultButton(&apply);
    connect(&apply, &QPushButton::clicked, this, &preset_form::apply_Click);
    // The button member named close hides the inherited method, so the call has to name QDialog.
    connect(&close, &QPushButton::clicked, this, [this] { this->QDialog::close(); });
    connect(&preset_text, &QPlainTextEdit::textChanged, this, &preset_form::preset_text_Change);
}

void preset_form::Load()
{
    using namespace QCNet;
    if (SendForm) {
        // Stays stopped until EnableSendForm starts it again when the window has closed.
        SendForm->repeat_timer.stop();
        mdlZLCommon::center_on_form(this, SendForm);
    }
    // Without a send window entry 1 is edited. apply_Click makes the same choice, so both work on
    // one entry; CurrentPreset must be a valid index of PresetTable.
    const int n = SendForm ? SendForm->CurrentPreset : 1;
    const PresetEntry& e = PresetTable[n];
    // Stays empty when no row has the entry's key; the list then shows "(none)", and Apply would
    // clear the recipient.
    QString chosen;
    Guarded("preset_form Form_Load", [&] {
        names_.clear();
        OpenDatabase();
        auto rs = Db->OpenRecordset(QStringLiteral("SELECT \"user\", \"full_name\", \"group\", \"local\" FROM \"users\" "
                                                   "WHERE \"ad_hoc\" = %1 AND \"gui_service\" = %2 ORDER BY "
                                                   "\"full_name\"")
                                        .arg(mdlDatabase::SqlFalse(), mdlDatabase::SqlTrue()));
        for (; !rs->Eof(); rs->MoveNext()) {
            const QString shown = ShownName(*rs);
            const QString key = rs->Fields(QStringLiteral("user")).toText();
            names_.append({shown, key});
            if (key == e.Recipient)
                chosen = shown;
        }
    });
    QStringList shown;
    for (const auto& [name, key] : names_)
        shown << name;
    // Sorted by the shown text, since a marker before the name changes the order the query gave.
    shown.sort();
    lstRecipients.AddItem(kNone);
    lstRecipients.addItems(shown);
    const bool may = MayProgram();
    // The close button is not in this list, so an account without the right can still read the
    // preset and leave.
    for (QWidget* w : std::initializer_list<QWidget*>{&fbutton, &lstRecipients, &preset_text, &apply})
        w->setEnabled(may);
    lstRecipients.setText(chosen.isEmpty() ? kNone : chosen);
    // This fires preset_text_Change, so a stored message over the limit is shown cut; the table
    // keeps the long one until Apply.
    preset_text.setPlainText(e.Message);
    fbutton.setText(e.Description);
    if (may) {
        preset_text.setFocus();
        preset_text.moveCursor(QTextCursor::End);
    }
}

void preset_form::preset_text_Change()
{
    const QString text = preset_text.toPlainText();
    if (ZlText::CharCount(text) > kLongestPresetText) {
        // Replacing the text would otherwise emit textChanged and enter this slot again.
        QSignalBlocker block(preset_text);
        preset_text.setPlainText(ZlText::CutChars(text, kLongestPresetText));
        // setPlainText puts the cursor at the start; typing goes on at the end.
        preset_text.moveCursor(QTextCursor::End);
    }
}

void preset_form::apply_Click()
{
    using namespace QCNet;
    ErrorCount = 0;
    ErrorSeries = 0;
    const int n = SendForm ? SendForm->CurrentPreset : 1;
    PresetEntry& e = PresetTable[n];
    e.Message = preset_text.toPlainText();
    e.Description = fbutton.text();
    // Cleared first, so "(none)" or a text that matches no name leaves the preset without a
    // recipient.
    e.Recipient.clear();
    const QString shown = lstRecipients.Text();
    // Maps the shown text back to its key; if two users share one shown text, the first one read
    // is taken.
    if (shown != kNone)
        for (const auto& [name, key] : names_)
            if (name == shown) {
                e.Recipient = key;
                break;
            }
    // Only entries 1 to 5 have a button in the send window.
    if (SendForm)
        for (int b = 1; b <= 5; ++b)
            SendForm->ProgButton(b)->setText(PresetTable[b].Description);
    SavePresets();
    QDialog::close();
}

// The registered opener calls EnableSendForm once more after the modal run; the repeat only
// restarts the timer and enables the window again.
void preset_form::Form_Unload(int& Cancel)
{
    (void)Cancel;
    QCNet::EnableSendForm();
}

void preset_form::Register()
{
    // Each opening builds its own form, so the recipient list, which Load only adds to, starts
    // empty.
    QCNet::RegisterWindow(QStringLiteral("preset_form"), [] {
        preset_form form;
        const int n = QCNet::SendForm ? QCNet::SendForm->CurrentPreset : 1;
        form.setWindowTitle(QCNet::PresetTable[n].Description + QStringLiteral(" - Preprogrammed Text"));
        form.Load();
        Prompt().RunModal(form);
        // Closed by any road: the send window comes back.
        QCNet::EnableSendForm();
    });
}

frmPresetPrompting::frmPresetPrompting() : ZlDialog(QStringLiteral("frmPresetPrompting"))
{
    setWindowTitle(QStringLiteral("- Preset Messages"));
    ZlTwips::PlaceControls(*this, {
        {&lstPresets, "lstPresets", nullptr, 120, 120, 4575, 3600},
        {&btnCancel, "btnCancel", "Cancel", 360, 3960, 1095, 375},
        {&btnNoMsg, "btnNoMsg", "No Message", 1800, 3960, 1095, 375},
        {&btnApply, "btnApply", "Apply", 3240, 3960, 1095, 375},
    });
    lstPresets.setColumns({QStringLiteral("Description"), QStringLiteral("Message")});
    setFixedSize(ZlTwips::Size(4815, 4530));
    setDefaultButton(&btnApply);
    connect(&btnApply, &QPushButton::clicked, this, &frmPresetPrompting::btnApply_Click);
    connect(&lstPresets, &QTreeWidget::itemDoubleClicked, this, &frmPresetPrompting::btnApply_Click);
    // Ends as Rejected just like Cancel; only PresetPromptCancelled tells the two apart, and this
    // class never sets it back to false.
    connect(&btnNoMsg, &QPushButton::clicked, this, [this] { Unload(QDialog::Rejected); });
    connect(&btnCancel, &QPushButton::clicked, this, [this] {
        PresetPromptCancelled = true;
        Unload(QDialog::Rejected);
    });
}

// Walks the table in order. If entries 3 and 7 match, onlyFirst lists 3 alone; an empty key
// matches the presets without a recipient.
bool frmPresetPrompting::Offer(const QString& key, const QString& caption, bool onlyFirst)
{
    for (int n = 1; n <= QCNet::kPresetCount; ++n) {
        const QCNet::PresetEntry& e = QCNet::PresetTable[n];
        if (e.Recipient != key || e.Message.isEmpty())
            continue;
        // The tab splits the two columns; btnApply_Click reads the message back from column 1.
        lstPresets.AddItem(e.Description + QLatin1Char('\t') + e.Message);
        if (onlyFirst)
            break;
    }
    if (lstPresets.ListCount() == 0)
        return false;
    setWindowTitle(caption + QStringLiteral(" - Preset Messages"));
    // With the first row chosen, the default button Apply works at once.
    lstPresets.setListIndex(0);
    if (QCNet::SendForm)
        mdlZLCommon::center_on_form(this, QCNet::SendForm);
    return true;
}

void frmPresetPrompting::btnApply_Click()
{
    const int row = lstPresets.ListIndex();
    // With no row chosen the message stays as it is, yet the window still closes as Accepted.
    if (row >= 0 && QCNet::SendForm)
        QCNet::SendForm->message.setPlainText(lstPresets.Cell(row, 1));
    Unload(QDialog::Accepted);
}

}  // namespace zlc
