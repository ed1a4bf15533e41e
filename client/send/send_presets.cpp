// The send window's preset buttons and keys: a left press places a preset
// (its recipient picked, its text put in by the insertion rule), any other
// button programs it; Ctrl+1 to Ctrl+9 place presets 1 to 9; and the
// window's other shortcuts, which it sees before the focused control.
#include "client/core/ClientWindowRegistry.h"
#include "client/core/Presets.h"
#include "client/core/QCNet.h"
#include "client/core/RecipientEntry.h"
#include "client/send/send_form.h"
#include "shared/log/ErrorGuard.h"
#include "shared/widgets/ZlPrompt.h"

#include <QKeyEvent>
#include <QMouseEvent>

namespace zlc {

namespace {

int RowOfKey(const ZlList& list, const QString& key)
{
    for (int i = 0; i < list.ListCount(); ++i)
        if (list.Cell(i, 1) == key)
            return i;
    return -1;
}

}  // namespace

void send_form::MoveToPicked(int row) { MoveRow(unpicked, row, picked); }

void send_form::InsertPreset(const QString& P)
{
    const QString X = message.toPlainText();
    QTextCursor c = message.textCursor();
    const int S = c.selectionStart();
    const int L = c.selectionEnd() - c.selectionStart();
    const QString d = QCNet::Settings.PresetSelectionDelimiters;
    int a = 0, b = 0;
    if (d.size() == 2) {
        a = int(P.indexOf(d.at(0))) + 1;
        b = a > 0 ? int(P.indexOf(d.at(1), a)) + 1 : 0;
    }
    message.setPlainText(X.left(S) + P + X.right(X.size() - S - L));
    c = message.textCursor();
    if (a > 0 && b > 0) {
        c.setPosition(S + a - 1);
        c.setPosition(S + b, QTextCursor::KeepAnchor);
    } else {
        c.setPosition(S + int(P.size()));
    }
    message.setTextCursor(c);
    message.setFocus();
}

// A preset's recipient and text into the window, as the list window and the
// keys place them: no prompt and no PIN window on this road.
void send_form::PlacePreset(int n)
{
    const QCNet::PresetEntry& e = QCNet::PresetTable[n];
    const QString R = e.Recipient.trimmed();
    if (!R.isEmpty()) {
        message.clear();
        if (const int row = RowOfKey(unpicked, R); row >= 0)
            MoveToPicked(row);
    }
    InsertPreset(e.Message);
}

void send_form::PickPresetRecipient(const QString& R)
{
    const int row = RowOfKey(unpicked, R);
    if (row < 0)
        return;
    const QString name = unpicked.Cell(row, 0);
    if (!OfferPresets(unpicked.Cell(row, 1), R, true))
        return;
    if (QCNet::HasMarker(name, QStringLiteral("(A)"))) {
        PickAdhoc(R);
        return;
    }
    MoveToPicked(row);
}

void send_form::ProgButton_Press(int n, Qt::MouseButton button)
{
    CurrentPreset = n;
    const QCNet::PresetEntry& e = QCNet::PresetTable[n];
    if (button != Qt::LeftButton) {
        QCNet::DisableSendForm();
        if (!QCNet::OpenWindow(QStringLiteral("preset_form")))
            QCNet::EnableSendForm();
        return;
    }
    const QString T = e.Message.trimmed();
    const QString R = e.Recipient.trimmed();
    if (T.isEmpty() && !R.isEmpty()) {
        PickPresetRecipient(R);
        return;
    }
    if (T.isEmpty()) {
        MsgBox(QStringLiteral("This Programmable button is empty.  To program it with text, right-click on this "
                              "button, click on the 'More' button, or choose 'Presets' from the 'Tools' menu."),
               ZlButtons::OK, QStringLiteral("Not Programmed"));
        return;
    }
    PlacePreset(n);
}

bool send_form::KeyPreview(QKeyEvent& key)
{
    if (Unloading)
        return false;
    const Qt::KeyboardModifiers mods = key.modifiers() & (Qt::ControlModifier | Qt::ShiftModifier | Qt::AltModifier);
    const int k = key.key();
    if (mods == (Qt::ControlModifier | Qt::AltModifier) && k == Qt::Key_R) {
        SkipFailure([] { QCNet::OpenWindow(QStringLiteral("frmReplies")); });
        return true;
    }
    if (mods != Qt::ControlModifier)
        return false;
    // Ctrl with a keypad digit is no preset key and types nothing either.
    if ((key.modifiers() & Qt::KeypadModifier) && k >= Qt::Key_0 && k <= Qt::Key_9)
        return true;
    if (k >= Qt::Key_1 && k <= Qt::Key_9) {
        CurrentPreset = k - Qt::Key_0;
        SkipFailure([&] { PlacePreset(CurrentPreset); });
        return true;
    }
    switch (k) {
    case Qt::Key_S:
        send.click();
        return true;
    case Qt::Key_A:
        cancel_all_messages();
        return true;
    case Qt::Key_E:
        ClearMessageText();
        ClearSelectedRecipients();
        return true;
    case Qt::Key_K:
        ClearMessageText();
        return true;
    case Qt::Key_X:
        // The message keeps its text: the key never reaches the box as a cut.
        ClearSelectedRecipients();
        return true;
    case Qt::Key_F:
        ShowFilter();
        return true;
    case Qt::Key_P:
        QCNet::DisableSendForm();
        if (!QCNet::OpenWindow(QStringLiteral("frmMorePresets")))
            QCNet::EnableSendForm();
        return true;
    case Qt::Key_R:
        upfocus.click();
        return true;
    case Qt::Key_T:
        message.setFocus();
        message.moveCursor(QTextCursor::End);
        return true;
    default:
        return false;
    }
}

}  // namespace zlc
