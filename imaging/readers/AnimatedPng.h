// Animated PNG: the chunk walk that checks acTL, fcTL and fdAT (CRC, order,
// frame rectangles inside the image) and records each frame, and the frame
// set that composes the frames on a canvas as they are selected: each frame
// a still PNG (IHDR of the frame size, its data as IDAT) decoded by Qt and
// drawn with its blend and dispose operations. A file that fails any check
// is a still PNG.
#pragma once

#include "imaging/picture/FrameSource.h"

#include <QByteArray>
#include <QImage>
#include <QList>

#include <memory>

namespace zlimaging {

struct ApngFrame {
    QList<QPair<qint64, qint64>> pieces;  // file position and length of the frame data
    qint32 delay = 0;                      // hundredths of a second
    qint32 x = 0, y = 0, width = 0, height = 0;
    quint8 dispose = 0, blend = 0;
};

struct ApngScan {
    int width = 0, height = 0;
    int frameCount = 0;
    int plays = 0;
    qint64 firstIdat = 0;
    quint32 sequence = 0;  // high half: fcTL accepted; low half: next sequence number
    bool previousDispose = false;
    bool outsideDefault = false;
    QList<ApngFrame> frames;
    void Reset(int w, int h);
};

// The frame count of a valid animated PNG (2 to 4095), else 0; fills the scan.
int ScanApngChunks(const QByteArray& png, ApngScan& scan);
// The frame set of a scanned file, or null when its first frame cannot be made.
std::shared_ptr<FrameSource> BuildApngPages(const QImage& defaultImage, const QByteArray& png, const ApngScan& scan);
quint32 PngCrc(const char* data, qint64 length);

}  // namespace zlimaging
