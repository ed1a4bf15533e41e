// One mail as the alternative pass reads it, through GMime 3: loaded from a file's bytes, it reports its
// first From address, its decoded subject, its first text/plain and text/html bodies that are no
// attachment, its attached messages (message/rfc822) and its other attachments with their charset,
// decoded text and whether each is HTML; it can be made to stand for one of its attached messages. A file GMime cannot
// read gives a load status other than 1; nothing here throws.
#pragma once

#include <QByteArray>
#include <QString>

#include <memory>

typedef struct _GMimeMessage GMimeMessage;
typedef struct _GMimeObject GMimeObject;

class GMimeMailObject {
public:
    GMimeMailObject();
    ~GMimeMailObject();
    GMimeMailObject(const GMimeMailObject&) = delete;
    GMimeMailObject& operator=(const GMimeMailObject&) = delete;

    // 1 when the bytes (a mail file as read by the rule of the family's
    // own files) were read as a message; 0 otherwise (the object is then
    // empty).
    int LoadBytes(const QByteArray& bytes);

    QString From() const;     // the first From address alone
    QString Subject() const;  // decoded
    QString Body() const;     // the plain-text body, "" when none
    QString HtmlBody() const;
    int NumAttachedMessages() const;
    // Makes this object stand for its attached message index; false when
    // there is none.
    bool TakeAttachedMessage(int index);
    int NumAttachments() const;  // the other attachments
    QString Charset() const;     // the first other attachment's charset
    // The decoded text of attachment index, converted from charset.
    QString AttachmentText(int index, const QString& charset) const;
    // Whether attachment index is an HTML text.
    bool AttachmentIsHtml(int index) const;

private:
    struct Parts;
    void scan();
    GMimeMessage* message_ = nullptr;  // one reference held
    std::unique_ptr<Parts> parts_;
};
