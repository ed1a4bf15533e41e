// Mail files: the bytes of a MailIn file through the mail input's own
// reading: the collector's end-of-data line, header block and body,
// unfolding, header values and the decoding of their encoded words, the
// body text chosen from the MIME tree (attached messages followed,
// bounded), flowed and enriched text, the page's texts cleared of control
// characters and of characters without a look (a joiner that joins stays),
// quoted-printable, base64, the charset conversion and HTML as a reader
// sees it (no surrogate half left alone).
#include "FuzzInput.h"

#include "inputs/mail/MailDecoding.h"
#include "inputs/mail/MimeText.h"
#include "shared/text/Cp1252.h"
#include "shared/text/mdlZLCommonBase64.h"

#include <QRegularExpression>

#include <algorithm>

namespace {

// No character without a look but a joiner between two that show.
bool onlyJoinersThatJoin(const QString& t)
{
    for (qsizetype i = 0; i < t.size(); ++i) {
        if (!ZLGMail::HasNoLook(t.at(i)))
            continue;
        const auto shows = [&](qsizetype k) { return k >= 0 && k < t.size() && !t.at(k).isSpace() && !ZLGMail::HasNoLook(t.at(k)); };
        if ((t.at(i) != QChar(0x200C) && t.at(i) != QChar(0x200D)) || !shows(i - 1) || !shows(i + 1))
            return false;
    }
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzz::Setup();
    fuzz::Input in(data, size);
    QString text = ZLGMail::WithoutEndOfDataLine(Cp1252::toUnicode(in.rest()));
    for (int level = 0; level < 8; ++level) {
        const qsizetype gap = text.indexOf(QStringLiteral("\r\n\r\n"));
        ZLGMail::MailBodyFields f;
        f.HeaderText = QStringLiteral("\r\n") + ZLGMail::Unfold(gap < 0 ? text : text.left(gap)) + QStringLiteral("\r\n");
        f.BodyText = gap < 0 ? QString() : text.mid(gap + 4);
        ZLGMail::DecodeHeaderText(ZLGMail::GetHeaderValue(f.HeaderText, QStringLiteral("subject")));
        ZLGMail::ExtractMailbox(ZLGMail::GetHeaderValue(f.HeaderText, QStringLiteral("from")));
        const QString r = ZLGMail::GetMessageBody2(f);
        if (r == QLatin1String("reprocess")) {
            ZL_FUZZ_CHECK(f.BodyText.size() <= text.size());
            text = f.BodyText;
            continue;
        }
        // The page's texts hold no control character but TAB and line ends
        // (none of those in the subject either but TAB).
        const QString body = ZLGMail::ReadableBody(f.BodyText);
        const QString subject = ZLGMail::ReadableSubject(ZLGMail::DecodeHeaderText(f.HeaderText));
        for (const QChar c : body)
            ZL_FUZZ_CHECK(!(c.unicode() < 0x20 || (c.unicode() >= 0x7f && c.unicode() <= 0x9f)) || c == QLatin1Char('\t') ||
                          c == QLatin1Char('\r') || c == QLatin1Char('\n'));
        for (const QChar c : subject)
            ZL_FUZZ_CHECK(!(c.unicode() < 0x20 || (c.unicode() >= 0x7f && c.unicode() <= 0x9f)) || c == QLatin1Char('\t'));
        // Every line end CR LF.
        ZL_FUZZ_CHECK(!body.contains(QRegularExpression(QStringLiteral("\r(?!\n)|(?<!\r)\n"))));
        // Nor a character without a look, but a joiner that joins.
        ZL_FUZZ_CHECK(onlyJoinersThatJoin(body));
        ZL_FUZZ_CHECK(onlyJoinersThatJoin(subject));
        ZLGMail::UnflowText(f.BodyText, level % 2 == 1);
        ZLGMail::EnrichedToText(f.BodyText);
        const QString qp = ZLGMail::DecodeQP(f.BodyText, level % 2 == 1);
        ZL_FUZZ_CHECK(qp.size() <= f.BodyText.size());
        const QString b64 = mdlZLCommon::DecodeBase64(f.BodyText);
        ZLGMail::TextByCharset(level % 2 == 1 ? b64 : qp, ZLGMail::CharsetOf(f.ContentTypeParams));
        // The whole mail as HTML too: the reader meets every tag and entity.
        QString html = text;
        mdlZLGMail::HtmlToText(html);
        ZL_FUZZ_CHECK(!html.contains(QChar::ObjectReplacementCharacter));
        ZL_FUZZ_CHECK(onlyJoinersThatJoin(html));
        // Every surrogate half with its other half.
        for (qsizetype i = 0; i < html.size(); ++i) {
            if (html.at(i).isHighSurrogate() && i + 1 < html.size() && html.at(i + 1).isLowSurrogate())
                ++i;
            else
                ZL_FUZZ_CHECK(!html.at(i).isSurrogate());
        }
        break;
    }
    return 0;
}
