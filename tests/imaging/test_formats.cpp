// Every format through LoadPictureEx with the about box's defaults and with
// chosen styles: picture type, extended type, managed style, transparency,
// size, resolution, frames and what PreLoadPicture was told.
#include "PictureFiles.h"
#include "imaging/picture/PictureEngine.h"
#include "imaging/picture/stdPicEx2.h"
#include "imaging/readers/EnhMetafile.h"

#include <QGuiApplication>
#include <QLibraryInfo>
#include <QScreen>
#include <QResource>
#include <gtest/gtest.h>

using namespace zlimaging;
using namespace picfiles;

namespace {

// Both lists grow by one entry per PreLoadPicture signal, so types[i] and props[i] belong to the
// same signal. One load can raise it twice, as a bitmap with the 12-byte core header does.
struct Seen {
    QList<int> types;
    QList<PicProps> props;
};

// dpi starts at -1, which no row of the format table expects as a real resolution: there -1 means
// the value is not compared, while 0 is compared.
struct Loaded {
    Picture pic;
    int dpi = -1;
    Seen seen;
};

// Records the signals of a single load. The handler leaves every argument as it came, so the load
// runs just as it would with no listener.
Loaded load(stdPicEx2& s, const QVariant& source, int style = -1, bool keep = false, int iconIndex = 0, int cx = 0,
            int cy = 0, int depth = 0)
{
    Loaded l;
    auto c = QObject::connect(&s, &stdPicEx2::PreLoadPicture,
                              [&](int t, PicProps& p, int&, bool&, int&, int&, int&, int&, int&, bool&, QVariant&) {
                                  l.seen.types << t;
                                  l.seen.props << p;
                              });
    l.pic = s.LoadPictureEx(source, style, keep, &l.dpi, stdPicEx2::kSystemWindowColour, iconIndex, cx, cy, depth);
    // The handler holds a reference to the local l, so it must be gone before the function
    // returns; a later load through the same s would otherwise write into a dead object.
    QObject::disconnect(c);
    return l;
}

QSize pixelSize(stdPicEx2& s, const Picture& p)
{
    int w = 0, h = 0;
    s.GetImageDimensions(p, w, h);
    return QSize(w, h);
}

// Draws the whole picture at its natural size on the screen, so `at` counts screen pixels from the
// top left. The green background serves as a marker: a pixel that is still 0xFF00FF00 was left
// transparent or never drawn.
QRgb drawnPixel(const Picture& p, QPoint at, QRgb background = 0xFF00FF00)
{
    int w = PixelsFromHimetric(p->Width(), ScreenDpi()), h = PixelsFromHimetric(p->Height(), ScreenDpi());
    QImage target(w, h, QImage::Format_ARGB32);
    target.fill(background);
    QPainter painter(&target);
    // The source rectangle is in hundredths of a millimetre with its vertical axis pointing up. It
    // therefore starts at the full height and runs by a negative height, which brings the picture
    // out upright.
    p->Render(&painter, 0, 0, w, h, 0, p->Height(), p->Width(), -p->Height());
    painter.end();
    return target.pixel(at);
}

// A placeable metafile: a 100 x 50 box at 1440 units per inch with one
// filled rectangle.
QByteArray placeableWmf()
{
    QByteArray rec;
    // Metafile fields are little-endian, so the low byte goes first.
    auto w16 = [&](quint16 v) { rec.append(char(v & 0xFF)).append(char(v >> 8)); };
    // A record's size counts 16-bit words and includes its own three-word head: two words of size
    // and one of function number. Rectangle with four parameters is thus 3 + 4 = 7 words.
    // Parameters are stored last argument first, so y comes before x and height before width.
    auto record = [&](quint16 func, std::initializer_list<quint16> params) {
        const quint32 size = 3 + quint32(params.size());
        w16(quint16(size & 0xFFFF)), w16(quint16(size >> 16)), w16(func);
        for (quint16 p : params)
            w16(p);
    };
    record(0x020B, {0, 0});        // SetWindowOrg
    record(0x020C, {50, 100});     // SetWindowExt
    record(0x041B, {40, 90, 10, 10});  // Rectangle bottom, right, top, left
    record(0x0000, {});            // end
    QByteArray meta(18, '\0');
    // The header states its own length in words: 9 words for the 18 bytes.
    put16(meta, 0, 1), put16(meta, 2, 9), put16(meta, 4, 0x0300);
    // The total length is in words too. The four records take 5 + 5 + 7 + 3 = 20 words, or 40
    // bytes, so this stores (18 + 40) / 2 = 29.
    put32(meta, 6, quint32((18 + rec.size()) / 2));
    // No objects are created, and the longest record is the Rectangle with its 7 words. A longer
    // record added above would need a larger number here.
    put16(meta, 10, 0), put32(meta, 12, 7), put16(meta, 16, 0);
    QByteArray head(22, '\0');
    put32(head, 0, 0x9AC6CDD7u);
    // Left and top stay zero from the fill, so these two are the right and bottom edges as well as
    // the width and height. They are followed by the units per inch.
    put16(head, 10, 100), put16(head, 12, 50), put16(head, 14, 1440);
    // The checksum is the XOR of the ten words before it, so it has to be computed after the box
    // and the units are in place. Here it comes to 0x52E7.
    quint16 sum = 0;
    for (int i = 0; i < 20; i += 2)
        sum ^= qFromLittleEndian<quint16>(head.constData() + i);
    put16(head, 20, sum);
    return head + meta + rec;
}

// What one source must give. The source is a function, so its bytes are made or its fixture looked
// up when the row's turn comes. With type -1 the load must give no picture, and the columns after
// it are not compared.
struct Row {
    const char* name;
    std::function<QVariant()> source;
    int style;
    short type;      // picture Type; -1 Nothing
    int typeEx;
    int managed;
    int transparency;
    QSize size;
    int dpi;
    int frames;
};

TEST(PictureFormats, EveryFormatWithTheDefaultsAndChosenStyles)
{
    stdPicEx2 s;
    // The managed styles expected below need the engine; without it the version is 0 and pictures
    // come back unmanaged, as WithoutAnEngineOnlyTheSystemLoader shows.
    ASSERT_EQ(s.GDIplusVersion(), 1.0f);
    // The inner lambda keeps its own copy of the bytes, because the array handed in is a temporary
    // that is gone before the row runs.
    const auto bytes = [](QByteArray b) { return [b] { return QVariant(b); }; };
    const auto file = [](const char* n) { return [n] { return QVariant(PillowFixture(QString::fromLatin1(n))); }; };
    BmpLayout b24;
    // Bitmaps store pixels per metre: 2835 x 0.0254 gives 72 dpi, and the 3780 used for b32 gives
    // 96.
    b24.ppm = 2835;
    BmpLayout b32;
    b32.bits = 32, b32.header = 124, b32.ppm = 3780;
    // The left half is opaque red and the right half all zero. The mix of alpha values is what
    // makes the transparency column 1 for this row.
    b32.pixel = [](int x, int) { return x < 2 ? qRgba(255, 0, 0, 255) : 0; };
    BmpLayout two;
    two.bits = 2;
    BmpLayout jpegInside;
    jpegInside.compression = 4;
    const QList<IconImage> icons = {IconImage{16, 16, 4}, IconImage{16, 16, 32}, IconImage{32, 32, 8}, IconImage{32, 32, 32}};
    // Sizes are in screen pixels at 96 dpi. The placeable metafile's box of 100 x 50 units at 1440
    // per inch is 6.67 x 3.33 pixels, hence {7, 3}. The cursor holds a single 16 x 16 image, yet
    // comes out at 32 x 32 because no size was asked for. The orientation swaps the JPEG's 40 x 20
    // to 20 x 40 in the default style but not in style 1.
    const Row rows[] = {
        {"24-bit bitmap", bytes(Bmp(b24)), -1, 1, 1, 2, 0, {4, 3}, 72, 0},
        {"32-bit bitmap with alpha", bytes(Bmp(b32)), -1, 1, 1, 2, 1, {4, 3}, 96, 0},
        {"2-bit bitmap", bytes(Bmp(two)), -1, -1, 0, 0, 0, {}, -1, 0},
        {"24-bit bitmap holding a JPEG", bytes(Bmp(jpegInside)), -1, -1, 0, 0, 0, {}, -1, 0},
        {"15 bytes of BM", bytes(QByteArray("BM0123456789abc")), -1, -1, 0, 0, 0, {}, -1, 0},
        {"icon, large size chosen", bytes(IconFile(icons)), -1, 3, 3, 2, 0, {32, 32}, 0, 0},
        {"cursor at the large icon size", bytes(IconFile({IconImage{16, 16, 32}}, 2)), -1, 3, 5, 2, 0, {32, 32}, 0, 0},
        {"JPEG turned by its orientation", file("orient6.jpg"), -1, 1, 1, 2, 0, {20, 40}, -1, 0},
        {"JPEG not turned in style 1", file("orient6.jpg"), 1, 1, 1, 1, 0, {40, 20}, -1, 0},
        {"JPEG of 72 dpi", file("plain.jpg"), 0, 1, 1, 0, 0, {40, 20}, 72, 0},
        {"CMYK JPEG", file("cmyk.jpg"), -1, 1, 1, 2, 0, {16, 8}, -1, 0},
        {"animated GIF", file("anim.gif"), -1, 1, 8, 2, 0, {12, 10}, 0, 3},
        {"GIF with a transparent colour", file("still.gif"), -1, 1, 1, 2, 1, {8, 8}, 0, 0},
        {"TIFF of three pages", file("pages.tif"), -1, 1, 9, 2, 0, {30, 20}, -1, 3},
        {"PNG with alpha", file("alpha.png"), -1, 1, 1, 2, 1, {10, 10}, -1, 0},
        {"PNG of 96 dpi", file("opaque.png"), -1, 1, 1, 2, 0, {7, 5}, 96, 0},
        {"animated PNG without support", file("anim.png"), -1, 1, 1, 2, 0, {16, 8}, -1, 0},
        {"placeable metafile", bytes(placeableWmf()), -1, 2, 2, 0, 1, {7, 3}, 1440, 0},
        {"enhanced metafile", bytes(Emf()), -1, 4, 4, 0, 1, {100, 50}, 96, 0},
        {"enhanced metafile in style 2", bytes(Emf()), 2, 4, 4, 1, 1, {100, 50}, 96, 0},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        const Loaded l = load(s, r.source(), r.style);
        // There is no picture to ask further, so the row ends here; the checks below would use a
        // null one.
        if (r.type < 0) {
            EXPECT_FALSE(l.pic);
            continue;
        }
        ASSERT_TRUE(l.pic);
        EXPECT_EQ(l.pic->Type(), r.type);
        EXPECT_EQ(s.PictureTypeEx(l.pic), r.typeEx);
        EXPECT_EQ(s.IsManaged(l.pic), r.managed);
        EXPECT_EQ(s.HasTransparency(l.pic), r.transparency);
        EXPECT_EQ(pixelSize(s, l.pic), r.size);
        if (r.dpi >= 0) {
            EXPECT_EQ(l.dpi, r.dpi);
        }
        EXPECT_EQ(s.GetFramePageCount(l.pic), r.frames);
    }
}

// What a metafile load told PreLoadPicture, with KeepOriginalFormat set as the host wishes.
struct MetafileLoad {
    Picture pic;
    QList<int> types;
    // Overwritten by each signal, so it holds the last one; types keeps them all, which lets a
    // test prove that there was just one.
    PicProps props;
    // The flag as the loader offered it, before the handler replaced it with the host's wish.
    bool keepSeen = false;
};

MetafileLoad loadMetafile(stdPicEx2& s, const QByteArray& bytes, int style, bool keepWish)
{
    MetafileLoad m;
    auto c = QObject::connect(&s, &stdPicEx2::PreLoadPicture,
                              [&](int t, PicProps& p, int&, bool& keep, int&, int&, int&, int&, int&, bool&, QVariant&) {
                                  m.types << t;
                                  m.props = p;
                                  // Must be read before the next line writes to it: keep is a
                                  // reference into the running load, and afterwards it would show
                                  // just the host's answer.
                                  m.keepSeen = keep;
                                  keep = keepWish;
                              });
    m.pic = s.LoadPictureEx(QVariant(bytes), style);
    QObject::disconnect(c);
    return m;
}

// An enhanced metafile that has a frame keeps its type (4) and takes its size from that frame.
// Styles 0 and 1 must agree on everything checked here, whether or not the engine does the
// drawing.
TEST(PictureFormats, EnhancedMetafilesReadByTheSystemLoader)
{
    stdPicEx2 s;
    const QByteArray emf = Emf();
    for (int style : {0, 1}) {
        SCOPED_TRACE(style);
        const MetafileLoad m = loadMetafile(s, emf, style, false);
        ASSERT_TRUE(m.pic);
        EXPECT_EQ(m.types, QList<int>({4}));
        EXPECT_TRUE(m.keepSeen);
        EXPECT_EQ(m.props.at(2, 1), 0);
        EXPECT_EQ(m.props.at(0, 1), 100);
        EXPECT_EQ(m.props.at(1, 1), 50);
        EXPECT_EQ(m.pic->Type(), StdPicture::PICTYPE_ENHMETAFILE);
        // 100 pixels at 96 dpi are 2645.8 hundredths of a millimetre and 50 pixels are 1322.9; the
        // expected values are cut, not rounded.
        EXPECT_EQ(m.pic->Width(), 2645);
        EXPECT_EQ(m.pic->Height(), 1322);
        // The picture holds its own bytes whatever the host asked.
        QByteArray back;
        ASSERT_TRUE(s.GetImageData(m.pic, back));
        EXPECT_EQ(back, emf);
        // Drawn over its frame, plain or through the engine: the filled
        // rectangle, and the background where nothing is drawn.
        EXPECT_EQ(drawnPixel(m.pic, {50, 25}), qRgb(255, 0, 0));
        EXPECT_EQ(drawnPixel(m.pic, {4, 4}), 0xFF00FF00);
        EXPECT_EQ(drawnPixel(m.pic, {95, 45}), 0xFF00FF00);
    }
    // A frame of half the drawing shows its top-left quarter at the picture's size.
    const MetafileLoad half = loadMetafile(s, Emf({0, 0, 1323, 661}), 0, false);
    ASSERT_TRUE(half.pic);
    // The frame's 1323 x 661 hundredths of a millimetre are 50.0 x 24.98 pixels at 96 dpi, which
    // rounds to 50 x 25.
    EXPECT_EQ(pixelSize(s, half.pic), QSize(50, 25));
    EXPECT_EQ(drawnPixel(half.pic, {40, 20}), qRgb(255, 0, 0));
    EXPECT_EQ(drawnPixel(half.pic, {2, 2}), 0xFF00FF00);
}

// The header's description is read by the drawing library up to the NUL of
// each of its strings: a metafile whose description runs to the end of the
// file without one, or whose counts reach past the file, is no metafile
// (the library would read past the bytes it is handed).
TEST(PictureFormats, AMetafileDescriptionLiesInsideTheFile)
{
    const QByteArray sound = Emf();
    const quint32 length = quint32(sound.size());
    // A rectangle record begins with the 32-bit type 43. Read as two-byte characters that is "+"
    // and a NUL, so this offset serves as a short, properly ended string without adding bytes to
    // the file.
    const quint32 rectangle = 88 + 24 + 12;  // its first characters "+" and NUL
    struct Case {
        const char* what;
        quint32 count, offset;
        bool endWithoutNul;
        bool read;
    };
    // Counts are in two-byte characters. From `rectangle`, a count of (length - rectangle) / 2
    // ends exactly at the end of the file, so the first string fits; the second starts 4 bytes
    // later, after "+" and its NUL, and the same count then runs 4 bytes too far. The third case
    // shows that a count of 0 does not excuse an offset whose text has no NUL.
    const Case cases[] = {
        {"no description", 0, 0, false, true},
        {"strings ended inside the file", 2, rectangle, false, true},
        {"no NUL before the end", 0, length - 2, true, false},
        {"a count past the end", 1000, rectangle, false, false},
        {"the second string's count past the end", (length - rectangle) / 2, rectangle, false, false},
        {"an offset past the end", 1, length + 64, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QByteArray emf = sound;
        // Bytes 60 and 64 of the enhanced metafile header hold the description's length and its
        // offset from the start of the file.
        put32(emf, 60, c.count), put32(emf, 64, c.offset);
        if (c.endWithoutNul)
            put32(emf, int(length) - 4, 0x41414141u);  // the end record's last field
        EnhMetafile::Header h;
        EXPECT_EQ(EnhMetafile::ReadHeader(emf, h), c.read);
    }
}

TEST(PictureFormats, EnhancedMetafilesWithoutAFrameBecomePlaceableMetafiles)
{
    stdPicEx2 s;
    // With an empty frame the file gives no size of its own, so the expected box is worked out
    // from the screen.
    const QByteArray emf = Emf({0, 0, 0, 0});
    const int dpi = ScreenDpi();
    const QSize screen = QGuiApplication::primaryScreen()->size();
    // The longer side is fixed at 256 pixels and the other follows the screen's shape: 1920 x 1080
    // gives 256 x 144. A square screen takes the second branch and gets 256 both ways.
    const bool wide = screen.width() > screen.height();
    const double across = wide ? 256.0 : 256.0 * screen.width() / screen.height();
    const double down = wide ? 256.0 * screen.height() / screen.width() : 256.0;
    // The engine keeps the enhanced metafile's bytes only for a managed
    // picture whose host asked for them; a style outside 0 to 3 counts as 0.
    struct Case {
        int style;
        bool keepWish;
        int managed;
        bool givesEmf;
    };
    for (const Case c : {Case{-1, true, 0, false}, Case{1, false, 1, false}, Case{1, true, 1, true}, Case{5, true, 0, false}}) {
        // Packs both inputs into one number for the failure message: style 1 reads 10 without the
        // host's wish and 11 with it.
        SCOPED_TRACE(c.style * 10 + c.keepWish);
        const MetafileLoad m = loadMetafile(s, emf, c.style, c.keepWish);
        ASSERT_TRUE(m.pic);
        // The host is told of a plain metafile (2), not an enhanced one (4), and
        // KeepOriginalFormat arrives false, the reverse of a file with a frame.
        EXPECT_EQ(m.types, QList<int>({2}));
        EXPECT_FALSE(m.keepSeen);
        EXPECT_EQ(m.props.at(2, 1), 1);
        EXPECT_EQ(m.pic->Type(), StdPicture::PICTYPE_METAFILE);
        // The box: 256 screen pixels along its longer side, the screen's shape.
        EXPECT_NEAR(m.props.at(0, 1), across * 96 / dpi, 1);
        // The 256 screen pixels are restated at 96 dpi: on a 120 dpi screen the longer side is
        // 204.8. The tolerance of 1 allows for rounding.
        EXPECT_NEAR(m.props.at(1, 1), down * 96 / dpi, 1);
        EXPECT_EQ(drawnPixel(m.pic, {m.props.at(0, 1) / 2, m.props.at(1, 1) / 2}), qRgb(255, 0, 0));
        EXPECT_EQ(s.IsManaged(m.pic), c.managed);
        QByteArray back;
        ASSERT_TRUE(s.GetImageData(m.pic, back));
        // Where the engine kept the enhanced metafile, its bytes come back unchanged and have no
        // placeable header to check.
        if (c.givesEmf) {
            EXPECT_EQ(back, emf);
            continue;
        }
        ASSERT_GE(back.size(), 22);
        EXPECT_EQ(qFromLittleEndian<quint32>(back.constData()), 0x9AC6CDD7u);
        // The same box in units of 1440 per inch: 256 pixels at 96 dpi are 3840.
        EXPECT_NEAR(qFromLittleEndian<quint16>(back.constData() + 10), across * 1440 / dpi, 1);
        EXPECT_NEAR(qFromLittleEndian<quint16>(back.constData() + 12), down * 1440 / dpi, 1);
        EXPECT_EQ(qFromLittleEndian<quint16>(back.constData() + 14), 1440);
        quint16 sum = 0;
        for (int i = 0; i < 20; i += 2)
            sum ^= qFromLittleEndian<quint16>(back.constData() + i);
        EXPECT_EQ(qFromLittleEndian<quint16>(back.constData() + 20), sum);
    }
}

TEST(PictureFormats, PlaceableBoxHasTheScreensShape)
{
    struct Case {
        QSize screen;
        double twips;
        QSize box;
        quint16 checksum;
    };
    // The longer side is 256 pixels times the twips per pixel: 256 x 15 = 3840, and 3840 x 768 /
    // 1366 = 2158.95 rounds to 2159. 0x52B1 is the XOR of the header's fixed words, and the two
    // sides are XORed into it: 3840 ^ 2160 ^ 0x52B1 = 0x55C1. Swapping the sides changes nothing,
    // and equal sides cancel out.
    const Case cases[] = {
        {{1920, 1080}, 15, {3840, 2160}, 0x55C1},
        {{1080, 1920}, 15, {2160, 3840}, 0x55C1},
        {{1366, 768}, 15, {3840, 2159}, quint16(3840 ^ 2159 ^ 0x52B1)},
        {{1024, 1024}, 12, {3072, 3072}, quint16(0x52B1)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.screen.width());
        const QSize box = EnhMetafile::PlaceableBox(c.screen, c.twips, c.twips);
        EXPECT_EQ(box, c.box);
        const QByteArray head = EnhMetafile::PlaceableHeader(box.width(), box.height());
        ASSERT_EQ(head.size(), 22);
        EXPECT_EQ(qFromLittleEndian<quint16>(head.constData() + 20), c.checksum);
    }
}

TEST(PictureFormats, BlankSourcesAndPlaceholders)
{
    stdPicEx2 s;
    // A blank name is not a failure: it gives a picture with no handle, as the one-byte array
    // below does. The number 0 gives no picture at all, unless style 3 asks for an owner-drawn
    // placeholder.
    const Picture blank = s.LoadPictureEx(QStringLiteral("   "));
    ASSERT_TRUE(blank);
    EXPECT_EQ(blank->Handle(), 0u);
    EXPECT_EQ(s.LoadPictureEx(QByteArray("x"))->Handle(), 0u);
    EXPECT_FALSE(s.LoadPictureEx(QVariant(0)));
    const Picture owner = s.LoadPictureEx(QVariant(0), 3);
    ASSERT_TRUE(owner);
    EXPECT_EQ(s.IsManaged(owner), 3);
    // A style outside -1 to 3 counts as 0: a plain picture.
    BmpLayout b;
    EXPECT_EQ(s.IsManaged(s.LoadPictureEx(QVariant(Bmp(b)), 4)), 0);
    EXPECT_EQ(s.IsManaged(s.LoadPictureEx(QVariant(Bmp(b)), -2)), 0);
}

TEST(PictureFormats, BitmapHeadersRoadsAndEvents)
{
    stdPicEx2 s;
    BmpLayout up;
    // Each position gets its own colour, so a row or column out of place shows up in the
    // comparison below.
    up.pixel = [](int x, int y) { return qRgb(x * 60, y * 80, 7); };
    BmpLayout down = up;
    // Same pixels, but stored from the top row down, which a bitmap header marks with a negative
    // height.
    down.topDown = true;
    const Loaded a = load(s, QVariant(Bmp(up)));
    const Loaded b = load(s, QVariant(Bmp(down)));
    ASSERT_TRUE(a.pic && b.pic);
    ASSERT_EQ(b.seen.props.size(), 1);
    EXPECT_EQ(b.seen.props[0].at(1, 1), -3);  // the stored, negative height
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 4; ++x)
            EXPECT_EQ(drawnPixel(a.pic, {x, y}), drawnPixel(b.pic, {x, y}));
    // The core header raises PreLoadPicture before the system loader and after.
    BmpLayout core;
    core.header = 12, core.bits = 8;
    const Loaded c = load(s, QVariant(Bmp(core)));
    ASSERT_TRUE(c.pic);
    EXPECT_EQ(c.seen.types, QList<int>({1, 1}));
    // KeepOriginalFormat on a 40-byte header: the picture keeps the bytes itself.
    BmpLayout plain;
    const Loaded k = load(s, QVariant(Bmp(plain)), 1, true);
    QByteArray back;
    ASSERT_TRUE(s.GetImageData(k.pic, back));
    EXPECT_EQ(back, Bmp(plain));
    // Unmanaged, it still keeps them; unmanaging it once more with the purge
    // gives a new picture of the same file that keeps none.
    const Picture kept = s.UnmanagePicture(k.pic, false);
    // Without the purge, unmanaging changes the picture in place and returns the same object; with
    // it, the caller must go on with the returned one.
    ASSERT_EQ(kept, k.pic);
    ASSERT_EQ(s.IsManaged(kept), 0);
    ASSERT_TRUE(s.HasOriginalFormat(kept));
    const Picture purged = s.UnmanagePicture(kept, true);
    ASSERT_TRUE(purged);
    EXPECT_NE(purged, kept);
    EXPECT_FALSE(s.HasOriginalFormat(purged));
    EXPECT_EQ(s.IsManaged(purged), 0);
    // The purged picture must still look the same, so one row of it is compared with the picture
    // it came from.
    for (int x = 0; x < 4; ++x)
        EXPECT_EQ(drawnPixel(purged, {x, 1}), drawnPixel(kept, {x, 1}));
    // A 32-bit file with premultiplied alpha.
    BmpLayout pm;
    pm.bits = 32, pm.header = 124;
    // No colour value exceeds its alpha (64 against 128), so the pixels can be read as
    // premultiplied, verdict 2. A colour above its alpha, such as 0x80FF0000 in
    // HelpersAndAlphaVerdicts, makes the verdict straight alpha instead.
    pm.pixel = [](int x, int) { return x == 0 ? qRgba(0, 0, 0, 255) : qRgba(64, 64, 64, 128); };
    const Loaded p = load(s, QVariant(Bmp(pm)));
    ASSERT_TRUE(p.pic);
    EXPECT_EQ(s.HasTransparency(p.pic), 2);
    ASSERT_FALSE(p.seen.props.isEmpty());
    EXPECT_EQ(p.seen.props.last().at(2, 1), 2);
}

TEST(PictureFormats, IconEntryChoice)
{
    stdPicEx2 s;
    struct Case {
        QList<IconImage> entries;
        int index, cx, cy, depth;
        QSize size;
        int depthTaken;
    };
    const QList<IconImage> mixed = {IconImage{16, 16, 4}, IconImage{16, 16, 8}, IconImage{16, 16, 32},
                                    IconImage{32, 32, 8}, IconImage{32, 32, 32}};
    const QList<IconImage> noDeep16 = {IconImage{16, 16, 4}, IconImage{16, 16, 8}, IconImage{32, 32, 4}};
    // Index 0 chooses by the size and depth asked for, and the picture comes out at that size even
    // when no entry has it, as with 20 x 20 and 64 x 64. A higher index counts entries from 1:
    // index 2 of `mixed` is its second 16 x 16 image.
    const Case cases[] = {
        {mixed, 0, 16, 16, 32, {16, 16}, 32},
        {mixed, 0, 16, 16, 8, {16, 16}, 8},
        {mixed, 0, 16, 16, 24, {16, 16}, 32},
        {mixed, 0, 20, 20, 32, {20, 20}, 32},
        {mixed, 0, 64, 64, 32, {64, 64}, 32},
        {noDeep16, 0, 16, 16, 32, {16, 16}, 8},
        {mixed, 9, 0, 0, 0, {32, 32}, 32},  // past the count: the last entry at its own size
        {mixed, 2, 0, 0, 0, {16, 16}, 8},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.index << " " << c.cx << "x" << c.cy << " depth " << c.depth);
        const Loaded l = load(s, QVariant(IconFile(c.entries)), 0, false, c.index, c.cx, c.cy, c.depth);
        ASSERT_TRUE(l.pic);
        EXPECT_EQ(pixelSize(s, l.pic), c.size);
        ASSERT_FALSE(l.seen.props.isEmpty());
        // The properties have one column per entry of the file, not just the chosen one.
        EXPECT_EQ(l.seen.props[0].count(), c.entries.size());
    }
    // A directory that does not fit, a type byte of 3, 55 bytes: not icons.
    QByteArray bad = IconFile(mixed);
    // Byte 2 is the low byte of the directory's type: 1 marks icons and 2 cursors.
    bad[2] = 3;
    EXPECT_FALSE(s.LoadPictureEx(QVariant(bad)));
    EXPECT_FALSE(s.LoadPictureEx(QVariant(IconFile(mixed).left(55))));
    // A PNG entry: straight alpha, drawn by its alpha.
    IconImage png{24, 24, 32, true, [](int x, int) { return x < 12 ? qRgba(0, 0, 255, 255) : 0u; }};
    const Loaded p = load(s, QVariant(IconFile({png})));
    ASSERT_TRUE(p.pic);
    EXPECT_EQ(s.HasTransparency(p.pic), 1);
    // The colour ends at half the width, so 2 and 20 lie on opposite sides of the edge whether the
    // 24-pixel image is drawn at its own size (edge at 12) or at 32 (edge at 16).
    EXPECT_EQ(drawnPixel(p.pic, {2, 2}), qRgba(0, 0, 255, 255));
    EXPECT_EQ(drawnPixel(p.pic, {20, 2}), 0xFF00FF00u);
    // A masked 8-bit entry: the AND mask decides transparency.
    IconImage masked{16, 16, 8};
    // White everywhere, so the colours cannot tell the two halves apart and a see-through pixel
    // must come from the mask.
    masked.pixel = [](int, int) { return qRgb(255, 255, 255); };
    masked.masked = [](int x, int) { return x >= 8; };
    // Index 1 takes the entry at its own 16 x 16, so the sample at x = 12 falls in the masked
    // half, which starts at 8.
    const Loaded m = load(s, QVariant(IconFile({masked})), -1, false, 1);
    ASSERT_TRUE(m.pic);
    EXPECT_EQ(drawnPixel(m.pic, {2, 2}), qRgb(255, 255, 255));
    EXPECT_EQ(drawnPixel(m.pic, {12, 2}), 0xFF00FF00u);
}

