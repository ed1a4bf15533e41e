// Pattern rules: the operator's patterns, offsets and symbols with the
// character-code notation, searched in and cut out of outside text. A cut
// piece lies inside the source and the reader always moves on.
#include "FuzzInput.h"

#include "shared/text/mdlZLCommonPattern.h"

using namespace mdlZLCommon;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzz::Setup();
    fuzz::Input in(data, size);
    const qint32 startOffset = in.number();
    const qint32 endOffset = in.number();
    PatternSymbols symbols;
    if (in.byte() & 1) {
        symbols.single = in.text('\x01').left(1);
        symbols.multiple = in.text('\x01').left(1);
        symbols.delimiter = in.text('\x01').left(1);
        symbols.eor = in.text('\x01').left(1);
    }
    QString startPattern = in.text('\x01');
    QString endPattern = in.text('\x01');
    DecodeAscii(startPattern, symbols.delimiter);
    DecodeAscii(endPattern, symbols.delimiter);
    const QString source = in.restText();

    QString pattern = startPattern, match;
    const int at = FindPattern(pattern, source, match, symbols);
    ZL_FUZZ_CHECK(at >= 0 && at <= source.size());
    const CutResult cut = CutPiece(source, startPattern, startOffset, endPattern, endOffset, symbols);
    if (cut.cut) {
        ZL_FUZZ_CHECK(cut.consumed >= 1);
        ZL_FUZZ_CHECK(source.contains(cut.piece));
    }
    QString copy = source;
    DecodeAscii(copy, symbols.delimiter);
    QString first, rest;
    SplitFirstLine(source, first, rest, QString(), QString());
    ZL_FUZZ_CHECK(first.size() + rest.size() <= source.size());
    return 0;
}
