// Pictures a host can keep without the class: a copy (bitmap or icon, of a
// chosen size, optionally on a background and managed again) and a managed
// picture taken out of the engine, optionally as a plain picture of what it
// shows with the kept bytes and frames dropped.
#include "imaging/picture/FrameSource.h"
#include "imaging/picture/PictureEngine.h"
#include "imaging/picture/stdPicEx2.h"

namespace zlimaging {

Picture stdPicEx2::CopyStdPicture(const Picture& thePicture, int Width, int Height, int ManageStyle, bool SendToEvents,
                                  bool ReturnAsIcon, bool BmpAlphaTypeAsPARGB, bool FillTransparency,
                                  int FillTransparencyColor)
{
    if (!thePicture || thePicture->Handle() == 0 || !PictureEngine::Attach() || gdiplusVersion_ == 0)
        return nullptr;
    const PictureEntry* e = entryOf(thePicture);
    if (e && (e->info & 0x80u) && SendToEvents)
        return nullptr;
    if (ManageStyle < -1 || ManageStyle > 3)
        ManageStyle = 0;
    Width = std::max(Width, 0), Height = std::max(Height, 0);
    const int style = ManageStyle == -1 ? (ReturnAsIcon ? 2 : 0) : ManageStyle;
    Picture fresh;
    zlgdi::Handle builder = 0;
    const quint32 info = RasterizePicture(thePicture, fresh, builder, SendToEvents, Width, Height, style, ReturnAsIcon,
                                          BmpAlphaTypeAsPARGB, FillTransparency, FillTransparencyColor, nullptr);
    if (!fresh) {
        zlgdi::GdipDisposeImage(builder);
        return nullptr;
    }
    if (fresh->Type() == StdPicture::PICTYPE_ICON)
        return FinishIconPicture(fresh, style, nullptr, builder, info, false);
    zlgdi::GdipDisposeImage(builder);
    return FinishBitmapPicture(fresh, ManageStyle, nullptr, info, false);
}

Picture stdPicEx2::reloadedWithoutBytes(const Picture& thePicture)
{
    QByteArray bytes;
    if (!ReadPictureData(thePicture, bytes))
        return nullptr;
    return PictureFromStream(bytes, false);
}

Picture stdPicEx2::UnmanagePicture(const Picture& thePicture, bool PurgeOriginalFormat, int TransparencyFillColor)
{
    if (!thePicture)
        return nullptr;
    PictureEngine* engine = PictureEngine::Attach();
    if (thePicture->Handle() == 0 || !engine)
        return thePicture;
    const PictureEntry* e = engine->Find(thePicture.get());
    if (!e) {
        // An unmanaged picture that still keeps its file's bytes gives a
        // fresh one of the same file without them.
        if (PurgeOriginalFormat && HasOriginalFormat(thePicture))
            if (Picture fresh = reloadedWithoutBytes(thePicture))
                return fresh;
        return thePicture;
    }
    const quint32 info = e->info;
    Picture replacement;
    if (PurgeOriginalFormat) {
        const int ext = int((info >> 24) & 15);
        zlgdi::Handle temp = 0;
        zlgdi::Handle image = e->resources ? e->resources->gdipImage : 0;
        const bool keptSource = e->resources && e->resources->source;
        if (ext == 8 && !keptSource) {
            // A GIF whose file bytes were not kept is read again by the
            // system loader from the picture's own bytes, not drawn from the
            // image the engine holds for it.
            replacement = reloadedWithoutBytes(thePicture);
        } else if ((ext == 1 || ext == 7 || ext == 9 || ext == 15 || ext == 8) && ((info & 0x70000000u) || ext == 8)) {
            if (!image && ext == 1) {
                Picture own = thePicture;
                ExchangeAlphaBitmap(temp, own, info & 0x20000000u, false);
                image = temp;
            }
            if (!image && keptSource)
                image = temp = GdipLoadImageFromStream(*e->resources->source);
            if (image) {
                if ((info & 0x10000000u) && ext != 8)
                    if (zlgdi::GdipImage* g = zlgdi::GetImage(image); g && g->frames) {
                        QImage first;
                        if (g->frames->Select(0, first))
                            g->image = first;
                    }
                zlgdi::Handle dib = 0;
                if (RenderToDib(image, dib, OleColorToARGB(TransparencyFillColor)) == 0 && dib)
                    replacement = PictureFromHandle(dib, StdPicture::PICTYPE_BITMAP);
            }
            zlgdi::GdipDisposeImage(temp);
        } else if (ext == 6) {
            zlgdi::Handle h = thePicture->Handle();
            PictureFromBitmapHandle(h, replacement, false, false);
        }
    }
    engine->Remove(thePicture.get());
    return replacement ? replacement : thePicture;
}

}  // namespace zlimaging
