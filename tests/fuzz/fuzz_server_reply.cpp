// Server replies: what an SMTP or SNPP server sends, in reads cut where the
// input says, through the connector's reply reading, and through the reply
// reader with the mail kit's and the mail server's delivery line rules. The
// reply handed back is exactly what came unless a line or the whole passed
// its bound, the reader never holds much more than its bound, and a reply
// of any length costs time in proportion to it.
#include "FuzzInput.h"

#include "connector/mail/MailKit.h"
#include "connector/mail/ServerReply.h"
#include "servers/mail/SmtpDelivery.h"

namespace {

// The reads through one line rule: what the reader took and what it holds
// add up to what came, every line taken ends at its LF within its bound,
// and what it holds stays within the reply's bound and one read.
void readThrough(const ServerReply::LineRule& rule, const QStringList& reads, qsizetype readSize)
{
    using ServerReply::ReplyReader;
    ReplyReader reader(rule);
    QString came, taken;
    for (const QString& data : reads) {
        reader.Append(data);
        came += data;
        const bool done = reader.Analyse([&](QStringView line) {
            ZL_FUZZ_CHECK(line.endsWith(u'\n'));
            ZL_FUZZ_CHECK(line.size() <= ServerReply::MaxReplyLine + 2);
            taken += line;
        });
        ZL_FUZZ_CHECK(reader.Held() <= ServerReply::MaxReplyLength + readSize);
        ZL_FUZZ_CHECK(reader.Lines() <= ServerReply::MaxReplyLines);
        if (reader.over() != ReplyReader::Over::None) {
            ZL_FUZZ_CHECK(!reader.OverLine().isEmpty() && reader.OverLine().size() < 700);
            return;
        }
        ZL_FUZZ_CHECK(reader.Lines() < ServerReply::MaxReplyLines);
        ZL_FUZZ_CHECK(taken + reader.Rest() == came);
        if (done) {
            ZL_FUZZ_CHECK(reader.FinalLine().endsWith(u'\n'));
            ZL_FUZZ_CHECK(reader.FinalLine() + reader.AfterFinal() == reader.Rest());
            return;
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzz::Setup();
    fuzz::Input in(data, size);
    // The first byte cuts the rest into reads of at most that many bytes.
    const int readSize = in.byte() + 1;
    const QByteArray bytes = in.rest();
    QStringList reads;
    for (qsizetype at = 0; at < bytes.size(); at += readSize)
        reads << QString::fromLatin1(bytes.mid(at, readSize));
    QString reply;
    const qint32 code = ServerReply::ReadReply(reads, reply);
    // (A code is the value of the line's first digits: "50-" passes the
    // reader's text comparison with "200" and "999" and reads as 50.)
    ZL_FUZZ_CHECK(code >= -1 && code <= 999);
    if (code != 0) {
        ZL_FUZZ_CHECK(reply == reads.join(QString()));
        // Past a bound the reading fails; what it hands back stays within.
        ZL_FUZZ_CHECK(reply.size() <= ServerReply::MaxReplyLength);
    }
    readThrough(MailKit::ReplyLine, reads, readSize);
    SmtpDelivery::SmtpReplyReader delivery;
    readThrough(SmtpDelivery::ReplyLineRule(delivery), reads, readSize);
    return 0;
}
