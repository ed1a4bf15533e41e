// The send window's spell check (Tools "&Check Spelling" and a double click
// in the message box): the message through the dictionary's dialog, the
// text back with CR LF breaks. Without a dictionary it says so and changes
// nothing.
#include "client/core/QCNet.h"
#include "client/send/SpellChecker.h"
#include "client/send/frmSpellCheck.h"
#include "client/send/send_form.h"
#include "shared/widgets/ZlPrompt.h"

#include <QCoreApplication>

namespace zlc {

void send_form::check_spell_Click()
{
    if (!QCNet::Settings.SpellCheck)
        return;
    QCNet::ShowWait();
    QCoreApplication::processEvents();
    const SpellChecker dictionary(SpellDictionaryFolder);
    if (!dictionary.Available()) {
        QCNet::HideWait();
        MsgBox(QStringLiteral("Can't find a Hunspell dictionary (/usr/share/hunspell/en_US.dic) for spell checking"),
               ZlButtons::OK, QStringLiteral("Spell Check Not Available"));
        return;
    }
    setCursor(Qt::WaitCursor);
    QCNet::DisableSendForm();
    QCNet::HideWait();
    QString text = message.toPlainText();
    text = RunSpellCheck(dictionary, text);
    // The box shows line breaks as line feeds; the send writes them CR LF.
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    message.setPlainText(text);
    QCNet::EnableSendForm();
    unsetCursor();
}

}  // namespace zlc
