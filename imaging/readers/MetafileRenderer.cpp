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

namespace {

// The device's PNG stream, taken chunk by chunk into the caller's buffer.
int appendPng(void* context, char* buffer, int length)
{
    if (length > 0)
        static_cast<QByteArray*>(context)->append(buffer, length);
    return length;
}

}  // namespace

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
    QByteArray png;
    wmfD_Rect bbox;
    wmf_gd_t* dev = WMF_GD_GetData(api);
    // The device hands a drawn image of its own kind to the caller and never
    // frees it, and the library offers no call that would: the drawing comes
    // out as a PNG stream instead, after which the device frees its image.
    if ((dev->flags & WMF_GD_SUPPORTS_PNG) &&
        wmf_mem_open(api, reinterpret_cast<unsigned char*>(data.data()), long(data.size())) == wmf_E_None) {
        if (wmf_scan(api, 0, &bbox) == wmf_E_None) {
            dev->type = wmf_gd_png;
            dev->flags |= WMF_GD_OUTPUT_MEMORY | WMF_GD_OWN_BUFFER;
            dev->sink.context = &png;
            dev->sink.function = appendPng;
            dev->bbox = bbox;
            dev->width = unsigned(size.width());
            dev->height = unsigned(size.height());
            if (wmf_play(api, 0, &bbox) != wmf_E_None)
                png.clear();
        }
        wmf_mem_close(api);
    }
    wmf_api_destroy(api);
    QImage out;
    if (!png.isEmpty() && out.loadFromData(png, "PNG") && out.size() == size)
        return out.convertToFormat(QImage::Format_ARGB32);
    return QImage();
}

}  // namespace zlimaging::MetafileRenderer
