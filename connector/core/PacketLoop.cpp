#include "connector/core/PacketLoop.h"

#include "shared/log/mdlZLErrorLogging.h"
#include "shared/process/mdlZLCommonProcess.h"
#include "shared/text/ZlText.h"

namespace {
void detail(const QString& t)
{
    mdlZLErrorLogging::LogEvent(QStringLiteral("detail"), QStringLiteral("monitor/disk"), QStringLiteral("general"), t);
}
bool isBreak(QChar c)
{
    return c == u' ' || c == u'-' || c == u',' || c == u'.' || c == u'\r' || c == u'\n' || c == u'\t';
}

QStringList splitAtBreakText(QString text, const QString& breakText)
{
    QStringList packets;
    while (!text.isEmpty() && packets.size() < PacketLoop::MaxPackets) {
        const qsizetype at = text.indexOf(breakText);
        if (at < 0 || packets.size() == PacketLoop::MaxPackets - 1) {
            packets << text;
            break;
        }
        packets << text.left(at);
        text = text.mid(at + breakText.size());
    }
    return packets;
}

// The size and the look-back count characters, a character pair as one,
// and no packet ends on half of one.
QStringList splitBySize(QString text, qint32 size)
{
    QStringList packets;
    if (size > 0 && ZlText::CharCount(text) > size)
        size -= 7;  // room for the "iofn:" prefix
    // A carrier limit too small for the prefix still moves on by one.
    size = std::max<qint32>(size, 1);
    while (packets.size() < PacketLoop::MaxPackets - 1) {
        const qsizetype end = ZlText::CharsLength(text, size);
        if (end >= text.size())
            break;
        // The packet's last character and the ten before it.
        qsizetype cut = end;
        qsizetype pos = end;
        for (int k = 0; k <= 10 && pos > 0; ++k, pos = ZlText::CharStart(text, pos))
            if (isBreak(text.at(pos - 1))) {
                cut = pos;
                break;
            }
        packets << text.left(cut);
        text = text.mid(cut).trimmed();
    }
    packets << text;
    return packets;
}

}  // namespace

QStringList PacketLoop::Divide(const QString& text, qint32 carrierMaxChars, const TemplateText& breakChar)
{
    QStringList packets;
    if (breakChar.Set && !breakChar.Value.isEmpty() && text.contains(breakChar.Value))
        packets = splitAtBreakText(text, breakChar.Value);
    else
        packets = carrierMaxChars > 0 ? splitBySize(text, carrierMaxChars) : QStringList{text};
    const qsizetype count = packets.size();
    if (count > 1) {
        for (qsizetype i = 0; i < count; ++i)
            packets[i] = QString::number(i + 1) + QStringLiteral("of") + QString::number(count) + QLatin1Char(':') +
                         packets[i];
        detail(QStringLiteral("Message broken into ") + QString::number(count) + QStringLiteral(" packets"));
    } else {
        detail(QStringLiteral("Message contained in single packet"));
    }
    return packets;
}

void PacketLoop::Start(const QStringList& packets)
{
    packets_ = packets;
    next_ = 0;
    begun_ = false;
    sent_.clear();
}

DeliveryRun::Transmit PacketLoop::Run(const Send& send, const std::function<bool()>& limitReached)
{
    const int count = int(packets_.size());
    for (; next_ < count; ++next_) {
        const QString& packet = packets_.at(next_);
        if (!begun_) {
            if (!sent_.isEmpty())
                sent_ += QStringLiteral("\r\n\r\n");
            sent_ += packet;
            if (next_ > 0 && run_.Merged.InterMessageDelay.Set)
                mdlZLCommon::WaitMs(run_.Merged.InterMessageDelay.Value);
            begun_ = true;
        }
        if (limitReached && limitReached())
            return DeliveryRun::Transmit::Interrupted;  // this packet again on the next connection
        begun_ = false;
        if (count > 1)
            detail(QStringLiteral("Working on packet ") + QString::number(next_ + 1) + QStringLiteral(" of ") +
                   QString::number(count));
        const bool accepted = send(packet, int(next_) + 1, count);
        run_.NotePacket(accepted);
        if (!accepted) {
            next_ = count;
            return DeliveryRun::Transmit::Failed;
        }
    }
    return DeliveryRun::Transmit::Accepted;
}
