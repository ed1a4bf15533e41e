/*
 * Finds the frames of an animated PNG and plays them back as whole images. ScanApngChunks walks
 * the chunks once and notes in an ApngScan where each frame's data lies, without decoding; the
 * scan must have been Reset to the image size first, because frame rectangles are checked against
 * it. BuildApngPages hands scan and bytes to a frame set and returns it only if its check decodes
 * every frame. Select then draws frames in order onto one canvas that lives between calls, so a
 * result builds on the frames before it.
 */
#include "imaging/readers/AnimatedPng.h"

#include "imaging/gdi/GdiObjects.h"

#include <QBuffer>
#include <QImageReader>
#include <QPainter>
#include <QtEndian>

#include <cmath>
#include <zlib.h>

namespace zlimaging {

namespace {

quint32 be32(const QByteArray& d, qint64 at) { return qFromBigEndian<quint32>(d.constData() + at); }

bool crcMatches(const QByteArray& d, qint64 typePos, qint64 length, qint64 crcPos)
{
    // The checksum covers the four type bytes and the data, not the length field before them.
    return PngCrc(d.constData() + typePos, length + 4) == be32(d, crcPos);
}

int roundHalfEven(double v) { return zlgdi::RoundToInt(v); }

// A second acTL fails because frameCount is already set. pos is the chunk's length field, so the
// data starts at pos + 8.
bool readAnimationControl(const QByteArray& d, qint64 pos, qint64 len, ApngScan& s)
{
    if (s.frameCount != 0 || len < 8 || !crcMatches(d, pos + 4, len, pos + 8 + len))
        return false;
    const quint32 frames = be32(d, pos + 8);
    if (frames < 2 || frames > 4095)
        return false;
    s.frameCount = int(frames);
    // Grows the list instead of replacing it: an fcTL that came before this chunk has already
    // filled the first record.
    while (s.frames.size() < s.frameCount)
        s.frames.append(ApngFrame());
    const quint32 plays = be32(d, pos + 12);
    s.plays = (plays & 0x80000000u) ? 0 : int(plays);
    return true;
}

bool readFrameControl(const QByteArray& d, qint64 pos, qint64 len, ApngScan& s)
{
    if (s.frameCount == 0)
        s.frames = {ApngFrame()};
    if (len < 26 || !crcMatches(d, pos + 4, len, pos + 8 + len))
        return false;
    const qint64 data = pos + 8;
    if (be32(d, data) != (s.sequence & 0xFFFF))
        return false;
    // The first accepted fcTL turns sequence from 0 into 0x00010001: one frame seen, number 1
    // expected next.
    const quint32 fctl = (s.sequence >> 16) + 1;
    s.sequence = (fctl << 16) | ((be32(d, data) + 1) & 0xFFFF);
    if (qint64(fctl) > s.frames.size())
        return false;
    ApngFrame& f = s.frames[int(fctl) - 1];
    // Widened to 64 bits so that x + w cannot overflow; a field of 2^31 or more turns negative and
    // is refused.
    const qint64 w = qint32(be32(d, data + 4)), h = qint32(be32(d, data + 8));
    const qint64 x = qint32(be32(d, data + 12)), y = qint32(be32(d, data + 16));
    if (x < 0 || w < 1 || x + w > s.width || y < 0 || h < 1 || y + h > s.height)
        return false;
    f.width = int(w), f.height = int(h), f.x = int(x), f.y = int(y);
    // Numerator in the high half, denominator in the low one, giving hundredths of a second. 1/30
    // is 1 / 0.3 = 3.33, stored as 3; a denominator of 0 counts as 100.
    const qint32 v = qint32(be32(d, data + 20));
    const int den = v & 0xFFFF;
    const int num = v / 65536;
    if (den == 0 || den == 100)
        f.delay = num;
    else if (den == 1000)
        f.delay = roundHalfEven(num / 10.0);
    else
        f.delay = roundHalfEven(num / (den / 100.0));
    f.dispose = quint8(d[int(data + 24)]);
    f.blend = quint8(d[int(data + 25)]);
    if (f.dispose == 2)
        s.previousDispose = true;
    return true;
}

bool checkFrameData(const QByteArray& d, qint64 pos, qint64 len, ApngScan& s)
{
    if (s.frameCount == 0 || len < 4 || !crcMatches(d, pos + 4, len, pos + 8 + len))
        return false;
    if (be32(d, pos + 8) != (s.sequence & 0xFFFF))
        return false;
    s.sequence = (s.sequence & 0xFFFF0000u) | ((be32(d, pos + 8) + 1) & 0xFFFF);
    // An fcTL must have come first, otherwise the caller would index the frame list with -1.
    return (s.sequence >> 16) > 0;
}

void appendChunk(QByteArray& out, const char* type, const char* data, qint64 len)
{
    char head[8];
    qToBigEndian<quint32>(quint32(len), head);
    std::memcpy(head + 4, type, 4);
    out.append(head, 8);
    out.append(data, len);
    QByteArray crcIn(type, 4);
    crcIn.append(data, len);
    char crc[4];
    qToBigEndian<quint32>(PngCrc(crcIn.constData(), crcIn.size()), crc);
    out.append(crc, 4);
}

// The composed frames of a scanned file.
class ApngFrames : public FrameSource {
public:
    ApngFrames(QImage defaultImage, QByteArray png, ApngScan scan)
        : default_(std::move(defaultImage)), png_(std::move(png)), scan_(std::move(scan))
    {
        delays.clear();
        for (const ApngFrame& f : scan_.frames)
            delays << f.delay;
        hasDelays = true;
        loop = scan_.plays;
        hasLoop = scan_.plays > 0;
        if (!scan_.frames.isEmpty()) {
            // Nothing was shown before the first frame, so going back to it means clearing.
            if (scan_.frames.first().dispose == 2)
                scan_.frames.first().dispose = 1;
            scan_.frames.last().dispose = 0;
        }
    }
    int Count() const override { return scan_.frameCount; }
    Dimension FrameDimension() const override { return Page; }

