// The picture class beside Qt's own decoding of the same bytes, in one run:
// LoadPictureEx against a bare QImageReader::read for a 1920 x 1080 PNG,
// JPEG and 32-bit BMP, a ten-frame GIF and a five-entry icon (limit 1.3 each);
// a managed picture drawn at twice its size against QPainter::drawImage with
// smooth scaling; animated PNG frames composed a second against the same
// frames decoded as still PNGs.
#include "bench/BenchSmoke.h"
#include "imaging/picture/stdPicEx2.h"

#include <QBuffer>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QImageReader>
#include <QImageWriter>
#include <QPainter>
#include <QProcess>
#include <QTemporaryDir>

#include <cstdio>

namespace {

QImage pattern(int w, int h, bool alpha)
{
    QImage img(w, h, QImage::Format_ARGB32);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            img.setPixel(x, y, qRgba((x * 7) & 255, (y * 3) & 255, (x ^ y) & 255, alpha ? (x + y) & 255 : 255));
    return img;
}

QByteArray encode(const QImage& img, const char* format)
{
    QByteArray out;
    QBuffer buf(&out);
    buf.open(QIODevice::WriteOnly);
    QImageWriter(&buf, format).write(img);
    return out;
}

// The best of a few rounds: the machine is shared.
template <typename F>
double best(int rounds, F f)
{
    double b = 1e30;
    for (int i = 0; i < rounds; ++i) {
        QElapsedTimer t;
        t.start();
        f();
        b = std::min(b, t.nsecsElapsed() / 1e9);
    }
    return b;
}

QByteArray bareRead(const QByteArray& bytes, int frames)
{
    QByteArray copy = bytes;
    QBuffer buf(&copy);
    buf.open(QIODevice::ReadOnly);
    QImageReader r(&buf);
    QImage img;
    for (int i = 0; i < frames; ++i)
        img = r.read();
    return img.isNull() ? QByteArray() : QByteArray("ok");
}

QByteArray pillow(const QString& dir, const QString& script)
{
    QProcess p;
    p.start(QStringLiteral("/usr/bin/python3"), {QStringLiteral("-c"), script, dir});
    p.waitForFinished(120000);
    return p.readAllStandardError();
}

}  // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    zlimaging::stdPicEx2 s;
    QTemporaryDir dir;
    pillow(dir.path(), QStringLiteral(
        "import sys\nfrom PIL import Image\nd=sys.argv[1]\n"
        "fr=[Image.new('P',(320,240),i*20) for i in range(10)]\n"
        "fr[0].save(d+'/ten.gif',save_all=True,append_images=fr[1:],duration=50)\n"
        "ic=[Image.new('RGBA',(n,n),(200,0,0,255)) for n in (16,24,32,48,64)]\n"
        "ic[4].save(d+'/five.ico',sizes=[(16,16),(24,24),(32,32),(48,48),(64,64)])\n"
        "a=[Image.new('RGBA',(400,300),(i*20,0,0,255)) for i in range(20)]\n"
        "a[0].save(d+'/twenty.png',save_all=True,append_images=a[1:],duration=40)\n"));
    const QImage big = pattern(1920, 1080, false);
    struct Case {
        const char* name;
        QByteArray bytes;
        int frames;
    };
    auto readFile = [&](const char* n) {
        QFile f(dir.path() + QLatin1Char('/') + QLatin1String(n));
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    };
    const Case cases[] = {
        {"PNG 1920x1080", encode(big, "png"), 1},
        {"JPEG 1920x1080", encode(big, "jpeg"), 1},
        {"BMP 32-bit 1920x1080", encode(pattern(1920, 1080, true), "bmp"), 1},
        {"GIF ten frames", readFile("ten.gif"), 1},
        {"ICO five entries", readFile("five.ico"), 1},
    };
    bool within = true;
    for (const Case& c : cases) {
        if (c.bytes.isEmpty()) {
            std::printf("%-22s: no fixture\n", c.name);
            within = false;
            continue;
        }
        const double ours = best(5, [&] { s.LoadPictureEx(QVariant(c.bytes)); });
        const double bare = best(5, [&] { bareRead(c.bytes, c.frames); });
        const double ratio = ours / bare;
        std::printf("%-22s: LoadPictureEx %.2f ms, QImageReader %.2f ms, ratio %.2f (limit 1.3)\n", c.name,
                    ours * 1e3, bare * 1e3, ratio);
        within = within && BenchSmoke::Limit(ratio <= 1.3);
    }
    // Drawing a managed picture at twice its size.
    const zlimaging::Picture pic = s.LoadPictureEx(QVariant(encode(pattern(640, 480, true), "png")));
    QImage target(1280, 960, QImage::Format_ARGB32_Premultiplied);
    const double render = best(5, [&] {
        QPainter p(&target);
        pic->Render(&p, 0, 0, 1280, 960, 0, pic->Height(), pic->Width(), -pic->Height());
    });
    const QImage src = pattern(640, 480, true);
    const double plain = best(5, [&] {
        QPainter p(&target);
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        p.drawImage(QRect(0, 0, 1280, 960), src);
    });
    std::printf("managed Render at 2x  : %.2f ms, QPainter::drawImage %.2f ms, ratio %.2f\n", render * 1e3,
                plain * 1e3, render / plain);
    // Animated PNG frames composed a second.
    s.setEnableAPNGSupport(true);
    const zlimaging::Picture apng = s.LoadPictureEx(QVariant(readFile("twenty.png")));
    const int frames = s.GetFramePageCount(apng);
    const double compose = best(3, [&] {
        for (int f = 1; f <= frames; ++f)
            s.SetFrameGifPng(apng, f);
    });
    QList<QByteArray> stills;
    for (int i = 0; i < frames; ++i)
        stills << encode(pattern(400, 300, false), "png");
    const double decode = best(3, [&] {
        for (const QByteArray& b : stills)
            bareRead(b, 1);
    });
    std::printf("APNG %d frames        : %.0f frames/s composed, %.0f/s decoded as stills, ratio %.2f\n", frames,
                frames / compose, frames / decode, decode / compose);
    return within ? 0 : 1;
}
