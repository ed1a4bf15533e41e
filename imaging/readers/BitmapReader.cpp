// Bitmap files: the core header and the information-header family (16 to
// 124 bytes; other sizes are declined), their resolution and the bytes the
// header promises checked against the file before anything is decoded.
// Ordinary files go to the system loader, the others become a 32-bit
// section (32-bit rows copied as stored, so that the alpha scan sees the
// fourth byte); a JPEG or PNG inside a bitmap file goes to the decoder.
#include "imaging/picture/stdPicEx2.h"

#include <QBuffer>
#include <QImageReader>
#include <QtEndian>

#include <cmath>

namespace zlimaging {

namespace {

// Rows are padded to whole 32-bit units: 3 pixels of 24 bits are 72 bits, rounded up to 96, so 12
// bytes.
qint64 rowStride(qint64 width, qint64 bits) { return ((width * bits + 31) & ~qint64(31)) / 8; }

// Qt's bitmap reader trusts the pixel offset of the file header, which this
// reader computes itself: Qt gets a copy with the computed offset.
QImage decodeWithOffset(const QByteArray& src, qint64 pixelOffset)
{
    QByteArray copy = src;
    qToLittleEndian<quint32>(quint32(pixelOffset), copy.data() + 10);
    QBuffer buf(&copy);
    buf.open(QIODevice::ReadOnly);
    QImageReader reader(&buf, "bmp");
    // Read ahead of the pixels, so the budget is checked before they are decoded.
    const QSize s = reader.size();
    if (!s.isValid() || !zlgdi::FitsBudget(s.width(), s.height()))
        return QImage();
    return reader.read();
}

}  // namespace

// 0 means the file is declined. A result with 0x1000000 set means it was recognised, yet pic may
// still be empty: when data is cut short, the size is out of range or raisePreLoad returns false.
// Callers must look at both.
quint32 stdPicEx2::LoadBitmapFile(const QByteArray& src, Picture& pic, LoadArgs& a)
{
    pic.reset();
    const qint64 size = src.size();
    if (size < 16 || !src.startsWith("BM"))
        return 0;
    const auto u16 = [&](qint64 at) { return qint64(qFromLittleEndian<quint16>(src.constData() + at)); };
    const auto s32 = [&](qint64 at) { return qint64(qFromLittleEndian<qint32>(src.constData() + at)); };
    // Held in 64 bits, so a huge header size neither turns negative nor overflows in h + 14.
    const qint64 h = qFromLittleEndian<quint32>(src.constData() + 14);
    PicProps props;
    quint32 word = 0;
    qint64 width = 0, height = 0, bits = 0, compression = 0, pixelOffset = 0;

    if (h == 12) {
        if (size < 26)
            return 0;
        width = u16(18), height = u16(20), bits = u16(24);
        if (u16(22) != 1)
            return 0;
        qint64 needed;
        // Core palettes have three bytes per entry: 8 bits need 3 * 256 = 768, so the pixels start
        // at 26 + 768 = 794.
        if (bits == 1 || bits == 4 || bits == 8)
            needed = 12 + 3 * (qint64(1) << bits) + height * rowStride(width, bits) + 14;
        else if (bits == 24)
            needed = 12 + height * rowStride(width, bits) + 14;
        else
            return 0;
        if (size < needed)
            return 0;
        word = 0x1000000;
        props.at(0, 1) = qint32(width), props.at(1, 1) = qint32(height);
        if (!raisePreLoad(1, props, a))
            return word;
        pic = PictureFromStream(src, a.KeepOriginalFormat);
        pixelOffset = bits == 24 ? 26 : 26 + 3 * (qint64(1) << bits);
    } else {
        if (h < 16 || h > 124 || size < h + 14)
            return 0;
        width = s32(18), height = s32(22);
        if (u16(26) != 1)
            return 0;
        bits = u16(28);
        // A field is read only if the header is long enough to contain it, and is 0 otherwise. The
        // file was found to hold h + 14 bytes, so these reads also stay inside it.
        compression = h >= 20 ? qFromLittleEndian<quint32>(src.constData() + 30) : 0;
        const qint64 imageSize = h >= 24 ? qFromLittleEndian<quint32>(src.constData() + 34) : 0;
        const qint64 ppm = h >= 28 ? s32(38) : 0;
        const qint64 used = h >= 36 ? qFromLittleEndian<quint32>(src.constData() + 46) : 0;
        // Pixels per metre to dots per inch: 3780 * 0.0254 = 96.01, rounded to 96.
        if (ppm > 0)
            a.ImageDPI = zlgdi::RoundToInt(ppm * 0.0254);
        if (bits > 32)
            return 0;
        // A negative height is allowed and means rows stored from the top, hence std::abs in the
        // size sums.
        if (width < 1 || height == 0 || width > 32767 || std::abs(height) > 32767)
            return bits == 0 ? 0 : 0x1000000;
        qint64 needed = 0;
        if (bits == 0) {
            if (compression != 4 && compression != 5)
                return 0;
            // A JPEG or PNG stream inside the file.
            word = 0x1000000;
            if (size < 14 + h + imageSize)
                return word;
            const QByteArray inner = src.mid(int(14 + h), int(imageSize));
            zlgdi::Handle image = GdipLoadImageFromStream(inner);
            if (!image)
                return word;
            const zlgdi::GdipImage* g = zlgdi::GetImage(image);
            props.at(0, 1) = g->image.width(), props.at(1, 1) = g->image.height();
            const int fmt = GetRawFormatCode(image);
            if (fmt == 6) {
                if (raisePreLoad(1, props, a)) {
                    zlgdi::Handle dib = 0;
                    if (RenderToDib(image, dib, 0xFFFFFFFFu) == 0 && dib)
                        pic = PictureFromHandle(dib, StdPicture::PICTYPE_BITMAP);
                }
            } else if (fmt == 7) {
                const quint32 verdict = ScanAlphaKind(image, 0);
                // The verdict and 0x1000000 share no bits, so adding works like combining them:
                // 0x20000001 gives 0x21000001.
                word = verdict + 0x1000000;
                props.at(2, 1) = qint32((verdict >> 29) & 3);
                if (raisePreLoad(1, props, a)) {
                    if (verdict & 0x60000000u) {
                        ExchangeAlphaBitmap(image, pic, verdict & 0x20000000u, false);
                    } else {
                        zlgdi::Handle dib = 0;
                        if (RenderToDib(image, dib, 0xFFFFFFFFu) == 0 && dib)
                            pic = PictureFromHandle(dib, StdPicture::PICTYPE_BITMAP);
                    }
                }
            }
            zlgdi::GdipDisposeImage(image);
            return word;
        }
        if (bits == 1 || bits == 4 || bits == 8) {
            // A colour count of 0 stands for the full table: with h 40 and 8 bits the pixels start
            // at 14 + 40 + 1024 = 1078. Run-length rows have no fixed length, so compression 1 and
            // 2 use the stored image size.
            pixelOffset = 14 + h + 4 * (used ? used : (qint64(1) << bits));
            needed = (compression == 1 || compression == 2) ? pixelOffset + imageSize
                                                            : pixelOffset + std::abs(height) * rowStride(width, bits);
        } else if (bits == 16 || bits == 24 || bits == 32) {
            // With compression 3 a header of up to 40 bytes is followed by three 4-byte masks;
            // longer headers are taken to hold them.
            pixelOffset = 14 + h + ((compression == 3 && h <= 40 && bits != 24) ? 12 : 0) + (used > 0 ? 4 * used : 0);
            if (compression == 0 || compression == 3)
                needed = pixelOffset + std::abs(height) * rowStride(width, bits);
            else if (compression == 4 || compression == 5)
                return 0x1000000;
            else
                return 0;
        } else {
            return 0;
        }
        word = 0x1000000;
        // The row copy below relies on this check to stay inside src.
        if (size < needed || !zlgdi::FitsBudget(width, std::abs(height)))
            return word;
        // Other header sizes leave pic empty and so reach the section below, as does a file the
        // loader gives no picture for.
        if (h == 40)
            pic = PictureFromStream(src, a.KeepOriginalFormat);
    }

    // The picture road: a section filled from the file where the system
    // loader did not take it.
    if (!pic) {
        zlgdi::Bitmap b;
        if (bits == 32 && compression == 0) {
            const qint64 stride = rowStride(width, 32);
            const qint64 rows = std::abs(height);
            b.pixels = QImage(int(width), int(rows), QImage::Format_ARGB32);
            for (qint64 y = 0; y < rows; ++y) {
                // Positive heights store the bottom row first: of 3 rows, row 0 comes from file
                // row 2.
                const qint64 fileRow = height > 0 ? rows - 1 - y : y;
                std::memcpy(b.pixels.scanLine(int(y)), src.constData() + pixelOffset + fileRow * stride, size_t(width * 4));
            }
        } else {
            const QImage img = decodeWithOffset(src, pixelOffset);
            if (img.isNull())
                return word;
            b.pixels = img.convertToFormat(bits == 32 ? QImage::Format_ARGB32 : QImage::Format_RGB32);
        }
        // Records the file's depth, not that of the 32-bit pixels; ScanAlphaKind gives 0 for
        // anything below 32.
        b.depth = int(bits);
        b.dibSection = true;
        pic = PictureFromHandle(zlgdi::AddBitmap(std::move(b)), StdPicture::PICTYPE_BITMAP);
        if (!pic)
            return word;
        if (a.KeepOriginalFormat)
            word = 0x1000400;
    }
    // pic is set on either road by now. The verdict is added after word was settled above, since
    // that assignment would wipe its alpha bits.
    if (bits == 32) {
        const quint32 verdict = ScanAlphaKind(0, pic->Handle());
        word += verdict;
        props.at(2, 1) = qint32((verdict >> 29) & 3);
    }
    props.at(0, 1) = qint32(width), props.at(1, 1) = qint32(height);
    // Asked after the scan, so the alpha kind is already in props; a refusal drops the picture but
    // keeps word.
    if (!raisePreLoad(1, props, a))
        pic.reset();
    return word;
}

}  // namespace zlimaging
