// The one entry from an image source to a picture: a file name, the bytes of
// a whole image file, a picture to load again or a bitmap or icon handle.
// The bitmap reader is offered the bytes first, then the icon reader, then
// the decoder, whose format picks the step that makes the picture.
#include "imaging/picture/PictureEngine.h"
#include "imaging/picture/stdPicEx2.h"

#include <QFile>
#include <QtEndian>

#include <cmath>

namespace zlimaging {

// The settings travel in one LoadArgs, which the readers take by reference and may change. Later
// steps must therefore read the style and format from it, not from the parameters.
Picture stdPicEx2::LoadPictureEx(const QVariant& Source, int ManageStyle, bool KeepOriginalFormat, int* ImageDPI,
                                 int TransparencyFillColor, int IconIndex, int IconCx, int IconCy, int IconDepth,
                                 QVariant* pLoadPicEventParam)
{
    LoadArgs a;
    a.ManageStyle = ManageStyle;
    a.KeepOriginalFormat = KeepOriginalFormat;
    a.TransparencyFillColor = TransparencyFillColor;
    a.IconIndex = IconIndex, a.IconCx = IconCx, a.IconCy = IconCy, a.IconDepth = IconDepth;
    if (pLoadPicEventParam)
        a.param = *pLoadPicEventParam;
    // The destructor runs on every return, failures included, so the caller gets the DPI and the
    // event parameter as they last stood. It holds a reference to a, which is declared first and
    // so outlives it.
    struct WriteBack {
        int* dpi;
        QVariant* param;
        LoadArgs& a;
        ~WriteBack()
        {
            if (dpi)
                *dpi = a.ImageDPI;
            if (param)
                *param = a.param;
        }
    } writeBack{ImageDPI, pLoadPicEventParam, a};

    PictureEngine* engine = PictureEngine::Attach();
    const bool gdiplus = engine && gdiplusVersion_ != 0;
    // Without GDI+ pictures are not managed, so style and format are forced to the plain case
    // before any source is looked at.
    if (!gdiplus) {
        a.ManageStyle = 0;
        a.KeepOriginalFormat = false;
    } else if (a.ManageStyle < -1 || a.ManageStyle > 3) {
        a.ManageStyle = 0;
    }

    QByteArray bytes;
    zlgdi::Handle handle = 0;
    bool handleRoad = false;
    if (Source.canConvert<Picture>() && Source.userType() == qMetaTypeId<Picture>()) {
        const Picture given = Source.value<Picture>();
        if (!given)
            return nullptr;
        // A picture comes back unchanged when it has no handle, when there is no GDI+, or when the
        // engine already has an entry for it.
        if (given->Handle() == 0 || !gdiplus || entryOf(given))
            return given;
        const short t = given->Type();
        // Bitmaps and icons without kept file bytes are rebuilt from their handle. Metafiles, and
        // pictures that still have their original format, are read back to bytes and go through
        // the readers like a file.
        if ((t == 1 || t == 3) && !HasOriginalFormat(given)) {
            handle = given->Handle();
            handleRoad = true;
        } else if (t >= 1 && t <= 4) {
            if (!ReadPictureData(given, bytes))
                return given;
        } else {
            return given;
        }
    } else if (Source.userType() == QMetaType::QString) {
        // Trimming serves only the test for an empty name; the name is opened exactly as given.
        const QString name = Source.toString().trimmed();
        if (name.isEmpty())
            return StdPicture::Empty();
        if (!ReadSourceBytes(Source.toString(), bytes))
            return nullptr;
    } else if (Source.userType() == QMetaType::QByteArray) {
        bytes = Source.toByteArray();
        if (bytes.size() < 2)  // an upper bound below 1
            return StdPicture::Empty();
    } else if (Source.userType() == QMetaType::Int || Source.userType() == QMetaType::UInt ||
               Source.userType() == QMetaType::Short || Source.userType() == QMetaType::UShort ||
               Source.userType() == QMetaType::LongLong) {
        handle = zlgdi::Handle(Source.toLongLong());
        handleRoad = true;
        // A null handle is an error except in style 3, where the picture only needs something to
        // stand on.
        if (handle == 0) {
            if (a.ManageStyle != 3)
                return nullptr;
            // An owner-drawn placeholder: a 1 x 1 monochrome bitmap.
            Picture pic = StdPicture::FromHandle(zlgdi::CreateBitmapMono(1, 1), StdPicture::PICTYPE_BITMAP);
            return FinishBitmapPicture(pic, 3, nullptr, 0x1000000, false);
        }
    } else {
        return nullptr;
    }

    if (handleRoad) {
        a.KeepOriginalFormat = false;
        Picture pic;
        zlgdi::Handle h = handle;
        // The bitmap reading comes first, and a word of 0 passes the handle on to the icon
        // reading. A word without a picture is a failure and does not fall through.
        quint32 word = PictureFromBitmapHandle(h, pic, true, false);
        if (word != 0)
            return pic ? FinishBitmapPicture(pic, a.ManageStyle, nullptr, word, false) : nullptr;
        if (a.ManageStyle == -1)
            a.ManageStyle = 2;
        zlgdi::Handle image = 0;
        bool isIcon = true;
        int cx = a.IconCx, cy = a.IconCy;
        word = BuildIconPicture(pic, handle, image, a.ManageStyle, cx, cy, QByteArray(), isIcon, QPoint());
        if (word == 0 || !pic) {
            zlgdi::GdipDisposeImage(image);
            return nullptr;
        }
        return FinishIconPicture(pic, a.ManageStyle, nullptr, image, word, false);
    }

    // Shared ownership lets the engine keep the file's bytes after this call has returned.
    auto source = std::make_shared<const QByteArray>(bytes);
    if (!gdiplus)
        return PictureFromStream(*source, a.KeepOriginalFormat);

    // Bitmap files
    {
        // The bitmap attempt works on a copy, because it turns style -1 into 2 and drops the
        // original format. If the data is no bitmap, the icon and decoder steps must still see -1,
        // and only the DPI is taken over.
        LoadArgs b = a;
        if (b.ManageStyle == -1) {
            b.ManageStyle = 2;
            b.KeepOriginalFormat = false;
        }
        Picture pic;
        const quint32 word = LoadBitmapFile(*source, pic, b);
        if (word != 0) {
            a.ImageDPI = b.ImageDPI;
            a.param = b.param;
            // The style is tested again because it may have changed during the load; a value
            // outside -1 to 3 becomes -1.
            const int style = (b.ManageStyle >= -1 && b.ManageStyle <= 3) ? b.ManageStyle : -1;
            if (!pic)
                return nullptr;
            return FinishBitmapPicture(pic, style, source, word, b.KeepOriginalFormat);
        }
        a.ImageDPI = b.ImageDPI;
    }
    // Icon and cursor files
    {
        // This change is made on a itself, so it also holds for the decoder steps when the data is
        // not an icon.
        if (a.ManageStyle == -1)
            a.KeepOriginalFormat = false;
        Picture pic;
        zlgdi::Handle image = 0;
        const quint32 word = LoadIconFile(*source, pic, image, a);
        // Any word other than 0 settles that the data is an icon or cursor, so a missing picture
        // ends the load instead of trying the decoder.
        if (word != 0) {
            if (!pic) {
                zlgdi::GdipDisposeImage(image);
                return nullptr;
            }
            const int style = (a.ManageStyle >= -1 && a.ManageStyle <= 3) ? a.ManageStyle : -1;
            return FinishIconPicture(pic, style, source, image, word, a.KeepOriginalFormat);
        }
    }
    // Everything else through the decoder
    zlgdi::Handle image = GdipLoadImageFromStream(*source);
    if (!image)
        return nullptr;
    bool dpiRead = false;
    // Only a resolution the image really carries is reported here; for metafiles the decoder's own
    // value is taken below if there was none.
    if (const zlgdi::GdipImage* g = zlgdi::GetImage(image); g && g->realDpi) {
        a.ImageDPI = zlgdi::RoundToInt(g->dpiX);
        dpiRead = true;
    }
    switch (GetRawFormatCode(image)) {
    case 2:
    case 4:
        if (!dpiRead)
            if (const zlgdi::GdipImage* g = zlgdi::GetImage(image))
                a.ImageDPI = zlgdi::RoundToInt(g->dpiX);
        // From here the image handle belongs to the step that makes the picture; this method does
        // not release it again.
        return MakeMetafilePicture(source, image, GetRawFormatCode(image), a);
    case 6:
        return MakeJpegPicture(source, image, a);
    case 7:
        return MakePngPicture(source, image, a);
    case 8:
        a.ImageDPI = 0;
        return MakeGifPicture(source, image, a);
    case 9:
        return MakeTiffPicture(source, image, a);
    // Other formats are drawn over the fill colour into a bitmap, and their file bytes are not
    // passed on.
    default: {
        zlgdi::Handle dib = 0;
        const int rendered = RenderToDib(image, dib, OleColorToARGB(a.TransparencyFillColor));
        zlgdi::GdipDisposeImage(image);
        if (rendered != 0 || !dib)
            return nullptr;
        Picture pic = PictureFromHandle(dib, StdPicture::PICTYPE_BITMAP);
        return FinishBitmapPicture(pic, a.ManageStyle, nullptr, 0x1000000, false);
    }
    }
}

// Reads the whole resource and takes the byte array road of LoadPictureEx, so the contents, not
// ResType, decide which reader accepts it. The type only picks the folder and is checked before it
// indexes the table.
Picture stdPicEx2::LoadResPictureEx(const QVariant& ResID, int ResType, int ManageStyle, int* ImageDPI, int IconIndex,
                                    int IconCx, int IconCy, int IconDepth)
{
    // The program's resources are Qt resources under :/zlres/<type>/<id>,
    // each held as the file it came from.
    static const char* const kTypes[] = {"bitmap", "icon", "cursor"};
    if (ResType < 0 || ResType > 2)
        return nullptr;
    QFile f(QStringLiteral(":/zlres/%1/%2").arg(QLatin1String(kTypes[ResType]), ResID.toString()));  // by-path: resource: the program's own pictures, compiled into it
    if (!f.open(QIODevice::ReadOnly) || f.size() > zlgdi::kImageBytesBudget)
        return nullptr;
    const QByteArray bytes = f.readAll();
    return LoadPictureEx(QVariant(bytes), ManageStyle, false, ImageDPI, kSystemWindowColour, IconIndex, IconCx, IconCy,
                         IconDepth);
}

// Gives pixels at the screen's resolution, or 0 x 0 for a missing picture. Sizes are stored in
// hundredths of a millimetre, 2540 to the inch, so a width of 2540 is 96 pixels at 96 dpi.
void stdPicEx2::GetImageDimensions(const Picture& thePicture, int& Width, int& Height, int ScaleFromDPI, int ScaleToDPI)
{
    Width = Height = 0;
    if (!thePicture || thePicture->Handle() == 0)
        return;
    const int dpi = GetScreenDPI();
    Width = zlgdi::RoundToInt(thePicture->Width() / 2540.0 * dpi);
    Height = zlgdi::RoundToInt(thePicture->Height() / 2540.0 * dpi);
    if (ScaleFromDPI == ScaleToDPI)
        return;
    // A 0 means 96 for the source and the screen's resolution for the target. Going from 96 to 192
    // turns 96 pixels into 192.
    const double from = ScaleFromDPI == 0 ? 96 : ScaleFromDPI;
    const double to = ScaleToDPI == 0 ? dpi : ScaleToDPI;
    // The resolutions are often a file's own (LoadPictureEx's ImageDPI).
    Width = zlgdi::RoundToInt(to / from * Width);
    Height = zlgdi::RoundToInt(to / from * Height);
}

}  // namespace zlimaging
