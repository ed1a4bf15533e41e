// zludp's record split: any datagrams (the input cut at \x01) joined and cut
// at a delimiter from the input, the rest taken as the end-of-record timer
// takes it, and the record tests on the text. What is left waiting never
// passes the 16,384-character bound, and after the timer nothing waits.
#include "FuzzSession.h"

#include "servers/common/RecordText.h"
#include "servers/udp/TZlUdpListener.h"
#include "support/FixtureModes.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzz::Setup();
    fuzz::Input in(data, size);
    const quint8 flags = in.byte();
    RecordSettings s;
    s.Common.OutputFolder = fuzz::Home() + QStringLiteral("/out/");
    s.Common.LogFolder = fuzz::Home() + QLatin1Char('/');
    FixtureModes::Folder(s.Common.OutputFolder);
    const QString delimiter = in.text('\x01').left(4);
    if (!delimiter.isEmpty())
        s.EndOfRecordDelimiter = delimiter;
    s.RequiredTextList = in.text('\x01').split(QLatin1Char(','), Qt::SkipEmptyParts);
    s.RequiredTextOperator = flags & 1 ? QStringLiteral("OR") : QStringLiteral("AND");
    s.StripNonAscii = flags & 2;
    s.StaticRecipient = QStringLiteral("ops");
    static const bool logs = [] {
        ServerLog::SocketLogSettings l;
        l.LogFolder = fuzz::Home() + QLatin1Char('/');
        l.LogFileName = QStringLiteral("zludp.log");
        l.ModuleName = QStringLiteral("UDP");
        ServerLog::SetSocketLogSettings(l);
        return true;
    }();
    (void)logs;
    TZlUdpListener listener;
    listener.Settings.Set(s);
    while (!in.empty()) {
        const QByteArray datagram = in.piece('\x01');
        listener.HandleDatagram(datagram, QStringLiteral("127.0.0.1"));
        ZL_FUZZ_CHECK(listener.PendingText().size() <= 16384);
        const QString text = Cp1252::decodeOutside(datagram);
        RecordText::PassesRequired(text, s.RequiredTextList, s.RequiredTextOperator);
        RecordText::StripNonAsciiText(text);
    }
    listener.HandleRecordTimeout();
    ZL_FUZZ_CHECK(listener.PendingText().isEmpty());
    ServerLog::FlushSocketLogs();  // the logs the records handed over, as the log timer writes them
    fuzz::CheckAndClearDrops();
    return 0;
}
