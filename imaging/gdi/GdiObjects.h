// The drawing objects a picture is made of, as 32-bit handles in one process-wide table (0 is
// none): bitmaps (colour depth, own pixel memory as a DIB section), icons and cursors (colour, AND
// mask, hotspot), decoded images with their frames or pages, and image attributes (a 5 x 5 colour
// matrix). The calls the picture readers need work on these handles over QImage; a call on a
// handle of the wrong kind, or none, fails by its result.
#pragma once

#include <QByteArray>
#include <QImage>
#include <QList>
#include <QPoint>
#include <QRect>

#include <array>
#include <cstdint>
#include <memory>

namespace zlimaging {
class FrameSource;  // frames or pages behind a decoded image
}

namespace zlgdi {

using Handle = std::uint32_t;

// Qt refuses images past its allocation limit; the readers check sizes
// against the same budget before they make canvases of their own.
inline constexpr qint64 kImageBytesBudget = 128LL * 1024 * 1024;
// Frame pixels decoded for one load or one frame selection.
inline constexpr qint64 kFramePixelsBudget = qint64(1) << 28;
bool FitsBudget(qint64 width, qint64 height);
// A measure worked out from a file's numbers (a resolution, a size in other
// units) rounded half to even, as the readers round, and held within an
// int: a file may give a value past an int's range, which has no int, and
// converting it as it stands is undefined. Not a number gives 0.
int RoundToInt(double value);

struct Bitmap {
    // 32 bits: the stored bytes as ARGB32, the fourth byte uninterpreted
    // (a GDI bitmap is opaque; the alpha scan decides what it means).
    // Fewer bits: the colours as RGB32.
    QImage pixels;
    int depth = 32;
    bool dibSection = true;
};

struct Icon {
    QImage colour;   // ARGB32, straight alpha
    QImage mask;     // Format_Mono, a set bit (value 1) transparent; may be null
    bool isIcon = true;
    QPoint hotspot;
    int depth = 32;
};

struct GdipImage {
    QImage image;        // the active frame or page, ARGB32 or ARGB32_Premultiplied
    int rawFormat = 0;   // extended picture type of the decoded format, 0 unlisted
    double dpiX = 0;
    bool realDpi = false;
    int exifOrientation = 0;
    bool cmyk = false;
    bool opaque = false;  // decoded without an alpha channel
    QByteArray metafile;  // the placeable metafile bytes of a metafile image
    std::shared_ptr<zlimaging::FrameSource> frames;  // null for a single image
};

struct Attributes {
    std::array<float, 25> matrix{};  // row-major, identity by default
    Attributes();
};

// Object table
Handle AddBitmap(Bitmap b);
Handle AddIcon(Icon i);
Handle AddImage(GdipImage g);
Handle AddAttributes(Attributes a);
Bitmap* GetBitmap(Handle h);
Icon* GetIcon(Handle h);
GdipImage* GetImage(Handle h);
Attributes* GetAttributes(Handle h);
bool DeleteObject(Handle h);          // bitmaps and icons (DestroyIcon too)
bool GdipDisposeImage(Handle h);
bool GdipDisposeImageAttributes(Handle h);
int LiveObjects();                    // every kind together

// GDI
struct BitmapInfo {
    int width = 0;
    int height = 0;
    int bitsPixel = 0;
    bool hasBits = false;  // a device-independent section
};
bool GetObject(Handle bitmap, BitmapInfo& info);
Handle CreateDIBSection(int width, int height);  // 32 bits, transparent black
Handle CopyImageAsDib(Handle bitmap);            // CopyImage, LR_CREATEDIBSECTION
Handle CreateBitmapMono(int width, int height);  // CreateBitmap with 1 plane, 1 bit
struct IconInfo {
    bool isIcon = true;
    QPoint hotspot;
    Handle mask = 0;
    Handle colour = 0;  // 0 for a monochrome icon
};
bool GetIconInfo(Handle icon, IconInfo& info);
Handle CopyIcon(Handle icon, int cx, int cy);
// An icon or cursor resource image (a cursor with its 4-byte hotspot first):
// a bitmap image with its AND mask, or a PNG stream.
Handle CreateIconFromResourceEx(const QByteArray& data, bool isIcon, int cx, int cy);
// The colour rows (straight ARGB, 32-bit rows as stored), the AND mask and
// the depth of an icon resource's bitmap image; false past its bytes.
bool DecodeIconImage(const QByteArray& img, QImage& colour, QImage& mask, int& depth);

// GDI+
Handle GdipCreateImageAttributes();
Handle GdipCloneImageAttributes(Handle a);
bool GdipSetColorMatrix(Handle a, const std::array<float, 25>& m);
Handle GdipCreateBitmapFromScan0(const QImage& pixels);  // copies
Handle GdipCloneImage(Handle image);                     // shares frames

// Colour matrix applied to straight ARGB pixels.
QImage ApplyColorMatrix(const QImage& argb, const std::array<float, 25>& m);

}  // namespace zlgdi
