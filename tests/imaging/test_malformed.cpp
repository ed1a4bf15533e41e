// Broken, cut, flipped and hostile picture files: each load ends, with a
// picture or Nothing, and leaves no drawing object behind; sources that are
// not files (a FIFO, a device, a folder) and headers that promise more than
// the budget are refused without reading or allocating.
#include "PictureFiles.h"
#include "imaging/picture/stdPicEx2.h"
#include "imaging/readers/AnimatedPng.h"

#include <QDir>
#include <QPainter>
#include <QRandomGenerator>
#include <gtest/gtest.h>

#include <climits>
#include <functional>

#include <sys/stat.h>

using namespace zlimaging;
using namespace picfiles;

namespace {

// Loads, draws, walks the frames, copies and releases.
void exercise(stdPicEx2& s, const QByteArray& bytes, int style)
{
    Picture p = s.LoadPictureEx(QVariant(bytes), style, style == 1);
    if (!p || !p->Handle())
        return;
    QImage target(32, 32, QImage::Format_ARGB32);
    QPainter painter(&target);
    p->Render(&painter, 0, 0, 32, 32, 0, p->Height(), p->Width(), -p->Height());
    for (int f = 1; f <= s.GetFramePageCount(p) && f <= 3; ++f)
        s.SetFrameGifPng(p, f);
    s.CopyStdPicture(p, 9, 9);
    s.UnmanagePicture(p, true);
}

QList<QByteArray> samples()
{
    BmpLayout b32;
    b32.bits = 32, b32.header = 124;
    BmpLayout core;
    core.header = 12, core.bits = 8;
    QList<QByteArray> out = {Bmp(BmpLayout()), Bmp(b32), Bmp(core),
                             IconFile({IconImage{16, 16, 4}, IconImage{32, 32, 32}, IconImage{24, 24, 32, true}}),
                             IconFile({IconImage{16, 16, 1}}, 2), Emf(), Emf({0, 0, 0, 0})};
    for (const char* f : {"anim.gif", "still.gif", "pages.tif", "alpha.png", "anim.png", "orient6.jpg"})
        out << ReadAll(PillowFixture(QString::fromLatin1(f)));
    return out;
}

TEST(PictureMalformed, CutAndFlippedFilesEndAndLeaveNothingBehind)
{
    stdPicEx2 s;
    s.setEnableAPNGSupport(true);
    const int live = zlgdi::LiveObjects();
    QRandomGenerator rng(20261219);
    for (const QByteArray& whole : samples()) {
        ASSERT_FALSE(whole.isEmpty());
        for (int len = 0; len < whole.size(); len += (len < 256 ? 1 : 61))
            exercise(s, whole.left(len), len % 2 ? -1 : 2);
        for (int round = 0; round < 60; ++round) {
            QByteArray flipped = whole;
            for (int k = 0; k < 4; ++k)
                flipped[int(rng.bounded(flipped.size()))] = char(rng.bounded(256));
            exercise(s, flipped, int(rng.bounded(5)) - 1);
        }
    }
    EXPECT_EQ(zlgdi::LiveObjects(), live);
}

TEST(PictureMalformed, HostileHeadersAndSources)
{
    stdPicEx2 s;
    // Sizes past the image budget are refused before anything is made.
    BmpLayout huge;
    QByteArray b = Bmp(huge);
    put32(b, 18, 65535), put32(b, 22, 65535);
    EXPECT_FALSE(s.LoadPictureEx(QVariant(b)));
    IconImage bigIcon{16, 16, 32};
    QByteArray ico = IconFile({bigIcon});
    put32(ico, 22 + 4, 60000), put32(ico, 22 + 8, 120000);  // the image header's width and height
    if (const Picture p = s.LoadPictureEx(QVariant(ico))) {
        int w = 0, h = 0;
        s.GetImageDimensions(p, w, h);
        EXPECT_LE(w, 256);
        EXPECT_LE(h, 256);
    }
    // An animated PNG announcing 4096 frames is a still picture; a frame
    // outside the image makes it still too.
    s.setEnableAPNGSupport(true);
    QByteArray apng = ReadAll(PillowFixture(QStringLiteral("anim.png")));
    const int actl = int(apng.indexOf("acTL"));
    ASSERT_GT(actl, 0);
    qToBigEndian<quint32>(4096, apng.data() + actl + 4);
    qToBigEndian<quint32>(PngCrc(apng.constData() + actl, 12), apng.data() + actl + 12);
    const Picture still = s.LoadPictureEx(QVariant(apng));
    ASSERT_TRUE(still);
    EXPECT_EQ(s.GetFramePageCount(still), 0);
    // Enhanced metafiles whose record chain does not hold together are
    // refused before anything draws them.
    const auto emfWith = [](std::function<void(QByteArray&)> change) {
        QByteArray e = Emf({0, 0, 0, 0});
        change(e);
        return e;
    };
    const QByteArray brokenEmfs[] = {
        emfWith([](QByteArray& e) { put32(e, 88 + 4, 0); }),             // a record of no size
        emfWith([](QByteArray& e) { put32(e, 88 + 4, 26); }),            // off the 4-byte step
        emfWith([](QByteArray& e) { put32(e, 88 + 4, 4096); }),          // past the end
        emfWith([](QByteArray& e) { put32(e, 48, quint32(e.size() + 4)); }),  // longer than the file
        emfWith([](QByteArray& e) { e.chop(20), put32(e, 48, quint32(e.size())); }),  // no end record
        emfWith([](QByteArray& e) { put32(e, 88, 0x7FFF); }),            // an unknown record type
        emfWith([](QByteArray& e) { put32(e, 4, 40); }),                 // a header shorter than its fields
    };
    for (const QByteArray& e : brokenEmfs)
        EXPECT_FALSE(s.LoadPictureEx(QVariant(e)));
    // Bounds past what a device reaches draw nothing.
    QByteArray wideEmf = Emf({0, 0, 0, 0});
    put32(wideEmf, 8, quint32(INT_MIN)), put32(wideEmf, 16, quint32(INT_MAX));
    EXPECT_FALSE(s.LoadPictureEx(QVariant(wideEmf)));
    // Sources that are not regular files are never read.
    QTemporaryDir dir;
    const QString fifo = dir.path() + QStringLiteral("/pipe");
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    EXPECT_FALSE(s.LoadPictureEx(fifo));
    EXPECT_FALSE(s.LoadPictureEx(QStringLiteral("/dev/zero")));
    EXPECT_FALSE(s.LoadPictureEx(dir.path()));
    EXPECT_FALSE(s.LoadPictureEx(dir.path() + QStringLiteral("/missing.gif")));
    // Formats the plugins could read but this loader does not take.
    QImage img(4, 4, QImage::Format_RGB32);
    img.fill(Qt::red);
    const QString webp = dir.path() + QStringLiteral("/x.webp");
    ASSERT_TRUE(img.save(webp, "webp"));
    EXPECT_FALSE(s.LoadPictureEx(webp));
}

// A reference device of 189,000,000 pixels over 1 mm is a resolution of
// 4.8 x 10^9 dots an inch, past what an int holds: the picture loads and
// its resolution stands at the int's bound, never at a wrapped value.
TEST(PictureMalformed, AResolutionPastAnIntIsHeldAtItsBound)
{
    struct Case {
        const char* what;
        qint32 devicePixels, deviceMillimeters;
        int dpi;
    };
    const Case cases[] = {
        {"a real screen", 1920, 508, 96},
        {"4.8 x 10^9 dots an inch", 189000000, 1, INT_MAX},
        {"2^31 - 1 pixels over 1 mm", INT_MAX, 1, INT_MAX},
    };
    stdPicEx2 s;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QByteArray emf = Emf();
        put32(emf, 72, quint32(c.devicePixels)), put32(emf, 80, quint32(c.deviceMillimeters));
        for (int style : {-1, 0, 2}) {
            int dpi = 0;
            const Picture p = s.LoadPictureEx(QVariant(emf), style, false, &dpi);
            ASSERT_TRUE(p) << style;
            EXPECT_EQ(dpi, c.dpi) << style;
        }
    }
}

}  // namespace
