#include "imaging/readers/MetafileRenderer.h"

#include "imaging/gdi/GdiObjects.h"
#include "imaging/readers/EnhMetafile.h"

#include <QtEndian>

#include <cstring>

extern "C" {
#include <libwmf/api.h>
#include <libwmf/gd.h>
}

namespace zlimaging::MetafileRenderer {

bool ReadPlaceable(const QByteArray& wmf, Placeable& out)
{
    if (wmf.size() < 22 + 18 || qFromLittleEndian<quint32>(wmf.constData()) != 0x9AC6CDD7u)
        return false;
    const auto s16 = [&](int at) { return int(qFromLittleEndian<qint16>(wmf.constData() + at)); };
    out.left = s16(6);
    out.top = s16(8);
    out.right = s16(10);
    out.bottom = s16(12);
    out.unitsPerInch = int(qFromLittleEndian<quint16>(wmf.constData() + 14));
    return out.unitsPerInch > 0 && out.right != out.left && out.bottom != out.top;
}

QImage Render(const QByteArray& wmf, QSize size)
{
    if (EnhMetafile::IsEnhMetafile(wmf))
        return EnhMetafile::Render(wmf, size);
    if (!size.isValid() || !zlgdi::FitsBudget(size.width(), size.height()))
        return QImage();
    wmfAPI_Options options;
    std::memset(&options, 0, sizeof options);
    options.function = wmf_gd_function;
    wmfAPI* api = nullptr;
    const unsigned long flags = WMF_OPT_FUNCTION | WMF_OPT_IGNORE_NONFATAL | WMF_OPT_NO_ERROR | WMF_OPT_NO_DEBUG;
    if (wmf_api_create(&api, flags, &options) != wmf_E_None) {
        if (api)
            wmf_api_destroy(api);
        return QImage();
    }
    QByteArray data = wmf;  // libwmf reads through a non-const pointer
    QImage out;
    wmfD_Rect bbox;
    if (wmf_mem_open(api, reinterpret_cast<unsigned char*>(data.data()), long(data.size())) == wmf_E_None &&
        wmf_scan(api, 0, &bbox) == wmf_E_None) {
        wmf_gd_t* dev = WMF_GD_GetData(api);
        dev->type = wmf_gd_image;
        dev->bbox = bbox;
        dev->width = unsigned(size.width());
        dev->height = unsigned(size.height());
        if (wmf_play(api, 0, &bbox) == wmf_E_None && dev->gd_image) {
            const int* px = wmf_gd_image_pixels(dev->gd_image);
            if (px) {
                out = QImage(size, QImage::Format_ARGB32);
                for (int y = 0; y < size.height(); ++y) {
                    QRgb* row = reinterpret_cast<QRgb*>(out.scanLine(y));
                    for (int x = 0; x < size.width(); ++x) {
                        // gd keeps 7 bits of transparency above the colour
                        const quint32 v = quint32(px[y * size.width() + x]);
                        const int gdAlpha = int((v >> 24) & 0x7F);
                        row[x] = qRgba(int((v >> 16) & 0xFF), int((v >> 8) & 0xFF), int(v & 0xFF),
                                       255 - (gdAlpha * 255 + 63) / 127);
                    }
                }
            }
        }
        wmf_mem_close(api);
    }
    wmf_api_destroy(api);
    return out;
}

}  // namespace zlimaging::MetafileRenderer
