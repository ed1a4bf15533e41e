// JPEG pictures (turned or mirrored as their EXIF orientation says when the
// engine draws them, style 2) and metafiles: placeable Windows metafiles and
// enhanced metafiles through the system loader, which keeps their bytes; an
// enhanced metafile the system loader refuses becomes a placeable Windows
// metafile whose box has the screen's shape.
#include "imaging/picture/stdPicEx2.h"
#include "imaging/readers/EnhMetafile.h"

#include <QGuiApplication>
#include <QScreen>

namespace zlimaging {

namespace {

// Cases 5 to 8 swap width and height. In 5 the turn followed by the horizontal mirror moves pixel
// (x, y) to (y, x); mirroring before turning would give the result of case 7 instead.
QImage oriented(const QImage& img, int orientation)
{
    QTransform r90;
    r90.rotate(90);
    switch (orientation) {
    case 2: return img.mirrored(true, false);
    case 3: return img.mirrored(true, true);
    case 4: return img.mirrored(false, true);
    case 5: return img.transformed(r90).mirrored(true, false);
    case 6: return img.transformed(r90);
    case 7: return img.transformed(r90).mirrored(false, true);
    case 8: {
        QTransform r270;
        r270.rotate(270);
        return img.transformed(r270);
    }
    default: return img;
    }
}

// Matches the cases of oriented: 1 and values out of range leave the picture as it is.
bool turns(int orientation) { return orientation >= 2 && orientation <= 8; }

// Without a GUI application or a screen there is nothing to ask, so a 4:3 shape stands in.
QSize screenPixels()
{
    if (qobject_cast<QGuiApplication*>(QCoreApplication::instance()) && QGuiApplication::primaryScreen())
        return QGuiApplication::primaryScreen()->size();
    return QSize(1024, 768);
}

}  // namespace

Picture stdPicEx2::MakeJpegPicture(const std::shared_ptr<const QByteArray>& src, zlgdi::Handle& image, LoadArgs& a)
{
    if (a.ManageStyle == -1) {
        a.ManageStyle = 2;
        a.KeepOriginalFormat = false;
    }
    // This points into the image behind the handle, so everything needed from it is read before
    // the handle is disposed of.
    zlgdi::GdipImage* g = zlgdi::GetImage(image);
    PicProps props;
    // The host is told the stored size, before any turning; a JPEG of 400 x 300 with orientation 6
    // is announced as 400 x 300 and comes out as 300 x 400 in style 2.
    props.at(0, 1) = g->image.width(), props.at(1, 1) = g->image.height();
    props.at(2, 1) = turns(g->exifOrientation) ? -1 : 0;
    const int saveFill = a.TransparencyFillColor;
    // The event sees -1 here, and the caller's colour is put back whether or not the host agrees
    // to the load.
    a.TransparencyFillColor = -1;
    const bool go = raisePreLoad(6, props, a);
    a.TransparencyFillColor = saveFill;
    if (!go) {
        zlgdi::GdipDisposeImage(image);
        return nullptr;
    }
    if (a.ManageStyle < 0 || a.ManageStyle > 3)
        a.ManageStyle = 2;
    Picture pic;
    quint32 info = 0x6000000;
    // The turned pixels no longer come from the file as it stands, so bit 0x400 is set to have the
    // source bytes handed to the engine beside them.
    if (a.ManageStyle == 2 && turns(g->exifOrientation)) {
        zlgdi::Bitmap b;
        b.pixels = oriented(g->image, g->exifOrientation).convertToFormat(QImage::Format_RGB32);
        b.depth = 24;
        pic = PictureFromHandle(zlgdi::AddBitmap(std::move(b)), StdPicture::PICTYPE_BITMAP);
        info = 0x6000400;
    }
    if (!pic) {
        pic = PictureFromStream(*src, a.KeepOriginalFormat, &g->image);
        if (!pic) {
            zlgdi::Handle dib = 0;
            // Last resort when the stream gives no picture: the decoded image is drawn on opaque
            // white.
            if (RenderToDib(image, dib, 0xFFFFFFFFu) != 0 || !dib) {
                zlgdi::GdipDisposeImage(image);
                return nullptr;
            }
            pic = PictureFromHandle(dib, StdPicture::PICTYPE_BITMAP);
            if (a.KeepOriginalFormat)
                info = 0x6000400;
            else if (a.ManageStyle == 0) {
                zlgdi::GdipDisposeImage(image);
                return pic;
            }
        }
    }
    zlgdi::GdipDisposeImage(image);
    image = 0;
    if (!a.KeepOriginalFormat)
        return FinishBitmapPicture(pic, a.ManageStyle, nullptr, 0x1000000, false);
    std::shared_ptr<const QByteArray> handed;
    // Kept bytes need an engine entry to hold them, so style 0 is raised to 1 here.
    if (info & 0x400u) {
        if (a.ManageStyle == 0)
            a.ManageStyle = 1;
        handed = src;
    }
    if (a.ManageStyle == 0)
        return pic;
    if (a.ManageStyle == 2)
        info += 0x300;
    // Style 0 must have left by now, or the subtraction would wrap. A turned JPEG in style 2 gives
    // 0x6000400 + 0x300 + 0x1000 = 0x6001700.
    ManagePicture(pic, info + quint32(a.ManageStyle - 1) * 4096u, 0, handed);
    return pic;
}

Picture stdPicEx2::MakeMetafilePicture(const std::shared_ptr<const QByteArray>& src, zlgdi::Handle& image, int type,
                                       LoadArgs& a)
{
    Picture pic = PictureFromStream(*src, true);
    PicProps props;
    quint32 info = 0;
    if (!pic) {
        if (type != 4) {
            zlgdi::GdipDisposeImage(image);
            image = 0;
            return nullptr;  // a metafile without placeable header
        }
        type = 2;
        // Disposes of the image and zeroes the handle on every path, so the failure return below
        // has nothing left to release.
        ConvertEmfToWmf(pic, image);
        if (!pic)
            return nullptr;
        props.at(2, 1) = 1;
        info = 0x400;  // the engine keeps the enhanced metafile's bytes
    }
    zlgdi::GdipDisposeImage(image);
    image = 0;
    // Metafiles have no style 2: it becomes 1, and -1 becomes 0. The same step for 2 is repeated
    // after the event, since the style is read again there.
    if (a.ManageStyle == -1)
        a.ManageStyle = 0;
    else if (a.ManageStyle == 2)
        a.ManageStyle = 1;
    // The caller's wish is replaced: true for a metafile loaded as it is, false for a converted
    // one. Unless the flag is true after the event, info is cleared and the source bytes are not
    // handed over.
    a.KeepOriginalFormat = props.at(2, 1) == 0;
    int w = 0, h = 0;
    GetImageDimensions(pic, w, h, 96, 96);
    props.at(0, 1) = w, props.at(1, 1) = h;
    const int saveFill = a.TransparencyFillColor;
    a.TransparencyFillColor = -1;
    const bool go = raisePreLoad(type, props, a);
    a.TransparencyFillColor = saveFill;
    if (!go)
        return nullptr;
    if (a.ManageStyle >= 0 && a.ManageStyle <= 3) {
        if (a.ManageStyle == 2)
            a.ManageStyle = 1;
        if (!a.KeepOriginalFormat)
            info = 0;
    } else {
        a.ManageStyle = 0;
        info = 0;
    }
    std::shared_ptr<const QByteArray> handed;
    if (info & 0x400u)
        handed = src;
    info += quint32(type) * 0x1000000u;
    if (a.ManageStyle == 0)
        return pic;
    ManagePicture(pic, info + quint32(a.ManageStyle - 1) * 4096u, 0, handed);
    return pic;
}

// On failure pic stays empty. The image is consumed either way, which is why the metafile's bytes
// are taken before it is disposed of.
void stdPicEx2::ConvertEmfToWmf(Picture& pic, zlgdi::Handle& image)
{
    pic = nullptr;
    const zlgdi::GdipImage* g = zlgdi::GetImage(image);
    const QByteArray emf = g ? g->metafile : QByteArray();
    zlgdi::GdipDisposeImage(image);
    image = 0;
    // At 96 dpi a pixel is 15 twips, so a box 14400 twips wide makes a window of 960 pixels.
    const double twipsPerPixel = 1440.0 / ScreenDpi();
    const QSize box = EnhMetafile::PlaceableBox(screenPixels(), twipsPerPixel, twipsPerPixel);
    // The placeable header stores its box as signed 16-bit numbers, so a larger side could not be
    // written.
    if (box.isEmpty() || box.width() > 0x7FFF || box.height() > 0x7FFF)
        return;
    const QSize window(int(std::lrint(box.width() / twipsPerPixel)), int(std::lrint(box.height() / twipsPerPixel)));
    const QByteArray bits = EnhMetafile::EmfToWmfBits(emf, window);
    if (bits.isEmpty())
        return;
    pic = PictureFromStream(EnhMetafile::PlaceableHeader(box.width(), box.height()) + bits, false);
}

}  // namespace zlimaging