    // Each frame decodes as a still PNG of its own size.
    QImage FrameImage(int i) const
    {
        // Without outsideDefault the IDAT data is the first frame, and it is already decoded.
        if (i == 0 && !scan_.outsideDefault)
            return default_;
        const ApngFrame& f = scan_.frames[i];
        if (f.pieces.isEmpty() || !zlgdi::FitsBudget(f.width, f.height))
            return QImage();
        // Keeps the signature, IHDR and whatever stands before the image data, such as a palette.
        // Width sits at byte 16, height at 20; the IHDR checksum at 29 covers the 17 bytes from
        // the type at 12 and must be renewed with them.
        QByteArray file = png_.left(int(scan_.firstIdat));
        qToBigEndian<quint32>(quint32(f.width), file.data() + 16);
        qToBigEndian<quint32>(quint32(f.height), file.data() + 20);
        qToBigEndian<quint32>(PngCrc(file.constData() + 12, 17), file.data() + 29);
        for (const auto& [at, len] : f.pieces)
            appendChunk(file, "IDAT", png_.constData() + at, len);
        appendChunk(file, "IEND", "", 0);
        QBuffer buf(&file);
        buf.open(QIODevice::ReadOnly);
        QImageReader reader(&buf, "png");
        QImage img = reader.read();
        if (img.isNull() || img.size() != QSize(f.width, f.height))
            return QImage();
        return img.convertToFormat(QImage::Format_ARGB32);
    }

    // Every frame must decode for the file to count as animated.
    bool Check() const
    {
        // A running total, so many small frames are bounded as well as one big one.
        qint64 pixels = 0;
        for (int i = 0; i < scan_.frameCount; ++i) {
            const ApngFrame& f = scan_.frames[i];
            pixels += qint64(f.width) * f.height;
            if (pixels > zlgdi::kFramePixelsBudget || FrameImage(i).isNull())
                return false;
        }
        return zlgdi::FitsBudget(scan_.width, scan_.height);
    }

