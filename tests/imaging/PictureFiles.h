// Picture files for the tests, written byte by byte from each format's
// definition (bitmap headers of every family, icon and cursor directories
// with bitmap and PNG images and their AND masks, enhanced metafiles), and the files Pillow
// writes (fixtures/make-fixtures.py) made once per test program.
#pragma once

#include "support/ZlTest.h"

#include <QPainter>

#include <QBuffer>
#include <QByteArray>
#include <QColor>
#include <QDir>
#include <QImage>
#include <QImageWriter>
#include <QProcess>
#include <QTemporaryDir>
#include <QtEndian>

#include <array>
#include <functional>
#include "support/paths/TestPaths.h"

namespace picfiles {

inline void put16(QByteArray& b, int at, quint16 v) { qToLittleEndian<quint16>(v, b.data() + at); }
inline void put32(QByteArray& b, int at, quint32 v) { qToLittleEndian<quint32>(v, b.data() + at); }

using PixelFn = std::function<QRgb(int x, int y)>;  // ARGB, y from the top

struct BmpLayout {
    int width = 4, height = 3, bits = 24;
    int header = 40;            // 12, 40, 124, or anything to test refusals
    bool topDown = false;
    int planes = 1;
    int compression = 0;
    int ppm = 0;                // horizontal pixels per metre
    PixelFn pixel = [](int, int) { return qRgb(10, 20, 30); };
};

// A bitmap file. Depths of 8 bits and fewer use a grey palette of 2^bits
// entries; the pixel's red value picks the entry.
inline QByteArray Bmp(const BmpLayout& s)
{
    const bool core = s.header == 12;
    const int colours = s.bits <= 8 ? (1 << s.bits) : 0;
    const int palEntry = core ? 3 : 4;
    const int stride = ((s.width * s.bits + 31) & ~31) / 8;
    const int pixelOffset = 14 + s.header + colours * palEntry;
    QByteArray b(pixelOffset + stride * s.height, '\0');
    b[0] = 'B', b[1] = 'M';
    put32(b, 2, quint32(b.size()));
    put32(b, 10, quint32(pixelOffset));
    put32(b, 14, quint32(s.header));
    if (core) {
        put16(b, 18, quint16(s.width));
        put16(b, 20, quint16(s.height));
        put16(b, 22, quint16(s.planes));
        put16(b, 24, quint16(s.bits));
    } else {
        put32(b, 18, quint32(s.width));
        put32(b, 22, quint32(s.topDown ? -s.height : s.height));
        put16(b, 26, quint16(s.planes));
        put16(b, 28, quint16(s.bits));
        if (s.header >= 20)
            put32(b, 30, quint32(s.compression));
        if (s.header >= 24)
            put32(b, 34, quint32(stride * s.height));
        if (s.header >= 28)
            put32(b, 38, quint32(s.ppm));
    }
    for (int i = 0; i < colours; ++i) {
        const int v = colours > 1 ? i * 255 / (colours - 1) : 0;
        const int at = 14 + s.header + i * palEntry;
        b[at] = char(v), b[at + 1] = char(v), b[at + 2] = char(v);
    }
    for (int y = 0; y < s.height; ++y) {
        const int fileRow = s.topDown ? y : s.height - 1 - y;
        char* row = b.data() + pixelOffset + fileRow * stride;
        for (int x = 0; x < s.width; ++x) {
            const QRgb p = s.pixel(x, y);
            if (s.bits == 32) {
                row[x * 4] = char(qBlue(p)), row[x * 4 + 1] = char(qGreen(p)), row[x * 4 + 2] = char(qRed(p));
                row[x * 4 + 3] = char(qAlpha(p));
            } else if (s.bits == 24) {
                row[x * 3] = char(qBlue(p)), row[x * 3 + 1] = char(qGreen(p)), row[x * 3 + 2] = char(qRed(p));
            } else if (s.bits == 8) {
                row[x] = char(qRed(p) * (colours - 1) / 255);
            }
        }
    }
    return b;
}

struct IconImage {
    int width = 16, height = 16, bits = 32;
    bool png = false;
    PixelFn pixel = [](int, int) { return qRgba(200, 0, 0, 255); };
    std::function<bool(int x, int y)> masked = [](int, int) { return false; };  // AND bit set
};

// The image of a directory entry: a bitmap image with its AND mask, or a PNG.
inline QByteArray IconImageBytes(const IconImage& e)
{
    if (e.png) {
        QImage img(e.width, e.height, QImage::Format_ARGB32);
        for (int y = 0; y < e.height; ++y)
            for (int x = 0; x < e.width; ++x)
                img.setPixel(x, y, e.pixel(x, y));
        QByteArray out;
        QBuffer buf(&out);
        buf.open(QIODevice::WriteOnly);
        QImageWriter(&buf, "png").write(img);
        return out;
    }
    const int colours = e.bits <= 8 ? (1 << e.bits) : 0;
    const int stride = ((e.width * e.bits + 31) & ~31) / 8;
    const int maskStride = ((e.width + 31) & ~31) / 8;
    QByteArray b(40 + colours * 4 + (stride + maskStride) * e.height, '\0');
    put32(b, 0, 40);
    put32(b, 4, quint32(e.width));
    put32(b, 8, quint32(e.height * 2));
    put16(b, 12, 1);
    put16(b, 14, quint16(e.bits));
    for (int i = 0; i < colours; ++i) {
        const int v = colours > 1 ? i * 255 / (colours - 1) : 0;
        b[40 + i * 4] = char(v), b[41 + i * 4] = char(v), b[42 + i * 4] = char(v);
    }
    const int colourStart = 40 + colours * 4;
    const int maskStart = colourStart + stride * e.height;
    for (int y = 0; y < e.height; ++y) {
        const int fileRow = e.height - 1 - y;
        char* row = b.data() + colourStart + fileRow * stride;
        char* mrow = b.data() + maskStart + fileRow * maskStride;
        for (int x = 0; x < e.width; ++x) {
            const QRgb p = e.pixel(x, y);
            if (e.bits == 32) {
                row[x * 4] = char(qBlue(p)), row[x * 4 + 1] = char(qGreen(p)), row[x * 4 + 2] = char(qRed(p));
                row[x * 4 + 3] = char(qAlpha(p));
            } else if (e.bits == 8) {
                row[x] = char(qRed(p) * (colours - 1) / 255);
            } else if (e.bits == 4) {
                const int idx = qRed(p) * (colours - 1) / 255;
                row[x / 2] = char(row[x / 2] | (x % 2 ? idx : idx << 4));
            } else if (e.bits == 1) {
                if (qRed(p) > 127)
                    row[x / 8] = char(row[x / 8] | (0x80 >> (x % 8)));
            }
            if (e.masked(x, y))
                mrow[x / 8] = char(mrow[x / 8] | (0x80 >> (x % 8)));
        }
    }
    return b;
}

// An icon (type 1) or cursor (type 2) file; hotspots for cursors.
inline QByteArray IconFile(const QList<IconImage>& entries, int type = 1, QPoint hotspot = QPoint(3, 5))
{
    QByteArray b(6 + 16 * int(entries.size()), '\0');
    put16(b, 2, quint16(type));
    put16(b, 4, quint16(entries.size()));
    for (int i = 0; i < entries.size(); ++i) {
        const QByteArray img = IconImageBytes(entries[i]);
        const int at = 6 + 16 * i;
        b[at] = char(entries[i].width & 0xFF), b[at + 1] = char(entries[i].height & 0xFF);
        if (type == 2) {
            put16(b, at + 4, quint16(hotspot.x()));
            put16(b, at + 6, quint16(hotspot.y()));
        } else {
            put16(b, at + 4, 1);
            put16(b, at + 6, quint16(entries[i].bits));
        }
        put32(b, at + 8, quint32(img.size()));
        put32(b, at + 12, quint32(b.size()));
        b += img;
    }
    return b;
}

// The files Pillow writes, made once per test program.
inline QString PillowFixture(const QString& name)
{
    static QTemporaryDir dir;
    static bool made = false;
    if (!made) {
        QProcess p;
        p.start(QStringLiteral("/usr/bin/python3"),
                {ZlTestPaths::SourceDir() + QStringLiteral("/tests/imaging/fixtures/make-fixtures.py"), dir.path()});
        p.waitForFinished(60000);
        made = p.exitCode() == 0;
    }
    return dir.path() + QLatin1Char('/') + name;
}

inline QByteArray ReadAll(const QString& file)
{
    QFile f(file);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// An enhanced metafile drawn on a 1920 x 1080 pixel, 508 x 286 mm device
// (96 dpi): a red brush selected, one rectangle (10, 10)-(90, 40) with the
// default black pen, the end record. Bounds (0, 0)-(99, 49) in device
// pixels; the frame left, top, right, bottom in HIMETRIC as given (100 x 50
// pixels at 96 dpi by default).
inline QByteArray Emf(std::array<qint32, 4> frame = {0, 0, 2645, 1322})
{
    QByteArray body;
    auto record = [&](quint32 type, std::initializer_list<qint32> params) {
        QByteArray r(8 + 4 * int(params.size()), '\0');
        put32(r, 0, type), put32(r, 4, quint32(r.size()));
        int at = 8;
        for (qint32 v : params)
            put32(r, at, quint32(v)), at += 4;
        body += r;
    };
    record(39, {1, 0, 0x0000FF, 0});  // CreateBrushIndirect: object 1, solid, red (COLORREF)
    record(37, {1});                  // SelectObject
    record(43, {10, 10, 90, 40});     // Rectangle
    record(14, {0, 16, 20});          // end: no palette
    QByteArray h(88, '\0');
    put32(h, 0, 1), put32(h, 4, 88);
    const qint32 box[8] = {0, 0, 99, 49, frame[0], frame[1], frame[2], frame[3]};
    for (int i = 0; i < 8; ++i)
        put32(h, 8 + 4 * i, quint32(box[i]));
    put32(h, 40, 0x464D4520u), put32(h, 44, 0x10000u);
    put32(h, 48, quint32(88 + body.size())), put32(h, 52, 5);
    put16(h, 56, 2);
    put32(h, 72, 1920), put32(h, 76, 1080), put32(h, 80, 508), put32(h, 84, 286);
    return h + body;
}

}  // namespace picfiles
