// zldiag picture [options] SOURCE: loads SOURCE as the about box does (or
// with the options' style, kept bytes, animated PNG support, icon wishes),
// selects a frame or page and prints one JSON line of what came back:
// result, types, managed style, transparency, size, dpi, frames, loop and
// delays, the cursor hotspot, each PreLoadPicture event, chosen pixels and
// the drawing objects left alive.
#include "ZlDiag.h"

#include "imaging/gdi/GdiObjects.h"
#include "imaging/picture/stdPicEx2.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPainter>

#include <cstdio>

namespace {

// Text that is not a whole number, the empty string included, gives def.
int intOpt(const zldiag::Args& a, const char* name, int def)
{
    bool ok = false;
    const int v = a.opt(QString::fromLatin1(name)).toInt(&ok);
    return ok ? v : def;
}

// Prints one JSON object and returns 0 even if nothing was loaded; the "result" field tells the
// outcomes apart. Only a missing SOURCE returns 2.
int runPicture(const zldiag::Args& args)
{
    if (args.words.isEmpty()) {
        std::fprintf(stderr, "usage: zldiag picture [--manage N] [--keep] [--apng] [--icon-index N] [--icon-cx N]"
                             " [--icon-cy N] [--icon-depth N] [--frame N] [--page N] [--at \"x,y;...\"] SOURCE\n");
        return 2;
    }
    using namespace zlimaging;
    QJsonObject out;
    {
        // This block bounds the life of the loader and the pictures, which must be gone before the
        // live objects are counted.
        stdPicEx2 s;
        s.setEnableAPNGSupport(args.has(QStringLiteral("apng")));
        QJsonArray preload;
        // The handler only records the event and leaves the reference parameters alone, so
        // listening does not alter the load.
        QObject::connect(&s, &stdPicEx2::PreLoadPicture,
                         [&](int t, PicProps& p, int&, bool&, int&, int&, int&, int&, int&, bool&, QVariant&) {
                             QJsonArray props;
                             // Property rows count from 1 up to and including count(), with three
                             // columns each.
                             for (int n = 1; n <= p.count(); ++n)
                                 props.append(QJsonArray{p.at(0, n), p.at(1, n), p.at(2, n)});
                             preload.append(QJsonObject{{"type", t}, {"props", props}});
                         });
        int dpi = 0;
        Picture p = s.LoadPictureEx(args.words.first(), intOpt(args, "manage", -1), args.has(QStringLiteral("keep")),
                                    &dpi, stdPicEx2::kSystemWindowColour, intOpt(args, "icon-index", 0),
                                    intOpt(args, "icon-cx", 0), intOpt(args, "icon-cy", 0),
                                    intOpt(args, "icon-depth", 0));
        // The null test comes first, as Handle() may only be asked of a picture that exists.
        out["result"] = !p ? "nothing" : p->Handle() == 0 ? "empty" : "picture";
        // Without a handle the output holds just result, dpi, preload and live.
        if (p && p->Handle()) {
            if (args.has(QStringLiteral("frame")))
                out["frameSelected"] = s.SetFrameGifPng(p, intOpt(args, "frame", 1));
            // SetPageTIF hands back the picture to use from here on, so p is replaced and the
            // fields below describe the chosen page.
            if (args.has(QStringLiteral("page")))
                p = s.SetPageTIF(p, intOpt(args, "page", 1));
            int w = 0, h = 0;
            s.GetImageDimensions(p, w, h);
            out["type"] = p->Type();
            out["typeEx"] = s.PictureTypeEx(p);
            out["managed"] = s.IsManaged(p);
            out["transparency"] = s.HasTransparency(p);
            out["width"] = w;
            out["height"] = h;
            out["frames"] = s.GetFramePageCount(p);
            QList<qint32> d;
            if (s.GetGifPngAnimationInfo(p, d)) {
                // The first entry is the loop value and the rest are delays: 0, 10, 20 gives loop
                // 0 and delays [10,20].
                out["loop"] = d.value(0);
                QJsonArray delays;
                for (int i = 1; i < d.size(); ++i)
                    delays.append(d[i]);
                out["delays"] = delays;
            } else {
                out["loop"] = QJsonValue::Null;
                out["delays"] = QJsonValue::Null;
            }
            // Cursors share the icon type, so isIcon tells them apart; only a cursor has its
            // hotspot printed.
            if (p->Type() == StdPicture::PICTYPE_ICON)
                if (const zlgdi::Icon* i = zlgdi::GetIcon(p->Handle()); i && !i->isIcon)
                    out["hotspot"] = QJsonArray{i->hotspot.x(), i->hotspot.y()};
            // The size is checked before an image of w by h is allocated.
            if (args.has(QStringLiteral("at")) && w > 0 && h > 0 && zlgdi::FitsBudget(w, h)) {
                QImage target(w, h, QImage::Format_ARGB32);
                // Starts fully transparent, so a pixel the picture does not touch reads 00000000.
                target.fill(0);
                {
                    // The painter must end before the pixels are read from its target.
                    QPainter painter(&target);
                    // The source's vertical axis runs upward, so it starts at p->Height() and
                    // spans a negative height; the image then comes out upright.
                    p->Render(&painter, 0, 0, w, h, 0, p->Height(), p->Width(), -p->Height());
                }
                QJsonObject pixels;
                // "3,4; 5,6" gives the keys "3,4" and "5,6". A missing or unreadable coordinate
                // counts as 0, so "7" reads the pixel at 7,0; points outside the image are left
                // out.
                for (const QString& xy : args.opt(QStringLiteral("at")).split(QLatin1Char(';'), Qt::SkipEmptyParts)) {
                    const QStringList c = xy.split(QLatin1Char(','));
                    const int x = c.value(0).toInt(), y = c.value(1).toInt();
                    if (target.rect().contains(x, y))
                        pixels[xy.trimmed()] = QString::asprintf("%08X", target.pixel(x, y));
                }
                out["pixels"] = pixels;
            }
        }
        out["dpi"] = dpi;
        out["preload"] = preload;
    }
    // With the loader and pictures destroyed, this counts what outlived them.
    out["live"] = zlgdi::LiveObjects();
    std::printf("%s\n", QJsonDocument(out).toJson(QJsonDocument::Compact).constData());
    return 0;
}

}  // namespace

ZLDIAG_COMMAND("picture", runPicture);
