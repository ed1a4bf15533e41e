/*
 * Plays the wire of a delivery with an append to a journal file, so the words in the carrier row
 * decide how a run ends. SendTst builds a TstRun over the form and calls Run; the constructor
 * reads journal path and options from CarrierRs, and connect() and transmit() answer from these
 * copies. Register has to run before the dispatch table knows SendTst.
 */
#include "peers/zlconnector_test/TstProtocol.h"

#include "connector/core/DispatchTable.h"
#include "connector/core/frmDial.h"
#include "connector/core/mdlDial.h"
#include "shared/process/mdlZLCommonProcess.h"
#include "shared/log/mdlZLErrorLogging.h"

#include <QRegularExpression>

#include <fcntl.h>
#include <unistd.h>

namespace TstProtocol {

namespace {

void detail(const QString& t)
{
    mdlZLErrorLogging::LogEvent(QStringLiteral("detail"), QStringLiteral("monitor/disk"), QStringLiteral("general"), t);
}

class TstRun : public DeliveryRun {
public:
    // CarrierRs has to stand on the carrier's row already. Both fields are read once, so a later
    // change to that row does not reach this run.
    explicit TstRun(frmDial& form) : DeliveryRun(form, "SendTst")
    {
        journal = form.CarrierRs->Fields(QStringLiteral("phone_number")).toText();
        options = ParseOptions(form.CarrierRs->Fields(QStringLiteral("modem_settings")).toText());
        variance.missingRecipientMsgLine = options.shortNoUser;
        variance.carrierPassPinAsPagerId = options.passPin;
        variance.failoverLinesToMessageLog = !options.quietFailover;
    }
    bool connect() override
    {
        detail(QStringLiteral("Connect using tst protocol"));
        if (options.noConnect) {
            detail(QStringLiteral("Unable to connect"));
            return false;
        }
        return true;
    }
    Transmit transmit(const QString& subject, const QString& body) override
    {
        (void)subject;
        // The divisor is a double so that parts of a second survive: 250 ms becomes 0.25.
        if (options.delayMs > 0)
            mdlZLCommon::Pause(options.delayMs / 1000.0);
        const char* word = options.outcome == Transmit::Accepted ? "accept"
                           : options.outcome == Transmit::Failed  ? "fail"
                                                                  : "permanent";
        QString text = body;
        // A line break in the body would split the record, as one journal line stands for one
        // transmission.
        text.replace(QLatin1Char('\r'), QLatin1String("\\r")).replace(QLatin1Char('\n'), QLatin1String("\\n"));
        // Without a MessageRs the id is empty and the line starts with the bar.
        const QString id = f.MessageRs ? f.MessageRs->Fields(QStringLiteral("message_id")).toText() : QString();
        const QByteArray line = (id + QLatin1Char('|') + QString::number(mdlDial::ConnectorNumber) + QLatin1Char('|') +
                                 f.PagerId + QLatin1Char('|') + QLatin1String(word) + QLatin1Char('|') + text +
                                 QLatin1Char('\n'))
                                    .toUtf8();
        // O_CREAT makes the file but not its folder, so a path into a missing folder ends as
        // Failed.
        const int fd = ::open(journal.toLocal8Bit().constData(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
        if (fd < 0)
            return Transmit::Failed;
        const bool whole = ::write(fd, line.constData(), size_t(line.size())) == line.size();
        ::close(fd);
        // The chosen outcome counts only once the line is written in full; a short write gives
        // Failed although its part stays in the journal.
        return whole ? options.outcome : Transmit::Failed;
    }
    void disconnect() override {}

private:
    QString journal;
    Options options;
};

}  // namespace

// Words are split at blanks and commas and compared without case; unknown ones are skipped and a
// later word overrides an earlier one. "fail, delay=250" gives Failed and 250 ms, while a negative
// or unreadable delay gives 0.
Options ParseOptions(const QString& modemSettings)
{
    Options o;
    static const QRegularExpression sep(QStringLiteral("[\\s,]+"));
    for (const QString& raw : modemSettings.split(sep, Qt::SkipEmptyParts)) {
        const QString w = raw.toLower();
        if (w == QLatin1String("accept"))
            o.outcome = DeliveryRun::Transmit::Accepted;
        else if (w == QLatin1String("fail"))
            o.outcome = DeliveryRun::Transmit::Failed;
        else if (w == QLatin1String("permanent"))
            o.outcome = DeliveryRun::Transmit::Permanent;
        else if (w == QLatin1String("noconnect"))
            o.noConnect = true;
        else if (w == QLatin1String("shortnouser"))
            o.shortNoUser = true;
        else if (w == QLatin1String("passpin"))
            o.passPin = true;
        else if (w == QLatin1String("quietfailover"))
            o.quietFailover = true;
        else if (w == QLatin1String("delay"))
            o.delayMs = 1000;
        else if (w.startsWith(QLatin1String("delay=")))
            o.delayMs = std::max(0, w.mid(6).toInt());
    }
    return o;
}

void SendTst(frmDial& form)
{
    TstRun run(form);
    run.Run();
}

void Register() { DialDispatch::Register(QStringLiteral("tst"), &SendTst); }

}  // namespace TstProtocol
