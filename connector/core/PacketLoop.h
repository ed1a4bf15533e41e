// The packet loop of a message sent in several packets (WCTP, XMPP): the division at
// MessageBreakChar or by the carrier's size at a natural break, numbered "iofn:", then one packet
// after the other with InterMessageDelay between, the sent text joined by CR LF CR LF. It stops at
// the first packet not accepted (NotePacket tells the engine); a limit hook can interrupt before a
// packet, and after the engine's reconnect the same packet goes next.
#pragma once
#include "connector/core/DeliveryRun.h"

#include <QStringList>
#include <functional>

class PacketLoop {
public:
    static constexpr int MaxPackets = 2001;

    explicit PacketLoop(DeliveryRun& run) : run_(run) {}

    // The packets of text (logs "Message broken into n packets" or "Message
    // contained in single packet"); carrierMaxChars 0 or below: no size cut.
    // Sizes count characters (ZlText::CutChars): a character pair is one.
    static QStringList Divide(const QString& text, qint32 carrierMaxChars, const TemplateText& breakChar);

    // A new message's packets; the sent text starts empty.
    void Start(const QStringList& packets);
    // send: one packet's transmission, true when accepted. limitReached: asked
    // before each packet; true returns Interrupted with that packet next.
    using Send = std::function<bool(const QString& packet, int index, int count)>;
    DeliveryRun::Transmit Run(const Send& send, const std::function<bool()>& limitReached = {});

    // The packets sent so far, joined by CR LF CR LF (for the outcome lines).
    const QString& Sent() const { return sent_; }
    bool InMessage() const { return next_ < packets_.size(); }

private:
    DeliveryRun& run_;
    QStringList packets_;
    qsizetype next_ = 0;
    bool begun_ = false;
    QString sent_;
};
