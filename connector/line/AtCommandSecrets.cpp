#include "connector/line/AtCommandSecrets.h"

#include <QList>

#include <algorithm>
#include <initializer_list>
#include <utility>

namespace AtCommandSecrets {

namespace {

struct SecretCommand {
    QLatin1String name;                 // as it follows "AT" or ";"
    std::initializer_list<int> hidden;  // 0-based argument indexes
};

// +CPIN=<pin>[,<newpin>], +CLCK=<fac>,<mode>[,<passwd>[,<class>]],
// +CPWD=<fac>,<oldpwd>,<newpwd>.
const SecretCommand kCommands[] = {
    {QLatin1String("+CPIN="), {0, 1}},
    {QLatin1String("+CLCK="), {2}},
    {QLatin1String("+CPWD="), {1, 2}},
};

const QString kCensored = QStringLiteral("(CENSORED)");

// The arguments of the command whose list starts at from: their spans, and
// where the command ends (a ";" outside quotes, a line end, the text's end).
qsizetype argumentSpans(const QString& text, qsizetype from, QList<std::pair<qsizetype, qsizetype>>& spans)
{
    bool quoted = false;
    qsizetype start = from, i = from;
    for (; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (c == u'\r' || c == u'\n')
            break;
        if (c == u'"')
            quoted = !quoted;
        else if (!quoted && c == u';')
            break;
        else if (!quoted && c == u',') {
            spans.append({start, i - start});
            start = i + 1;
        }
    }
    spans.append({start, i - start});
    return i;
}

}  // namespace

QString Hide(const QString& text)
{
    QString out = text;
    qsizetype at = 0;
    for (;;) {
        // The first of the commands from at on, in any letter case.
        qsizetype found = -1;
        const SecretCommand* which = nullptr;
        for (const SecretCommand& c : kCommands) {
            const qsizetype p = out.indexOf(c.name, at, Qt::CaseInsensitive);
            if (p >= 0 && (found < 0 || p < found)) {
                found = p;
                which = &c;
            }
        }
        if (!which)
            return out;
        const qsizetype from = found + which->name.size();
        QList<std::pair<qsizetype, qsizetype>> spans;
        qsizetype end = argumentSpans(out, from, spans);
        // "=?" asks what the command takes: nothing secret in it.
        if (!(spans.size() == 1 && out.mid(spans[0].first, spans[0].second).trimmed() == QLatin1String("?"))) {
            // From the last argument back, so the earlier spans stay right.
            for (qsizetype k = spans.size() - 1; k >= 0; --k) {
                const bool secret = std::find(which->hidden.begin(), which->hidden.end(), int(k)) != which->hidden.end();
                if (!secret || spans[k].second == 0)
                    continue;
                out.replace(spans[k].first, spans[k].second, kCensored);
                end += kCensored.size() - spans[k].second;
            }
        }
        at = std::max(end, from);
    }
}

QByteArray Hide(const QByteArray& bytes)
{
    // Latin-1 keeps every byte as it was, secrets aside.
    if (!bytes.contains('+'))
        return bytes;
    return Hide(QString::fromLatin1(bytes)).toLatin1();
}

}  // namespace AtCommandSecrets
