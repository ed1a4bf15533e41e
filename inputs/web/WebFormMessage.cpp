#include "inputs/web/WebFormMessage.h"

#include "shared/input/InputText.h"
#include "shared/text/ZlText.h"

namespace ZLGWeb {

namespace {

// The rest of the first line that begins with key (case-blind); found tells
// whether there was one.
QString firstValue(const QStringList& lines, const QString& key, bool* found = nullptr, int* index = nullptr)
{
    for (int i = 0; i < lines.size(); ++i) {
        if (lines.at(i).startsWith(key, Qt::CaseInsensitive)) {
            if (found)
                *found = true;
            if (index)
                *index = i;
            return lines.at(i).mid(key.size());
        }
    }
    if (found)
        *found = false;
    return QString();
}

}  // namespace

QStringList SplitWebLines(const QString& text)
{
    QStringList lines = text.split(QStringLiteral("\r\n"));
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    return lines;
}

void ParseWebLines(const QStringList& lines, WebFormMessage& m)
{
    using InputText::TrimBlanks;
    m.user = ZlText::CutChars(TrimBlanks(firstValue(lines, QStringLiteral("user=")).toLower()), 40);
    m.sender = ZlText::CutChars(TrimBlanks(firstValue(lines, QStringLiteral("frm="))), 80);
    m.logSender = m.sender;
    m.subjectList = TrimBlanks(firstValue(lines, QStringLiteral("subject=")));
    bool found = false;
    int at = 0;
    const QString first = firstValue(lines, QStringLiteral("msg="), &found, &at);
    m.message.clear();
    if (!found)
        return;
    // The message keeps every later line as written, whatever key it holds.
    m.message = TrimBlanks(first) + QStringLiteral("\r\n");
    qsizetype chars = ZlText::CharCount(m.message);
    for (int i = at + 1; i < lines.size() && chars < 16000; ++i) {
        m.message += lines.at(i) + QStringLiteral("\r\n");
        chars += ZlText::CharCount(lines.at(i)) + 2;
    }
    m.message = ZlText::CutChars(m.message, 16000);
}

}  // namespace ZLGWeb
