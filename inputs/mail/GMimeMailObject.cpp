// GLib's headers name struct members "signals": they come before Qt's.
#include <gmime/gmime.h>

#include "inputs/mail/GMimeMailObject.h"

#include "inputs/mail/MailDecoding.h"
#include "shared/text/Cp1252.h"

#include <QFile>
#include <QList>

#include <fcntl.h>

#include <mutex>

namespace {

void initOnce()
{
    static std::once_flag once;
    std::call_once(once, [] { g_mime_init(); });
}

// A GObject reference released at the end of a scope.
template <class T>
struct Ref {
    T* p = nullptr;
    explicit Ref(T* o) : p(o) {}
    ~Ref()
    {
        if (p)
            g_object_unref(p);
    }
    Ref(const Ref&) = delete;
    Ref& operator=(const Ref&) = delete;
};

QString utf8(const char* s) { return s ? QString::fromUtf8(s) : QString(); }

bool isType(GMimeObject* o, const char* type, const char* subtype)
{
    GMimeContentType* ct = g_mime_object_get_content_type(o);
    return ct && g_mime_content_type_is_type(ct, type, subtype);
}

// The decoded bytes of a part's content, one character per byte.
QString contentBytes(GMimePart* part)
{
    GMimeDataWrapper* content = g_mime_part_get_content(part);
    if (!content)
        return QString();
    Ref<GMimeStream> mem(g_mime_stream_mem_new());
    g_mime_data_wrapper_write_to_stream(content, mem.p);
    GByteArray* bytes = g_mime_stream_mem_get_byte_array(GMIME_STREAM_MEM(mem.p));
    return Cp1252::toUnicode(QByteArray(reinterpret_cast<const char*>(bytes->data), int(bytes->len)));
}

QString partCharset(GMimeObject* o)
{
    GMimeContentType* ct = g_mime_object_get_content_type(o);
    return ct ? utf8(g_mime_content_type_get_parameter(ct, "charset")) : QString();
}

}  // namespace

struct GMimeMailObject::Parts {
    GMimePart* plain = nullptr;
    GMimePart* html = nullptr;
    QList<GMimeMessagePart*> messages;
    QList<GMimePart*> attachments;
};

GMimeMailObject::GMimeMailObject() : parts_(std::make_unique<Parts>()) { initOnce(); }

GMimeMailObject::~GMimeMailObject()
{
    if (message_)
        g_object_unref(message_);
}

int GMimeMailObject::LoadEml(const QString& path)
{
    if (message_) {
        g_object_unref(message_);
        message_ = nullptr;
    }
    *parts_ = Parts();
    GError* error = nullptr;
    GMimeStream* stream = g_mime_stream_fs_open(QFile::encodeName(path).constData(), O_RDONLY, 0, &error);
    if (!stream) {
        if (error)
            g_error_free(error);
        return 0;
    }
    Ref<GMimeStream> s(stream);
    Ref<GMimeParser> parser(g_mime_parser_new_with_stream(stream));
    message_ = g_mime_parser_construct_message(parser.p, nullptr);
    if (!message_)
        return 0;
    scan();
    return 1;
}

void GMimeMailObject::scan()
{
    *parts_ = Parts();
    if (!message_)
        return;
    // Breadth by hand: the first plain and HTML bodies, the attached
    // messages (not entered) and the other attachments.
    QList<GMimeObject*> todo;
    if (GMimeObject* top = g_mime_message_get_mime_part(message_))
        todo << top;
    while (!todo.isEmpty()) {
        GMimeObject* o = todo.takeFirst();
        if (GMIME_IS_MULTIPART(o)) {
            GMimeMultipart* mp = GMIME_MULTIPART(o);
            QList<GMimeObject*> children;
            for (int i = 0; i < g_mime_multipart_get_count(mp); ++i)
                children << g_mime_multipart_get_part(mp, i);
            todo = children + todo;  // in document order
        } else if (GMIME_IS_MESSAGE_PART(o)) {
            parts_->messages << GMIME_MESSAGE_PART(o);
        } else if (GMIME_IS_PART(o)) {
            GMimePart* part = GMIME_PART(o);
            const bool attachment = g_mime_part_is_attachment(part);
            if (!attachment && !parts_->plain && isType(o, "text", "plain"))
                parts_->plain = part;
            else if (!attachment && !parts_->html && isType(o, "text", "html"))
                parts_->html = part;
            else
                parts_->attachments << part;
        }
    }
}

QString GMimeMailObject::From() const
{
    if (!message_)
        return QString();
    InternetAddressList* list = g_mime_message_get_from(message_);
    if (!list)
        return QString();
    for (int i = 0; i < internet_address_list_length(list); ++i) {
        InternetAddress* a = internet_address_list_get_address(list, i);
        if (INTERNET_ADDRESS_IS_MAILBOX(a))
            return utf8(internet_address_mailbox_get_addr(INTERNET_ADDRESS_MAILBOX(a)));
    }
    return QString();
}

QString GMimeMailObject::Subject() const { return message_ ? utf8(g_mime_message_get_subject(message_)) : QString(); }

QString GMimeMailObject::Body() const
{
    return parts_->plain ? ZLGMail::TextByCharset(contentBytes(parts_->plain), partCharset(GMIME_OBJECT(parts_->plain)).toLower())
                         : QString();
}

QString GMimeMailObject::HtmlBody() const
{
    return parts_->html ? ZLGMail::TextByCharset(contentBytes(parts_->html), partCharset(GMIME_OBJECT(parts_->html)).toLower())
                        : QString();
}

int GMimeMailObject::NumAttachedMessages() const { return int(parts_->messages.size()); }

bool GMimeMailObject::TakeAttachedMessage(int index)
{
    if (index < 0 || index >= parts_->messages.size())
        return false;
    GMimeMessage* inner = g_mime_message_part_get_message(parts_->messages[index]);
    if (!inner)
        return false;
    g_object_ref(inner);
    g_object_unref(message_);
    message_ = inner;
    scan();
    return true;
}

int GMimeMailObject::NumAttachments() const { return int(parts_->attachments.size()); }

QString GMimeMailObject::Charset() const
{
    return parts_->attachments.isEmpty() ? QString() : partCharset(GMIME_OBJECT(parts_->attachments[0]));
}

QString GMimeMailObject::AttachmentText(int index, const QString& charset) const
{
    if (index < 0 || index >= parts_->attachments.size())
        return QString();
    return ZLGMail::TextByCharset(contentBytes(parts_->attachments[index]), charset.toLower());
}
