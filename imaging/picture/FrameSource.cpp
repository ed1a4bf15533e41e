/*
 * Decodes a chosen frame or page from file bytes held in memory, and separately walks a GIF's
 * block structure for its frame count, delays and loop count without decoding pixels. Select opens
 * a new reader on each call, so calls do not depend on one another or on their order.
 * ReadGifBlocks returns what it gathered so far when the data ends or an unknown block appears.
 */
#include "imaging/picture/FrameSource.h"

#include "imaging/gdi/GdiObjects.h"

#include <QBuffer>
#include <QImageReader>

namespace zlimaging {

ReaderFrames::ReaderFrames(QByteArray bytes, QByteArray format, int count, QSize size)
    : bytes_(std::move(bytes)), format_(std::move(format)), count_(count), size_(size)
{
}

bool ReaderFrames::Select(int index, QImage& out)
{
    if (index < 0 || index >= count_)
        return false;
    QBuffer buf(&bytes_);
    buf.open(QIODevice::ReadOnly);
    QImageReader reader(&buf, format_);
    // The cost is index + 1 whole canvases: at 1000 x 1000, index 267 passes (268,000,000 of
    // 268,435,456 pixels) and index 268 fails.
    if (format_ == "gif") {
        // Qt composes each GIF frame onto the frames before it.
        if (qint64(index + 1) * size_.width() * size_.height() > zlgdi::kFramePixelsBudget)
            return false;
        QImage img;
        for (int i = 0; i <= index; ++i) {
            img = reader.read();
            if (img.isNull())
                return false;
        }
        out = img.convertToFormat(QImage::Format_ARGB32);
        return true;
    }
    if (!reader.jumpToImage(index))
        return false;
    // Checked after the jump because each page can have its own size.
    const QSize s = reader.size();
    if (s.isValid() && !zlgdi::FitsBudget(s.width(), s.height()))
        return false;
    out = reader.read().convertToFormat(QImage::Format_ARGB32);
    return !out.isNull();
}

GifBlocks ReadGifBlocks(const QByteArray& g)
{
    GifBlocks b;
    const qint64 n = g.size();
    // Gives -1 past the end, which no real byte can equal.
    const auto u8 = [&](qint64 at) { return at < n ? int(quint8(g[at])) : -1; };
    if (n < 13 || !g.startsWith("GIF8"))
        return b;
    qint64 pos = 13;
    // The low three bits n stand for a colour table of 2^(n+1) entries of 3 bytes; n = 7 gives 768
    // bytes, so the blocks start at 781.
    if (u8(10) & 0x80)
        pos += 3 * (qint64(1) << ((u8(10) & 7) + 1));
    // Returns the position after the zero-length terminator, or the end of the data if that is
    // missing, so the outer loop always moves forward.
    const auto skipSubBlocks = [&](qint64 at) {
        while (at < n) {
            const int len = u8(at);
            if (len <= 0)
                return at + 1;
            at += 1 + len;
        }
        return n;
    };
    qint32 pendingDelay = 0;
    bool havePending = false;
    while (pos < n) {
        const int tag = u8(pos);
        if (tag == 0x3B || tag < 0)
            break;
        if (tag == 0x21) {
            const int label = u8(pos + 1);
            if (label == 0xF9 && u8(pos + 2) >= 4 && pos + 7 < n) {
                // Held until the next image block, the one it applies to.
                pendingDelay = u8(pos + 4) | (u8(pos + 5) << 8);
                havePending = true;
            } else if (label == 0xFF && u8(pos + 2) == 11 && pos + 14 < n &&
                       g.mid(int(pos + 3), 11) == "NETSCAPE2.0" && u8(pos + 14) >= 3 && u8(pos + 15) == 1) {
                b.loop = u8(pos + 16) | (u8(pos + 17) << 8);
            }
            pos = skipSubBlocks(pos + 2);
        } else if (tag == 0x2C) {
            qint64 at = pos + 10;
            const int packed = u8(pos + 9);
            if (packed < 0)
                break;
            if (packed & 0x80)
                at += 3 * (qint64(1) << ((packed & 7) + 1));
            at += 1;  // LZW minimum code size
            pos = skipSubBlocks(at);
            ++b.frames;
            // A frame with no delay of its own gets 0, which keeps the list as long as the frame
            // count.
            b.delays << (havePending ? pendingDelay : 0);
            havePending = false;
        } else {
            break;
        }
    }
    return b;
}

}  // namespace zlimaging
