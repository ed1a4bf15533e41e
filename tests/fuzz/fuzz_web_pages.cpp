// The page writer of the recipients' and groups' pages: any template file
// read as the writers read it, its markers filled from the input's values
// (and, when the mode byte says so, a group's member list). Values are data:
// the page is what one pass over the template gives, each marker replaced by
// its value once, never searched again; a page is never longer than the
// bound, one past it is never written, and any other is written as it was
// expanded.
#include "FuzzInput.h"

#include "shared/text/Cp1252.h"
#include "shared/webpages/WebPages.h"

#include <QFile>

namespace {

QString escapeHtml(const QString& text)
{
    QString out;
    for (QChar c : text) {
        if (c == u'&')
            out += QStringLiteral("&amp;");
        else if (c == u'<')
            out += QStringLiteral("&lt;");
        else if (c == u'>')
            out += QStringLiteral("&gt;");
        else if (c == u'"')
            out += QStringLiteral("&quot;");
        else
            out += c;
    }
    return out;
}

// The markers and what each stands for.
QList<QPair<QString, QString>> markers(const WebPages::PageFields& f)
{
    QList<QPair<QString, QString>> m{{QStringLiteral("~~~user~~~"), escapeHtml(f.key)},
                                     {QStringLiteral("~~~action~~~"), f.action}};
    for (int i = 0; i < 10; ++i)
        m << qMakePair(QStringLiteral("~~~text%1~~~").arg(i + 1), f.texts[i]);
    for (int i = 0; i < 5; ++i)
        m << qMakePair(QStringLiteral("~~~image%1~~~").arg(i + 1), QStringLiteral("../images/") + f.images[i]);
    return m;
}

bool markerAt(const QString& text, qsizetype i, const QString& marker)
{
    return QStringView(text).mid(i, marker.size()).compare(marker, Qt::CaseInsensitive) == 0;
}

// One pass from the start, by the markers' definition: the list's entries
// one a line and a blank after the last; without entries a list marker
// right after a line break becomes that blank, any other stays as typed.
QString onePass(const QString& text, const WebPages::PageFields& f)
{
    const auto m = markers(f);
    const QString list = QStringLiteral("~~~list~~~"), crlf = QStringLiteral("\r\n");
    QString out;
    for (qsizetype i = 0; i < text.size();) {
        bool hit = false;
        for (const auto& [marker, value] : m)
            if (markerAt(text, i, marker)) {
                out += value;
                i += marker.size();
                hit = true;
                break;
            }
        if (!hit && f.list && markerAt(text, i, list)) {
            if (!f.list->isEmpty()) {
                out += f.list->join(crlf) + QLatin1Char(' ');
                hit = true;
            } else if (QStringView(text).first(i).endsWith(crlf)) {
                out.chop(crlf.size());
                out += QLatin1Char(' ');
                hit = true;
            }
            if (hit)
                i += list.size();
        }
        if (!hit)
            out += text.at(i++);
    }
    return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzz::Setup();
    fuzz::Input in(data, size);
    const quint8 mode = in.byte();
    WebPages::PageFields f;
    f.key = in.text('\x01');
    f.action = in.text('\x01');
    for (QString& t : f.texts)
        t = in.text('\x01');
    for (QString& t : f.images)
        t = in.text('\x01');
    if (mode & 1) {
        const QByteArray list = in.piece('\x01');
        QStringList entries;
        if (!list.isEmpty())
            for (const QByteArray& e : list.split('\x02'))
                entries << Cp1252::decodeOutside(e);
        f.list = entries;
    }
    const QString file = fuzz::Home() + QStringLiteral("/template.htm");
    {
        QFile t(file);
        ZL_FUZZ_CHECK(t.open(QIODevice::WriteOnly | QIODevice::Truncate));
        t.write(in.rest());
    }
    const WebPages::PageTemplate page = WebPages::ReadTemplate(file);
    ZL_FUZZ_CHECK(page.ok);

    // The first text may be repeated up to twice the bound: a small
    // template can stand for a page past it.
    if (mode & 2) {
        const qsizetype most = 2 * WebPages::MaxPageBytes / qMax<qsizetype>(1, f.texts[0].size());
        const qsizetype times = qMin<qsizetype>(1 + (mode >> 2) * 1000, most);
        f.texts[0] = f.texts[0].repeated(times);
    }

    const QString out = WebPages::ExpandFields(page.text, f);
    ZL_FUZZ_CHECK(out.size() <= WebPages::MaxPageBytes + 1);
    if (out.size() <= WebPages::MaxPageBytes)
        ZL_FUZZ_CHECK(out == onePass(page.text, f));
    else
        ZL_FUZZ_CHECK(WebPages::PageTooLarge(out));

    // The declaration is made once: a declared page declares nothing more.
    const QString declared = WebPages::DeclaredPage(out);
    ZL_FUZZ_CHECK(WebPages::DeclaredPage(declared) == declared);

    const QString web = fuzz::Home() + QStringLiteral("/web/");
    const bool written = WebPages::WritePage(web, QStringLiteral("bob"), out);
    QFile back(web + QStringLiteral("bob/default.htm"));
    if (WebPages::PageTooLarge(out)) {
        ZL_FUZZ_CHECK(!written && !back.exists());
    } else {
        ZL_FUZZ_CHECK(written && back.open(QIODevice::ReadOnly));
        ZL_FUZZ_CHECK(back.readAll() == (declared + QStringLiteral("\r\n")).toUtf8());
    }
    QFile::remove(web + QStringLiteral("bob/default.htm"));
    QFile::remove(web + QStringLiteral("bob/index.htm"));
    return 0;
}
