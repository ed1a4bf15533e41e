// Icon and cursor files: the directory checked against the data, an entry
// table for the host, the entry chosen by index or by the wanted size and
// depth, and the picture built from its bitmap image or its PNG stream. Not
// an icon file: 0, and the loader goes on; past the directory every failure
// keeps the type and gives no picture.
#include "imaging/picture/stdPicEx2.h"

#include <QBuffer>
#include <QImageReader>
#include <QtEndian>

#include <algorithm>

namespace zlimaging {

namespace {

// One directory record, kept only after its offset and size have been checked against the data, so
// later slices of the file are whole. The hotspot fields are filled for icons too, but
// LoadIconFile reads them only when the file is a cursor.
struct Entry {
    qint64 size = 0, offset = 0;
    int hotX = 0, hotY = 0;
    int bitCountByte = 0;
};

// Read as little-endian, the constant is the bytes 89 50 4E 47, the first four of a PNG signature.
// The 64-bit sum keeps a large offset from wrapping.
bool isPng(const QByteArray& d, qint64 offset)
{
    return offset + 4 <= d.size() && qFromLittleEndian<quint32>(d.constData() + offset) == 0x474E5089u;
}

// Returns the entry index chosen (0-based).
int chooseEntry(const PicProps& props, int iconIndex, int cx, int cy, int& depth, int screenDepth)
{
    const int count = props.count();
    if (count == 1)
        return 0;
    // A positive index counts from 1 and is capped at the last entry: 9 in a file of 4 entries
    // gives entry 3. Size and depth play no part then.
    if (iconIndex > 0)
        return std::min(iconIndex, count) - 1;
    // Size outweighs depth, as long as the depth fits the low byte: 32 x 32 at 8 bits gives 64 *
    // 256 + 8 = 16392. The 64-bit arithmetic matters because width and height come straight from
    // the file.
    const auto key = [&](int i) {
        return (qint64(props.at(0, i + 1)) + props.at(1, i + 1)) * 256 + props.at(2, i + 1);
    };
    QList<int> sorted;
    for (int i = 0; i < count; ++i) {
        int at = 0;
        // The <= places an entry after those with an equal key, so duplicates keep their file
        // order.
        while (at < sorted.size() && key(sorted[at]) <= key(i))
            ++at;
        sorted.insert(at, i);
    }
    const qint64 wanted = (qint64(cx) + cy) * 256;
    int found = -1;
    // Masking off the low byte compares sizes alone. The first hit is the smallest size that
    // reaches the wanted one, at its lowest depth.
    for (int s = 0; s < sorted.size(); ++s)
        if ((key(sorted[s]) & ~qint64(255)) >= wanted) {
            found = s;
            break;
        }
    if (found < 0)
        return sorted.last();
    // The depth is a reference, so the screen's depth also reaches the caller's IconDepth.
    if (depth == 0)
        depth = screenDepth;
    if (props.at(2, sorted[found] + 1) >= depth)
        return sorted[found];
    // Climbs through the depths of one size and never trades up to a larger picture. Wanting 32 x
    // 32 at 32 bits from 32 x 32 x 4, 32 x 32 x 8 and 48 x 48 x 32 gives the 8-bit entry, because
    // the next size part, 24576, exceeds 16384.
    int current = found;
    for (int s = found + 1; s < sorted.size(); ++s) {
        const qint64 here = key(sorted[current]) & ~qint64(255), next = key(sorted[s]) & ~qint64(255);
        if (next > here)
            return sorted[current];
        if (props.at(2, sorted[s] + 1) >= depth)
            return sorted[s];
        current = s;
    }
    return sorted.last();
}

}  // namespace

quint32 stdPicEx2::LoadIconFile(const QByteArray& d, Picture& pic, zlgdi::Handle& image, LoadArgs& a)
{
    pic.reset();
    image = 0;
    const qint64 size = d.size();
    if (size < 56 || d[0] != 0 || d[1] != 0 || (quint8(d[2]) != 1 && quint8(d[2]) != 2))
        return 0;
    const bool cursor = quint8(d[2]) == 2;
    const qint64 count = qFromLittleEndian<quint16>(d.constData() + 4);
    // A header of 6 bytes and 16 for each entry: three entries end at byte 54, and no image may
    // start before that.
    const qint64 dirEnd = 6 + 16 * count;
    if (count == 0 || dirEnd > size)
        return 0;
    QList<Entry> entries;
    for (qint64 i = 0; i < count; ++i) {
        const char* e = d.constData() + 6 + 16 * i;
        Entry en;
        en.size = qFromLittleEndian<qint32>(e + 8);
        en.offset = qFromLittleEndian<quint32>(e + 12);
        en.hotX = qFromLittleEndian<quint16>(e + 4);
        en.hotY = qFromLittleEndian<quint16>(e + 6);
        en.bitCountByte = quint8(e[6]);
        // One bad record rejects the whole file. The size is read as signed, so a value of 2 GB or
        // more turns negative and fails here.
        if (en.size < 0 || en.offset < dirEnd || en.offset + en.size > size)
            return 0;
        entries << en;
    }
    quint32 word = (cursor ? 5u : 3u) << 24;

    // Columns count from 1, rows 0 to 2 are width, height and depth. chooseEntry reads the same
    // table, so it must be filled before the choice.
    PicProps props{int(count)};
    for (int i = 0; i < count; ++i) {
        const Entry& en = entries[i];
        const QByteArray img = d.mid(int(en.offset), int(en.size));
        if (isPng(d, en.offset)) {
            if (img.size() < 26)
                continue;  // fields past the image: an empty row of the table
            props.at(0, i + 1) = qint32(qFromBigEndian<quint32>(img.constData() + 16));
            props.at(1, i + 1) = qint32(qFromBigEndian<quint32>(img.constData() + 20));
            const int colourType = quint8(img[25]);
            int depth = en.bitCountByte;
            // In a cursor record this byte belongs to the hotspot, so the depth comes from the PNG
            // header: 32 for the colour types with alpha, 24 for plain RGB, otherwise the bit
            // depth.
            if (cursor || depth == 0 || depth > 32)
                depth = (colourType == 4 || colourType == 6) ? 32 : colourType == 2 ? 24 : quint8(img[24]);
            props.at(2, i + 1) = depth;
        } else if (img.size() >= 16) {
            props.at(0, i + 1) = qFromLittleEndian<qint32>(img.constData() + 4);
            // The stored height covers the colour rows and the mask rows together: 64 means a
            // picture 32 high.
            props.at(1, i + 1) = qFromLittleEndian<qint32>(img.constData() + 8) / 2;
            props.at(2, i + 1) = qFromLittleEndian<quint16>(img.constData() + 14);
        }
    }
    a.TransparencyFillColor = 0;
    if (!raisePreLoad(cursor ? 5 : 3, props, a))
        return word;
    if (a.IconDepth < 0)
        a.IconDepth = 0;
    // The defaults follow the sign of the index: 0 asks for 32 x 32, a negative one for 16 x 16. A
    // positive index has already named its entry, so the size stays 0.
    if (a.IconCx < 1 || a.IconCy < 1) {
        if (a.IconIndex == 0)
            a.IconCx = a.IconCy = 32;
        else if (a.IconIndex < 0)
            a.IconCx = a.IconCy = 16;
        else
            a.IconCx = a.IconCy = 0;
    }
    int screenDepth = 32;
    GetScreenDPI(&screenDepth);
    const int chosen = chooseEntry(props, a.IconIndex, a.IconCx, a.IconCy, a.IconDepth, screenDepth);
    const Entry& en = entries[chosen];
    const QByteArray img = d.mid(int(en.offset), int(en.size));
    const QPoint hotspot = cursor ? QPoint(en.hotX, en.hotY) : QPoint();
    bool isIcon = !cursor;

    if (!isPng(d, en.offset)) {
        int cx = a.IconCx, cy = a.IconCy;
        const quint32 built = BuildIconPicture(pic, 0, image, a.ManageStyle == -1 ? 2 : a.ManageStyle, cx, cy, img,
                                               isIcon, hotspot);
        a.IconCx = cx, a.IconCy = cy;
        return built;
    }
    // For an icon this makes 0x23000001, the word RasterizePicture also gives an icon with
    // transparency.
    word |= 0x20000001u;
    QByteArray res = img;
    // A cursor resource starts with its hotspot as two 16-bit values, ahead of the image.
    if (cursor) {
        QByteArray hot(4, '\0');
        qToLittleEndian<quint16>(quint16(en.hotX), hot.data());
        qToLittleEndian<quint16>(quint16(en.hotY & 0x7FFF), hot.data() + 2);
        res = hot + img;
    }
    if (const zlgdi::Handle h = zlgdi::CreateIconFromResourceEx(res, !cursor, a.IconCx, a.IconCy))
        pic = PictureFromHandle(h, StdPicture::PICTYPE_ICON);
    if (pic && a.ManageStyle != 2)
        return word;
    // Decode the PNG ourselves: for the kept image of style 2, or to make the
    // icon when the handle could not be had.
    QByteArray copy = img;
    QBuffer buf(&copy);
    buf.open(QIODevice::ReadOnly);
    QImageReader reader(&buf, "png");
    // The size comes from the PNG header, so an oversized picture is turned away before its pixels
    // are decoded.
    const QSize s = reader.size();
    if (!s.isValid() || !zlgdi::FitsBudget(s.width(), s.height()))
        return word;
    QImage decoded = reader.read().convertToFormat(QImage::Format_ARGB32);
    if (decoded.isNull())
        return word;
    // The kept image is scaled to the size the icon really got, so that both agree, and that size
    // goes back through IconCx and IconCy.
    if (pic) {
        int w = 0, h = 0;
        GetImageDimensions(pic, w, h);
        a.IconCx = w, a.IconCy = h;
        if (QSize(w, h) != decoded.size() && zlgdi::FitsBudget(w, h))
            decoded = decoded.scaled(w, h, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        image = zlgdi::GdipCreateBitmapFromScan0(decoded);
        return word;
    }
    zlgdi::Icon icon;
    icon.colour = decoded;
    icon.isIcon = !cursor;
    icon.hotspot = hotspot;
    const zlgdi::Handle h = zlgdi::AddIcon(std::move(icon));
    pic = PictureFromHandle(h, StdPicture::PICTYPE_ICON);
    if (a.ManageStyle == 2)
        image = zlgdi::GdipCreateBitmapFromScan0(decoded);
    return word;
}

}  // namespace zlimaging