TEST(PictureFormats, FramesDelaysAndLoops)
{
    stdPicEx2 s;
    QList<qint32> d;
    const Picture gif = s.LoadPictureEx(PillowFixture(QStringLiteral("anim.gif")));
    ASSERT_TRUE(s.GetGifPngAnimationInfo(gif, d));
    // The loop count comes first, followed by one delay per frame, so three frames give four
    // numbers.
    EXPECT_EQ(d, QList<qint32>({2, 100, 200, 300}));
    // Set before loading: the same file loaded without it is a still picture of type 1 with no
    // frames, as the format table shows.
    s.setEnableAPNGSupport(true);
    const Picture apng = s.LoadPictureEx(PillowFixture(QStringLiteral("anim.png")));
    EXPECT_EQ(s.PictureTypeEx(apng), 7);
    EXPECT_EQ(s.GetFramePageCount(apng), 3);
    ASSERT_TRUE(s.GetGifPngAnimationInfo(apng, d));
    EXPECT_EQ(d, QList<qint32>({3, 100, 250, 70}));
    // The default image outside the animation is on no page.
    const Picture outside = s.LoadPictureEx(PillowFixture(QStringLiteral("anim-default.png")));
    EXPECT_EQ(s.GetFramePageCount(outside), 2);
    ASSERT_TRUE(s.GetGifPngAnimationInfo(outside, d));
    EXPECT_EQ(d[0], 0);  // endless: no loop count stored
    // A still PNG with support on is not framed.
    const Picture still = s.LoadPictureEx(PillowFixture(QStringLiteral("alpha.png")));
    EXPECT_EQ(s.GetFramePageCount(still), 0);
    EXPECT_FALSE(s.SetFrameGifPng(still, 1));
    // Pages are not frames: the TIFF counts three of them, but animation data and SetFrameGifPng
    // are refused. Its pages are chosen with SetPageTIF.
    const Picture tif = s.LoadPictureEx(PillowFixture(QStringLiteral("pages.tif")));
    EXPECT_FALSE(s.GetGifPngAnimationInfo(tif, d));
    EXPECT_FALSE(s.SetFrameGifPng(tif, 2));
}

}  // namespace

