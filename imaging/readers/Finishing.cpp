// The last step of every load: from ManageStyle, KeepOriginalFormat and the
// info word the readers gathered, whether the picture becomes managed, what
// the engine keeps for it (a decoded image to draw, the source bytes) and
// its final info word. A registration that fails leaves the picture plain.
#include "imaging/picture/stdPicEx2.h"

namespace zlimaging {

Picture stdPicEx2::FinishBitmapPicture(Picture pic, int ManageStyle, std::shared_ptr<const QByteArray> stream,
                                       quint32 info, bool KeepOriginalFormat)
{
    if (!pic)
        return nullptr;
    if (ManageStyle == -1) {
        ManageStyle = 2;
        KeepOriginalFormat = false;
    }
    std::shared_ptr<const QByteArray> handed;
    if (info & 0x400u) {
        if (!KeepOriginalFormat) {
            info &= ~0x400u;
        } else {
            if (ManageStyle == 0)
                ManageStyle = 1;
            handed = stream;
        }
    }
    if (ManageStyle <= 0)
        return pic;
    zlgdi::Handle image = 0;
    Picture result = pic;
    if (ManageStyle == 2) {
        if (info & 0x60000000u) {
            if (!ExchangeAlphaBitmap(image, result, info & 0x20000000u, false))
                return pic;
            info |= 0x302u;
        } else {
            zlgdi::BitmapInfo bi;
            if (zlgdi::GetObject(pic->Handle(), bi) && bi.bitsPixel <= 8 && !bi.hasBits) {
                zlgdi::Handle h = pic->Handle();
                Picture copy;
                PictureFromBitmapHandle(h, copy, false, false);
                if (!copy)
                    return pic;
                result = copy;
            }
            info |= 0x300u;
        }
    }
    if (!ManagePicture(result, info + quint32(ManageStyle - 1) * 4096u, image, handed))
        zlgdi::GdipDisposeImage(image);
    return result;
}

Picture stdPicEx2::FinishIconPicture(Picture pic, int ManageStyle, std::shared_ptr<const QByteArray> stream,
                                     zlgdi::Handle image, quint32 info, bool KeepOriginalFormat)
{
    if (!pic) {
        zlgdi::GdipDisposeImage(image);
        return nullptr;
    }
    if (ManageStyle == -1) {
        ManageStyle = 2;
        KeepOriginalFormat = false;
    }
    if (image && ManageStyle != 2) {
        zlgdi::GdipDisposeImage(image);
        image = 0;
    }
    if (!image && ManageStyle == 2)
        ManageStyle = 1;  // an icon draws through the decoder side only with the image its loader made
    std::shared_ptr<const QByteArray> handed;
    if (KeepOriginalFormat && stream) {
        info |= 0x400u;
        handed = stream;
        if (ManageStyle == 0)
            ManageStyle = 1;
    }
    if (ManageStyle <= 0) {
        zlgdi::GdipDisposeImage(image);
        return pic;
    }
    if (ManageStyle == 2) {
        info |= 0x302u;
    } else {
        zlgdi::GdipDisposeImage(image);
        image = 0;
    }
    if (!ManagePicture(pic, (info | 1u) + quint32(ManageStyle - 1) * 4096u, image, handed))
        zlgdi::GdipDisposeImage(image);
    return pic;
}

}  // namespace zlimaging
