// Metafiles drawn to pixels: Windows metafiles through libwmf (the
// placeable header's box gives a metafile's size), enhanced metafiles
// through their own renderer. Render plays either into an image of the size
// asked (transparent where it draws nothing). A metafile that cannot be
// read, or a size past the image budget, gives a null image.
#pragma once

#include <QByteArray>
#include <QImage>
#include <QSize>

namespace zlimaging::MetafileRenderer {

// The placeable header: key 0x9AC6CDD7, the box and units per inch.
struct Placeable {
    int left = 0, top = 0, right = 0, bottom = 0;
    int unitsPerInch = 0;
};
bool ReadPlaceable(const QByteArray& wmf, Placeable& out);
QImage Render(const QByteArray& metafile, QSize size);

}  // namespace zlimaging::MetafileRenderer
