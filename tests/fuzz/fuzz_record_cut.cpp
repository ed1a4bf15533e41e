// The record cut of watched files: a piece of a file's bytes decoded as the
// reader decodes it (UTF-8, a sequence cut at the piece's end left for the
// next piece, else Windows-1252), and the byte count of every character
// count, which must land on a character's first byte.
#include "FuzzInput.h"

#include "inputs/ascii/Acceptance.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzz::Setup();
    fuzz::Input in(data, size);
    const bool mayBeCut = in.byte() & 1;
    const QByteArray bytes = in.rest();
    int used = 0;
    bool utf8 = false;
    const QString text = RizEdavi::DecodeInput(bytes, &used, &utf8, mayBeCut);
    ZL_FUZZ_CHECK(used >= 0 && used <= bytes.size());
    int last = 0;
    for (int chars = 0; chars <= text.size() + 1; ++chars) {
        const int n = RizEdavi::BytesOfChars(text, chars, utf8);
        ZL_FUZZ_CHECK(n >= last && n <= used);
        if (utf8 && n < bytes.size())
            ZL_FUZZ_CHECK((quint8(bytes[n]) & 0xC0) != 0x80);  // never inside a character
        last = n;
    }
    return 0;
}
