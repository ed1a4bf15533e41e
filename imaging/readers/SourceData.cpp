// How image bytes come in and go out: the source file read whole (regular
// files up to the image budget only; a FIFO or device would block), the
// system picture loader, the decoded image with its frames, and the file
// bytes a picture gives back.
#include "imaging/picture/FrameSource.h"
#include "imaging/picture/PictureEngine.h"
#include "imaging/picture/stdPicEx2.h"
#include "imaging/readers/AnimatedPng.h"
#include "imaging/readers/EnhMetafile.h"
#include "imaging/readers/MetafileRenderer.h"
#include "shared/files/PickedFile.h"

#include <QBuffer>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QPainter>

#include <climits>
#include <cmath>
#include <QtEndian>

#include <sys/stat.h>

namespace zlimaging {

namespace {

enum class Kind { None, Bmp, Ico, Cur, Jpeg, Gif, Png, Tiff, Wmf, PlaceableWmf, Emf };

// The format is told from the leading bytes alone. The helper reads 0 past the end, so a missing
// byte could pass for a zero in a signature; each test that goes through it therefore demands a
// minimum size first.
Kind sniff(const QByteArray& b)
{
    const auto at = [&](int i) { return i < b.size() ? quint8(b[i]) : 0; };
    if (b.size() >= 2 && b.startsWith("BM"))
        return Kind::Bmp;
    if (b.size() >= 6 && at(0) == 0 && at(1) == 0 && at(3) == 0 && at(2) == 1)
        return Kind::Ico;
    if (b.size() >= 6 && at(0) == 0 && at(1) == 0 && at(3) == 0 && at(2) == 2)
        return Kind::Cur;
    if (b.size() >= 3 && at(0) == 0xFF && at(1) == 0xD8 && at(2) == 0xFF)
        return Kind::Jpeg;
    if (b.startsWith("GIF87a") || b.startsWith("GIF89a"))
        return Kind::Gif;
    if (b.startsWith("\x89PNG\r\n\x1a\n"))
        return Kind::Png;
    if (b.startsWith("II*\0") || b.startsWith(QByteArray("MM\0*", 4)))
        return Kind::Tiff;
    if (b.size() >= 4 && qFromLittleEndian<quint32>(b.constData()) == 0x9AC6CDD7u)
        return Kind::PlaceableWmf;
    if (EnhMetafile::IsEnhMetafile(b))
        return Kind::Emf;
    if (b.size() >= 18 && (at(0) == 1 || at(0) == 2) && at(1) == 0 && at(2) == 9 && at(3) == 0)
        return Kind::Wmf;
    return Kind::None;
}

// Decodes one image with a named Qt format, and gives a null image when the data cannot be read or
// is over budget. The size is tested twice: before decoding, when the reader knows it, to spare
// the allocation, and afterwards, since the reader may give no valid size up front.
QImage readWithin(const QByteArray& bytes, const char* format, bool autoTransform = false, int* orientation = nullptr)
{
    QByteArray copy = bytes;
    QBuffer buf(&copy);
    buf.open(QIODevice::ReadOnly);
    QImageReader reader(&buf, format);
    reader.setAutoTransform(autoTransform);
    const QSize s = reader.size();
    if (s.isValid() && !zlgdi::FitsBudget(s.width(), s.height()))
        return QImage();
    if (orientation) {
        // Qt reports the EXIF orientation as the transformation it would apply.
        static const int byTransform[8] = {1, 2, 4, 3, 6, 5, 7, 8};
        const int t = int(reader.transformation());
        *orientation = (t >= 0 && t < 8) ? byTransform[t] : 0;
    }
    QImage img = reader.read();
    if (img.isNull() || !zlgdi::FitsBudget(img.width(), img.height()))
        return QImage();
    return img;
}

// A 32-bit bitmap keeps its fourth byte as stored (Qt reads such rows as
// opaque); the rows come from the pixel offset the file header names.
QImage RawRows32(const QByteArray& bytes, QSize size, const QImage& fallback)
{
    if (bytes.size() < 26)
        return fallback;
    const qint64 offset = qFromLittleEndian<quint32>(bytes.constData() + 10);
    const qint32 storedHeight = qFromLittleEndian<qint32>(bytes.constData() + 22);
    // Four-byte pixels need no row padding: a width of 100 gives 400 bytes. The sums are 64-bit,
    // so the offset plus all rows cannot wrap before the comparison with the file size.
    const qint64 stride = qint64(size.width()) * 4;
    if (offset < 26 || offset + stride * size.height() > bytes.size())
        return fallback;
    QImage out(size, QImage::Format_ARGB32);
    for (int y = 0; y < size.height(); ++y) {
        // A positive stored height means that the rows run bottom-up. With 3 rows, output row 0
        // then comes from file row 2; otherwise it comes from file row 0.
        const qint64 fileRow = storedHeight > 0 ? size.height() - 1 - y : y;
        std::memcpy(out.scanLine(y), bytes.constData() + offset + fileRow * stride, size_t(stride));
    }
    return out;
}

int dpiOf(const QImage& img)
{
    return img.dotsPerMeterX() > 0 ? int(std::lrint(img.dotsPerMeterX() * 0.0254)) : 0;
}

}  // namespace

// Fills out with the whole file, or returns false and leaves it empty. The stat call settles type
// and size before anything is opened; it follows symbolic links, so a link to a regular file
// passes this test. An empty file is refused.
bool stdPicEx2::ReadSourceBytes(const QString& fileName, QByteArray& out)
{
    out.clear();
    struct stat st;
    const QByteArray path = QFile::encodeName(fileName);
    if (::stat(path.constData(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_size <= 0 ||
        st.st_size > zlgdi::kImageBytesBudget)
        return false;
    // A file that grew or shrank between the stat and the read can give another length, and is
    // then refused.
    if (!PickedFile::ReadBytes(fileName, out, zlgdi::kImageBytesBudget) || out.size() != st.st_size) {
        out.clear();
        return false;
    }
    return true;
}

// Builds a bitmap, icon or metafile picture by content. Null stands for a format not handled here
// as well as for damaged data, so a caller cannot tell the two apart. The decoded image is used
// for JPEG and GIF only, where it spares a second decoding; it must belong to the same bytes.
Picture stdPicEx2::PictureFromStream(const QByteArray& bytes, bool keepOriginalFormat, const QImage* decoded)
{
    Picture pic;
    switch (sniff(bytes)) {
    case Kind::Bmp: {
        const QImage img = readWithin(bytes, "bmp");
        if (img.isNull())
            return nullptr;
        zlgdi::Bitmap b;
        const int bits = bytes.size() >= 30 ? qFromLittleEndian<quint16>(bytes.constData() + 28) : 24;
        b.depth = bits == 0 ? 24 : bits;
        b.dibSection = b.depth > 8;
        b.pixels = img.convertToFormat(QImage::Format_RGB32);
        if (b.depth == 32)
            b.pixels = RawRows32(bytes, img.size(), b.pixels);
        pic = StdPicture::FromHandle(zlgdi::AddBitmap(std::move(b)), StdPicture::PICTYPE_BITMAP);
        break;
    }
    case Kind::Ico:
    case Kind::Cur: {
        // The first entry of the directory, at its own size.
        const bool icon = quint8(bytes[2]) == 1;
        // A 6-byte header and one 16-byte entry make 22 bytes, so image data cannot start earlier
        // than that.
        if (bytes.size() < 22 || qFromLittleEndian<quint16>(bytes.constData() + 4) < 1)
            return nullptr;
        const quint32 size = qFromLittleEndian<quint32>(bytes.constData() + 14);
        const quint32 offset = qFromLittleEndian<quint32>(bytes.constData() + 18);
        // Added in 64 bits: offset 0xFFFFFFF0 with size 0x20 would wrap to 0x10 in 32 bits and
        // pass the test.
        if (offset < 22 || qint64(offset) + size > bytes.size())
            return nullptr;
        QByteArray res = bytes.mid(int(offset), int(size));
        // A cursor resource begins with its hot spot as two 16-bit words, x then y. A cursor file
        // keeps them in the directory entry instead, at offsets 10 and 12, so they are put in
        // front of the image data; an icon resource has no such prefix.
        if (!icon) {
            QByteArray hot(4, '\0');
            qToLittleEndian<quint16>(qFromLittleEndian<quint16>(bytes.constData() + 10), hot.data());
            qToLittleEndian<quint16>(qFromLittleEndian<quint16>(bytes.constData() + 12), hot.data() + 2);
            res = hot + res;
        }
        const zlgdi::Handle h = zlgdi::CreateIconFromResourceEx(res, icon, 0, 0);
        if (!h)
            return nullptr;
        pic = StdPicture::FromHandle(h, StdPicture::PICTYPE_ICON);
        break;
    }
    case Kind::Jpeg:
    case Kind::Gif: {
        const bool gif = sniff(bytes) == Kind::Gif;
        QImage img = decoded && !decoded->isNull() ? *decoded : readWithin(bytes, gif ? "gif" : "jpeg");
        if (img.isNull())
            return nullptr;
        zlgdi::Bitmap b;
        b.depth = gif ? 8 : 24;
        b.dibSection = !gif;
        // RGB32 carries no alpha, so transparent areas are laid over white first; a plain
        // conversion could show whatever colour the transparent pixels hold. The painter is ended
        // before the image is handed on, so that the drawing is complete.
        if (img.hasAlphaChannel()) {
            QImage flat(img.size(), QImage::Format_RGB32);
            flat.fill(Qt::white);
            QPainter p(&flat);
            p.drawImage(0, 0, img);
            p.end();
            b.pixels = flat;
        } else {
            b.pixels = img.convertToFormat(QImage::Format_RGB32);
        }
        pic = StdPicture::FromHandle(zlgdi::AddBitmap(std::move(b)), StdPicture::PICTYPE_BITMAP);
        break;
    }
    case Kind::PlaceableWmf: {
        MetafileRenderer::Placeable pl;
        if (!MetafileRenderer::ReadPlaceable(bytes, pl))
            return nullptr;
        // The picture's size is in hundredths of a millimetre, 2540 to the inch: 720 units at 1440
        // per inch give 1270. The absolute value accepts a box whose corners are swapped.
        const int w = int(std::lrint(std::abs(pl.right - pl.left) * 2540.0 / pl.unitsPerInch));
        const int h = int(std::lrint(std::abs(pl.bottom - pl.top) * 2540.0 / pl.unitsPerInch));
        pic = StdPicture::FromMetafile(bytes, w, h);
        break;
    }
    case Kind::Emf: {
        // The picture object takes its size from the frame: an enhanced
        // metafile without one is left to the decoder and its conversion.
        EnhMetafile::Header h;
        if (!EnhMetafile::ReadHeader(bytes, h) || h.frame.IsEmpty() || h.frame.Width() > INT_MAX ||
            h.frame.Height() > INT_MAX)
            return nullptr;
        pic = StdPicture::FromMetafile(bytes, int(h.frame.Width()), int(h.frame.Height()),
                                       StdPicture::PICTYPE_ENHMETAFILE);
        break;
    }
    default:
        return nullptr;  // PNG, TIFF, a metafile without placeable header
    }
    if (pic && keepOriginalFormat) {
        pic->KeepOriginalFormat = true;
        pic->OriginalBytes = bytes;
    }
    return pic;
}

// Decodes the bytes into a library image and returns its handle, or 0 on failure. rawFormat
// records the source format in the codes that GetRawFormatCode passes on, and the density step
// near the end tests them too, so a new format has to be considered in all three places.
zlgdi::Handle stdPicEx2::GdipLoadImageFromStream(const QByteArray& bytes)
{
    zlgdi::GdipImage g;
    const Kind kind = sniff(bytes);
    switch (kind) {
    case Kind::Bmp: g.rawFormat = 1; g.image = readWithin(bytes, "bmp"); break;
    case Kind::Ico: case Kind::Cur: g.rawFormat = 3; g.image = readWithin(bytes, "ico"); break;
    case Kind::Jpeg: g.rawFormat = 6; g.image = readWithin(bytes, "jpeg", false, &g.exifOrientation); break;
    case Kind::Png: g.rawFormat = 7; g.image = readWithin(bytes, "png"); break;
    case Kind::Gif: {
        g.rawFormat = 8;
        g.image = readWithin(bytes, "gif");
        const GifBlocks blocks = ReadGifBlocks(bytes);
        // Frames are attached only when the GIF has more than one. A negative loop count is stored
        // as 0 with hasLoop false, whereas a count of 0 from the file is stored with hasLoop true.
        if (!g.image.isNull() && blocks.frames > 1) {
            auto frames = std::make_shared<ReaderFrames>(bytes, "gif", blocks.frames, g.image.size());
            frames->delays = blocks.delays;
            frames->hasDelays = true;
            frames->loop = blocks.loop < 0 ? 0 : blocks.loop;
            frames->hasLoop = blocks.loop >= 0;
            g.frames = frames;
        }
        break;
    }
    case Kind::Tiff: {
        g.rawFormat = 9;
        QByteArray copy = bytes;
        QBuffer buf(&copy);
        buf.open(QIODevice::ReadOnly);
        QImageReader reader(&buf, "tiff");
        const int count = reader.imageCount();
        g.image = readWithin(bytes, "tiff");
        if (!g.image.isNull() && count > 1)
            g.frames = std::make_shared<ReaderFrames>(bytes, "tiff", count, g.image.size());
        break;
    }
    case Kind::PlaceableWmf: case Kind::Wmf: {
        g.rawFormat = 2;
        g.metafile = bytes;
        MetafileRenderer::Placeable pl;
        if (kind == Kind::PlaceableWmf && MetafileRenderer::ReadPlaceable(bytes, pl)) {
            g.dpiX = pl.unitsPerInch;
            const double wIn = std::abs(pl.right - pl.left) / double(pl.unitsPerInch);
            const double hIn = std::abs(pl.bottom - pl.top) / double(pl.unitsPerInch);
            // A box of 720 units at 1440 per inch is half an inch, which is 48 pixels at 96 dpi.
            // The size stays 64-bit until FitsBudget has passed it, and only then is it narrowed
            // and drawn. A plain Wmf skips this block, so its image stays null and the load fails
            // below.
            const qint64 w = qint64(std::lrint(wIn * ScreenDpi())), h = qint64(std::lrint(hIn * ScreenDpi()));
            if (zlgdi::FitsBudget(w, h))
                g.image = MetafileRenderer::Render(bytes, QSize(int(w), int(h)));
        }
        if (g.image.isNull())
            return 0;
        break;
    }
    case Kind::Emf: {
        // Drawn at the screen's resolution over its frame, else over the
        // device pixels its records cover.
        EnhMetafile::Header h;
        if (!EnhMetafile::ReadHeader(bytes, h))
            return 0;
        g.rawFormat = 4;
        g.metafile = bytes;
        g.dpiX = h.DpiX();
        const int dpi = ScreenDpi();
        // The frame is in hundredths of a millimetre: a width of 5080 at 96 dpi gives 192 pixels.
        const qint64 w = h.frame.IsEmpty() ? h.bounds.Width() : std::llrint(double(h.frame.Width()) * dpi / 2540.0);
        const qint64 ht = h.frame.IsEmpty() ? h.bounds.Height() : std::llrint(double(h.frame.Height()) * dpi / 2540.0);
        if (w <= 0 || ht <= 0 || !zlgdi::FitsBudget(w, ht))
            return 0;
        g.image = MetafileRenderer::Render(bytes, QSize(int(w), int(ht)));
        break;
    }
    default:
        return 0;  // the formats this loader reads are the ones above alone
    }
    if (g.image.isNull())
        return 0;
    // Metafiles keep the density set above, as the drawn image would only tell of the rendering,
    // and a GIF's is left untouched. realDpi tests the rounded value while dpiX keeps the
    // fraction: 3780 dots per metre give 96.012.
    if (g.rawFormat != 8 && g.rawFormat != 2 && g.rawFormat != 4) {
        const int dpi = dpiOf(g.image);
        g.realDpi = dpi > 0;
        g.dpiX = g.image.dotsPerMeterX() * 0.0254;
    }
    // An opaque image stays RGB32: its words read as ARGB32 with alpha 255.
    g.opaque = !g.image.hasAlphaChannel();
    g.image = g.image.convertToFormat(g.opaque ? QImage::Format_RGB32 : QImage::Format_ARGB32);
    return zlgdi::AddImage(std::move(g));
}

int stdPicEx2::GetRawFormatCode(zlgdi::Handle image)
{
    const zlgdi::GdipImage* g = zlgdi::GetImage(image);
    if (!g)
        return 0;
    // An unlisted code, such as 5, reads as 0, which is also the answer for an unknown handle.
    switch (g->rawFormat) {
    case 1: case 2: case 3: case 4: case 6: case 7: case 8: case 9: return g->rawFormat;
    default: return 0;
    }
}

// Prefers the bytes the picture kept, then the source its entry holds, and only then saves the
// picture anew. When HasOriginalFormat is true but neither store has bytes, control falls through
// to the save. A null picture or handle leaves data empty.
bool stdPicEx2::ReadPictureData(const Picture& p, QByteArray& data)
{
    data.clear();
    if (!p || p->Handle() == 0)
        return false;
    if (HasOriginalFormat(p)) {
        if (p->KeepOriginalFormat && !p->OriginalBytes.isEmpty()) {
            data = p->OriginalBytes;
            return true;
        }
        const PictureEntry* e = entryOf(p);
        if (e && e->resources && e->resources->source && !e->resources->source->isEmpty()) {
            data = *e->resources->source;
            return true;
        }
    }
    return p->SaveAsFile(data) && !data.isEmpty();
}

bool stdPicEx2::GetImageData(const Picture& thePicture, QByteArray& arrData)
{
    return ReadPictureData(thePicture, arrData);
}

// Goes through file bytes rather than pixels, so a picture that kept its source is decoded again
// from it, with its frames and density, and not from the flattened bitmap.
zlgdi::Handle stdPicEx2::GDIplusImage(const Picture& thePicture)
{
    QByteArray data;
    if (!ReadPictureData(thePicture, data))
        return 0;
    return GdipLoadImageFromStream(data);
}

}  // namespace zlimaging
