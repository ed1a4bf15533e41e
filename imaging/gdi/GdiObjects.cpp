/*
 * Stores objects by value in one map and builds the create, copy, query and delete calls on the
 * typed add, get and erase helpers. Icon resource bytes pass through CreateIconFromResourceEx to
 * Qt's PNG reader or to DecodeIconImage and composeIcon, and the resulting Icon can later be
 * copied, or split into two bitmaps by GetIconInfo. The getters return pointers into the map, so a
 * pointer lasts only until its own object is deleted. The table takes no lock, so its callers must
 * not use it from two threads at once.
 */
#include "imaging/gdi/GdiObjects.h"

#include <QBuffer>
#include <QImageReader>
#include <QPainter>
#include <QtEndian>

#include <cmath>
#include <limits>
#include <unordered_map>
#include <variant>

namespace zlgdi {

namespace {

using Object = std::variant<Bitmap, Icon, GdipImage, Attributes>;

struct Table {
    std::unordered_map<Handle, Object> objects;
    // The next handle to give out; the count starts above 0, which is reserved for no object.
    Handle next = 0x100;
};

Table& table()
{
    // Built on the first call, so code that runs during static initialisation can already add
    // objects.
    static Table t;
    return t;
}

Handle add(Object o)
{
    Table& t = table();
    Handle h = t.next++;
    // After handle 0xFFFFFFFF the unsigned counter wraps to 0, which would read as no object, so
    // it starts again at 0x100.
    if (t.next == 0)
        t.next = 0x100;
    t.objects.emplace(h, std::move(o));
    return h;
}

template <typename T>
T* get(Handle h)
{
    if (h == 0)
        return nullptr;
    auto it = table().objects.find(h);
    if (it == table().objects.end())
        return nullptr;
    // get_if gives null when the handle names another kind of object. An unordered_map does not
    // move its elements when it grows, so the pointer survives later calls to add.
    return std::get_if<T>(&it->second);
}

template <typename T>
bool erase(Handle h)
{
    auto it = table().objects.find(h);
    // The type test comes before the erase, so a handle of another kind is left in place and
    // DeleteObject can go on to try the next type.
    if (h == 0 || it == table().objects.end() || !std::holds_alternative<T>(it->second))
        return false;
    table().objects.erase(it);
    return true;
}

quint32 le32(const QByteArray& d, qint64 at)
{
    // A field that does not lie wholly inside the data reads as 0; callers that must tell this
    // from a stored 0 check the size first.
    if (at < 0 || at + 4 > d.size())
        return 0;
    return qFromLittleEndian<quint32>(d.constData() + at);
}

quint16 le16(const QByteArray& d, qint64 at)
{
    if (at < 0 || at + 2 > d.size())
        return 0;
    return qFromLittleEndian<quint16>(d.constData() + at);
}

// A bitmap image of an icon resource: the colour rows through Qt's bitmap
// reader (a file header put in front, the height halved), 32-bit rows as
// stored, then the AND mask bit by bit. Every read stays inside the data.
}  // namespace

bool DecodeIconImage(const QByteArray& img, QImage& colour, QImage& mask, int& depth)
{
    if (img.size() < 40 || le32(img, 0) != 40)
        return false;
    const qint64 width = qint32(le32(img, 4));
    // The stored height counts the colour rows and the mask rows together, so 64 means a 32-row
    // image. A negative height fails the test below.
    const qint64 height = qint32(le32(img, 8)) / 2;
    const int bits = le16(img, 14);
    const quint32 compression = le32(img, 16);
    const quint32 used = le32(img, 32);
    if (width < 1 || height < 1 || !FitsBudget(width, height))
        return false;
    // Finds where the pixels begin: after the header come 12 bytes of channel masks (compression
    // 3) or a palette of 4 bytes per entry. A used count of 0 means the full palette, so 4 bits
    // give 16 entries and a start of 40 + 64 = 104.
    qint64 colourStart = 40;
    if ((bits == 16 || bits == 32) && compression == 3)
        colourStart += 12;
    if (bits <= 8)
        colourStart += 4 * qint64(used ? used : (1u << bits));
    // Rows are padded to whole 32-bit units: 5 pixels of 24 bits are 120 bits, rounded up to 128,
    // or 16 bytes. The sums are 64-bit so that a huge palette count cannot wrap past the size
    // test.
    const qint64 stride = ((qint64(bits) * width + 31) & ~qint64(31)) / 8;
    const qint64 maskStride = ((width + 31) & ~qint64(31)) / 8;
    const qint64 maskStart = colourStart + stride * height;
    // All colour rows must be present; the mask may be missing, which is dealt with further down.
    if (bits < 1 || bits > 32 || maskStart > img.size())
        return false;
    depth = bits;
    if (bits == 32) {
        colour = QImage(int(width), int(height), QImage::Format_ARGB32);
        for (qint64 y = 0; y < height; ++y) {
            // Rows are stored bottom first, so output row 0 comes from the last stored row.
            const char* row = img.constData() + colourStart + (height - 1 - y) * stride;
            // Copied without conversion to keep the fourth byte, which composeIcon examines for
            // alpha.
            std::memcpy(colour.scanLine(int(y)), row, size_t(width * 4));
        }
    } else {
        // Builds a bitmap file in memory. For 32 x 32 at 4 bits, colourStart is 104 and maskStart
        // 104 + 16 * 32 = 616, so the file header gives a size of 630 and a pixel offset of 118.
        QByteArray file(14, '\0');
        file[0] = 'B';
        file[1] = 'M';
        qToLittleEndian<quint32>(quint32(14 + maskStart), file.data() + 2);
        qToLittleEndian<quint32>(quint32(14 + colourStart), file.data() + 10);
        QByteArray header = img.left(int(maskStart));
        // The reader must see the halved height, or it would expect the mask rows, which were cut
        // off, as picture rows. The stored image size at offset 20 is cleared because it need not
        // match the shortened data.
        qToLittleEndian<quint32>(quint32(height), header.data() + 8);
        qToLittleEndian<quint32>(0, header.data() + 20);
        file += header;
        QBuffer buf(&file);
        buf.open(QIODevice::ReadOnly);
        QImageReader reader(&buf, "bmp");
        colour = reader.read();
        if (colour.isNull())
            return false;
        colour = colour.convertToFormat(QImage::Format_ARGB32);
    }
    mask = QImage(int(width), int(height), QImage::Format_Mono);
    // Zero bits mean not masked, so a mask that is absent or cut short leaves the whole image
    // visible.
    mask.fill(0);
    if (maskStart + maskStride * height <= img.size()) {
        for (qint64 y = 0; y < height; ++y) {
            const char* row = img.constData() + maskStart + (height - 1 - y) * maskStride;
            // QImage also pads its rows to 32 bits, so maskStride bytes exactly fill a Format_Mono
            // line.
            std::memcpy(mask.scanLine(int(y)), row, size_t(maskStride));
        }
    }
    return true;
}

namespace {

// What GDI shows of an icon: its alpha when the colour carries any, else the
// AND mask (a set bit over white inverts on the screen; drawn here as black).
QImage composeIcon(QImage colour, const QImage& mask, int depth)
{
    // A single pixel with non-zero alpha is enough to trust the channel. If all are zero, the
    // fourth byte holds no alpha and using it would make the whole icon invisible.
    bool anyAlpha = false;
    if (depth == 32) {
        for (int y = 0; y < colour.height() && !anyAlpha; ++y) {
            const QRgb* p = reinterpret_cast<const QRgb*>(colour.constScanLine(y));
            for (int x = 0; x < colour.width(); ++x)
                if (qAlpha(p[x]) != 0) {
                    anyAlpha = true;
                    break;
                }
        }
    }
    if (anyAlpha)
        return colour;
    // Here each pixel ends up either opaque or fully transparent: 0x00123456 becomes 0xFF123456
    // under a clear mask bit and 0 under a set one. A null mask counts as all clear.
    for (int y = 0; y < colour.height(); ++y) {
        QRgb* p = reinterpret_cast<QRgb*>(colour.scanLine(y));
        for (int x = 0; x < colour.width(); ++x) {
            const bool set = !mask.isNull() && mask.pixelIndex(x, y) == 1;
            if (!set)
                p[x] = p[x] | 0xFF000000u;
            else if (depth == 1 && (p[x] & 0xFFFFFF) == 0xFFFFFF)
                p[x] = 0xFF000000u;
            else
                p[x] = 0;
        }
    }
    return colour;
}

}  // namespace

bool FitsBudget(qint64 width, qint64 height)
{
    // Counts 4 bytes a pixel: 5792 x 5792 needs 134,189,056 bytes and passes the limit of
    // 134,217,728, while 5793 x 5793 does not. The sides are bounded first, so the product cannot
    // overflow.
    return width > 0 && height > 0 && width <= 32767 && height <= 32767 && width * height * 4 <= kImageBytesBudget;
}

int RoundToInt(double value)
{
    // Tested first because every comparison with NaN is false, so it would slip past both limits
    // to the cast.
    if (std::isnan(value))
        return 0;
    // In the default rounding mode 2.5 gives 2 and 3.5 gives 4.
    const double rounded = std::nearbyint(value);
    if (rounded >= double(std::numeric_limits<int>::max()))
        return std::numeric_limits<int>::max();
    if (rounded <= double(std::numeric_limits<int>::min()))
        return std::numeric_limits<int>::min();
    return int(rounded);
}

Attributes::Attributes()
{
    // Sets elements 0, 6, 12, 18 and 24, the diagonal; the rest are already zero from the member's
    // initialiser.
    for (int i = 0; i < 5; ++i)
        matrix[size_t(i * 5 + i)] = 1.0f;
}

Handle AddBitmap(Bitmap b) { return add(std::move(b)); }
Handle AddIcon(Icon i) { return add(std::move(i)); }
Handle AddImage(GdipImage g) { return add(std::move(g)); }
Handle AddAttributes(Attributes a) { return add(std::move(a)); }
Bitmap* GetBitmap(Handle h) { return get<Bitmap>(h); }
Icon* GetIcon(Handle h) { return get<Icon>(h); }
GdipImage* GetImage(Handle h) { return get<GdipImage>(h); }
Attributes* GetAttributes(Handle h) { return get<Attributes>(h); }
// Tries both kinds in turn; a GDI+ image or attributes handle gives false and stays alive, as
// those have their own dispose calls.
bool DeleteObject(Handle h) { return erase<Bitmap>(h) || erase<Icon>(h); }
bool GdipDisposeImage(Handle h) { return erase<GdipImage>(h); }
bool GdipDisposeImageAttributes(Handle h) { return erase<Attributes>(h); }
int LiveObjects() { return int(table().objects.size()); }

bool GetObject(Handle bitmap, BitmapInfo& info)
{
    const Bitmap* b = GetBitmap(bitmap);
    if (!b)
        return false;
    info.width = b->pixels.width();
    info.height = b->pixels.height();
    info.bitsPixel = b->depth;
    info.hasBits = b->dibSection;
    return true;
}

Handle CreateDIBSection(int width, int height)
{
    if (!FitsBudget(width, height))
        return 0;
    Bitmap b;
    b.pixels = QImage(width, height, QImage::Format_ARGB32);
    if (b.pixels.isNull())
        return 0;
    // QImage leaves new pixel memory uninitialised, so it has to be cleared.
    b.pixels.fill(0);
    return AddBitmap(std::move(b));
}

Handle CopyImageAsDib(Handle bitmap)
{
    const Bitmap* b = GetBitmap(bitmap);
    if (!b)
        return 0;
    Bitmap copy;
    // A 32-bit source keeps its fourth byte through a plain copy; lower depths go to RGB32. The
    // recorded depth stays that of the source, whatever the storage format.
    copy.pixels = b->depth == 32 ? b->pixels.copy() : b->pixels.convertToFormat(QImage::Format_RGB32);
    copy.depth = b->depth;
    copy.dibSection = true;
    return AddBitmap(std::move(copy));
}

Handle CreateBitmapMono(int width, int height)
{
    Bitmap b;
    // The pixels are held as RGB32; only the recorded depth of 1 marks the bitmap as monochrome.
    b.pixels = QImage(width, height, QImage::Format_RGB32);
    b.pixels.fill(Qt::black);
    b.depth = 1;
    b.dibSection = false;
    return AddBitmap(std::move(b));
}

// Adds two new bitmaps to the table, which the caller owns and must release with DeleteObject. The
// icon keeps its own pixels.
bool GetIconInfo(Handle icon, IconInfo& info)
{
    const Icon* i = GetIcon(icon);
    if (!i)
        return false;
    info.isIcon = i->isIcon;
    info.hotspot = i->hotspot;
    Bitmap colour;
    colour.pixels = i->colour.copy();
    colour.depth = 32;
    info.colour = AddBitmap(std::move(colour));
    Bitmap mask;
    // An icon without a mask, such as one from a PNG, gets an all-zero one of the same size.
    // Reading i after AddBitmap is fine because adding does not move table entries.
    QImage m = i->mask.isNull() ? QImage(i->colour.size(), QImage::Format_Mono) : i->mask;
    if (i->mask.isNull())
        m.fill(0);
    mask.pixels = m.convertToFormat(QImage::Format_RGB32);
    mask.depth = 1;
    mask.dibSection = false;
    info.mask = AddBitmap(std::move(mask));
    return true;
}

Handle CopyIcon(Handle icon, int cx, int cy)
{
    const Icon* i = GetIcon(icon);
    if (!i)
        return 0;
    Icon copy = *i;
    // A size that is not positive, equals the present one or exceeds the budget is not an error:
    // the copy keeps the original size.
    if (cx > 0 && cy > 0 && QSize(cx, cy) != i->colour.size() && FitsBudget(cx, cy)) {
        copy.colour = i->colour.scaled(cx, cy, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        // The mask is scaled without smoothing, since its pixels can only be set or clear.
        if (!i->mask.isNull())
            copy.mask = i->mask.scaled(cx, cy);
    }
    return AddIcon(std::move(copy));
}

Handle CreateIconFromResourceEx(const QByteArray& data, bool isIcon, int cx, int cy)
{
    QByteArray img = data;
    Icon icon;
    icon.isIcon = isIcon;
    if (!isIcon) {
        if (data.size() < 4)
            return 0;
        // The top bit of the second word is dropped, so 0x8005 gives a y of 5.
        icon.hotspot = QPoint(le16(data, 0), le16(data, 2) & 0x7FFF);
        img = data.mid(4);
    }
    QImage mask;
    int depth = 32;
    if (img.startsWith("\x89PNG")) {
        QBuffer buf(&img);
        buf.open(QIODevice::ReadOnly);
        QImageReader reader(&buf, "png");
        // The size comes from the PNG header, so an oversized image is refused before its pixels
        // are decoded.
        const QSize size = reader.size();
        if (!size.isValid() || !FitsBudget(size.width(), size.height()))
            return 0;
        // A failed read gives a null image, which stays null through the conversion and is caught
        // next. A PNG icon keeps a null mask and depth 32.
        icon.colour = reader.read().convertToFormat(QImage::Format_ARGB32);
        if (icon.colour.isNull())
            return 0;
    } else {
        QImage colour;
        if (!DecodeIconImage(img, colour, mask, depth))
            return 0;
        icon.colour = composeIcon(colour, mask, depth);
        icon.mask = mask;
    }
    icon.depth = depth;
    if (cx > 0 && cy > 0 && QSize(cx, cy) != icon.colour.size() && FitsBudget(cx, cy)) {
        icon.colour = icon.colour.scaled(cx, cy, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        if (!icon.mask.isNull())
            icon.mask = icon.mask.scaled(cx, cy);
    }
    return AddIcon(std::move(icon));
}

Handle GdipCreateImageAttributes() { return AddAttributes(Attributes()); }

Handle GdipCloneImageAttributes(Handle a)
{
    const Attributes* at = GetAttributes(a);
    return at ? AddAttributes(*at) : 0;
}

bool GdipSetColorMatrix(Handle a, const std::array<float, 25>& m)
{
    Attributes* at = GetAttributes(a);
    if (!at)
        return false;
    at->matrix = m;
    return true;
}

Handle GdipCreateBitmapFromScan0(const QImage& pixels)
{
    if (pixels.isNull())
        return 0;
    GdipImage g;
    // A deep copy, because a QImage can wrap a buffer that its creator later frees or changes.
    g.image = pixels.copy();
    return AddImage(std::move(g));
}

Handle GdipCloneImage(Handle image)
{
    const GdipImage* g = GetImage(image);
    return g ? AddImage(*g) : 0;
}

QImage ApplyColorMatrix(const QImage& argb, const std::array<float, 25>& m)
{
    QImage out = argb.convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < out.height(); ++y) {
        QRgb* p = reinterpret_cast<QRgb*>(out.scanLine(y));
        for (int x = 0; x < out.width(); ++x) {
            const float in[5] = {qRed(p[x]) / 255.0f, qGreen(p[x]) / 255.0f, qBlue(p[x]) / 255.0f,
                                 qAlpha(p[x]) / 255.0f, 1.0f};
            float o[4];
            for (int c = 0; c < 4; ++c) {
                float v = 0;
                // Each output channel is a column of the matrix and row 4 adds a constant. With
                // m[0] = 0.5, m[20] = 0.2 and the other red terms 0, red 200 becomes 0.392 + 0.2 =
                // 0.592, stored as 151. Column 4 is not read.
                for (int r = 0; r < 5; ++r)
                    v += in[r] * m[size_t(r * 5 + c)];
                // Held within 0 to 1, as a matrix can push a channel outside what a byte can
                // store.
                o[c] = std::clamp(v, 0.0f, 1.0f);
            }
            p[x] = qRgba(int(std::lrint(o[0] * 255)), int(std::lrint(o[1] * 255)), int(std::lrint(o[2] * 255)),
                         int(std::lrint(o[3] * 255)));
        }
    }
    return out;
}

}  // namespace zlgdi
