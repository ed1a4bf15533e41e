/*
 * Walks a text word by word and opens a modal dialog for a word that the dictionary rejects and
 * that no earlier answer settles. The dialog hands back its result through two members, answer and
 * txtChangeTo, which RunSpellCheck reads once the modal run ends. Words ignored or changed
 * throughout are remembered for the length of one call.
 */
#include "client/send/frmSpellCheck.h"

#include "client/send/SpellChecker.h"
#include "shared/widgets/ZlPrompt.h"

#include <QGridLayout>
#include <QRegularExpression>
#include <QSet>

namespace zlc {

frmSpellCheck::frmSpellCheck() : ZlDialog(QStringLiteral("frmSpellCheck"))
{
    setWindowTitle(QStringLiteral("Spell Check"));
    lblContext.setObjectName(QStringLiteral("lblContext"));
    lblContext.setWordWrap(true);
    lblContext.setTextFormat(Qt::RichText);
    txtChangeTo.setObjectName(QStringLiteral("txtChangeTo"));
    lstSuggestions.setObjectName(QStringLiteral("lstSuggestions"));
    auto* grid = new QGridLayout(this);  // owned by the dialog
    grid->addWidget(&lblContext, 0, 0, 1, 2);
    grid->addWidget(&txtChangeTo, 1, 0);
    grid->addWidget(&lstSuggestions, 2, 0, 5, 1);
    const struct {
        QPushButton* button;
        const char* name;
        const char* caption;
        Answer answer;
    } buttons[] = {{&btnChange, "btnChange", "Change", Answer::Change},
                   {&btnChangeAll, "btnChangeAll", "Change All", Answer::ChangeAll},
                   {&btnIgnore, "btnIgnore", "Ignore", Answer::Ignore},
                   {&btnIgnoreAll, "btnIgnoreAll", "Ignore All", Answer::IgnoreAll},
                   {&btnCancel, "btnCancel", "Cancel", Answer::Cancel}};
    int row = 1;
    for (const auto& b : buttons) {
        b.button->setObjectName(QLatin1String(b.name));
        b.button->setText(QLatin1String(b.caption));
        grid->addWidget(b.button, row++, 1);
        // Copied out of the local table, which is gone by the time a button is clicked.
        const Answer a = b.answer;
        connect(b.button, &QPushButton::clicked, this, [this, a] {
            answer = a;
            Unload(a == Answer::Cancel ? QDialog::Rejected : QDialog::Accepted);
        });
    }
    setDefaultButton(&btnChange);
    setCancelButton(&btnCancel);
    connect(&lstSuggestions, &QListWidget::currentTextChanged, &txtChangeTo, &QLineEdit::setText);
}

void frmSpellCheck::Show(const QString& context, const QString& word, const QStringList& suggestions)
{
    // The word is escaped just as its context is, so the search still finds it in the escaped
    // text.
    lblContext.setText(context.toHtmlEscaped().replace(word.toHtmlEscaped(), QStringLiteral("<b>%1</b>").arg(word.toHtmlEscaped())));
    lstSuggestions.clear();
    lstSuggestions.addItems(suggestions);
    // Set after the list is cleared, because clearing a list with a current row sends an empty
    // text through the connection to this field.
    txtChangeTo.setText(suggestions.isEmpty() ? word : suggestions.first());
    if (!suggestions.isEmpty())
        lstSuggestions.setCurrentRow(0);
    // Closing the dialog without using a button therefore counts as Cancel.
    answer = Answer::Cancel;
}

QString RunSpellCheck(const SpellChecker& dictionary, const QString& text)
{
    // A word starts with a letter and goes on with letters or apostrophes: "don't" is one word,
    // and an opening quote stays outside it.
    static const QRegularExpression wordPattern(QStringLiteral("[\\p{L}][\\p{L}']*"));
    QString out = text;
    QSet<QString> ignored;
    QHash<QString, QString> changeAll;
    qsizetype pos = 0;
    for (;;) {
        const QRegularExpressionMatch m = wordPattern.match(out, pos);
        if (!m.hasMatch())
            break;
        const QString word = m.captured(0);
        qsizetype start = m.capturedStart(0);
        QString replacement = word;
        // Looked up by exact spelling, so a Change All for "teh" does not cover "Teh".
        if (changeAll.contains(word)) {
            replacement = changeAll.value(word);
        } else if (!ignored.contains(word) && !dictionary.Correct(word)) {
            // The word in its line, as the user reads it.
            const qsizetype lineStart = out.lastIndexOf(u'\n', start) + 1;
            qsizetype lineEnd = out.indexOf(u'\n', start);
            if (lineEnd < 0)
                lineEnd = out.size();
            frmSpellCheck dialog;
            // Trimming also takes off the CR that a CR LF break leaves at the end of the line.
            dialog.Show(out.mid(lineStart, lineEnd - lineStart).trimmed(), word, dictionary.Suggestions(word));
            Prompt().RunModal(dialog);
            switch (dialog.answer) {
            case frmSpellCheck::Answer::Cancel:
                // The check ends here; what was changed before it stays.
                return out;
            case frmSpellCheck::Answer::Ignore:
                break;
            case frmSpellCheck::Answer::IgnoreAll:
                ignored.insert(word);
                break;
            case frmSpellCheck::Answer::ChangeAll:
                changeAll.insert(word, dialog.txtChangeTo.text());
                [[fallthrough]];
            case frmSpellCheck::Answer::Change:
                replacement = dialog.txtChangeTo.text();
                break;
            }
        }
        out.replace(start, word.size(), replacement);
        // The search resumes behind the replacement, so the new text is not checked itself. In
        // "teh cat" the word at 0 becomes "the" and the search goes on from 3.
        pos = start + replacement.size();
    }
    return out;
}

}  // namespace zlc
