#include "inputs/mail/GMimeParts.h"

#include "shared/text/Cp1252.h"

#include <QByteArray>

#include <mutex>

namespace GMimeParts {

void Init()
{
    static std::once_flag once;
    std::call_once(once, [] { g_mime_init(); });
}

QString Utf8(const char* s) { return s ? QString::fromUtf8(s) : QString(); }

bool IsType(GMimeObject* o, const char* type, const char* subtype)
{
    GMimeContentType* ct = g_mime_object_get_content_type(o);
    return ct && g_mime_content_type_is_type(ct, type, subtype);
}

QString ContentBytes(GMimePart* part)
{
    GMimeDataWrapper* content = g_mime_part_get_content(part);
    if (!content)
        return QString();
    Ref<GMimeStream> mem(g_mime_stream_mem_new());
    g_mime_data_wrapper_write_to_stream(content, mem.p);
    GByteArray* bytes = g_mime_stream_mem_get_byte_array(GMIME_STREAM_MEM(mem.p));
    return Cp1252::toUnicode(QByteArray(reinterpret_cast<const char*>(bytes->data), int(bytes->len)));
}

QString Charset(GMimeObject* o)
{
    GMimeContentType* ct = g_mime_object_get_content_type(o);
    return ct ? Utf8(g_mime_content_type_get_parameter(ct, "charset")) : QString();
}

}  // namespace GMimeParts
