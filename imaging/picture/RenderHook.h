// How a managed picture is drawn: the engine's answer to a picture's Render.
// Per call it lets the picture draw itself (the plain, GDI way) or draws it
// with its kept image, alpha, scaling quality and image attributes, and
// reports the drawing to the host that installed render callbacks, which
// may move, redirect or suppress it. Zero sizes fail; nothing else raises.
#pragma once

#include <QImage>
#include <QRect>
#include <Qt>

class QPainter;

namespace zlimaging {

class StdPicture;
struct PictureEntry;

namespace RenderHook {

long Render(StdPicture& pic, PictureEntry& entry, int dpi, QPainter* hdc, int x, int y, int cx, int cy, int xSrc,
            int ySrc, int cxSrc, int cySrc);

// HIMETRIC source (from the bottom edge, height negative) to pixels.
QRect SourcePixels(int xSrc, int ySrc, int cxSrc, int cySrc, int heightHimetric, int dpi);
int MulDiv(int a, int b, int c);

// Draws the source part of an image into the destination; negative sizes
// on either side mirror.
void DrawImage(QPainter* p, const QImage& img, int x, int y, int cx, int cy, QRect src, Qt::TransformationMode mode);
// A placeable metafile drawn into the rectangle.
void DrawMetafile(QPainter* p, const QByteArray& wmf, const QRect& dst);

}  // namespace RenderHook
}  // namespace zlimaging
