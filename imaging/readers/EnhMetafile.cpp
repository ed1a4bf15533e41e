#include "imaging/readers/EnhMetafile.h"

#include "imaging/gdi/GdiObjects.h"

#include <QPainter>
#include <QSvgRenderer>
#include <QtEndian>

#include <cmath>
#include <cstdlib>

extern "C" {
#include <emf2svg.h>
#include <uemf_safe.h>
}

namespace zlimaging::EnhMetafile {

namespace {

constexpr quint32 kHeaderRecord = 1;
constexpr quint32 kEndRecord = 14;
constexpr quint32 kLastRecordType = 122;
constexpr int kHeaderSize = 88;

qint32 s32(const QByteArray& b, qsizetype at) { return qFromLittleEndian<qint32>(b.constData() + at); }
quint32 u32(const QByteArray& b, qsizetype at) { return qFromLittleEndian<quint32>(b.constData() + at); }

Box boxAt(const QByteArray& b, qsizetype at)
{
    return Box{s32(b, at), s32(b, at + 4), s32(b, at + 8), s32(b, at + 12)};
}

// Every record lies inside the stated length, on a 4-byte step, of a known
// type, with its counts and offsets inside itself (the converter trusts
// them); the chain ends with the end record.
bool recordsHold(const QByteArray& emf, quint32 length)
{
    quint32 at = 0;
    while (at + 8 <= length) {
        const quint32 type = u32(emf, at), size = u32(emf, at + 4);
        if (size < 8 || size % 4 != 0 || size > length - at || type == 0 || type > kLastRecordType)
            return false;
        if ((at == 0) != (type == kHeaderRecord) || !U_emf_record_safe(emf.constData() + at))
            return false;
        if (type == kEndRecord)
            return true;
        at += size;
    }
    return false;
}

// The first NUL character (two zero bytes on a character step) at or after
// at and before length; -1 when none is.
qint64 nulAt(const QByteArray& emf, quint64 at, quint32 length)
{
    for (quint64 i = at; i + 2 <= length; i += 2)
        if (emf[qsizetype(i)] == '\0' && emf[qsizetype(i + 1)] == '\0')
            return qint64(i);
    return -1;
}

// The header's description as the converter reads it lies inside the
// stated length: from its offset nDescription characters, and as many again
// after the end of its first string, each string up to a NUL where
// nDescription is 0. The converter looks for those ends without a bound.
bool descriptionHolds(const QByteArray& emf, quint32 length)
{
    const quint64 count = u32(emf, 60), offset = u32(emf, 64);
    if (offset == 0)
        return true;  // no description: the converter reads none
    const quint64 chars = 2 * count;
    if (offset + chars > length)
        return false;
    const qint64 firstEnd = nulAt(emf, offset, length);
    if (firstEnd < 0)
        return false;
    const quint64 second = quint64(firstEnd) + 2;
    if (second + chars > length)
        return false;
    return count > 0 || nulAt(emf, second, length) >= 0;
}

QImage blank(QSize size)
{
    QImage img(size, QImage::Format_ARGB32);
    img.fill(0);
    return img;
}

// The converter's drawing at one SVG unit per device pixel, counted from the bounds' corner.
QByteArray toSvg(const QByteArray& emf, const Header& h)
{
    QByteArray data = emf.left(qsizetype(h.bytes));  // the converter reads through a non-const pointer
    generatorOptions options{};
    // No element prefix: SVG is then the default namespace. A prefix would
    // be copied into a text the converter never frees, one per drawing.
    options.nameSpace = nullptr;
    options.verbose = false;
    options.emfplus = true;
    options.svgDelimiter = true;
    options.imgWidth = double(h.bounds.Width());
    options.imgHeight = double(h.bounds.Height());
    char* out = nullptr;
    size_t outLength = 0;
    const int ok = emf2svg(data.data(), size_t(data.size()), &out, &outLength, &options);
    QByteArray svg;
    if (ok && out && outLength > 0)
        svg = QByteArray(out, qsizetype(outLength));
    std::free(out);
    return svg;
}

// The frame in the SVG's units: the part of the drawing the picture shows.
QRectF frameInSvg(const Header& h)
{
    const Box& f = h.frame;
    const QSize& px = h.devicePixels;
    const QSize& mm = h.deviceMillimeters;
    if (f.IsEmpty() || px.width() <= 0 || px.height() <= 0 || mm.width() <= 0 || mm.height() <= 0)
        return QRectF(0, 0, double(h.bounds.Width()), double(h.bounds.Height()));
    const double sx = px.width() / (mm.width() * 100.0), sy = px.height() / (mm.height() * 100.0);
    return QRectF(f.left * sx - h.bounds.left, f.top * sy - h.bounds.top, double(f.Width()) * sx, double(f.Height()) * sy);
}

void putWords(QByteArray& b, std::initializer_list<quint16> words)
{
    for (quint16 w : words)
        b.append(char(w & 0xFF)).append(char(w >> 8));
}

void putRecord(QByteArray& b, quint16 function, std::initializer_list<quint16> params)
{
    const quint32 words = 3 + quint32(params.size());
    putWords(b, {quint16(words & 0xFFFF), quint16(words >> 16), function});
    putWords(b, params);
}

// A bottom-up 24-bit device-independent bitmap with its information header.
QByteArray dib(const QImage& rgb)
{
    const int w = rgb.width(), h = rgb.height();
    const int stride = (w * 3 + 3) & ~3;
    QByteArray b(40 + qsizetype(stride) * h, '\0');
    char* d = b.data();
    qToLittleEndian<quint32>(40, d);
    qToLittleEndian<qint32>(w, d + 4);
    qToLittleEndian<qint32>(h, d + 8);
    qToLittleEndian<quint16>(1, d + 12);
    qToLittleEndian<quint16>(24, d + 14);
    qToLittleEndian<quint32>(quint32(stride * h), d + 20);
    for (int y = 0; y < h; ++y) {
        const QRgb* row = reinterpret_cast<const QRgb*>(rgb.constScanLine(h - 1 - y));
        char* out = d + 40 + qsizetype(stride) * y;
        for (int x = 0; x < w; ++x) {
            out[3 * x] = char(qBlue(row[x]));
            out[3 * x + 1] = char(qGreen(row[x]));
            out[3 * x + 2] = char(qRed(row[x]));
        }
    }
    return b;
}

}  // namespace

double Header::DpiX() const
{
    if (devicePixels.width() <= 0 || deviceMillimeters.width() <= 0)
        return 96.0;
    return devicePixels.width() * 25.4 / deviceMillimeters.width();
}

bool IsEnhMetafile(const QByteArray& data)
{
    return data.size() >= 44 && u32(data, 0) == kHeaderRecord && data.mid(40, 4) == " EMF";
}

bool ReadHeader(const QByteArray& emf, Header& out)
{
    if (!IsEnhMetafile(emf) || emf.size() < kHeaderSize)
        return false;
    const quint32 headerSize = u32(emf, 4), length = u32(emf, 48);
    if (headerSize < quint32(kHeaderSize) || length < headerSize || length > quint32(emf.size()))
        return false;
    if (!recordsHold(emf, length) || !descriptionHolds(emf, length))
        return false;
    out.bounds = boxAt(emf, 8);
    out.frame = boxAt(emf, 24);
    out.devicePixels = QSize(s32(emf, 72), s32(emf, 76));
    out.deviceMillimeters = QSize(s32(emf, 80), s32(emf, 84));
    out.bytes = length;
    return true;
}

QImage Render(const QByteArray& emf, QSize size)
{
    Header h;
    if (!size.isValid() || !zlgdi::FitsBudget(size.width(), size.height()) || !ReadHeader(emf, h))
        return QImage();
    // Bounds wider than the device's coordinates reach are no drawing to trust.
    if (h.bounds.Width() > 0x7FFFFFF || h.bounds.Height() > 0x7FFFFFF)
        return QImage();
    if (h.bounds.IsEmpty())
        return blank(size);  // the records draw nothing
    const QByteArray svg = toSvg(emf, h);
    if (svg.isEmpty())
        return QImage();
    QSvgRenderer renderer(svg);
    if (!renderer.isValid())
        return QImage();
    renderer.setViewBox(frameInSvg(h));
    renderer.setAspectRatioMode(Qt::IgnoreAspectRatio);
    QImage canvas(size, QImage::Format_ARGB32_Premultiplied);
    canvas.fill(0);
    QPainter p(&canvas);
    renderer.render(&p, QRectF(0, 0, size.width(), size.height()));
    p.end();
    return canvas.convertToFormat(QImage::Format_ARGB32);
}

QByteArray EmfToWmfBits(const QByteArray& emf, QSize window)
{
    if (window.width() <= 0 || window.height() <= 0 || window.width() > 0x7FFF || window.height() > 0x7FFF)
        return QByteArray();
    const QImage drawn = Render(emf, window);
    if (drawn.isNull())
        return QByteArray();
    QImage flat(window, QImage::Format_RGB32);
    flat.fill(Qt::white);
    QPainter p(&flat);
    p.drawImage(0, 0, drawn);
    p.end();
    const quint16 w = quint16(window.width()), h = quint16(window.height());
    QByteArray records;
    putRecord(records, 0x0103, {8});      // SetMapMode: anisotropic
    putRecord(records, 0x020B, {0, 0});   // SetWindowOrg: y, x
    putRecord(records, 0x020C, {h, w});   // SetWindowExt: y, x
    const QByteArray bits = dib(flat);
    const quint32 stretchWords = 14 + quint32(bits.size() / 2);
    // StretchDIB: SRCCOPY, RGB colours, source h, w, y, x, destination h, w, y, x
    putWords(records, {quint16(stretchWords & 0xFFFF), quint16(stretchWords >> 16), 0x0F43, 0x0020, 0x00CC, 0, h, w,
                       0, 0, h, w, 0, 0});
    records.append(bits);
    putRecord(records, 0x0000, {});       // end
    const quint32 totalWords = 9 + quint32(records.size() / 2);
    QByteArray meta;
    // memory metafile, 9-word header, version 3, size, no objects, largest record, no members
    putWords(meta, {1, 9, 0x0300, quint16(totalWords & 0xFFFF), quint16(totalWords >> 16), 0,
                    quint16(stretchWords & 0xFFFF), quint16(stretchWords >> 16), 0});
    return meta + records;
}

QSize PlaceableBox(QSize screenPixels, double twipsPerPixelX, double twipsPerPixelY)
{
    const double wide = screenPixels.width() * twipsPerPixelX, high = screenPixels.height() * twipsPerPixelY;
    if (wide <= 0 || high <= 0)
        return QSize();
    if (wide > high) {
        const double right = std::nearbyint(twipsPerPixelX * 256);
        return QSize(int(right), int(std::nearbyint(high / wide * right)));
    }
    const double bottom = std::nearbyint(twipsPerPixelY * 256);
    return QSize(int(std::nearbyint(wide / high * bottom)), int(bottom));
}

QByteArray PlaceableHeader(int right, int bottom)
{
    QByteArray b(22, '\0');
    char* d = b.data();
    qToLittleEndian<quint32>(0x9AC6CDD7u, d);
    qToLittleEndian<quint16>(quint16(right), d + 10);
    qToLittleEndian<quint16>(quint16(bottom), d + 12);
    qToLittleEndian<quint16>(1440, d + 14);
    qToLittleEndian<quint16>(quint16(right ^ bottom ^ 0x52B1), d + 20);
    return b;
}

}  // namespace zlimaging::EnhMetafile
