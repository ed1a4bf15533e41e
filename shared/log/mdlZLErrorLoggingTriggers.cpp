// The operator's log triggers: rules read once per process from
// <DB_Dir>LogMonitorInfo.txt, each starting a program when its find text
// occurs in a logged text. The program and its arguments come from the rule
// alone; the log text only ever fills an argument, so no log text can name a
// program, add an argument or reach a shell. Failures lose rules, never logs.
#include "shared/log/mdlZLErrorLogging.h"

#include "shared/text/Cp1252.h"
#include "shared/process/ProcessContext.h"
#include "shared/files/mdlZLCommonFiles.h"
#include "shared/text/mdlZLCommonText.h"

#include <QFile>
#include <QProcess>

namespace mdlZLErrorLogging {

namespace {

constexpr int kMaxTriggers = 100;

struct TriggerState {
    QList<LogTrigger> rules;
    bool LogTriggersLoaded = false;
};

TriggerState& state()
{
    static TriggerState s;
    return s;
}

// The common comma-separated input form: fields end at commas and line
// ends; a field in double quotes may hold commas and loses its quotes; an
// unquoted field loses its leading and trailing blanks. Blank lines hold no
// fields.
QStringList readFields(const QString& text)
{
    QStringList fields;
    const qsizetype n = text.size();
    qsizetype i = 0;
    bool afterComma = false;  // a comma promises a field, if only an empty one
    auto isLineEnd = [](QChar c) { return c == QLatin1Char('\r') || c == QLatin1Char('\n'); };
    while (i < n) {
        // Skip the blanks before a field and any blank lines.
        while (i < n && (text[i] == QLatin1Char(' ') || text[i] == QLatin1Char('\t')))
            ++i;
        if (i >= n || isLineEnd(text[i])) {
            if (afterComma)
                fields << QString();
            afterComma = false;
            if (i < n)
                ++i;
            continue;
        }
        afterComma = false;
        QString field;
        if (text[i] == QLatin1Char('"')) {
            ++i;
            while (i < n && text[i] != QLatin1Char('"'))
                field += text[i++];
            if (i < n)
                ++i;  // the closing quote
            // Whatever follows the quotes up to the separator is dropped.
            while (i < n && text[i] != QLatin1Char(',') && !isLineEnd(text[i]))
                ++i;
        } else {
            while (i < n && text[i] != QLatin1Char(',') && !isLineEnd(text[i]))
                field += text[i++];
            field = field.trimmed();
        }
        fields << field;
        if (i < n && text[i] == QLatin1Char(',')) {
            ++i;
            afterComma = true;
            if (i >= n)
                fields << QString();
        }
        else if (i < n && isLineEnd(text[i])) {
            if (text[i] == QLatin1Char('\r') && i + 1 < n && text[i + 1] == QLatin1Char('\n'))
                ++i;
            ++i;
        }
    }
    return fields;
}

QString replaceAll(QString s, const QString& placeholder, const QString& value)
{
    return s.replace(placeholder, value, Qt::CaseInsensitive);
}

}  // namespace

QStringList SplitCommand(const QString& command)
{
    QStringList words;
    QString word;
    bool inWord = false;
    const qsizetype n = command.size();
    for (qsizetype i = 0; i < n; ++i) {
        const QChar c = command[i];
        if (c == QLatin1Char('"') || c == QLatin1Char('\'')) {
            // Quotes group blanks into one argument and are not part of it.
            inWord = true;
            qsizetype j = i + 1;
            while (j < n && command[j] != c)
                word += command[j++];
            i = j;
            continue;
        }
        if (c.isSpace()) {
            if (inWord)
                words << word;
            word.clear();
            inWord = false;
            continue;
        }
        word += c;
        inWord = true;
    }
    if (inWord)
        words << word;
    return words;
}

void LoadLogTriggers()
{
    TriggerState& s = state();
    if (s.LogTriggersLoaded)
        return;
    s.LogTriggersLoaded = true;
    s.rules.clear();
    const QString file = ctx().DB_Dir + QStringLiteral("LogMonitorInfo.txt");
    bool exists = false;
    try {
        exists = mdlZLCommon::isfile(file);
    } catch (const std::exception&) {
    }
    if (!exists)
        return;
    const QString module = ctx().ModuleName.toLower();
    QFile f(file);
    if (!f.open(QIODevice::ReadOnly))
        return;
    const QStringList fields = readFields(Cp1252::decodeOutside(f.readAll()));
    f.close();
    // Four fields a rule; a record the file ends inside is not a rule.
    for (qsizetype k = 0; k + 4 <= fields.size() && s.rules.size() < kMaxTriggers; k += 4) {
        const QString ruleModule = fields[k].toLower();
        const bool accepted = ruleModule == module ||
                              (ruleModule == QLatin1String("zlconnectorx") && module.startsWith(QLatin1String("zlconnector")));
        if (!accepted)
            continue;
        LogTrigger t;
        try {
            t.findText = mdlZLCommon::UnescapeText(fields[k + 1]);
        } catch (const std::exception&) {
        }
        try {
            t.command = mdlZLCommon::UnescapeText(fields[k + 2]);
        } catch (const std::exception&) {
        }
        try {
            t.flag = mdlZLCommon::UnescapeText(fields[k + 3]);
        } catch (const std::exception&) {
        }
        s.rules << t;
    }
}

void RunLogTriggers(const QString& text)
{
    if (text.isEmpty())
        return;
    QString message;
    message.reserve(text.size());
    for (QChar c : text)
        if (c != QLatin1Char('"') && c.unicode() >= 32)
            message += c;
    // Copied: a started program's events could re-enter and reload nothing,
    // but the list must not change under the loop.
    const QList<LogTrigger> rules = state().rules;
    for (const LogTrigger& t : rules) {
        if (!text.contains(t.findText))
            continue;
        try {
            QStringList words = SplitCommand(t.command);
            if (!words.isEmpty()) {
                const QString dateTime = DateTimeText();
                // The program comes from the rule alone: the log text never
                // chooses what runs.
                QString program = words.takeFirst();
                program = replaceAll(program, QStringLiteral("%DateTime%"), dateTime);
                program = replaceAll(program, QStringLiteral("%Module%"), ctx().ModuleName);
                for (QString& w : words) {
                    w = replaceAll(w, QStringLiteral("%DateTime%"), dateTime);
                    w = replaceAll(w, QStringLiteral("%Module%"), ctx().ModuleName);
                    w = replaceAll(w, QStringLiteral("%Message%"), message);
                }
                QProcess::startDetached(program, words);
            }
        } catch (const std::exception&) {
        }
        if (t.flag == QLatin1String("False"))
            break;
    }
}

const QList<LogTrigger>& LogTriggers() { return state().rules; }

void ResetLogTriggers() { state() = TriggerState(); }

}  // namespace mdlZLErrorLogging
