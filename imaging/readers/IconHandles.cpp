// Handles into pictures: a bitmap handle (kept, or copied into a section),
// an icon or cursor handle, or an icon resource image; for drawing through
// the decoder side, a 32-bit image with the same pixels and transparency
// (the alpha channel where it is usable, else the AND mask).
#include "imaging/picture/stdPicEx2.h"

#include <QtEndian>

namespace zlimaging {

namespace {

// The AND mask merged into colour rows without usable alpha: a clear bit is
// opaque, a set bit transparent, except white under a set bit of a 1-bit
// image, which shows black.
quint32 mergeMask(QImage& colour, const QImage& mask, int depth)
{
    quint32 word = 0;
    for (int y = 0; y < colour.height(); ++y) {
        quint32* p = reinterpret_cast<quint32*>(colour.scanLine(y));
        for (int x = 0; x < colour.width(); ++x) {
            // A missing mask, or a pixel beyond its edges, counts as a clear bit and so comes out
            // opaque.
            const bool set = !mask.isNull() && y < mask.height() && x < mask.width() && mask.pixelIndex(x, y) == 1;
            if (!set) {
                p[x] |= 0xFF000000u;
            } else if (depth == 1 && (p[x] & 0xFFFFFFu) == 0xFFFFFFu) {
                p[x] = 0xFF000000u;
            } else {
                p[x] &= 0x00FFFFFFu;
                // Bit 29 reports that at least one pixel became transparent; an image left fully
                // opaque returns 0.
                word |= 0x20000000u;
            }
        }
    }
    return word;
}

}  // namespace

// Returns 0 only when the handle is no bitmap. A failed copy still returns 0x1000000 with pic
// null, so callers that ask for a copy must test pic. On success h is replaced by the copy's
// handle.
quint32 stdPicEx2::PictureFromBitmapHandle(zlgdi::Handle& h, Picture& pic, bool alphaCheck, bool keep)
{
    pic.reset();
    zlgdi::BitmapInfo info;
    if (!zlgdi::GetObject(h, info))
        return 0;
    if (keep) {
        pic = PictureFromHandle(h, StdPicture::PICTYPE_BITMAP);
        return 0x1000000;
    }
    const zlgdi::Handle copy = zlgdi::CopyImageAsDib(h);
    if (!copy)
        return 0x1000000;
    h = copy;
    pic = PictureFromHandle(copy, StdPicture::PICTYPE_BITMAP);
    if (alphaCheck && info.bitsPixel == 32)
        return ScanAlphaKind(0, copy) + 0x1000000;
    return 0x1000000;
}

Picture stdPicEx2::WrapImageHandleToStdPicture(zlgdi::Handle hHandle)
{
    if (hHandle == 0)
        return nullptr;
    Picture pic;
    zlgdi::Handle h = hHandle;
    // The zero result serves as the type test: what is not a bitmap is tried as an icon or cursor.
    // Both routes wrap the handle itself, without a copy.
    if (PictureFromBitmapHandle(h, pic, false, true) != 0)
        return pic;
    zlgdi::Handle image = 0;
    int cx = 0, cy = 0;
    bool isIcon = true;
    if (BuildIconPicture(pic, hHandle, image, -1, cx, cy, QByteArray(), isIcon, QPoint()) == 0)
        return nullptr;
    return pic;
}

// For an icon handle, mode -1 wraps it as it is. For either source, -2 makes only the decoded
// image, 2 makes picture and image, and other modes make only a picture. The result has 3 (icon)
// or 5 (cursor) in its top byte, or is 0 on failure.
quint32 stdPicEx2::BuildIconPicture(Picture& pic, zlgdi::Handle icon, zlgdi::Handle& gdip, int mode, int& cx, int& cy,
                                    const QByteArray& image, bool& isIcon, QPoint hotspot)
{
    gdip = 0;
    // One unusable side drops the whole size request: 32 by 0 becomes 0 by 0.
    if (cx < 1 || cy < 1)
        cx = cy = 0;
    quint32 word = 0;
    QImage colour, mask;
    int depth = 32;
    if (icon) {
        zlgdi::IconInfo info;
        if (!zlgdi::GetIconInfo(icon, info))
            return 0;
        // Only the icon-or-cursor flag is needed, and the bitmaps GetIconInfo hands out belong to
        // the caller, so they would leak if not deleted here.
        zlgdi::DeleteObject(info.colour);
        zlgdi::DeleteObject(info.mask);
        isIcon = info.isIcon;
        word = (isIcon ? 3u : 5u) << 24;
        if (mode == -1) {
            pic = PictureFromHandle(icon, StdPicture::PICTYPE_ICON);
            return word;
        }
        if (mode != -2) {
            const zlgdi::Handle copy = zlgdi::CopyIcon(icon, cx, cy);
            if (!copy)
                return 0;
            pic = PictureFromHandle(copy, StdPicture::PICTYPE_ICON);
            if (mode != 2)
                return word;
        }
        const zlgdi::Icon* i = zlgdi::GetIcon(icon);
        colour = i->colour;
        mask = i->mask;
        depth = i->depth;
    } else {
        word = (isIcon ? 3u : 5u) << 24;
        if (image.isEmpty())
            return 0;
        if (mode != -2) {
            QByteArray res = image;
            if (!isIcon) {
                // A cursor resource starts with its hotspot as two little-endian words, ahead of
                // the image. Hotspot (5, 9) gives the bytes 05 00 09 00.
                QByteArray hot(4, '\0');
                qToLittleEndian<quint16>(quint16(hotspot.x()), hot.data());
                qToLittleEndian<quint16>(quint16(hotspot.y() & 0x7FFF), hot.data() + 2);
                res = hot + image;
            }
            const zlgdi::Handle h = zlgdi::CreateIconFromResourceEx(res, isIcon, cx, cy);
            if (!h)
                return 0;
            pic = PictureFromHandle(h, StdPicture::PICTYPE_ICON);
            if (mode != 2)
                return word;
        }
        // The result is not 0 even though gdip is, so a caller that wants the decoded image must
        // test gdip as well.
        if (!zlgdi::DecodeIconImage(image, colour, mask, depth))
            return word;
    }
    // mergeMask writes the rows as 32-bit words, so the conversion must come first. The mask
    // counts only when the alpha scan set neither bit 29 nor bit 30; an icon with masked-out
    // pixels then ends as 0x23000001.
    colour = colour.convertToFormat(QImage::Format_ARGB32);
    if (depth == 32)
        word += ScanAlphaPixels(colour);
    if (!(word & 0x60000000u))
        word |= mergeMask(colour, mask, depth);
    if (word & 0x60000000u)
        word |= 1u;
    zlgdi::GdipImage g;
    g.image = colour;
    g.rawFormat = isIcon ? 3 : 0;
    if (pic) {
        int w = 0, h = 0;
        // The picture may have been made at another size than the decoded pixels. The image is
        // scaled to match it, unless that size exceeds the budget, and cx and cy report the
        // picture's size.
        GetImageDimensions(pic, w, h);
        cx = w, cy = h;
        if (w > 0 && h > 0 && QSize(w, h) != colour.size() && zlgdi::FitsBudget(w, h))
            g.image = colour.scaled(w, h, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    }
    // The new handle passes to the caller, who has to register or dispose it.
    gdip = zlgdi::AddImage(std::move(g));
    return word;
}

}  // namespace zlimaging