namespace {

TEST(PictureFormats, WithoutAnEngineOnlyTheSystemLoader)
{
    // The switch belongs to the class, not to one instance. The inner block ends the life of s and
    // its pictures before the engine is made available again for the tests that follow.
    PictureEngine::SetUnavailableForTests(true);
    {
        stdPicEx2 s;
        EXPECT_EQ(s.GDIplusVersion(), 0.0f);
        const Picture gif = s.LoadPictureEx(PillowFixture(QStringLiteral("anim.gif")));
        ASSERT_TRUE(gif);
        // The GIF still loads, but as a plain picture: unmanaged and with no frames to choose,
        // where the engine counts three.
        EXPECT_EQ(s.IsManaged(gif), 0);
        EXPECT_EQ(s.GetFramePageCount(gif), 0);
        EXPECT_FALSE(s.LoadPictureEx(PillowFixture(QStringLiteral("alpha.png"))));  // the system loader takes no PNG
        const Picture ico = s.LoadPictureEx(QVariant(IconFile({IconImage{16, 16, 32}, IconImage{32, 32, 32}})));
        ASSERT_TRUE(ico);
        EXPECT_EQ(ico->Type(), StdPicture::PICTYPE_ICON);  // the first entry
    }
    PictureEngine::SetUnavailableForTests(false);
}

}  // namespace

