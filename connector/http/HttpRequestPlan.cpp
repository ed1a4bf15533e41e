#include "connector/http/HttpRequestPlan.h"

#include "connector/line/HttpClient.h"

using namespace HttpEntries;

namespace {

QString enc(const QString& t) { return HttpClient::urlEncode(t, HttpClient::Charset::Cp1252); }

struct Composer {
    HttpRequestPlan plan;
    QString delimiter;
    ValueMarks marks;
    HttpExpand expandAgain;

    Composer(const QString& d, HttpExpand e)
        : delimiter(d.isEmpty() ? QStringLiteral("|") : d), marks(delimiter), expandAgain(std::move(e)) {}

    QList<Entry> entries(const QString& section, bool again)
    {
        QList<Entry> out;
        for (const Entry& e : EntryList(section, delimiter)) {
            const QString value = again && expandAgain ? expandAgain(e.second) : e.second;
            out.append({marks.unmark(e.first), marks.unmark(value)});
        }
        return out;
    }
    void addHeaders(const QString& section)
    {
        for (const Entry& e : entries(section, false)) {
            if (!HeaderNameAllowed(e.first)) {
                plan.debugLines << QStringLiteral("Header skipped: ") + e.first;
                continue;
            }
            const QString value = HeaderValue(e.second);
            plan.headers.append({e.first, value});
            plan.debugLines << e.first + QStringLiteral(": ") + Shown(e.first, value);
        }
    }
    void addParameters(const QString& section)
    {
        for (const Entry& e : entries(section, false)) {
            plan.parameters.append(e);
            plan.debugLines << e.first + QLatin1Char('=') + Shown(e.first, e.second);
        }
    }
    // "&name=value..." or "name=value&..." by GET's and urlheadbody's
    // layouts: both end as "?" and the pairs joined by "&".
    void addQuery(const QString& section, bool logEach)
    {
        QStringList pairs;
        QStringList shown;
        for (const Entry& e : entries(section, true)) {
            if (logEach)
                plan.debugLines << e.first + QStringLiteral(": ") + Shown(e.first, e.second);
            pairs << enc(e.first) + QLatin1Char('=') + enc(e.second);
            shown << enc(e.first) + QLatin1Char('=') + Shown(e.first, enc(e.second));
        }
        if (pairs.isEmpty())
            return;
        plan.query = QLatin1Char('?') + pairs.join(QLatin1Char('&'));
        if (!logEach)
            plan.debugLines << QStringLiteral("Query Parameters: ?") + shown.join(QLatin1Char('&'));
    }
    void body(const QString& markedBody)
    {
        plan.hasBody = true;
        plan.bodyText = marks.unmark(markedBody);
        plan.debugLines << QStringLiteral("POST Body:") << plan.bodyText;
    }
};

}  // namespace

QByteArray HttpRequestPlan::bodyBytes() const
{
    if (hasBody)
        return bodyText.toLatin1();
    if (contentType != QLatin1String("application/x-www-form-urlencoded"))
        return {};
    QStringList pairs;
    for (const auto& p : parameters)
        pairs << enc(p.first) + QLatin1Char('=') + enc(p.second);
    return pairs.join(QLatin1Char('&')).toLatin1();
}

HttpRequestPlan ComposePost(const QString& postType, const QString& text, const QString& delimiter,
                            const HttpExpand& expandAgain)
{
    Composer c(delimiter, expandAgain);
    HttpRequestPlan& p = c.plan;
    const QString& d = c.delimiter;
    if (postType == QLatin1String("headbody")) {
        p.contentType = QStringLiteral("text/plain");
        const auto [head, rest] = LastDelimiterSplit(text, d);
        p.debugLines << QStringLiteral("POST Headers:");
        if (!head.isEmpty())
            c.addHeaders(head + d);
        c.body(rest);
    } else if (postType == QLatin1String("urlheadbody")) {
        p.contentType = QStringLiteral("text/plain");
        const BlankLineParts first = BlankLineSplit(text);
        const QString params = first.found ? first.before : QString();
        const QString rest = first.found ? first.after : first.before;
        c.addQuery(params, false);
        const BlankLineParts second = BlankLineSplit(rest);
        if (second.found && !second.before.isEmpty()) {
            p.debugLines << QStringLiteral("POST Headers:");
            c.addHeaders(second.before);
        }
        c.body(LastDelimiterSplit(text, d).second);
    } else if (postType == QLatin1String("delete") || postType == QLatin1String("put")) {
        const QString head = LastDelimiterSplit(text, d).first;
        p.debugLines << QStringLiteral("POST Headers:");
        if (!head.isEmpty())
            c.addHeaders(head + d);
        const bool del = postType == QLatin1String("delete");
        p.detailLines << (del ? QStringLiteral("Sending HTTP DELETE") : QStringLiteral("Sending HTTP PUT"));
        p.method = del ? "DELETE" : "PUT";
    } else if (postType == QLatin1String("paramonly")) {
        p.contentType = QStringLiteral("application/x-www-form-urlencoded");
        p.debugLines << QStringLiteral("POST Parameters:");
        c.addParameters(TrimEntry(text));
    } else {
        p.contentType = QStringLiteral("application/x-www-form-urlencoded");
        const BlankLineParts parts = BlankLineSplit(text);
        const QString head = parts.found ? parts.before : QString();
        if (!head.isEmpty()) {
            p.debugLines << QStringLiteral("POST Headers:");
            c.addHeaders(head);
        }
        p.debugLines << QStringLiteral("POST Parameters:");
        c.addParameters(parts.found ? parts.after : parts.before);
    }
    return p;
}

HttpRequestPlan ComposeGet(const QString& text, const QString& delimiter, const HttpExpand& expandAgain)
{
    Composer c(delimiter, expandAgain);
    HttpRequestPlan& p = c.plan;
    p.method = "GET";
    const BlankLineParts parts = BlankLineSplit(text);
    if (!parts.before.isEmpty()) {
        p.debugLines << QStringLiteral("GET Parameters: ");
        c.addQuery(parts.before, true);
    }
    if (!parts.after.isEmpty()) {
        p.debugLines << QStringLiteral("GET Headers:");
        c.addHeaders(parts.after);
    }
    return p;
}
