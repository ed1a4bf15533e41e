#include "admin/tools/frmModemScan.h"

#include "admin/shell/PageSteps.h"
#include "admin/shell/mdlZLAdmin.h"
#include "admin/shell/tadmin.h"
#include "shared/process/DataWait.h"
#include "shared/process/mdlZLCommonProcess.h"
#include "shared/serial/modCOMM.h"
#include "shared/text/StripParity.h"
#include "shared/widgets/ZlTwips.h"

#include <QApplication>
#include <QGridLayout>
#include <QPointer>

namespace zladmin {

const QString frmModemScan::PortSettings = QStringLiteral("baud=1200 parity=n data=8 stop=1");

void ModemProbe::ReadInto()
{
    QString data;
    if (modCOMM::CommRead(port, data, 1000) > 0)
        buffer += StripParity(data);
}

void ModemProbe::SendToModem(const QString& text, bool clearBuffer)
{
    QString discarded;
    modCOMM::CommRead(port, discarded, 1000);
    if (clearBuffer)
        buffer.clear();
    modCOMM::CommWrite(port, text);
}

void ModemProbe::SetWaitTrigger(const QString& text)
{
    if (triggers.WaitTriggerCount < WaitTriggerList::Slots)
        triggers.SetWaitTrigger(text.toLower().toLatin1());
}

qint32 ModemProbe::WaitForData(qint32 timeoutSeconds, bool readAfterMatch, bool anyData)
{
    ResetErrorCounters();
    qint32 result = 0;
    // The whole buffer is matched on every look, so an answer split over
    // two reads is still found.
    const auto look = [&] {
        ReadInto();
        if (!buffer.isEmpty())
            result = anyData ? 1 : triggers.Match(buffer.toLatin1());
        return result > 0;
    };
    DataWait::For(WaitClock::Real(), qint64(timeoutSeconds) * 1000, look, [this] { return stop; }, 100);
    // The tenth of a second read on after a match takes what the modem still
    // sends, as it comes.
    if (readAfterMatch && result > 0 && !stop)
        DataWait::For(WaitClock::Real(), 100, [this] { ReadInto(); return false; }, [this] { return stop; });
    return stop ? 0 : result;
}

frmModemScan::frmModemScan(QWidget* parent)
    : ZlForm(QStringLiteral("frmModemScan"), parent), probe_(std::make_shared<ModemProbe>())
{
    auto* grid = new QGridLayout(this);  // owned by the page
    for (int i = 0; i < 16; ++i) {
        QCheckBox& box = chkCom[i];
        box.setObjectName(i == 12 ? QStringLiteral("ChkCom13") : QStringLiteral("chkCom%1").arg(i + 1));
        box.setText(QStringLiteral("COM %1").arg(i + 1));
        box.setEnabled(false);
        // A box only shows the outcome; a click changes nothing.
        box.setAttribute(Qt::WA_TransparentForMouseEvents);
        box.setFocusPolicy(Qt::NoFocus);
        grid->addWidget(&box, i % 8, i / 8);
    }
    btnScan.setObjectName(QStringLiteral("btnScan"));
    btnScan.setText(QStringLiteral("Scan"));
    grid->addWidget(&btnScan, 8, 0, 1, 2, Qt::AlignHCenter);
    setDefaultButton(&btnScan);
    connect(&btnScan, &QPushButton::clicked, this, &frmModemScan::btnScan_Click);
    resize(ZlTwips::Size(3600, 3600));
}

frmModemScan::~frmModemScan() { probe_->stop = true; }

void frmModemScan::Load()
{
    mdlZLAdmin::center_on_form(this);
    probe_->busy = false;
}

void frmModemScan::Form_Unload(int& Cancel)
{
    (void)Cancel;
    probe_->stop = true;
}

namespace {

void Hourglass(QWidget* page, bool on)
{
    for (QWidget* w : {page, static_cast<QWidget*>(MainWindow())}) {
        if (!w)
            continue;
        if (on)
            w->setCursor(Qt::WaitCursor);
        else
            w->unsetCursor();
    }
}

// One port's probe; the port is closed whatever happened.
bool ProbePort(ModemProbe& probe, qint16 n)
{
    probe.port = n;
    const bool opened = modCOMM::CommOpen(n, QStringLiteral("\\\\.\\COM%1").arg(n), frmModemScan::PortSettings) == 0;
    QCoreApplication::processEvents();
    bool answered = false;
    if (opened && !probe.stop) {
        modCOMM::CommSetLine(n, 3, true);
        QCoreApplication::processEvents();
        modCOMM::CommSetLine(n, 2, true);
        QCoreApplication::processEvents();
        probe.SendToModem(QStringLiteral("AT\r"), true);
        probe.ClearWaitTriggers();
        probe.SetWaitTrigger(QStringLiteral("OK"));
        probe.SetWaitTrigger(QStringLiteral("0"));
        answered = probe.WaitForData(3, true, false) >= 1;
    }
    modCOMM::CommClose(n);
    return answered;
}

}  // namespace

void frmModemScan::btnScan_Click()
{
    // The scan runs in nested waits; the page may go away meanwhile, the
    // probe's state stays until the scan has ended.
    const std::shared_ptr<ModemProbe> probe = probe_;
    const QPointer<frmModemScan> self(this);
    if (probe->busy)
        return;
    probe->busy = true;
    Hourglass(this, true);
    QCoreApplication::processEvents();
    for (QCheckBox& box : chkCom) {
        box.setChecked(false);
        box.setEnabled(false);
    }
    for (qint16 n = 1; n <= 16 && !probe->stop; ++n) {
        if (self)
            self->chkCom[n - 1].setEnabled(true);
        const bool answered = ProbePort(*probe, n);
        if (self && answered && !probe->stop)
            self->chkCom[n - 1].setChecked(true);
        // The half second between two ports, ended at once by a stop.
        if (!probe->stop)
            DataWait::For(WaitClock::Real(), 500, [] { return false; }, [&probe] { return probe->stop; });
    }
    probe->port = 17;
    probe->busy = false;
    if (!self)
        return;
    QCoreApplication::processEvents();
    if (self)
        Hourglass(self, false);
}

}  // namespace zladmin
