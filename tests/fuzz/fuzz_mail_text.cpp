// Mail files: the bytes of a MailIn file through the mail input's own
// reading: header block and body, unfolding, header values, the body part
// chosen from the MIME structure (attached messages followed, bounded),
// quoted-printable, base64, the charset conversion and HTML to text.
#include "FuzzInput.h"

#include "inputs/mail/MailDecoding.h"
#include "shared/text/Cp1252.h"
#include "shared/text/mdlZLCommonBase64.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzz::Setup();
    fuzz::Input in(data, size);
    QString text = Cp1252::toUnicode(in.rest());
    for (int level = 0; level < 8; ++level) {
        const qsizetype gap = text.indexOf(QStringLiteral("\r\n\r\n"));
        ZLGMail::MailBodyFields f;
        f.HeaderText = QStringLiteral("\r\n") + ZLGMail::Unfold(gap < 0 ? text : text.left(gap)) + QStringLiteral("\r\n");
        f.BodyText = gap < 0 ? QString() : text.mid(gap + 4);
        ZLGMail::GetHeaderValue(f.HeaderText, QStringLiteral("subject"));
        ZLGMail::ExtractMailbox(ZLGMail::GetHeaderValue(f.HeaderText, QStringLiteral("from")));
        const QString r = ZLGMail::GetMessageBody2(f);
        if (r == QLatin1String("reprocess")) {
            ZL_FUZZ_CHECK(f.BodyText.size() <= text.size());
            text = f.BodyText;
            continue;
        }
        const QString qp = ZLGMail::DecodeQP(f.BodyText, level % 2 == 1);
        ZL_FUZZ_CHECK(qp.size() <= f.BodyText.size());
        const QString b64 = mdlZLCommon::DecodeBase64(f.BodyText);
        ZLGMail::TextByCharset(f.IsBase64 ? b64 : qp, ZLGMail::CharsetOf(f.ContentTypeParams));
        QString html = f.BodyText;
        mdlZLGMail::HtmlToText(html);
        ZL_FUZZ_CHECK(!html.contains(QLatin1Char('<')) && !html.contains(QLatin1Char('>')));
        break;
    }
    return 0;
}
