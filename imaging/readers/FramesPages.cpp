// GIF, PNG (animated when APNG support is on) and TIFF pictures, and the
// members that count, select and time their frames or pages. The picture
// shows one image; the kept decoded image holds the rest and draws the
// selected one.
#include "imaging/picture/FrameSource.h"
#include "imaging/picture/PictureEngine.h"
#include "imaging/picture/stdPicEx2.h"
#include "imaging/readers/AnimatedPng.h"

#include <QMetaObject>

namespace zlimaging {

namespace {

// Gives 0 for a handle that names no image and 1 for an image without a frame set, so a still
// picture counts as one frame.
int frameCountOf(zlgdi::Handle image)
{
    const zlgdi::GdipImage* g = zlgdi::GetImage(image);
    if (!g)
        return 0;
    return g->frames ? g->frames->Count() : 1;
}

}  // namespace

Picture stdPicEx2::MakeGifPicture(const std::shared_ptr<const QByteArray>& src, zlgdi::Handle& image, LoadArgs& a)
{
    return makeFramedPicture(8, src, image, a);
}

Picture stdPicEx2::MakePngPicture(const std::shared_ptr<const QByteArray>& src, zlgdi::Handle& image, LoadArgs& a)
{
    Picture pic = makeFramedPicture(7, src, image, a);
    // The scan is shared state that makeFramedPicture fills and reads while it builds the pages.
    // It is emptied only after that call, so nothing of this PNG stays behind for later use.
    if (enableApng_)
        *apng_ = ApngScan();
    return pic;
}

Picture stdPicEx2::MakeTiffPicture(const std::shared_ptr<const QByteArray>& src, zlgdi::Handle& image, LoadArgs& a)
{
    return makeFramedPicture(9, src, image, a);
}

// The common path for PNG (7), GIF (8) and TIFF (9). The image must be a live handle on entry, and
// this method takes charge of it: each way out disposes it or leaves it registered with the
// picture. A null result means the load was refused or no bitmap could be rendered.
Picture stdPicEx2::makeFramedPicture(int picType, const std::shared_ptr<const QByteArray>& src, zlgdi::Handle& image,
                                     LoadArgs& a)
{
    zlgdi::GdipImage* g = zlgdi::GetImage(image);
    PicProps props;
    props.at(0, 1) = g->image.width(), props.at(1, 1) = g->image.height();
    int frames = 1;
    if (picType == 7) {
        if (enableApng_) {
            apng_->Reset(g->image.width(), g->image.height());
            frames = ScanApngChunks(*src, *apng_) >= 2 ? apng_->frameCount : 1;
        }
    } else {
        frames = frameCountOf(image);
    }
    // For style -1, a GIF is settled here: style 2, with its format kept only when it has several
    // frames. PNG and TIFF stay at -1, because their choice also depends on the multi-frame bit
    // worked out below.
    if (a.ManageStyle == -1) {
        if (picType == 8) {
            a.ManageStyle = 2;
            a.KeepOriginalFormat = frames > 1;
        } else {
            a.KeepOriginalFormat = false;
        }
    }
    quint32 info = ScanAlphaKind(image, 0);
    // One number carries both facts: the frame count above the low four bits, and the alpha kind
    // from bits 29 and 30 below. Five frames with bit 29 set give 5 * 16 + 1 = 81, and 81 / 16
    // gives back 5 further down.
    props.at(2, 1) = frames * 16 + qint32((info >> 29) & 3);
    if (!raisePreLoad(picType, props, a)) {
        zlgdi::GdipDisposeImage(image);
        return nullptr;
    }
    // Out-of-range styles fall back to 2 for a GIF and to -1 for the others, so the GIF branch
    // below never meets -1.
    if (picType == 8) {
        if (a.ManageStyle < 0 || a.ManageStyle > 3)
            a.ManageStyle = 2;
    } else if (a.ManageStyle < -1 || a.ManageStyle > 3) {
        a.ManageStyle = -1;
    }
    if (props.at(2, 1) / 16 > 1)
        info |= 0x10000001u;
    const bool multi = info & 0x10000000u;
    // The type sits in bits 24 to 27, where GetFramePageCount reads it back. A multi-frame PNG
    // gets 15 instead of 7, which with bit 28 and bit 0 makes 0x1F000001 before any alpha bits.
    info |= quint32(picType == 7 && multi ? 15 : picType) << 24;

    Picture pic;
    std::shared_ptr<const QByteArray> handed;
    if (picType == 8) {
        // When a plain bitmap will do, the decoded image has done its work. The picture goes on as
        // type 1 with only its alpha bits, and without the source bytes.
        if (!a.KeepOriginalFormat && MakeBitmapPicture(image, pic, info)) {
            zlgdi::GdipDisposeImage(image);
            image = 0;
            return FinishBitmapPicture(pic, a.ManageStyle, nullptr, (info & 0x60000000u) | 0x1000000u, false);
        }
        pic = PictureFromStream(*src, a.KeepOriginalFormat, &zlgdi::GetImage(image)->image);
        if (!pic) {
            // The stream gave no picture, so the current frame is rendered to a bitmap and the
            // source bytes are kept beside it. Any style but 3 becomes 2, which also keeps style 0
            // from returning early below.
            zlgdi::Handle dib = 0;
            if (RenderToDib(image, dib, OleColorToARGB(a.TransparencyFillColor)) != 0 || !dib) {
                zlgdi::GdipDisposeImage(image);
                return nullptr;
            }
            pic = PictureFromHandle(dib, StdPicture::PICTYPE_BITMAP);
            info |= 0x400u;
            handed = src;
            if (a.ManageStyle != 3)
                a.ManageStyle = 2;
        }
        if (a.ManageStyle == 0) {
            zlgdi::GdipDisposeImage(image);
            return pic;
        }
    } else {
        // A multi-frame PNG or TIFF at -1 must not be flattened, or its other frames would be
        // lost. It becomes style 2 with the decoded image but no source bytes; an explicit style
        // keeps the bytes and marks them with 0x400.
        const bool keep = a.KeepOriginalFormat || (a.ManageStyle == -1 && multi);
        if (keep) {
            if (a.ManageStyle == -1) {
                a.ManageStyle = 2;
            } else {
                info |= 0x400u;
                handed = src;
            }
        } else if (MakeBitmapPicture(image, pic, info)) {
            zlgdi::GdipDisposeImage(image);
            image = 0;
            return FinishBitmapPicture(pic, a.ManageStyle, nullptr, (info & 0x60000000u) | 0x1000000u, false);
        }
        zlgdi::Handle dib = 0;
        if (RenderToDib(image, dib, OleColorToARGB(a.TransparencyFillColor)) != 0 || !dib) {
            zlgdi::GdipDisposeImage(image);
            return nullptr;
        }
        pic = PictureFromHandle(dib, StdPicture::PICTYPE_BITMAP);
        if (a.ManageStyle == 0) {
            zlgdi::GdipDisposeImage(image);
            image = 0;
            return FinishBitmapPicture(pic, 0, nullptr, 0x1000000, false);
        }
        if (picType == 7 && multi) {
            zlgdi::GdipImage* gi = zlgdi::GetImage(image);
            // Clearing 0x18000000 undoes both marks at once: bit 28 goes, and type 15 without its
            // 8 is 7 again, so 0x1F becomes 0x07 in the top byte.
            if (auto set = BuildApngPages(gi->image, *src, *apng_))
                gi->frames = set;
            else
                info &= ~0x18000000u;  // a still PNG after all
        }
    }
    if (a.ManageStyle == 2) {
        // A decoded image is worth keeping only for transparency or further frames. Without either
        // it is dropped and the handle zeroed, so ManagePicture gets no disposed image; bit 0x2 is
        // set only when the image stays.
        if (!(info & 0x70000000u)) {
            zlgdi::GdipDisposeImage(image);
            image = 0;
        } else {
            info |= 0x2u;
        }
        info |= 0x300u;
    } else if (picType != 8 && (a.ManageStyle == 1 || a.ManageStyle == 3)) {
        zlgdi::GdipDisposeImage(image);
        image = 0;
    }
    // A PNG or TIFF can still be at -1 here if MakeBitmapPicture failed. It must become 2 before
    // the subtraction below, which adds 0x1000 for style 2 and 0x2000 for style 3.
    if (a.ManageStyle == -1)
        a.ManageStyle = 2;
    if (!ManagePicture(pic, info + quint32(a.ManageStyle - 1) * 4096u, image, handed))
        zlgdi::GdipDisposeImage(image);
    return pic;
}

// Gives 0 for a picture that is not managed or is of another type, and 1 when the multi-frame bit
// is clear. If no decoded image was kept, the picture's data is decoded again just to count, which
// makes the call costlier.
int stdPicEx2::GetFramePageCount(const Picture& thePicture)
{
    const PictureEntry* e = entryOf(thePicture);
    if (!e)
        return 0;
    const int ext = int((e->info >> 24) & 15);
    if (ext != 8 && ext != 9 && ext != 15)
        return 0;
    if (!(e->info & 0x10000000u))
        return 1;
    if (e->resources && e->resources->gdipImage)
        return std::max(1, frameCountOf(e->resources->gdipImage));
    QByteArray data;
    if (!ReadPictureData(thePicture, data))
        return 0;
    const zlgdi::Handle temp = GdipLoadImageFromStream(data);
    if (!temp)
        return 0;
    const int n = frameCountOf(temp);
    zlgdi::GdipDisposeImage(temp);
    return std::max(1, n);
}

bool stdPicEx2::SetFrameGifPng(const Picture& thePicture, int FrameNumber, QObject* PictureHost)
{
    if (FrameNumber < 1)
        return false;
    const int count = GetFramePageCount(thePicture);
    PictureEntry* e = entryOf(thePicture);
    if (!e || count <= 1 || count < FrameNumber || !e->resources || !e->resources->gdipImage || (e->info & 0x80u))
        return false;
    const int ext = int((e->info >> 24) & 15);
    if (ext != 8 && ext != 15)
        return false;
    // Frame numbers start at 1 for callers and at 0 in the frame set. The frame goes into a local
    // first, so a failed Select leaves the current one in place; the picture object itself stays
    // the same.
    zlgdi::GdipImage* g = zlgdi::GetImage(e->resources->gdipImage);
    QImage frame;
    if (!g || !g->frames || !g->frames->Select(FrameNumber - 1, frame))
        return false;
    g->image = frame;
    refreshHost(PictureHost);
    return true;
}

// Callers must go on with the returned picture, since a page of another size comes back as a new
// one. A page number below 1 gives null, while most other refusals give thePicture back.
Picture stdPicEx2::SetPageTIF(const Picture& thePicture, int PageNumber, QObject* PictureHost)
{
    if (PageNumber < 1)
        return nullptr;
    const int count = GetFramePageCount(thePicture);
    PictureEntry* e = entryOf(thePicture);
    if (!e || count <= 1 || count < PageNumber || ((e->info >> 24) & 15) != 9 || (e->info & 0x80u) || !e->resources ||
        !e->resources->gdipImage)
        return thePicture;
    zlgdi::GdipImage* g = zlgdi::GetImage(e->resources->gdipImage);
    QImage page;
    if (!g || !g->frames || !g->frames->Select(PageNumber - 1, page))
        return thePicture;
    // The old size has to be read before the page replaces the image, and the page must be in
    // place before RenderToDib below draws from the same handle.
    const QSize before = g->image.size();
    g->image = page;
    if (page.size() == before) {
        refreshHost(PictureHost);
        return thePicture;
    }
    if (e->ownerTag != kOwnerTag)
        return thePicture;
    // Another size: the management moves to a new picture of the page's size.
    zlgdi::Handle dib = 0;
    if (RenderToDib(e->resources->gdipImage, dib, 0xFFFFFFFFu) != 0 || !dib)
        return thePicture;
    Picture fresh = PictureFromHandle(dib, StdPicture::PICTYPE_BITMAP);
    PictureEngine* engine = PictureEngine::Attach();
    if (!fresh || !engine)
        return fresh;
    // The entry moves as a whole, so the new picture keeps the decoded pages and the old one is no
    // longer managed. The host is not refreshed on this path.
    engine->Adopt(fresh.get(), engine->Detach(thePicture.get()));
    return fresh;
}

bool stdPicEx2::GetGifPngAnimationInfo(const Picture& thePicture, QList<qint32>& FrameDurations)
{
    const int count = GetFramePageCount(thePicture);
    const PictureEntry* e = entryOf(thePicture);
    if (!e || count <= 1 || PictureTypeEx(thePicture) == 9 || !e->resources || !e->resources->gdipImage)
        return false;
    // Slot 0 holds the loop count and slots 1 to count the durations. All start at 0, so missing
    // delays read as 0 even though the result is true; a false result leaves the caller's list
    // untouched.
    FrameDurations = QList<qint32>(count + 1, 0);
    const zlgdi::GdipImage* g = zlgdi::GetImage(e->resources->gdipImage);
    if (!g || !g->frames)
        return true;
    if (g->frames->hasDelays)
        for (int i = 0; i < count && i < g->frames->delays.size(); ++i)
            FrameDurations[i + 1] = g->frames->delays[i];
    if (g->frames->hasLoop)
        FrameDurations[0] = g->frames->loop & 0xFFFF;
    // Negative delays become 0 and the others are multiplied by 10, so 7 gives 70. The product is
    // formed in 64 bits and capped, since 230000000 * 10 would overflow; values from 0x0F000000 up
    // stay as they are.
    for (int i = 1; i <= count; ++i) {
        qint32& v = FrameDurations[i];
        if (v < 0)
            v = 0;
        else if (v < 0x0F000000)
            v = qint32(std::min<qint64>(qint64(v) * 10, 0x7FFFFFFF));
    }
    return true;
}

}  // namespace zlimaging