namespace {

// Returns void because ASSERT_TRUE leaves its function with a bare return. The file is closed when
// f goes out of scope, so the bytes are complete on disk before rcc reads them.
void put(const QString& file, const QByteArray& bytes)
{
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

// The program's own pictures, as Qt resources under :/zlres/<type>/<id>.
TEST(PictureFormats, ProgramResources)
{
    QTemporaryDir dir;
    // The resource file is built while the test runs, with the rcc of the Qt in use; where that
    // tool is absent the test is skipped, not failed.
    const QString rcc = QLibraryInfo::path(QLibraryInfo::LibraryExecutablesPath) + QStringLiteral("/rcc");
    if (!QFileInfo::exists(rcc))
        GTEST_SKIP() << "no rcc";
    QDir(dir.path()).mkpath(QStringLiteral("bitmap"));
    QDir(dir.path()).mkpath(QStringLiteral("icon"));
    BmpLayout b;
    b.width = 6, b.height = 2;
    put(dir.path() + QStringLiteral("/bitmap/7"), Bmp(b));
    put(dir.path() + QStringLiteral("/icon/APP"), IconFile({IconImage{16, 16, 32}, IconImage{32, 32, 32}}));
    // Prefix and file path join to the resource name, so bitmap/7 becomes :/zlres/bitmap/7. The
    // folder names the type and the file name is the id.
    put(dir.path() + QStringLiteral("/res.qrc"),
                      "<RCC><qresource prefix=\"/zlres\"><file>bitmap/7</file><file>icon/APP</file></qresource></RCC>");
    QProcess p;
    // The names given to rcc and those in the .qrc are relative, so it has to run inside the
    // temporary folder.
    p.setWorkingDirectory(dir.path());
    p.start(rcc, {QStringLiteral("--binary"), QStringLiteral("-o"), QStringLiteral("res.rcc"), QStringLiteral("res.qrc")});
    ASSERT_TRUE(p.waitForFinished(30000));
    ASSERT_TRUE(QResource::registerResource(dir.path() + QStringLiteral("/res.rcc")));
    stdPicEx2 s;
    // Type 0 looks under bitmap and type 1 under icon; the id may be a number or a string.
    const Picture bmp = s.LoadResPictureEx(7, 0);
    ASSERT_TRUE(bmp);
    EXPECT_EQ(bmp->Type(), StdPicture::PICTYPE_BITMAP);
    EXPECT_EQ(pixelSize(s, bmp), QSize(6, 2));
    const Picture icon = s.LoadResPictureEx(QStringLiteral("APP"), 1, -1, nullptr, 0, 16, 16);
    ASSERT_TRUE(icon);
    EXPECT_EQ(icon->Type(), StdPicture::PICTYPE_ICON);
    EXPECT_EQ(pixelSize(s, icon), QSize(16, 16));
    // An id under a type that has no such resource, or an unknown id, gives no picture and raises
    // no error.
    EXPECT_FALSE(s.LoadResPictureEx(7, 3));
    EXPECT_FALSE(s.LoadResPictureEx(8, 0));
    // Registration is global to the program, so it is undone here, while the temporary folder and
    // its res.rcc still exist.
    QResource::unregisterResource(dir.path() + QStringLiteral("/res.rcc"));
}

}  // namespace
