// Fuzz target: picture files as the picture class loads them. The first
// byte chooses the load's options (style, kept bytes, animated PNG support,
// icon wishes); the picture is then drawn, its frames selected, copied,
// unmanaged and released, and every drawing object it made must be gone.
#include "imaging/gdi/GdiObjects.h"
#include "imaging/picture/stdPicEx2.h"

#include <QByteArray>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>

#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace {

void setup()
{
    static bool done = false;
    if (done)
        return;
    done = true;
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    static int argc = 1;
    static char name[] = "zlfuzz";
    static char* argv[] = {name, nullptr};
    static QGuiApplication app(argc, argv);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    setup();
    if (size < 1)
        return 0;
    const quint8 options = data[0];
    const QByteArray file(reinterpret_cast<const char*>(data + 1), qsizetype(size - 1));
    const int live = zlgdi::LiveObjects();
    {
        zlimaging::stdPicEx2 s;
        s.setEnableAPNGSupport(options & 0x08);
        const int style = int(options & 0x07) - 1;  // -1 to 6, the last three counting as 0
        const int iconIndex = (options & 0x30) >> 4;
        int dpi = 0;
        zlimaging::Picture p = s.LoadPictureEx(QVariant(file), style, options & 0x40, &dpi,
                                               zlimaging::stdPicEx2::kSystemWindowColour, iconIndex,
                                               (options & 0x80) ? 48 : 0, (options & 0x80) ? 20 : 0);
        if (p && p->Handle()) {
            QImage target(64, 64, QImage::Format_ARGB32);
            target.fill(0);
            {
                QPainter painter(&target);
                p->Render(&painter, 0, 0, 64, 64, 0, p->Height(), p->Width(), -p->Height());
            }
            const int frames = s.GetFramePageCount(p);
            for (int f = 1; f <= frames && f <= 4; ++f)
                s.SetFrameGifPng(p, f);
            if (frames > 1)
                p = s.SetPageTIF(p, frames);
            QList<qint32> delays;
            s.GetGifPngAnimationInfo(p, delays);
            QByteArray bytes;
            s.GetImageData(p, bytes);
            zlimaging::Picture copy = s.CopyStdPicture(p, 17, 9, -1, false, options & 0x10);
            zlimaging::Picture plain = s.UnmanagePicture(p, true);
            (void)copy;
            (void)plain;
        }
    }
    if (zlgdi::LiveObjects() != live) {
        std::fprintf(stderr, "drawing objects left behind: %d\n", zlgdi::LiveObjects() - live);
        std::abort();
    }
    return 0;
}
