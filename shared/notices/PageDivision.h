// Division of a formatted message text into the pages (packets) a carrier
// takes: by a break text when the template names one, else by the carrier's
// page size, cutting at a break character near the end of each page, with an
// "iofn:" number before every page of a divided text. Each protocol passes
// its own rule (break characters, separator, numbering, log wording). Never
// fails; a page size of 0 or less leaves the text whole.
#pragma once

#include <QString>
#include <QStringList>

struct PageRule {
    // Characters a page may end with. Mail leaves CR out.
    QString BreakChars = QStringLiteral(" -,.\r\n\t");
    // Room kept free on every page of a divided text for the number prefix.
    int HeaderRoom = 7;
    // Positions looked at from the page end backwards for a break character.
    int LookBack = 11;
    // Number prefix "2of3" + Separator before every page of a divided text.
    bool Numbered = true;
    QString Separator = QStringLiteral(":");
    // The detail lines; empty texts log nothing.
    QString SingleText = QStringLiteral("Message contained in single packet");
    QString BrokenPrefix = QStringLiteral("Message broken into ");
    QString BrokenSuffix = QStringLiteral(" packets");
    // A character that must stay with the one after it (TAP's SUB escape): a
    // length cut that would end on it ends one character earlier. Null: none.
    QChar KeepWithNext;
};

namespace PageDivision {

// The most pages a text is divided into; the last one takes the rest whole.
constexpr int MaxPages = 2001;

// Pages of text for the page size maxchars (the carrier's maxchars), counted
// in characters as ZlText::CutChars counts them (a character pair is one and
// never split): a text that fits is one page, unchanged and unnumbered. With a break text that is
// not empty and occurs in the text, the text is divided at it instead.
// Logs the outcome line of the rule, and a line when the text needs more
// than MaxPages pages (the last page then holds the rest whole).
QStringList DividePages(const QString& text, qint64 maxchars, const PageRule& rule = PageRule(),
                        const QString& breakText = QString());

// The division at a break text alone: pieces between occurrences, the break
// text dropped, an empty piece kept, none after a break text at the end.
QStringList DivideAtBreakText(const QString& text, const QString& breakText);

// The division by size alone, unnumbered and without a log line.
QStringList DivideBySize(const QString& text, qint64 maxchars, const PageRule& rule = PageRule());

}  // namespace PageDivision
