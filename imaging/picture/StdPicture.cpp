/*
 * Builds bitmap, icon and metafile pictures, draws them and writes them out as file bytes. Sizes
 * are kept in HIMETRIC and worked out once, when the picture is made. Render looks for an engine
 * entry on every call: with one, control goes to the render hook, without one to PlainRender,
 * which replays the metafile bytes or draws the image from PlainImage. The destructor takes the
 * picture out of the engine before it frees a bitmap or icon handle.
 */
#include "imaging/picture/StdPicture.h"

#include "imaging/picture/PictureEngine.h"
#include "imaging/picture/RenderHook.h"

#include <QBuffer>
#include <QGuiApplication>
#include <QImageWriter>
#include <QPainter>
#include <QScreen>
#include <QtEndian>

#include <cmath>

namespace zlimaging {

// The cast gives null both when no application exists and when it is a plain QCoreApplication, so
// the screen is asked only under a GUI application.
int ScreenDpi()
{
    if (qobject_cast<QGuiApplication*>(QCoreApplication::instance()) && QGuiApplication::primaryScreen())
        return int(std::lrint(QGuiApplication::primaryScreen()->logicalDotsPerInchX()));
    return 96;
}

// One inch is 2540 HIMETRIC. At 96 dpi, 100 pixels give 2645.83, kept as 2646; PixelsFromHimetric
// turns that into 100.006 and so back into 100. A dpi of zero or below counts as 96, which also
// avoids a division by zero.
int HimetricFromPixels(int pixels, int dpi)
{
    return int(std::lrint(double(pixels) * 2540.0 / double(dpi > 0 ? dpi : 96)));
}

int PixelsFromHimetric(int himetric, int dpi)
{
    return int(std::lrint(double(himetric) * double(dpi > 0 ? dpi : 96) / 2540.0));
}

Picture StdPicture::Empty()
{
    // The constructor is private, so std::make_shared could not reach it.
    return Picture(new StdPicture());
}

// Ownership passes only on success: a null result leaves the handle undeleted and still the
// caller's, while a returned picture deletes it in its destructor.
Picture StdPicture::FromHandle(zlgdi::Handle handle, short type)
{
    QSize size;
    if (type == PICTYPE_BITMAP) {
        const zlgdi::Bitmap* b = zlgdi::GetBitmap(handle);
        if (!b)
            return nullptr;
        size = b->pixels.size();
    } else if (type == PICTYPE_ICON) {
        const zlgdi::Icon* i = zlgdi::GetIcon(handle);
        if (!i)
            return nullptr;
        size = i->colour.size();
    } else {
        return nullptr;
    }
    Picture p(new StdPicture());
    p->type_ = type;
    p->handle_ = handle;
    const int dpi = ScreenDpi();
    p->width_ = HimetricFromPixels(size.width(), dpi);
    p->height_ = HimetricFromPixels(size.height(), dpi);
    return p;
}

Picture StdPicture::FromMetafile(const QByteArray& bytes, int widthHimetric, int heightHimetric, short type)
{
    // The bytes are not examined here; only the type is checked, and the caller supplies the size.
    if (type != PICTYPE_METAFILE && type != PICTYPE_ENHMETAFILE)
        return nullptr;
    Picture p(new StdPicture());
    p->type_ = type;
    p->metafile_ = bytes;
    // Any nonzero value gets past the handle test in PlainRender. It is never passed to
    // DeleteObject, because the destructor frees only bitmap and icon handles.
    p->handle_ = 1;  // a metafile picture has a handle of its own
    p->width_ = widthHimetric;
    p->height_ = heightHimetric;
    return p;
}

StdPicture::~StdPicture()
{
    // The engine finds entries by this object's address, so the entry has to go before the address
    // can be reused by another picture.
    if (PictureEngine* e = PictureEngine::Attach())
        e->Remove(this);
    if (type_ == PICTYPE_BITMAP || type_ == PICTYPE_ICON)
        zlgdi::DeleteObject(handle_);
}

int StdPicture::PlainAttributes() const
{
    switch (type_) {
    case PICTYPE_METAFILE:
    case PICTYPE_ENHMETAFILE:
        return PICTURE_SCALABLE | PICTURE_TRANSPARENT;
    case PICTYPE_ICON:
        return PICTURE_TRANSPARENT;
    default:
        return 0;
    }
}

int StdPicture::Attributes() const
{
    int a = PlainAttributes();
    // An entry can only add transparency, never take it away: a managed bitmap with bit 0 set
    // reports 2 instead of 0.
    if (PictureEngine* e = PictureEngine::Attach())
        if (const PictureEntry* entry = e->Find(this))
            if ((entry->info & 1u) || (entry->info & 0x60000000u))
                a |= PICTURE_TRANSPARENT;
    return a;
}

QImage StdPicture::PlainImage() const
{
    if (type_ == PICTYPE_BITMAP) {
        // RGB32 ignores alpha, which is what makes a bitmap draw opaque.
        if (const zlgdi::Bitmap* b = zlgdi::GetBitmap(handle_))
            return b->pixels.convertToFormat(QImage::Format_RGB32);
    } else if (type_ == PICTYPE_ICON) {
        if (const zlgdi::Icon* i = zlgdi::GetIcon(handle_))
            return i->colour;
    }
    return QImage();
}

long StdPicture::Render(QPainter* p, int x, int y, int cx, int cy, int xSrc, int ySrc, int cxSrc, int cySrc)
{
    if (PictureEngine* e = PictureEngine::Attach())
        if (PictureEntry* entry = e->Find(this))
            return RenderHook::Render(*this, *entry, e->Dpi(), p, x, y, cx, cy, xSrc, ySrc, cxSrc, cySrc);
    return PlainRender(p, x, y, cx, cy, xSrc, ySrc, cxSrc, cySrc);
}

long StdPicture::PlainRender(QPainter* p, int x, int y, int cx, int cy, int xSrc, int ySrc, int cxSrc, int cySrc) const
{
    // This test comes before the size check, so an empty picture or a null painter reports success
    // even with zero sizes.
    if (!p || handle_ == 0)
        return S_OK;
    if (cx == 0 || cy == 0 || cxSrc == 0 || cySrc == 0)
        return CTL_E_INVALIDPROPERTYVALUE;
    if (type_ == PICTYPE_METAFILE || type_ == PICTYPE_ENHMETAFILE) {
        // The source rectangle is not used for a metafile: the whole of it is fitted to the
        // destination. The source sizes must still be nonzero to get this far.
        RenderHook::DrawMetafile(p, metafile_, QRect(x, y, cx, cy));
        return S_OK;
    }
    const QImage img = PlainImage();
    if (img.isNull())
        return S_OK;
    RenderHook::DrawImage(p, img, x, y, cx, cy, RenderHook::SourcePixels(xSrc, ySrc, cxSrc, cySrc, height_, ScreenDpi()),
                          Qt::FastTransformation);
    return S_OK;
}

bool StdPicture::SaveAsFile(QByteArray& out) const
{
    // Cleared first, so a false result does not leave the caller with bytes from an earlier call.
    out.clear();
    if (KeepOriginalFormat && !OriginalBytes.isEmpty()) {
        out = OriginalBytes;
        return true;
    }
    if (type_ == PICTYPE_METAFILE || type_ == PICTYPE_ENHMETAFILE) {
        out = metafile_;
        return !out.isEmpty();
    }
    QImage img;
    if (type_ == PICTYPE_BITMAP) {
        // Only a bitmap recorded as 32 bits deep keeps its pixel format; other depths are written
        // as 24-bit colour, so a palette is not preserved.
        if (const zlgdi::Bitmap* b = zlgdi::GetBitmap(handle_))
            img = b->depth == 32 ? b->pixels : b->pixels.convertToFormat(QImage::Format_RGB888);
    } else if (type_ == PICTYPE_ICON) {
        img = PlainImage();
    }
    if (img.isNull())
        return false;
    QBuffer buf(&out);
    buf.open(QIODevice::WriteOnly);
    QImageWriter w(&buf, type_ == PICTYPE_ICON ? "ico" : "bmp");
    return w.write(img) && !out.isEmpty();
}

}  // namespace zlimaging
