/*
 * Draws a picture either as an image through QPainter or through the picture's own PlainRender,
 * with host callbacks around it. Render takes a snapshot of the info word, chooses the path,
 * raises the pre-render event, draws, then raises the post-render event. Handlers may move the
 * target rectangle, supply another painter, or remove the picture's entry, so the entry is looked
 * up afresh around each event.
 */
#include "imaging/picture/RenderHook.h"

#include "imaging/gdi/GdiObjects.h"
#include "imaging/picture/PictureEngine.h"
#include "imaging/picture/StdPicture.h"
#include "imaging/picture/stdPicEx2.h"
#include "imaging/readers/MetafileRenderer.h"

#include <QPainter>

#include <cmath>

namespace zlimaging::RenderHook {

namespace {

// Bits of PictureEntry::info. Bits 8 and 9 are not named here; Render reads them as a quality from
// 0 to 3.
enum : quint32 {
    kKeptImage = 1u << 1,
    kAttributes = 1u << 2,
    kForceGdiplus = 1u << 3,
    kPreRender = 1u << 4,
    kPostRender = 1u << 5,
    kPixelValues = 1u << 6,
    kInCallback = 1u << 7,
    kGdiplusDraws = 1u << 12,
    kOwnerDrawn = 1u << 13,
};

struct Call {
    Picture keep;  // a handler dropping the last reference cannot free the picture mid-call
    QString key;
    QPointer<stdPicEx2> owner;
    // Copied once at the start, so a handler that changes the entry does not alter the pass under
    // way.
    quint32 info = 0;
};

// Gives null when there is no engine or the picture is not managed, and both can become true
// during a callback.
PictureEntry* entryOf(const StdPicture* pic)
{
    PictureEngine* e = PictureEngine::Attach();
    return e ? e->Find(pic) : nullptr;
}

// One callback, guarded by bit 7 so that a handler painting the same picture
// draws it without events.
bool runCallback(Call& c, bool pre, QPainter* hdc, QRect& dst, const QRect& srcPx, const int himetric[4],
                 zlgdi::Handle image, QPainter*& buffer, bool& ignore, bool& skip)
{
    PictureEntry* e = entryOf(c.keep.get());
    if (!e || !e->callbacks || !e->callbacks->owner || (e->info & kInCallback))
        return false;
    e->info |= kInCallback;
    // The source rectangle is reported in pixels for these two modes, otherwise in the units
    // Render was given. An owner-drawn picture reports a source height of 0.
    const bool pixels = (c.info & kPixelValues) || (c.info & kOwnerDrawn);
    int sx = pixels ? srcPx.x() : himetric[0];
    int sy = pixels ? srcPx.y() : himetric[1];
    int sw = pixels ? srcPx.width() : himetric[2];
    int sh = (c.info & kOwnerDrawn) ? 0 : (pixels ? srcPx.height() : himetric[3]);
    int x = dst.x(), y = dst.y(), w = dst.width(), h = dst.height();
    // The owner and key are copied because the handler may remove the entry that holds them.
    QPointer<stdPicEx2> owner = e->callbacks->owner;
    const QString key = e->callbacks->key;
    owner->RaiseRenderEvent(pre, key, c.keep, hdc, x, y, w, h, sx, sy, sw, sh, image, buffer, ignore, skip);
    // Takes up whatever position and size the handler left in its arguments.
    dst = QRect(x, y, w, h);
    // Looked up again, as the earlier pointer may be dangling by now.
    if (PictureEntry* again = entryOf(c.keep.get()))
        again->info &= ~kInCallback;
    return true;
}

}  // namespace

int MulDiv(int a, int b, int c)
{
    if (c == 0)
        return -1;
    // The product is formed as a double, so it cannot overflow an int: 1000 * 96 / 2540 = 37.8
    // gives 38.
    return int(std::lrint(double(a) * double(b) / double(c)));
}

QRect SourcePixels(int xSrc, int ySrc, int cxSrc, int cySrc, int heightHimetric, int dpi)
{
    // Source y is measured upwards from the bottom, so it is flipped here. With a height of 2540
    // at 96 dpi, ySrc 2540 and cySrc -2540 give y 0 and height 96, while ySrc 0 and cySrc 2540
    // give y 96 and height -96, an upside-down image.
    return QRect(MulDiv(xSrc, dpi, 2540), MulDiv(heightHimetric - ySrc, dpi, 2540), MulDiv(cxSrc, dpi, 2540),
                 -MulDiv(cySrc, dpi, 2540));
}

void DrawImage(QPainter* p, const QImage& img, int x, int y, int cx, int cy, QRect src, Qt::TransformationMode mode)
{
    if (!p || img.isNull() || cx == 0 || cy == 0 || src.width() == 0 || src.height() == 0)
        return;
    // Mirrors only when exactly one of the two sizes is negative; two negatives cancel out.
    const bool flipX = (cx < 0) != (src.width() < 0);
    const bool flipY = (cy < 0) != (src.height() < 0);
    QRect s = src.normalized();
    // QRect counts its right and bottom edges as inclusive, so negative sides are worked out by
    // hand: y 96 with height -96 becomes rows 0 to 95.
    if (src.width() < 0)
        s.setLeft(src.x() + src.width()), s.setWidth(-src.width());
    if (src.height() < 0)
        s.setTop(src.y() + src.height()), s.setHeight(-src.height());
    // A negative size extends left or up from the given point: x 100 with cx -40 covers 60 to 100.
    QRect d(cx < 0 ? x + cx : x, cy < 0 ? y + cy : y, std::abs(cx), std::abs(cy));
    QImage part = img.copy(s);
    if (flipX || flipY)
        part = part.mirrored(flipX, flipY);
    p->save();
    p->setRenderHint(QPainter::SmoothPixmapTransform, mode == Qt::SmoothTransformation);
    p->drawImage(d, part, part.rect());
    p->restore();
}

void DrawMetafile(QPainter* p, const QByteArray& wmf, const QRect& dst)
{
    if (!p || wmf.isEmpty() || dst.isEmpty())
        return;
    const QImage img = MetafileRenderer::Render(wmf, dst.size());
    if (!img.isNull())
        p->drawImage(dst, img);
}

long Render(StdPicture& pic, PictureEntry& entry, int dpi, QPainter* hdc, int x, int y, int cx, int cy, int xSrc,
            int ySrc, int cxSrc, int cySrc)
{
    if (cxSrc == 0 || cySrc == 0 || cx == 0 || cy == 0)
        return StdPicture::CTL_E_INVALIDPROPERTYVALUE;
    Call c;
    // Keeps the picture alive until Render returns, even if a handler drops the last other
    // reference.
    c.keep = pic.weak_from_this().lock();
    c.info = entry.info;
    const QRect srcPx = SourcePixels(xSrc, ySrc, cxSrc, cySrc, pic.Height(), dpi);
    const int himetric[4] = {xSrc, ySrc, cxSrc, cySrc};
    QRect dst(x, y, cx, cy);
    QPainter* buffer = hdc;
    bool ignore = true, skip = false;
    const bool hasCallbacks = entry.callbacks && entry.callbacks->owner;

    // Only the handler paints such a picture; without callbacks nothing is drawn and the call
    // still succeeds.
    if (c.info & kOwnerDrawn) {
        if (hasCallbacks)
            runCallback(c, true, hdc, dst, srcPx, himetric, 0, buffer, ignore, skip);
        return StdPicture::S_OK;
    }
    if (pic.Handle() == 0)
        return StdPicture::S_OK;

    const int quality = int((c.info >> 8) & 3);
    // Equal sizes with opposite signs are a mirror image, not scaling.
    const bool scaling = !((srcPx.width() == cx || srcPx.width() == -cx) && (srcPx.height() == cy || srcPx.height() == -cy));
    // The image path is taken for a kept image, attributes or the force bit, or when a quality is
    // set, GDI+ drawing is on and the size changes.
    bool viaGdiplus = (c.info & (kKeptImage | kAttributes | kForceGdiplus)) ||
                      (quality && (c.info & (kGdiplusDraws | kOwnerDrawn)) && scaling);
    QImage image;
    zlgdi::Handle imageHandle = 0;
    if (viaGdiplus) {
        if ((c.info & kKeptImage) && entry.resources) {
            if (const zlgdi::GdipImage* g = zlgdi::GetImage(entry.resources->gdipImage)) {
                image = g->image;
                imageHandle = entry.resources->gdipImage;
            }
        }
        // Falls back to the picture's own pixels, and if there are none to the plain path.
        if (image.isNull())
            image = pic.PlainImage();
        if (image.isNull())
            viaGdiplus = false;
    }
    // The matrix is copied before any event, because a handler may remove the entry; from the
    // first callback on, the entry reference must not be used.
    std::array<float, 25> matrix{};
    const bool withAttributes = (c.info & kAttributes) && entry.resources &&
                                zlgdi::GetAttributes(entry.resources->attributes);
    if (withAttributes)
        matrix = zlgdi::GetAttributes(entry.resources->attributes)->matrix;

    if ((c.info & kPreRender) && hasCallbacks) {
        runCallback(c, true, hdc, dst, srcPx, himetric, imageHandle, buffer, ignore, skip);
        // A handler's skip request counts only when the info word has the GDI+ drawing bit.
        if ((c.info & (kGdiplusDraws | kOwnerDrawn)) && skip)
            return StdPicture::S_OK;
        if (!buffer)
            buffer = hdc;
    }
    // True when the handler supplied its own painter and left ignore at its initial true.
    const bool ownBuffer = buffer != hdc && ignore;
    long result = StdPicture::S_OK;
    if (viaGdiplus) {
        if (!buffer)
            return StdPicture::E_FAIL;
        buffer->save();
        // Clips to the caller's rectangle, even if the handler moved dst; a handler's own buffer
        // is not clipped.
        if (buffer == hdc)
            buffer->setClipRect(QRect(x, y, cx, cy).normalized(), Qt::IntersectClip);
        // Changes made by the graphics event hold for this one drawing; the post-render event sees
        // the rectangle as it was before.
        QRect kept = dst;
        if (hasCallbacks && (c.info & (kPreRender | kPostRender))) {
            QPainter* g = buffer;
            int gx = dst.x(), gy = dst.y(), gw = dst.width(), gh = dst.height();
            if (PictureEntry* e = entryOf(c.keep.get()); e && e->callbacks && e->callbacks->owner && !(e->info & kInCallback)) {
                e->info |= kInCallback;
                e->callbacks->owner->RaiseGraphicsEvent(e->callbacks->key, g, gx, gy, gw, gh, c.keep, imageHandle);
                if (PictureEntry* again = entryOf(c.keep.get()))
                    again->info &= ~kInCallback;
                dst = QRect(gx, gy, gw, gh);
            }
        }
        const QImage drawn = withAttributes ? zlgdi::ApplyColorMatrix(image, matrix) : image;
        // Quality 1 draws without smoothing, every other value with it.
        DrawImage(buffer, drawn, dst.x(), dst.y(), dst.width(), dst.height(), srcPx,
                  quality == 1 ? Qt::FastTransformation : Qt::SmoothTransformation);
        buffer->restore();
        dst = kept;
    } else {
        result = pic.PlainRender(buffer, dst.x(), dst.y(), dst.width(), dst.height(), xSrc, ySrc, cxSrc, cySrc);
    }
    if (result == StdPicture::S_OK && (c.info & kPostRender) && hasCallbacks) {
        // dst may describe a place inside the handler's buffer, so the post-render event gets the
        // caller's rectangle back.
        if (ownBuffer)
            dst = QRect(x, y, cx, cy);
        // Copies, since what the handler writes to them after drawing has no effect.
        bool dummyIgnore = ignore, dummySkip = false;
        runCallback(c, false, hdc, dst, srcPx, himetric, imageHandle, buffer, dummyIgnore, dummySkip);
    }
    return result;
}

}  // namespace zlimaging::RenderHook
