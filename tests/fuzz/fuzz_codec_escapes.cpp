// The single-byte codec and the escape form of stored values: any bytes
// decode, Windows-1252 text survives the round trip through its bytes, the
// escape form of any text unescapes back to it, and the text helpers the
// readers run on outside text never fail.
#include "FuzzInput.h"

#include "shared/log/ZlError.h"
#include "shared/text/StripParity.h"
#include "shared/text/mdlZLCommonText.h"

using namespace mdlZLCommon;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzz::Setup();
    fuzz::Input in(data, size);
    const QByteArray bytes = in.rest();
    const QString text = Cp1252::toUnicode(bytes);
    ZL_FUZZ_CHECK(text.size() == bytes.size());
    const QString outside = Cp1252::decodeOutside(bytes);
    ZL_FUZZ_CHECK(Cp1252::toUnicode(Cp1252::fromUnicode(text)) == text || text.contains(QChar(0xFFFD)));
    try {
        const QString escaped = EscapeText(VbValue(outside));
        ZL_FUZZ_CHECK(UnescapeText(escaped) == outside || outside != Cp1252::toUnicode(Cp1252::fromUnicode(outside)));
        UnescapeText(outside);
    } catch (const ZlError&) {
        // the documented refusal of a malformed escape
    }
    StripParity(outside);
    FoldToAscii(outside);
    StripNonPrintable(outside);
    NormalizeCrLf(outside);
    CollapseSpaces(outside);
    TrimNonPrintable(outside);
    StripQuotes(outside);
    FromPascalString(outside);
    TextToHex(VbValue(outside));
    const QString half = outside.left(outside.size() / 2);
    TextBefore(outside, half, QString());
    TextAfter(outside, half, QString(), true);
    BlankChars(outside, half);
    return 0;
}
