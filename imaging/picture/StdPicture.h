// The ordinary picture object that picture-holding controls show: a type
// (0 none, 1 bitmap, 2 metafile, 3 icon, 4 enhanced metafile), the handle it
// owns, its size in HIMETRIC (0.01 mm), its attributes and its own drawing.
// A managed picture is one the picture engine keeps an entry for: its
// drawing, its attributes and its end ask the engine first. A picture with
// KeepOriginalFormat holds the file bytes it was loaded from.
#pragma once

#include "imaging/gdi/GdiObjects.h"

#include <QByteArray>
#include <QImage>
#include <QMetaType>
#include <memory>

class QPainter;

namespace zlimaging {

class StdPicture;
using Picture = std::shared_ptr<StdPicture>;

class StdPicture : public std::enable_shared_from_this<StdPicture> {
public:
    enum : int { PICTURE_SCALABLE = 1, PICTURE_TRANSPARENT = 2 };
    enum : short { PICTYPE_NONE = 0, PICTYPE_BITMAP = 1, PICTYPE_METAFILE = 2, PICTYPE_ICON = 3, PICTYPE_ENHMETAFILE = 4 };
    // HRESULTs of Render
    static constexpr long S_OK = 0;
    static constexpr long E_FAIL = long(0x80004005u);
    static constexpr long CTL_E_INVALIDPROPERTYVALUE = long(0x800A017Cu);

    // A new picture without an image (the empty picture of a blank source).
    static Picture Empty();
    // A picture that owns the bitmap or icon handle; its size from the pixels
    // at the screen resolution.
    static Picture FromHandle(zlgdi::Handle handle, short type);
    // A metafile picture over placeable metafile bytes (type 2) or enhanced
    // metafile bytes (type 4); the size from the box or the frame.
    static Picture FromMetafile(const QByteArray& bytes, int widthHimetric, int heightHimetric,
                                short type = PICTYPE_METAFILE);

    ~StdPicture();
    StdPicture(const StdPicture&) = delete;
    StdPicture& operator=(const StdPicture&) = delete;

    short Type() const { return type_; }
    zlgdi::Handle Handle() const { return handle_; }
    int Width() const { return width_; }
    int Height() const { return height_; }
    int Attributes() const;           // through the engine for a managed picture
    int PlainAttributes() const;

    bool KeepOriginalFormat = false;  // the picture holds its file bytes
    QByteArray OriginalBytes;         // those bytes
    const QByteArray& MetafileBytes() const { return metafile_; }

    // Draws into the painter: destination x, y, cx, cy in device pixels,
    // source in HIMETRIC counted from the bottom edge (height negative).
    long Render(QPainter* p, int x, int y, int cx, int cy, int xSrc, int ySrc, int cxSrc, int cySrc);
    // The picture's own drawing, as GDI draws it: a bitmap opaque, an icon by
    // its alpha or mask, a metafile at the destination size.
    long PlainRender(QPainter* p, int x, int y, int cx, int cy, int xSrc, int ySrc, int cxSrc, int cySrc) const;
    // The file a picture writes of itself: its kept bytes, else a bitmap or
    // icon file of its pixels, else the metafile; false when there is nothing.
    bool SaveAsFile(QByteArray& out) const;

    // Pixels of a bitmap or icon as straight ARGB (bitmaps opaque), for drawing.
    QImage PlainImage() const;

private:
    StdPicture() = default;
    short type_ = PICTYPE_NONE;
    zlgdi::Handle handle_ = 0;
    int width_ = 0;
    int height_ = 0;
    QByteArray metafile_;
};

// HIMETRIC from pixels at a resolution, and back; halves to even.
int HimetricFromPixels(int pixels, int dpi);
int PixelsFromHimetric(int himetric, int dpi);
int ScreenDpi();

}  // namespace zlimaging

Q_DECLARE_METATYPE(zlimaging::Picture)
