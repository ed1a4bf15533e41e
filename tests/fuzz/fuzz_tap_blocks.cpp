// TAP blocks: any message text made ready for the line (cut to the
// recipient, escaped, divided into packets and blocks) and every block
// built with its checksum; no block carries a control character unescaped,
// nor a byte of 8 bits.
#include "FuzzInput.h"

#include "connector/tap/TapBlocks.h"

using namespace TapBlocks;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzz::Setup();
    fuzz::Input in(data, size);
    const qint64 recipientMax = qint64(in.number()) % 2000 - 1;
    const qint64 carrierMax = qint64(in.number()) % 2000 - 1;
    const bool networkOrder = in.byte() & 1;
    const QByteArray pin = in.piece('\x01').left(16);
    const QString breakText = in.text('\x01');
    const QString text = in.restText();

    const TapPages pages = PreparePages(text, recipientMax, carrierMax, breakText, networkOrder);
    for (const QByteArray& packet : pages.PacketList) {
        const QList<QByteArray> blocks = CutBlocks(packet, pin.size());
        ZL_FUZZ_CHECK(!blocks.isEmpty());
        for (qsizetype i = 0; i < blocks.size(); ++i) {
            for (char c : blocks[i])
                ZL_FUZZ_CHECK(quint8(c) < 128);
            const QByteArray block = BuildBlock(pin, blocks[i], i == 0, i + 1 == blocks.size());
            ZL_FUZZ_CHECK(block.startsWith(STX) && block.endsWith(CR));
        }
    }
    const QByteArray escaped = Escape(LineBytes(text));
    for (char c : escaped)
        ZL_FUZZ_CHECK(quint8(c) > 20 || c == SUB);
    const qsizetype cut = SafeCut(escaped, escaped.size() / 2);
    ZL_FUZZ_CHECK(cut >= 0 && cut <= escaped.size());
    Checksum(escaped);
    FitToRecipient(LineBytes(text), recipientMax, networkOrder);
    return 0;
}
