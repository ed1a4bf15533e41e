// The mail input's HTML reading, whole mail to page text (GMime's MIME
// reading, the charset, then the HTML as a reader sees it), on HTML mails of
// 1 and 8 MB of each shape a sender may choose: plain paragraphs, heads,
// titles, style sheets, scripts and comments without their ends, document
// types and Word's markers, references to no character, runs of white space
// and "<" that begins no tag, hidden previews, with and without their ends,
// inline logos and inline styles. Each line gives the reading time per megabyte
// at both sizes and their ratio, near 1 when the reading is linear; the line
// says "over" past 2. Every mail's page is checked: it begins with the text
// before the markup and holds the text after it where a reader shows it.
//
//   build/bench/zlbench_mail_html
#include "bench/BenchSmoke.h"
#include "inputs/mail/MimeText.h"

#include <QCoreApplication>
#include <QElapsedTimer>

#include <algorithm>
#include <cstdio>

namespace {

constexpr double kRatioLimit = 2.0;
// Megabytes of the small and the large mail.
const double kSmall = BenchSmoke::Size(1.0, 0.0625);
const double kLarge = BenchSmoke::Size(8.0, 0.5);
bool g_failed = false;

QByteArray mailOf(const QByteArray& unit, const QByteArray& last, double megabytes)
{
    QByteArray m = "From: ops@remote.example\r\nSubject: Alarm\r\nMIME-Version: 1.0\r\n"
                   "Content-Type: text/html; charset=utf-8\r\n\r\n<p>Alarm</p>";
    const qsizetype units = qMax<qsizetype>(1, qsizetype(megabytes * 1024 * 1024) / unit.size());
    return m + unit.repeated(units) + last;
}

// Seconds for one reading of the mail, the best of three; its page.
double secondsFor(const QByteArray& mail, QString& page)
{
    double best = 1e9;
    for (int i = 0; i < 3; ++i) {
        QElapsedTimer t;
        t.start();
        page = ZLGMail::FirstReadableText(mail).text;
        best = std::min(best, t.nsecsElapsed() / 1e9);
    }
    return best;
}

// One shape: unit repeated to the size after "<p>Alarm</p>", then last;
// page the text it must give, or begin with where the unit shows.
void shape(const char* name, const QByteArray& unit, const QByteArray& last, const QString& page, bool whole = true)
{
    double perMegabyte[2];
    int i = 0;
    for (const double mb : {kSmall, kLarge}) {
        const QByteArray mail = mailOf(unit, last, mb);
        QString text;
        perMegabyte[i++] = secondsFor(mail, text) / (double(mail.size()) / (1024 * 1024));
        if (whole ? text != page : !text.startsWith(page)) {
            std::printf("%-28s THE PAGE IS \"%s\", NOT \"%s\"\n", name, qPrintable(text.left(page.size() + 20)),
                        qPrintable(page));
            g_failed = true;
        }
    }
    const double ratio = perMegabyte[1] / qMax(perMegabyte[0], 1e-9);
    std::printf("%-28s %.3g MB %8.2f ms/MB, %.3g MB %8.2f ms/MB, ratio %5.2f (limit %.0f)%s\n", name, kSmall,
                perMegabyte[0] * 1000, kLarge, perMegabyte[1] * 1000, ratio, kRatioLimit,
                ratio > kRatioLimit ? "  over" : "");
}

}  // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    shape("paragraphs", "<p>Pumpe 2 aus &amp; Druck 0 bar</p>\n", "",
          QStringLiteral("Alarm\r\nPumpe 2 aus & Druck 0 bar\r\nPumpe 2 aus & Druck 0 bar\r\n"), false);
    shape("heads without their ends", "<head>\n", "<p>Pumpe 2 aus</p>", QStringLiteral("Alarm\r\nPumpe 2 aus"));
    shape("heads with titles", "<HEAD><title>t</title>\n", "<p>Pumpe 2 aus</p>", QStringLiteral("Alarm\r\nPumpe 2 aus"));
    shape("closed comments", "<!-- c -->\n", "<p>Pumpe 2 aus</p>", QStringLiteral("Alarm\r\nPumpe 2 aus"));
    shape("style sheets without ends", "<style>\n", "", QStringLiteral("Alarm"));
    shape("scripts without ends", "<script>\n", "", QStringLiteral("Alarm"));
    shape("titles without ends", "<title>\n", "", QStringLiteral("Alarm"));
    shape("comments without ends", "<!--\n", "", QStringLiteral("Alarm"));
    shape("declarations without ends", "<!DOCTYPE\n", "", QStringLiteral("Alarm"));
    shape("declarations and markers", "<!DOCTYPE html><?xml x?><![if !supportLists]><![endif]>\n", "<p>Pumpe 2 aus</p>",
          QStringLiteral("Alarm\r\nPumpe 2 aus"));
    shape("white space", " \r\n\t", "<p>Pumpe 2 aus</p>", QStringLiteral("Alarm\r\nPumpe 2 aus"));
    shape("references to no character", "&#xD800;", "", QStringLiteral("Alarm\r\n") + QString(3, QChar::ReplacementCharacter),
          false);
    shape("\"<\" that begins no tag", "< <= <3 ", "", QStringLiteral("Alarm\r\n< <= <3 < <= <3"), false);
    shape("tags without their ends", "<b x ", "", QStringLiteral("Alarm\r\n<b x <b x"), false);
    shape("hidden previews", "<div style=\"display:none;mso-hide:all\">Vorschau \xcd\x8f\xe2\x80\x8c&nbsp;</div>\n",
          "<p>Pumpe 2 aus</p>", QStringLiteral("Alarm\r\nPumpe 2 aus"));
    shape("hidden without their ends", "<div style=\"display:none\"><b>\n", "</x><p>Pumpe 2 aus</p>",
          QStringLiteral("Alarm\r\nPumpe 2 aus"));
    shape("inline logos", "<img src=\"data:image/png;base64," + QByteArray(1024, 'A') + "\" alt=\"Logo\">\n",
          "<p>Pumpe 2 aus</p>", QStringLiteral("Alarm\r\nPumpe 2 aus"));
    shape("inline styles", "<span style=\"font-family:Arial,sans-serif;font-size:14px;color:#333333\"></span>", "",
          QStringLiteral("Alarm"));
    return g_failed ? 1 : 0;
}
