// Drawing managed and plain pictures into images, the render events and
// their guards, frame and page selection with the host's Refresh, copies,
// unmanaging and handles, and the helpers' values.
#include "PictureFiles.h"
#include "imaging/picture/stdPicEx2.h"
#include "shared/log/ZlError.h"
#include "imaging/widgets/ZlImage.h"
#include "support/FixtureModes.h"

#include <QPainter>
#include <gtest/gtest.h>

using namespace zlimaging;
using namespace picfiles;

namespace {

class Host : public QObject {
    Q_OBJECT
public:
    int refreshes = 0;
public slots:
    void Refresh() { ++refreshes; }
};

QImage canvas(int w, int h, QRgb fill = 0xFF00FF00u)
{
    QImage img(w, h, QImage::Format_ARGB32);
    img.fill(fill);
    return img;
}

// The picture drawn whole at w x h.
QImage draw(const Picture& p, int w, int h)
{
    QImage img = canvas(w, h);
    QPainter painter(&img);
    p->Render(&painter, 0, 0, w, h, 0, p->Height(), p->Width(), -p->Height());
    return img;
}

Picture alphaBitmap(stdPicEx2& s, int style = -1)
{
    BmpLayout b;
    b.bits = 32, b.header = 124, b.width = 4, b.height = 4;
    b.pixel = [](int x, int) { return x < 2 ? qRgba(255, 0, 0, 255) : 0u; };
    return s.LoadPictureEx(QVariant(Bmp(b)), style);
}

TEST(PictureDrawing, PlainAndManagedBitmapsAndScaling)
{
    stdPicEx2 s;
    // A managed bitmap draws with its alpha; unmanaged it draws opaque, as
    // GDI draws a bitmap.
    const Picture managed = alphaBitmap(s);
    const QImage m = draw(managed, 4, 4);
    EXPECT_EQ(m.pixel(0, 0), qRgba(255, 0, 0, 255));
    EXPECT_EQ(m.pixel(3, 0), 0xFF00FF00u);
    const Picture plain = s.UnmanagePicture(managed);
    EXPECT_EQ(s.IsManaged(plain), 0);
    EXPECT_EQ(draw(plain, 4, 4).pixel(3, 0), qRgba(0, 0, 0, 255));
    // Twice the size with quality 3: smooth at the edge; quality 1: nearest.
    const Picture big = alphaBitmap(s);
    ASSERT_TRUE(s.SetScalingQuality(big, 3));
    const QImage smooth = draw(big, 8, 8);
    ASSERT_TRUE(s.SetScalingQuality(big, 1));
    const QImage nearest = draw(big, 8, 8);
    EXPECT_EQ(nearest.pixel(3, 4), qRgba(255, 0, 0, 255));
    EXPECT_NE(smooth.pixel(3, 4), nearest.pixel(3, 4));
    EXPECT_FALSE(s.SetScalingQuality(big, 4));
    EXPECT_FALSE(s.SetScalingQuality(big, -1));
    // A colour matrix that clears red draws the red half black.
    const zlgdi::Handle attr = zlgdi::GdipCreateImageAttributes();
    std::array<float, 25> noRed{};
    for (int i = 0; i < 5; ++i)
        noRed[size_t(i * 5 + i)] = i == 0 ? 0.0f : 1.0f;
    zlgdi::GdipSetColorMatrix(attr, noRed);
    ASSERT_TRUE(s.SetImageAttributesHandle(big, attr));
    EXPECT_EQ(draw(big, 4, 4).pixel(0, 0), qRgba(0, 0, 0, 255));
    ASSERT_TRUE(s.SetImageAttributesHandle(big, 0));
    EXPECT_EQ(draw(big, 4, 4).pixel(0, 0), qRgba(255, 0, 0, 255));
    zlgdi::GdipDisposeImageAttributes(attr);
    // Zero sizes are refused.
    QImage img = canvas(2, 2);
    QPainter painter(&img);
    EXPECT_EQ(big->Render(&painter, 0, 0, 0, 2, 0, big->Height(), big->Width(), -big->Height()),
              StdPicture::CTL_E_INVALIDPROPERTYVALUE);
}

TEST(PictureDrawing, RenderEventsTheirChangesAndGuards)
{
    stdPicEx2 s;
    const Picture p = alphaBitmap(s);
    // A host that does not handle EventHandler gets error 438.
    try {
        s.SetCallBacks(p, QStringLiteral("logo"), 3, false);
        FAIL() << "no error";
    } catch (const ZlError& e) {
        EXPECT_EQ(e.number, 438);
    }
    QObject::connect(&s, &stdPicEx2::EventHandler, [](bool& handled) { handled = true; });
    QStringList seen;
    QImage redirect = canvas(4, 4, 0xFF0000FFu);
    QPainter redirectPainter(&redirect);
    bool useBuffer = false, doNotRender = false, frameInHandler = true;
    QObject::connect(&s, &stdPicEx2::PreRender,
                     [&](const QString& key, Picture pic, QPainter*, int&, int&, int&, int&, int sx, int sy, int sw,
                         int sh, zlgdi::Handle, QPainter*& buffer, bool&, bool& skip) {
                         seen << QStringLiteral("pre %1 %2,%3,%4,%5").arg(key).arg(sx).arg(sy).arg(sw).arg(sh);
                         if (useBuffer)
                             buffer = &redirectPainter;
                         skip = doNotRender;
                         frameInHandler = s.SetFrameGifPng(pic, 1);
                     });
    QObject::connect(&s, &stdPicEx2::PostRender,
                     [&](const QString& key, Picture, QPainter*, int& x, int&, int& w, int&, int, int, int, int,
                         zlgdi::Handle, QPainter*) { seen << QStringLiteral("post %1 %2 %3").arg(key).arg(x).arg(w); });
    ASSERT_TRUE(s.SetCallBacks(p, QStringLiteral("logo"), 3, false));
    draw(p, 4, 4);
    EXPECT_EQ(seen, QStringList({"pre logo 0,0,4,4", "post logo 0 4"}));
    EXPECT_FALSE(frameInHandler);  // no selection from inside a render event
    // Drawn into the handler's own buffer: the target stays as it was.
    seen.clear();
    useBuffer = true;
    const QImage target = draw(p, 4, 4);
    EXPECT_EQ(target.pixel(0, 0), 0xFF00FF00u);
    EXPECT_EQ(redirect.pixel(0, 0), qRgba(255, 0, 0, 255));
    useBuffer = false;
    // DoNotRender: nothing drawn and no PostRender.
    seen.clear();
    doNotRender = true;
    EXPECT_EQ(draw(p, 4, 4).pixel(0, 0), 0xFF00FF00u);
    EXPECT_EQ(seen.size(), 1);
    doNotRender = false;
    // Mode 0 removes them; the instance's end leaves the picture drawable.
    ASSERT_TRUE(s.SetCallBacks(p, QString(), 0));
    seen.clear();
    draw(p, 4, 4);
    EXPECT_TRUE(seen.isEmpty());
    Picture kept;
    {
        stdPicEx2 other;
        QObject::connect(&other, &stdPicEx2::EventHandler, [](bool& handled) { handled = true; });
        kept = alphaBitmap(other);
        ASSERT_TRUE(other.SetCallBacks(kept, QStringLiteral("k"), 1));
    }
    EXPECT_EQ(draw(kept, 4, 4).pixel(0, 0), qRgba(255, 0, 0, 255));
}

TEST(PictureDrawing, OwnerDrawnPlaceholder)
{
    stdPicEx2 s;
    QObject::connect(&s, &stdPicEx2::EventHandler, [](bool& handled) { handled = true; });
    const Picture p = s.LoadPictureEx(QVariant(0), 3);
    ASSERT_TRUE(p);
    EXPECT_FALSE(s.SetCallBacks(p, QStringLiteral("o"), 1));  // modes 1 to 3 refused for an owner-drawn picture
    QList<QRect> drawn;
    QObject::connect(&s, &stdPicEx2::OwnerDrawn, [&](const QString&, Picture, QPainter*, int x, int y, int w, int h) {
        drawn << QRect(x, y, w, h);
    });
    ASSERT_TRUE(s.SetCallBacks(p, QStringLiteral("o"), 4));
    QImage img = canvas(10, 10);
    QPainter painter(&img);
    p->Render(&painter, 2, 3, 5, 6, 0, p->Height(), p->Width(), -p->Height());
    EXPECT_EQ(drawn, QList<QRect>({QRect(2, 3, 5, 6)}));
    EXPECT_EQ(img.pixel(3, 4), 0xFF00FF00u);
}

TEST(PictureDrawing, FramesPagesAndTheHostsRefresh)
{
    stdPicEx2 s;
    Host host;
    const Picture gif = s.LoadPictureEx(PillowFixture(QStringLiteral("anim.gif")));
    ASSERT_EQ(s.GetFramePageCount(gif), 3);
    EXPECT_EQ(draw(gif, 12, 10).pixel(1, 1), qRgb(255, 0, 0));
    ASSERT_TRUE(s.SetFrameGifPng(gif, 3, &host));
    EXPECT_EQ(host.refreshes, 1);
    EXPECT_EQ(draw(gif, 12, 10).pixel(1, 1), qRgb(0, 0, 255));
    EXPECT_FALSE(s.SetFrameGifPng(gif, 4, &host));
    EXPECT_FALSE(s.SetFrameGifPng(gif, 0, &host));
    // Animated PNG: the second frame is blended over the first in part.
    s.setEnableAPNGSupport(true);
    const Picture apng = s.LoadPictureEx(PillowFixture(QStringLiteral("anim.png")));
    ASSERT_TRUE(s.SetFrameGifPng(apng, 2, &host));
    QImage f2 = draw(apng, 16, 8);
    EXPECT_EQ(f2.pixel(0, 0), qRgb(0, 255, 0));
    EXPECT_EQ(f2.pixel(8, 4), qRgb(255, 0, 0));
    ASSERT_TRUE(s.SetFrameGifPng(apng, 3, &host));
    EXPECT_EQ(draw(apng, 16, 8).pixel(0, 0), qRgb(0, 0, 255));
    ASSERT_TRUE(s.SetFrameGifPng(apng, 1, &host));  // back to the start: composed anew
    EXPECT_EQ(draw(apng, 16, 8).pixel(0, 0), qRgb(255, 0, 0));
    // TIFF pages: the same size refreshes the host; another size makes a
    // new picture that carries the management.
    const Picture tif = s.LoadPictureEx(PillowFixture(QStringLiteral("pages.tif")));
    const int before = host.refreshes;
    EXPECT_EQ(s.SetPageTIF(tif, 2, &host), tif);
    EXPECT_EQ(host.refreshes, before + 1);
    const Picture third = s.SetPageTIF(tif, 3, &host);
    ASSERT_TRUE(third);
    EXPECT_NE(third, tif);
    int w = 0, h = 0;
    s.GetImageDimensions(third, w, h);
    EXPECT_EQ(QSize(w, h), QSize(50, 10));
    EXPECT_EQ(s.IsManaged(third), 2);
    EXPECT_EQ(s.IsManaged(tif), 0);
    EXPECT_FALSE(s.SetPageTIF(tif, 0));
}

TEST(PictureDrawing, CopiesHandlesAndUnmanaging)
{
    stdPicEx2 s;
    const int live = zlgdi::LiveObjects();
    {
        const Picture p = alphaBitmap(s);
        // A copy twice the size, as a bitmap with straight alpha.
        const Picture copy = s.CopyStdPicture(p, 8, 0);
        ASSERT_TRUE(copy);
        int w = 0, h = 0;
        s.GetImageDimensions(copy, w, h);
        EXPECT_EQ(QSize(w, h), QSize(8, 4));  // only the width given: the height stays the picture's
        EXPECT_EQ(s.HasTransparency(copy), 1);
        // As an icon: the mask from the alpha.
        const Picture icon = s.CopyStdPicture(p, 0, 0, -1, false, true);
        ASSERT_TRUE(icon);
        EXPECT_EQ(icon->Type(), StdPicture::PICTYPE_ICON);
        EXPECT_EQ(draw(icon, 4, 4).pixel(3, 0), 0xFF00FF00u);
        // On a background colour: opaque.
        const Picture filled = s.CopyStdPicture(p, 0, 0, 0, false, false, false, true, 0x0000FF);
        EXPECT_EQ(draw(filled, 4, 4).pixel(3, 0), qRgb(255, 0, 0));
        EXPECT_EQ(s.HasTransparency(filled), 0);
        // Alpha removed from a copy; the given picture keeps it.
        const Picture opaque = s.RemoveAlphaChannel(copy);
        ASSERT_NE(opaque, copy);
        EXPECT_EQ(s.HasTransparency(opaque), 0);
        EXPECT_EQ(s.HasTransparency(copy), 1);
        // Handles: a bitmap handle is owned by the picture, not copied.
        const zlgdi::Handle h1 = zlgdi::CreateDIBSection(3, 3);
        const Picture wrapped = s.WrapImageHandleToStdPicture(h1);
        ASSERT_TRUE(wrapped);
        EXPECT_EQ(wrapped->Handle(), h1);
        EXPECT_FALSE(s.WrapImageHandleToStdPicture(0));
        // A picture given again comes back loaded from its handle.
        const Picture again = s.LoadPictureEx(QVariant::fromValue(wrapped));
        ASSERT_TRUE(again);
        EXPECT_NE(again->Handle(), h1);
        EXPECT_EQ(s.LoadPictureEx(QVariant::fromValue(again)), again);  // already managed
        // A GIF unmanaged with its bytes purged. The engine kept no stream of
        // its file (the picture holds the bytes itself), so the file is read
        // again by the system loader, which shows the first frame (red), not
        // the one shown (green), and keeps no bytes.
        const Picture gif = s.LoadPictureEx(PillowFixture(QStringLiteral("anim.gif")));
        ASSERT_TRUE(s.SetFrameGifPng(gif, 2));
        ASSERT_EQ(draw(gif, 12, 10).pixel(1, 1), qRgb(0, 255, 0));
        const Picture flat = s.UnmanagePicture(gif, true);
        ASSERT_TRUE(flat);
        EXPECT_NE(flat, gif);
        EXPECT_EQ(s.IsManaged(flat), 0);
        EXPECT_EQ(s.IsManaged(gif), 0);
        EXPECT_FALSE(s.HasOriginalFormat(flat));
        EXPECT_EQ(draw(flat, 12, 10).pixel(1, 1), qRgb(255, 0, 0));
    }
    EXPECT_EQ(zlgdi::LiveObjects(), live);
}

TEST(PictureDrawing, HelpersAndAlphaVerdicts)
{
    EXPECT_EQ(stdPicEx2::OleColorToARGB(0x0000FF), 0xFFFF0000u);
    EXPECT_EQ(stdPicEx2::RowStride(3, 24), 12);
    EXPECT_EQ(stdPicEx2::RowStride(1, 1), 4);
    struct Case {
        QList<quint32> pixels;
        quint32 verdict;
    };
    const quint32 opaque = 0xFF102030u, clearRed = 0x00FF0000u, clearGreen = 0x0000FF00u;
    const Case cases[] = {
        {{opaque, opaque, 0xFFFFFFFFu}, 0},
        {{clearRed, clearRed}, 0},
        {{0, 0}, 0},
        {{opaque, 0, opaque}, 0x20000001u},
        {{opaque, opaque, clearRed}, 0},
        {{opaque, clearRed, opaque}, 0x20000001u},
        {{opaque, clearRed, clearGreen}, 0x20000001u},
        {{0x80FF0000u}, 0x20000001u},
        {{0xFF000000u, 0x80808080u}, 0x40000001u},
    };
    for (const Case& c : cases) {
        QImage img(int(c.pixels.size()), 1, QImage::Format_ARGB32);
        for (int i = 0; i < c.pixels.size(); ++i)
            img.setPixel(i, 0, c.pixels[i]);
        EXPECT_EQ(stdPicEx2::ScanAlphaPixels(img), c.verdict) << c.pixels.size();
    }
    stdPicEx2 s;
    BmpLayout b;
    b.width = 100, b.height = 50;
    const Picture p = s.LoadPictureEx(QVariant(Bmp(b)));
    int w = 0, h = 0;
    s.GetImageDimensions(p, w, h, 96, 192);
    EXPECT_EQ(QSize(w, h), QSize(200, 100));
    s.GetImageDimensions(nullptr, w, h);
    EXPECT_EQ(QSize(w, h), QSize(0, 0));
}

TEST(PictureDrawing, ImageControlScreenshot)
{
    stdPicEx2 s;
    QWidget form;
    form.resize(220, 80);
    ZlImage image(&form);
    image.move(10, 10);
    image.setPicture(s.LoadPictureEx(ZlTestPaths::SourceDir() + QStringLiteral("/imaging/logo/zephlink.gif")));
    EXPECT_EQ(image.size(), QSize(182, 43));
    EXPECT_EQ(s.IsManaged(image.Picture()), 2);
    const QImage shot = form.grab().toImage();
    FixtureModes::Folder(ZlTestPaths::BinDir() + QStringLiteral("/../screenshots/imaging"));
    shot.save(ZlTestPaths::BinDir() + QStringLiteral("/../screenshots/imaging/ZlImage.png"));
    // Transparent pixels show the form's own colour.
    EXPECT_EQ(shot.pixel(12, 12), form.palette().color(QPalette::Window).rgb());
}

}  // namespace

#include "test_drawing.moc"
#include "support/paths/TestPaths.h"
