/*
 * Gives GMime's objects to the mail readers as Qt strings. Most of the work is in ContentBytes,
 * which undoes a part's transfer encoding and, for quoted-printable, first mends soft breaks on a
 * copy of the encoded bytes. Its result is still raw bytes, one per character, so the caller must
 * apply the charset afterwards.
 */
#include "inputs/mail/GMimeParts.h"

#include "shared/text/Cp1252.h"

#include <QByteArray>

#include <mutex>

namespace GMimeParts {

void Init()
{
    // Every mail object's constructor comes through here; call_once makes later calls do nothing
    // and concurrent ones wait for the first.
    static std::once_flag once;
    std::call_once(once, [] { g_mime_init(); });
}

QString Utf8(const char* s) { return s ? QString::fromUtf8(s) : QString(); }

bool IsType(GMimeObject* o, const char* type, const char* subtype)
{
    GMimeContentType* ct = g_mime_object_get_content_type(o);
    return ct && g_mime_content_type_is_type(ct, type, subtype);
}

namespace {

QByteArray bytesOf(GMimeStream* mem)
{
    GByteArray* bytes = g_mime_stream_mem_get_byte_array(GMIME_STREAM_MEM(mem));
    // A deep copy, since the stream owns the array and frees it when the caller's Ref ends. mem
    // must be a memory stream.
    return QByteArray(reinterpret_cast<const char*>(bytes->data), int(bytes->len));
}

// Quoted-printable as a relay may have padded it: blanks after a soft
// break's "=" are transport padding (RFC 2045, 6.7 rule 3), so "=" and
// blanks before a line end is a soft break still. GMime's decoder would
// keep "=" and the blanks on the page.
QByteArray withoutPaddedSoftBreaks(const QByteArray& encoded)
{
    QByteArray out;
    out.reserve(encoded.size());
    for (qsizetype i = 0; i < encoded.size(); ++i) {
        out += encoded[i];
        if (encoded[i] != '=')
            continue;
        qsizetype j = i + 1;
        while (j < encoded.size() && (encoded[j] == ' ' || encoded[j] == '\t'))
            ++j;
        const bool lineEnd = j < encoded.size() && (encoded[j] == '\n' || (encoded[j] == '\r' && j + 1 < encoded.size() &&
                                                                            encoded[j + 1] == '\n'));
        // In "a=  \r\nb" the "=" is at 1 and j stops at 4, so i becomes 3 and the loop goes on at
        // "\r", giving "a=\r\nb". Blanks after "=" with no line end behind them stay.
        if (j > i + 1 && lineEnd)
            i = j - 1;
    }
    return out;
}

// The content's bytes with its transfer encoding undone, as GMime decodes
// it.
QByteArray decodedBytes(GMimeDataWrapper* content)
{
    Ref<GMimeStream> mem(g_mime_stream_mem_new());
    g_mime_data_wrapper_write_to_stream(content, mem.p);
    return bytesOf(mem.p);
}

}  // namespace

QString ContentBytes(GMimePart* part)
{
    GMimeDataWrapper* content = g_mime_part_get_content(part);
    if (!content)
        return QString();
    // Borrowed from the content, hence no Ref.
    GMimeStream* encoded = g_mime_data_wrapper_get_stream(content);
    if (g_mime_data_wrapper_get_encoding(content) != GMIME_CONTENT_ENCODING_QUOTEDPRINTABLE || !encoded)
        return Cp1252::toUnicode(decodedBytes(content));
    Ref<GMimeStream> raw(g_mime_stream_mem_new());
    // Rewound before, so that the copy is whole wherever an earlier read stopped, and after, so
    // that the next decoding starts at the beginning.
    g_mime_stream_reset(encoded);
    g_mime_stream_write_to_stream(encoded, raw.p);
    g_mime_stream_reset(encoded);
    const QByteArray padded = bytesOf(raw.p);
    const QByteArray cleaned = withoutPaddedSoftBreaks(padded);
    // Cleaning only removes bytes, so equal sizes mean nothing changed and the part's own content
    // will do.
    if (cleaned.size() == padded.size())
        return Cp1252::toUnicode(decodedBytes(content));
    Ref<GMimeStream> mended(g_mime_stream_mem_new_with_buffer(cleaned.constData(), size_t(cleaned.size())));
    // Still labelled quoted-printable, because only the padding went. The message's own part is
    // not altered.
    Ref<GMimeDataWrapper> wrapper(g_mime_data_wrapper_new_with_stream(mended.p, GMIME_CONTENT_ENCODING_QUOTEDPRINTABLE));
    return Cp1252::toUnicode(decodedBytes(wrapper.p));
}

QString Charset(GMimeObject* o)
{
    GMimeContentType* ct = g_mime_object_get_content_type(o);
    return ct ? Utf8(g_mime_content_type_get_parameter(ct, "charset")) : QString();
}

}  // namespace GMimeParts
