// Putting a picture's pixels somewhere: PaintPictureEx draws a picture into
// a painter with the coordinate rules of a host's own picture painting (a
// width or height of 0 is the whole picture, a negative one mirrors), and
// RasterizePicture draws a picture or a decoded image into a new 32-bit
// image of a chosen size and makes of it a bitmap picture (straight or
// premultiplied alpha), an icon picture or a premultiplied image.
#include "imaging/picture/PictureEngine.h"
#include "imaging/picture/stdPicEx2.h"

#include <QPainter>

#include <cmath>

namespace zlimaging {

namespace {

int even(double v) { return zlgdi::RoundToInt(v); }

// Expects premultiplied values in an image labelled ARGB32, and divides each colour by its alpha:
// 64 at alpha 128 becomes 64 * 255 / 128 = 127. Clear and opaque pixels need no change and are
// skipped.
QImage unpremultiplied(QImage img)
{
    for (int y = 0; y < img.height(); ++y) {
        quint32* p = reinterpret_cast<quint32*>(img.scanLine(y));
        for (int x = 0; x < img.width(); ++x) {
            const quint32 a = p[x] >> 24;
            if (a == 0 || a == 255)
                continue;
            // Colours above their alpha are not valid premultiplied data: clamp.
            const auto un = [a](quint32 c) { return std::min<quint32>(255, c * 255 / a); };
            p[x] = (a << 24) | (un((p[x] >> 16) & 0xFF) << 16) | (un((p[x] >> 8) & 0xFF) << 8) | un(p[x] & 0xFF);
        }
    }
    return img;
}

}  // namespace

// Destination values are pixels. Source values come in as pixels too, but Render wants them in the
// picture's own units, so they are converted before any mirroring is worked out.
void stdPicEx2::PaintPictureEx(QPainter* Destination, const Picture& thePicture, float X1, float Y1, float Width1,
                               float Height1, float X2, float Y2, float Width2, float Height2)
{
    if (!Destination || !thePicture || thePicture->Handle() == 0)
        return;
    // Signs on the source side are dropped; only a negative destination width or height mirrors.
    X2 = std::abs(X2), Y2 = std::abs(Y2), Width2 = std::abs(Width2), Height2 = std::abs(Height2);
    const double d = GetScreenDPI();
    const double tpp = 1440.0 / d;  // twips per pixel
    // 1440 / tpp is the screen's dpi again, so a width of 0 becomes the picture's width in pixels.
    if (Width1 == 0)
        Width1 = float(even(thePicture->Width() / 2540.0 * (1440.0 / tpp)));
    if (Height1 == 0)
        Height1 = float(even(thePicture->Height() / 2540.0 * (1440.0 / tpp)));
    // At 96 dpi, 96 source pixels become 2540 units.
    X2 = float(even(X2 * 2540.0 / d)), Y2 = float(even(Y2 * 2540.0 / d));
    Width2 = Width2 != 0 ? float(even(Width2 * 2540.0 / d)) : float(thePicture->Width());
    Height2 = Height2 != 0 ? float(even(Height2 * 2540.0 / d)) : float(thePicture->Height());
    if (Width1 < 0) {
        // The order counts: each origin moves by the signed size before that size changes sign. X1
        // = 100 with Width1 = -50 becomes X1 = 50 with width 50, and the source is read from its
        // right edge backwards.
        X2 += Width2, Width2 = -Width2, X1 += Width1, Width1 = -Width1;
    }
    if (Height1 < 0) {
        Y2 += Height2, Height2 = -Height2, Y1 += Height1, Height1 = -Height1;
    }
    // The source's vertical axis runs upwards, so the top edge is the height less Y2 and the
    // source height is negative. For a whole picture of height H that is H and -H.
    thePicture->Render(Destination, even(X1), even(Y1), even(Width1), even(Height1), even(X2),
                       even(thePicture->Height() - Y2), even(Width2), even(-Height2));
}

// There are three kinds of result: an icon or a bitmap in result with its word, or, when image is
// given and no icon is asked for, a new image in place of the old one. The incoming image is used
// up on the successful paths and when the size is refused.
quint32 stdPicEx2::RasterizePicture(const Picture& pic, Picture& result, zlgdi::Handle& builderImage,
                                    bool& SendToEvents, int& width, int& height, int ManageStyle, bool ReturnAsIcon,
                                    bool BmpAlphaTypeAsPARGB, bool FillTransparency, int& FillTransparencyColor,
                                    zlgdi::Handle* image)
{
    result.reset();
    builderImage = 0;
    int pw = 0, ph = 0;
    if (pic)
        GetImageDimensions(pic, pw, ph);
    // A single missing side is taken from the picture without keeping the proportions: 200 x 0
    // asked of a 100 x 50 picture gives 200 x 50.
    if (width <= 0 && height <= 0)
        width = pw, height = ph;
    else if (height < 1)
        height = ph;
    else if (width < 1)
        width = pw;
    if (image && *image)
        if (const zlgdi::GdipImage* g = zlgdi::GetImage(*image); g && (width <= 0 || height <= 0))
            width = g->image.width(), height = g->image.height();
    // Tested before the canvas is allocated. The image handle is released here too, so the caller
    // is left with no old image to free.
    if (!zlgdi::FitsBudget(width, height)) {
        if (image) {
            zlgdi::GdipDisposeImage(*image);
            *image = 0;
        }
        return 0;
    }

    QImage source;
    bool transparent = false, byRender = false;
    if (image && *image) {
        if (const zlgdi::GdipImage* g = zlgdi::GetImage(*image)) {
            source = g->image;
            transparent = ScanAlphaKind(*image, 0) != 0;
        }
    } else if (pic) {
        const PictureEntry* e = entryOf(pic);
        // The wish for events holds only if the picture's entry has one of the 0x70 bits. The flag
        // is a reference, so the caller learns that it was turned off.
        if (SendToEvents && !(e && (e->info & 0x70u)))
            SendToEvents = false;
        if (!SendToEvents) {
            // Metafiles have no pixels to copy, so they are played onto the canvas at its final
            // size instead of being scaled.
            if (pic->Type() == 2 || pic->Type() == 4) {
                byRender = transparent = true;
            } else if (e && e->resources && zlgdi::GetImage(e->resources->gdipImage)) {
                // The image kept by the engine is preferred to the pixels behind the picture's
                // handle.
                source = zlgdi::GetImage(e->resources->gdipImage)->image;
                transparent = HasTransparency(pic) != 0;
            } else if (pic->Type() == 3) {
                zlgdi::Handle g = 0;
                int cx = 0, cy = 0;
                bool isIcon = true;
                // Only the image in g is wanted. Any picture left in result is dropped at once, so
                // that an early return cannot hand it out as the answer.
                const quint32 w = BuildIconPicture(result, pic->Handle(), g, -2, cx, cy, QByteArray(), isIcon, QPoint());
                result.reset();
                if (!g)
                    return 0;
                source = zlgdi::GetImage(g)->image;
                zlgdi::GdipDisposeImage(g);
                transparent = w & 0x60000000u;
            } else if (pic->Type() == 1) {
                const zlgdi::Bitmap* b = zlgdi::GetBitmap(pic->Handle());
                // Only 32-bit bitmaps can carry alpha, so others skip the scan and are taken as
                // opaque.
                const quint32 verdict = b && b->depth == 32 ? ScanAlphaKind(0, pic->Handle()) : 0;
                if (verdict) {
                    QImage v = b->pixels;
                    // Relabels the bytes without converting them, on a copy, so the bitmap behind
                    // the handle keeps its format. Bit 0x20000000 marks straight alpha; any other
                    // verdict is taken as premultiplied.
                    v.reinterpretAsFormat((verdict & 0x20000000u) ? QImage::Format_ARGB32
                                                                  : QImage::Format_ARGB32_Premultiplied);
                    source = v.convertToFormat(QImage::Format_ARGB32);
                    transparent = true;
                } else {
                    source = pic->PlainImage();
                }
            }
        }
    }
    if (source.isNull() && !byRender && !SendToEvents)
        return 0;

    QImage canvas(width, height, QImage::Format_ARGB32_Premultiplied);
    canvas.fill(byRender ? 0xFFFFFFFFu : 0u);
    if (FillTransparency) {
        // A negative colour names a system colour by its low byte. The resolved colour is written
        // back to the caller.
        if (FillTransparencyColor < 0)
            FillTransparencyColor = GetSysColor(FillTransparencyColor & 0xFF);
        canvas.fill(QColor::fromRgba(OleColorToARGB(FillTransparencyColor)));
        // With the canvas filled nothing can show through, so the result is built as an opaque
        // one.
        transparent = false;
    }
    {
        // The braces end the painter before the canvas is scanned and converted below.
        QPainter p(&canvas);
        if (SendToEvents || byRender) {
            if (byRender && !FillTransparency) {
                // The metafile's own drawing on a transparent canvas: what it
                // touches is opaque, the rest stays clear.
                canvas.fill(0);
                p.setCompositionMode(QPainter::CompositionMode_SourceOver);
            }
            pic->Render(&p, 0, 0, width, height, 0, pic->Height(), pic->Width(), -pic->Height());
        } else {
            p.setRenderHint(QPainter::SmoothPixmapTransform, true);
            p.drawImage(QRect(0, 0, width, height), source, source.rect());
        }
    }
    // What the events draw is not known beforehand, so transparency is read from the finished
    // canvas.
    if (SendToEvents && !byRender)
        transparent = ScanAlphaPixels(canvas.convertToFormat(QImage::Format_ARGB32)) != 0;
    if (image && *image) {
        zlgdi::GdipDisposeImage(*image);
        *image = 0;
    }
    QImage straight = canvas.convertToFormat(QImage::Format_ARGB32);

    if (ReturnAsIcon) {
        zlgdi::Icon icon;
        icon.colour = straight;
        icon.mask = QImage(width, height, QImage::Format_Mono);
        icon.mask.fill(0);
        quint32 word = 0x3000000;
        if (transparent) {
            // The mask has one bit for each pixel, so alpha is cut at the middle: 127 is masked
            // out and 128 is drawn.
            for (int y = 0; y < height; ++y) {
                const QRgb* row = reinterpret_cast<const QRgb*>(straight.constScanLine(y));
                for (int x = 0; x < width; ++x)
                    if (qAlpha(row[x]) < 128)
                        icon.mask.setPixel(x, y, 1);
            }
            word = 0x23000001;
        } else {
            // Going through RGB32 drops the alpha, and coming back sets it to 255 everywhere.
            icon.colour = straight.convertToFormat(QImage::Format_RGB32).convertToFormat(QImage::Format_ARGB32);
        }
        // Must come before the icon is moved into AddIcon, since the kept image is taken from its
        // colour pixels.
        if (ManageStyle == 2) {
            zlgdi::GdipImage g;
            g.image = icon.colour;
            builderImage = zlgdi::AddImage(std::move(g));
        }
        result = PictureFromHandle(zlgdi::AddIcon(std::move(icon)), StdPicture::PICTYPE_ICON);
        return word;
    }
    // The return value is 0 here even on success, so the caller has to look at the image handle.
    // The pixels stay premultiplied.
    if (image) {
        *image = zlgdi::GdipCreateBitmapFromScan0(canvas);
        return 0;
    }
    zlgdi::Bitmap b;
    quint32 word = 0x1000000;
    // The canvas already holds premultiplied values, so only the label changes. The word carries
    // 0x40000000 for premultiplied alpha, where the branch below has 0x20000000 for straight
    // alpha.
    if (transparent && BmpAlphaTypeAsPARGB) {
        b.pixels = canvas;
        b.pixels.reinterpretAsFormat(QImage::Format_ARGB32);
        word = 0x41000001;
    } else if (transparent) {
        QImage pm = canvas;
        pm.reinterpretAsFormat(QImage::Format_ARGB32);
        b.pixels = unpremultiplied(pm);
        word = 0x21000001;
    } else {
        b.pixels = straight;
        // Forces every alpha byte to 255, so no leftover alpha remains in a bitmap reported as
        // opaque.
        for (int y = 0; y < height; ++y) {
            quint32* row = reinterpret_cast<quint32*>(b.pixels.scanLine(y));
            for (int x = 0; x < width; ++x)
                row[x] |= 0xFF000000u;
        }
    }
    result = PictureFromHandle(zlgdi::AddBitmap(std::move(b)), StdPicture::PICTYPE_BITMAP);
    return word;
}

}  // namespace zlimaging
