// "Spell Check": one word the dictionary does not know, shown in its
// sentence, with up to 10 suggestions; Change, Change All, Ignore, Ignore
// All or Cancel. RunSpellCheck walks the message through it word by word and
// gives the text back with its CR LF breaks.
#pragma once

#include "shared/widgets/ZlForm.h"

#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>

namespace zlc {

class SpellChecker;

class frmSpellCheck : public ZlDialog {
    Q_OBJECT
public:
    enum class Answer { Change, ChangeAll, Ignore, IgnoreAll, Cancel };

    frmSpellCheck();
    void Show(const QString& context, const QString& word, const QStringList& suggestions);

    QLabel lblContext;
    QLineEdit txtChangeTo;
    QListWidget lstSuggestions;
    QPushButton btnChange, btnChangeAll, btnIgnore, btnIgnoreAll, btnCancel;

    Answer answer = Answer::Cancel;
};

// The message checked through the dialog; Cancel ends the check with the
// changes made before it.
QString RunSpellCheck(const SpellChecker& dictionary, const QString& text);

}  // namespace zlc
