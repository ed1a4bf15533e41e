// A mail file as the alternative mail pass reads it through the MIME mail
// object: any bytes as the file, every part asked for, and each attached
// message taken in turn (at most a few levels down).
#include "FuzzInput.h"

#include "inputs/mail/GMimeMailObject.h"

#include <QByteArray>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzz::Setup();
    GMimeMailObject mail;
    if (mail.LoadBytes(QByteArray(reinterpret_cast<const char*>(data), qsizetype(size))) != 1)
        return 0;
    for (int level = 0; level < 4; ++level) {
        mail.From();
        mail.Subject();
        mail.Body();
        mail.HtmlBody();
        const QString charset = mail.Charset();
        for (int i = 0; i < mail.NumAttachments() && i < 8; ++i)
            mail.AttachmentText(i, charset);
        if (mail.NumAttachedMessages() == 0 || !mail.TakeAttachedMessage(0))
            break;
    }
    return 0;
}
