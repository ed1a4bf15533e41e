// The frames of an animated GIF or an animated PNG, or the pages of a TIFF,
// behind a decoded image: how many there are, what each stores as its delay
// (hundredths of a second) and the loop count, and the pixels of one chosen
// frame. A GIF walks forward from its first frame, a TIFF jumps to its page,
// an animated PNG composes forward from the nearest state it holds; a
// selection that would decode more than the frame budget fails.
#pragma once

#include <QByteArray>
#include <QImage>
#include <QList>

namespace zlimaging {

class FrameSource {
public:
    enum Dimension { Time, Page };
    virtual ~FrameSource() = default;
    virtual int Count() const = 0;
    virtual Dimension FrameDimension() const = 0;
    virtual bool Select(int index, QImage& out) = 0;

    QList<qint32> delays;  // as stored, one per frame
    bool hasDelays = false;
    int loop = 0;
    bool hasLoop = false;
};

// GIF and TIFF through Qt's readers over the file bytes.
class ReaderFrames : public FrameSource {
public:
    ReaderFrames(QByteArray bytes, QByteArray format, int count, QSize size);
    int Count() const override { return count_; }
    Dimension FrameDimension() const override { return format_ == "gif" ? Time : Page; }
    bool Select(int index, QImage& out) override;

private:
    QByteArray bytes_;
    QByteArray format_;
    int count_;
    QSize size_;
};

// A GIF's frame count, delays and loop count from its blocks.
struct GifBlocks {
    int frames = 0;
    QList<qint32> delays;
    int loop = -1;  // -1 when the file names none
};
GifBlocks ReadGifBlocks(const QByteArray& gif);

}  // namespace zlimaging
