// Enhanced metafiles: the header (bounds in device pixels, frame in
// HIMETRIC, the reference device), drawing through libemf2svg and Qt's SVG
// renderer, and the Windows metafile an enhanced one becomes when the
// picture object cannot take it. A file whose header or record chain does
// not hold together is refused before the converter sees it; a drawing the
// converter refuses, or a size past the image budget, gives a null image or
// empty bytes.
#pragma once

#include <QByteArray>
#include <QImage>
#include <QSize>

namespace zlimaging::EnhMetafile {

struct Box {
    int left = 0, top = 0, right = 0, bottom = 0;
    qint64 Width() const { return qint64(right) - left; }
    qint64 Height() const { return qint64(bottom) - top; }
    bool IsEmpty() const { return right <= left || bottom <= top; }
};

struct Header {
    Box bounds;             // device pixels the records draw on
    Box frame;              // the picture's own box, HIMETRIC
    QSize devicePixels;     // the reference device
    QSize deviceMillimeters;
    quint32 bytes = 0;      // the metafile's length as its header gives it
    double DpiX() const;    // of the reference device; 96 when it gives none
};

bool IsEnhMetafile(const QByteArray& data);
// The header, and every record inside the stated length up to the end
// record; the header's description read as the converter reads it (its
// strings up to their NUL) inside that length too.
bool ReadHeader(const QByteArray& emf, Header& out);
// The frame drawn into an image of this size, transparent where nothing is drawn.
QImage Render(const QByteArray& emf, QSize size);
// A Windows metafile (no placeable header) in the anisotropic mapping mode
// whose window is `window` pixels, holding the drawing as one bitmap record
// on white.
QByteArray EmfToWmfBits(const QByteArray& emf, QSize window);
// The placeable box in twips: its longer side 256 screen pixels, its shape the screen's.
QSize PlaceableBox(QSize screenPixels, double twipsPerPixelX, double twipsPerPixelY);
// The 22-byte placeable header of a box (0, 0)-(right, bottom) at 1440 units per inch.
QByteArray PlaceableHeader(int right, int bottom);

}  // namespace zlimaging::EnhMetafile
