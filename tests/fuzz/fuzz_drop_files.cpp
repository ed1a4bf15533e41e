// Drop files: the bytes of a .asc file through the reader's steps up to the
// database: decoding (UTF-16 and UTF-32 by their mark, a lone surrogate as
// U+FFFD, UTF-8, Windows-1252), NUL removal,
// the three parts, the separator pass and the split into words, the
// sender's and the text's cut by characters, pairs whole; and the same bytes as a file name shown in a
// log line.
#include "FuzzInput.h"

#include "inputs/ascii/Acceptance.h"
#include "inputs/ascii/RizEdaviReaders.h"
#include "shared/text/Cp1252.h"
#include "shared/text/mdlZLCommonPattern.h"
#include "shared/text/mdlZLCommonText.h"
#include "shared/text/ZlText.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzz::Setup();
    fuzz::Input in(data, size);
    const QByteArray bytes = in.rest();
    const QString raw = mdlZLCommon::StripNulls(Cp1252::decodeOutsideFile(bytes));
    ZL_FUZZ_CHECK(!raw.contains(QChar(0)));
    // Every surrogate stands in a pair: a lone one became U+FFFD.
    for (qsizetype i = 0; i < raw.size(); ++i) {
        if (raw.at(i).isHighSurrogate()) {
            ZL_FUZZ_CHECK(i + 1 < raw.size() && raw.at(i + 1).isLowSurrogate());
            ++i;
        } else {
            ZL_FUZZ_CHECK(!raw.at(i).isLowSurrogate());
        }
    }
    QString first, rest, sender, text;
    mdlZLCommon::SplitFirstLine(raw, first, rest, QString(), QString());
    mdlZLCommon::SplitFirstLine(rest, sender, text, QString(), QString());
    first = mdlZLCommon::TrimWhitespace(first);
    sender = ZlText::CutChars(mdlZLCommon::TrimWhitespace(sender), 80);
    const QString message = RizEdavi::CutMessageText(text);
    ZL_FUZZ_CHECK(message.size() <= text.size() && text.startsWith(message));
    // The cut counts characters and leaves every pair whole.
    ZL_FUZZ_CHECK(ZlText::CharCount(message) <= 16000);
    ZL_FUZZ_CHECK(message.isEmpty() || !message.back().isHighSurrogate());
    ZL_FUZZ_CHECK(sender.isEmpty() || !sender.back().isHighSurrogate());
    const QString line = RizEdavi::SeparatorsToBlanks(first);
    const QStringList words = RizEdavi::SplitWords(line, 50);
    ZL_FUZZ_CHECK(words.size() <= 1001);
    RizEdavi::TrimBlanks(line);
    // A name's bytes are shown in printable ASCII only, none lost.
    const QString shown = RizEdavi::EscapedName(bytes);
    for (const QChar c : shown)
        ZL_FUZZ_CHECK(c.unicode() >= 0x20 && c.unicode() < 0x7f);
    ZL_FUZZ_CHECK(shown.size() >= bytes.size());
    return 0;
}
