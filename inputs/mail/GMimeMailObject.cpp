/*
 * Parses one mail's bytes into a GMime message and sorts its MIME tree once, so that the getters
 * only look up a stored part and decode it when asked. Loading a mail and stepping into an
 * attached one both replace message_ and then run scan(), which refills parts_. Texts pass from a
 * part's content through its charset to a QString; before a successful load the getters give empty
 * strings and zero counts.
 */
#include "inputs/mail/GMimeParts.h"

#include "inputs/mail/GMimeMailObject.h"

#include "inputs/mail/MailDecoding.h"
#include "inputs/mail/MimeText.h"
#include "shared/text/Cp1252.h"
#include "shared/text/mdlZLCommonText.h"

#include <QFile>
#include <QList>

#include <fcntl.h>

using namespace GMimeParts;

// These pointers are borrowed from the tree message_ owns and hold no reference of their own, so
// they must be refilled whenever message_ changes.
struct GMimeMailObject::Parts {
    GMimePart* plain = nullptr;
    GMimePart* html = nullptr;
    QList<GMimeMessagePart*> messages;
    QList<GMimePart*> attachments;
};

// Init() has to run before the first GMime call. parts_ is set here and never null after, which is
// why the getters use it unchecked.
GMimeMailObject::GMimeMailObject() : parts_(std::make_unique<Parts>()) { Init(); }

// Defined here because unique_ptr needs the complete Parts to delete it.
GMimeMailObject::~GMimeMailObject()
{
    if (message_)
        g_object_unref(message_);
}

int GMimeMailObject::LoadBytes(const QByteArray& bytes)
{
    // The old message goes before the new one is parsed, so a failed load leaves the object empty,
    // not showing the previous mail.
    if (message_) {
        g_object_unref(message_);
        message_ = nullptr;
    }
    *parts_ = Parts();
    GMimeStream* stream =
        g_mime_stream_mem_new_with_buffer(reinterpret_cast<const char*>(bytes.constData()), size_t(bytes.size()));
    if (!stream)
        return 0;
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
            // Children go ahead of what still waits: [alternative, pdf] becomes [plain, html,
            // pdf], so "first body" means first in the mail's own order, at whatever depth.
            todo = children + todo;  // in document order
        } else if (GMIME_IS_MESSAGE_PART(o)) {
            // Kept whole, so a forwarded mail's text never becomes this mail's body.
            parts_->messages << GMIME_MESSAGE_PART(o);
        } else if (GMIME_IS_PART(o)) {
            GMimePart* part = GMIME_PART(o);
            const bool attachment = g_mime_part_is_attachment(part);
            // Each body slot is filled once. A second inline text/plain, or an inline image, falls
            // through to the attachments.
            if (!attachment && !parts_->plain && IsType(o, "text", "plain"))
                parts_->plain = part;
            else if (!attachment && !parts_->html && IsType(o, "text", "html"))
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
        // A group entry has no address of its own and is passed over.
        if (INTERNET_ADDRESS_IS_MAILBOX(a))
            return Utf8(internet_address_mailbox_get_addr(INTERNET_ADDRESS_MAILBOX(a)));
    }
    return QString();
}

QString GMimeMailObject::Subject() const
{
    // Read as the main pass reads it (DecodeHeaderText): GMime's own reading
    // would take an ISO-8859-1 word's dashes and quotes for control
    // characters, which the page then loses.
    GMimeHeader* h = message_ ? g_mime_header_list_get_header(g_mime_object_get_header_list(GMIME_OBJECT(message_)), "Subject")
                              : nullptr;
    const char* raw = h ? g_mime_header_get_raw_value(h) : nullptr;
    if (!raw)
        return QString();
    // The order matters: bytes become characters one for one, folds and outer blanks go, and only
    // then are encoded words decoded.
    return ZLGMail::DecodeHeaderText(mdlZLCommon::TrimWhitespace(ZLGMail::Unfold(Cp1252::toUnicode(QByteArray(raw)))));
}

QString GMimeMailObject::Body() const
{
    // The main pass's reader: a flowed body reads as its writer typed it.
    return parts_->plain ? ZLGMail::PlainPartText(parts_->plain, GMimeParts::Charset(GMIME_OBJECT(parts_->plain))) : QString();
}

QString GMimeMailObject::HtmlBody() const
{
    // ContentBytes gives one character per byte; TextByCharset turns them back into bytes and
    // converts those. With no charset named it goes by a byte-order mark, then UTF-8, then
    // Windows-1252.
    return parts_->html ? ZLGMail::TextByCharset(GMimeParts::ContentBytes(parts_->html),
                                                 GMimeParts::Charset(GMIME_OBJECT(parts_->html)).toLower())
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
    // The outer message owns the inner one, so the inner needs its own reference before the outer
    // is released. Afterwards every index counts within the inner mail, and the outer's other
    // parts are out of reach until it is loaded again.
    g_object_ref(inner);
    g_object_unref(message_);
    message_ = inner;
    scan();
    return true;
}

int GMimeMailObject::NumAttachments() const { return int(parts_->attachments.size()); }

QString GMimeMailObject::Charset() const
{
    // Speaks for attachment 0 alone; AttachmentText converts by whatever charset its caller
    // passes.
    return parts_->attachments.isEmpty() ? QString() : GMimeParts::Charset(GMIME_OBJECT(parts_->attachments[0]));
}

QString GMimeMailObject::AttachmentText(int index, const QString& charset) const
{
    if (index < 0 || index >= parts_->attachments.size())
        return QString();
    return ZLGMail::PlainPartText(parts_->attachments[index], charset);
}

bool GMimeMailObject::AttachmentIsHtml(int index) const
{
    return index >= 0 && index < parts_->attachments.size() && IsType(GMIME_OBJECT(parts_->attachments[index]), "text", "html");
}