    // After Select(3) next_ is 4: Select(4) draws one more frame, while Select(2) or a repeated
    // Select(3) goes through the frames from 0 again. On failure out is left unchanged.
    bool Select(int index, QImage& out) override
    {
        if (index < 0 || index >= scan_.frameCount)
            return false;
        if (index < next_ || canvas_.isNull()) {
            canvas_ = QImage(scan_.width, scan_.height, QImage::Format_ARGB32);
            canvas_.fill(0);
            next_ = 0;
            shown_ = QImage();
        }
        qint64 pixels = 0;
        while (next_ <= index) {
            const ApngFrame& f = scan_.frames[next_];
            pixels += qint64(f.width) * f.height;
            if (pixels > zlgdi::kFramePixelsBudget)
                return false;
            // The previous frame's disposal takes effect before this one is drawn.
            if (!saved_.isNull()) {
                QPainter p(&canvas_);
                // Source mode copies transparent pixels too; blending them would leave the old
                // frame visible.
                p.setCompositionMode(QPainter::CompositionMode_Source);
                p.drawImage(savedAt_, saved_);
                saved_ = QImage();
            } else if (clearRect_.isValid()) {
                QPainter p(&canvas_);
                p.setCompositionMode(QPainter::CompositionMode_Source);
                p.fillRect(clearRect_, Qt::transparent);
            }
            clearRect_ = QRect();
            const QImage frame = FrameImage(next_);
            if (frame.isNull())
                return false;
            const QRect r(f.x, f.y, f.width, f.height);
            if (f.dispose == 2) {
                // Must be taken before the frame is drawn. The strip spans the full canvas width
                // over the frame's rows.
                saved_ = canvas_.copy(QRect(0, f.y, scan_.width, f.height));
                savedAt_ = QPoint(0, f.y);
            }
            {
                QPainter p(&canvas_);
                p.setCompositionMode(f.blend == 0 ? QPainter::CompositionMode_Source : QPainter::CompositionMode_SourceOver);
                p.drawImage(r.topLeft(), frame);
            }
            // A deep copy, because the next step's disposal changes the canvas.
            shown_ = canvas_.copy();
            if (f.dispose == 1)
                clearRect_ = r;
            ++next_;
        }
        out = shown_;
        return true;
    }

private:
    QImage default_;
    QByteArray png_;
    ApngScan scan_;
    // A null saved_ or an invalid clearRect_ means that no such disposal is pending.
    QImage canvas_, shown_, saved_;
    QPoint savedAt_;
    QRect clearRect_;
    int next_ = 0;
};

}  // namespace

quint32 PngCrc(const char* data, qint64 length)
{
    return quint32(crc32(0L, reinterpret_cast<const Bytef*>(data), uInt(length)));
}

// Also clears frameCount and sequence, which a new scan needs at 0.
void ApngScan::Reset(int w, int h)
{
    *this = ApngScan();
    width = w;
    height = h;
}

int ScanApngChunks(const QByteArray& d, ApngScan& s)
{
    const qint64 n = d.size();
    qint64 pos = 8;
    while (true) {
        // A chunk whose fields would pass the end of the data is not read.
        if (pos + 8 > n)
            return 0;
        const qint32 len = qint32(be32(d, pos));
        if (len < 0 || pos + 12 + qint64(len) > n)
            return 0;
        const QByteArray type = d.mid(int(pos + 4), 4);
        // The announced count is returned even if fewer frames were found; the missing ones have
        // no pieces, so Check refuses the set.
        if (type == "IEND")
            return s.frameCount;
        if (type == "acTL") {
            if (!readAnimationControl(d, pos, len, s))
                return 0;
        } else if (type == "fcTL") {
            if (!readFrameControl(d, pos, len, s))
                return 0;
        } else if (type == "IDAT") {
            if (s.frameCount < 2)
                return 0;
            // Number 1 is expected right after the first fcTL, so this data is frame 0. Otherwise
            // the default image is not part of the animation.
            if ((s.sequence & 0xFFFF) == 1 && !s.frames.isEmpty())
                s.frames[0].pieces.append({pos + 8, len});
            else
                s.outsideDefault = true;
            if (s.firstIdat == 0)
                s.firstIdat = pos;
        } else if (type == "fdAT") {
            if (!checkFrameData(d, pos, len, s))
                return 0;
            // Skips the 8 header bytes and the 4-byte sequence number, leaving plain IDAT data.
            s.frames[int(s.sequence >> 16) - 1].pieces.append({pos + 12, len - 4});
        }
        pos += qint64(len) + 12;
    }
}

std::shared_ptr<FrameSource> BuildApngPages(const QImage& defaultImage, const QByteArray& png, const ApngScan& scan)
{
    // 33 bytes are the signature and a whole IHDR, which FrameImage patches in its copy.
    if (scan.frameCount < 2 || scan.firstIdat < 33)
        return nullptr;
    auto frames = std::make_shared<ApngFrames>(defaultImage, png, scan);
    if (!frames->Check())
        return nullptr;
    return frames;
}

}  // namespace zlimaging
