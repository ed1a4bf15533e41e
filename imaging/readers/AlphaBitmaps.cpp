// 32-bit pixels with an alpha channel: the scan that decides whether an
// image's alpha is usable and of which kind (straight or premultiplied), the
// exchange between a decoded image and a 32-bit section, rendering onto a
// background, and a copy without alpha.
#include "imaging/picture/PictureEngine.h"
#include "imaging/picture/stdPicEx2.h"

#include <QPainter>

namespace zlimaging {

namespace {

// Shifted right by 29 and masked with 3, as callers do, these give 1 for straight and 2 for
// premultiplied; a verdict of 0 means no usable alpha.
constexpr quint32 kStraight = 0x20000001u;
constexpr quint32 kPremultiplied = 0x40000001u;

// A format other than the two 32-bit ones gives false unread. That costs RenderToDib only its
// shortcut: the image is then drawn onto the background.
bool allOpaque(const QImage& img)
{
    if (img.format() != QImage::Format_ARGB32 && img.format() != QImage::Format_RGB32)
        return false;
    const int w = img.width(), h = img.height();
    for (int y = 0; y < h; ++y) {
        const quint32* p = reinterpret_cast<const quint32*>(img.constScanLine(y));
        for (int x = 0; x < w; ++x)
            if ((p[x] >> 24) != 0xFF)
                return false;
    }
    return true;
}

}  // namespace

// Returns early once the pixels cannot be premultiplied. Words are read as stored, so the image
// must have 32 bits per pixel. Colour under zero alpha throughout, as when a file leaves the
// fourth byte unused, gives 0.
quint32 stdPicEx2::ScanAlphaPixels(const QImage& img)
{
    if (img.isNull())
        return 0;
    bool zero = false, colourNoAlpha = false, opaque = false, partial = false;
    quint32 prev = 0;
    bool first = true;
    const int w = img.width(), h = img.height();
    for (int y = 0; y < h; ++y) {
        const quint32* p = reinterpret_cast<const quint32*>(img.constScanLine(y));
        for (int x = 0; x < w; ++x) {
            const quint32 v = p[x];
            if (first) {
                // Differs from the first pixel in one bit, so that pixel is not skipped as a
                // repeat.
                prev = v ^ 1u;
                first = false;
            }
            if (v == prev)
                continue;
            prev = v;
            const quint32 alpha = v >> 24;
            if (v == 0) {
                zero = true;
            } else if (alpha == 0) {
                if (partial || (opaque && colourNoAlpha))
                    return kStraight;
                colourNoAlpha = true;
            } else if (alpha == 255) {
                if (colourNoAlpha)
                    return kStraight;
                opaque = true;
            } else {
                // A premultiplied channel cannot exceed its alpha. 0x80FF0000 has red 255 over
                // alpha 128 and settles for straight; 0x80400000 has red 64, fits both readings
                // and only counts as partial.
                if (((v >> 16) & 0xFF) > alpha || ((v >> 8) & 0xFF) > alpha || (v & 0xFF) > alpha)
                    return kStraight;
                partial = true;
            }
        }
    }
    // With only opaque and all-zero pixels both readings give the same colours, and straight is
    // reported.
    if (opaque && zero && !colourNoAlpha && !partial)
        return kStraight;
    // Without a partial pixel, what is left counts as no usable alpha.
    return partial ? kPremultiplied : 0;
}

quint32 stdPicEx2::ScanAlphaKind(zlgdi::Handle gdipImage, zlgdi::Handle bitmap)
{
    if (gdipImage) {
        const zlgdi::GdipImage* g = zlgdi::GetImage(gdipImage);
        if (!g)
            return 0;
        if (g->image.format() == QImage::Format_RGB32 || g->image.format() == QImage::Format_ARGB32)
            return ScanAlphaPixels(g->image);
        return ScanAlphaPixels(g->image.convertToFormat(QImage::Format_ARGB32));
    }
    const zlgdi::Bitmap* b = zlgdi::GetBitmap(bitmap);
    if (!b || !b->dibSection || b->depth < 32)
        return 0;
    return ScanAlphaPixels(b->pixels);
}

// Works in three ways. With image 0 it builds one from the picture's pixels; with an image and
// convert set it changes that image's format in place and leaves pic alone; otherwise it puts the
// pixels into a new section and replaces pic.
bool stdPicEx2::ExchangeAlphaBitmap(zlgdi::Handle& image, Picture& pic, bool straight, bool convert)
{
    if (!image) {
        // A decoded image over the picture's own pixels, read as straight or
        // premultiplied alpha.
        if (!pic)
            return false;
        const zlgdi::Bitmap* b = zlgdi::GetBitmap(pic->Handle());
        if (!b || b->depth != 32 || !b->dibSection)
            return false;
        QImage view = b->pixels;
        // Changes how the bytes are read, not the bytes. Qt detaches the shared copy, so the
        // picture's own bitmap keeps its format.
        view.reinterpretAsFormat(straight ? QImage::Format_ARGB32 : QImage::Format_ARGB32_Premultiplied);
        image = zlgdi::GdipCreateBitmapFromScan0(view);
        return image != 0;
    }
    zlgdi::GdipImage* g = zlgdi::GetImage(image);
    if (!g)
        return false;
    if (convert) {
        g->image = g->image.convertToFormat(straight ? QImage::Format_ARGB32 : QImage::Format_ARGB32_Premultiplied);
        return !g->image.isNull();
    }
    const zlgdi::Handle dib = zlgdi::CreateDIBSection(g->image.width(), g->image.height());
    if (!dib)
        return false;
    zlgdi::Bitmap* b = zlgdi::GetBitmap(dib);
    QImage pixels = g->image.convertToFormat(straight ? QImage::Format_ARGB32 : QImage::Format_ARGB32_Premultiplied);
    // Restores the ARGB32 label without touching the bytes; a conversion here would undo the
    // premultiplication.
    pixels.reinterpretAsFormat(QImage::Format_ARGB32);
    b->pixels = pixels;
    pic = PictureFromHandle(dib, StdPicture::PICTYPE_BITMAP);
    return pic != nullptr;
}

// Returns 0 on success and 3 on failure, in which case dib is 0.
int stdPicEx2::RenderToDib(zlgdi::Handle image, zlgdi::Handle& dib, quint32 background)
{
    dib = 0;
    const zlgdi::GdipImage* g = zlgdi::GetImage(image);
    if (!g || g->image.isNull())
        return 3;
    if (!zlgdi::FitsBudget(g->image.width(), g->image.height()))
        return 3;
    if (g->opaque || allOpaque(g->image)) {
        // Nothing of the background shows through an opaque image.
        zlgdi::Bitmap b;
        b.pixels = g->image;
        dib = zlgdi::AddBitmap(std::move(b));
        return 0;
    }
    dib = zlgdi::CreateDIBSection(g->image.width(), g->image.height());
    if (!dib)
        return 3;
    zlgdi::Bitmap* b = zlgdi::GetBitmap(dib);
    QImage canvas(g->image.size(), QImage::Format_ARGB32_Premultiplied);
    canvas.fill(QColor::fromRgba(background));
    {
        QPainter p(&canvas);
        p.drawImage(0, 0, g->image);
    }
    // The section holds premultiplied pixels, as drawing leaves them.
    canvas.reinterpretAsFormat(QImage::Format_ARGB32);
    b->pixels = canvas;
    return 0;
}

// info carries the scan's verdict: either alpha bit keeps the alpha channel in the section,
// neither draws the image on white.
bool stdPicEx2::MakeBitmapPicture(zlgdi::Handle image, Picture& pic, quint32 info)
{
    if (info & 0x60000000u) {
        zlgdi::Handle img = image;
        ExchangeAlphaBitmap(img, pic, info & 0x20000000u, false);
    } else {
        zlgdi::Handle dib = 0;
        if (RenderToDib(image, dib, 0xFFFFFFFFu) == 0 && dib)
            pic = PictureFromHandle(dib, StdPicture::PICTYPE_BITMAP);
    }
    return pic != nullptr;
}

// Hands back the same picture object when there is nothing to remove or the copy fails, so callers
// cannot assume a new one.
Picture stdPicEx2::RemoveAlphaChannel(const Picture& thePicture)
{
    if (!thePicture)
        return nullptr;
    if (thePicture->Handle() == 0)
        return thePicture;
    const zlgdi::Bitmap* b = zlgdi::GetBitmap(thePicture->Handle());
    if (!b || b->depth != 32 || !(ScanAlphaKind(0, thePicture->Handle()) & 0x60000000u))
        return thePicture;
    const zlgdi::Handle copy = zlgdi::CopyImageAsDib(thePicture->Handle());
    zlgdi::Bitmap* c = zlgdi::GetBitmap(copy);
    if (!c)
        return thePicture;
    for (int y = 0; y < c->pixels.height(); ++y) {
        quint32* p = reinterpret_cast<quint32*>(c->pixels.scanLine(y));
        // Only the alpha byte changes: 0x80402010 becomes 0xFF402010, and an all-zero pixel
        // becomes opaque black. Premultiplied colours are not scaled back up.
        for (int x = 0; x < c->pixels.width(); ++x)
            p[x] |= 0xFF000000u;
    }
    return PictureFromHandle(copy, StdPicture::PICTYPE_BITMAP);
}

int stdPicEx2::HasTransparency(const Picture& thePicture)
{
    if (!thePicture || thePicture->Handle() == 0)
        return 0;
    const short type = thePicture->Type();
    const PictureEntry* e = entryOf(thePicture);
    const auto fromAttributes = [&] { return (thePicture->Attributes() & StdPicture::PICTURE_TRANSPARENT) ? 1 : 0; };
    if (type == 2 || type == 4 || !PictureEngine::Attach())
        return fromAttributes();
    // A picture the engine does not know has info 0 and so takes the ext 0 branch, where a bitmap
    // is scanned afresh.
    const quint32 info = e ? e->info : 0;
    const int ext = int((info >> 24) & 15);
    if (ext == 0) {
        if (type == 1)
            return int((ScanAlphaKind(0, thePicture->Handle()) >> 29) & 3);
        return fromAttributes();
    }
    // While the engine holds the decoded image, its pixels are scanned instead of using the bits
    // in info.
    if ((ext == 8 || ext == 9 || ext == 15) && e && e->resources && e->resources->gdipImage)
        return int((ScanAlphaKind(e->resources->gdipImage, 0) >> 29) & 3);
    return int((info >> 29) & 3);
}

}  // namespace zlimaging
