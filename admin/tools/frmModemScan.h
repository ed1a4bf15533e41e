// The modem scan tool: a Scan press probes COM1 to COM16 in turn (1200 8N1, RTS and DTR up, "AT"
// CR, up to 3 s for "OK" or "0") and ticks each port where a modem answered; it stores nothing
// and names no failure. The probe outlives the page: a page closed mid-scan stops after the
// current wait, the probed port closed and no other opened. A press while a scan runs does nothing.
#pragma once

#include "shared/serial/WaitTriggers.h"
#include "shared/widgets/ZlForm.h"

#include <QCheckBox>
#include <QPushButton>

#include <array>
#include <memory>

namespace zladmin {

// The scan's line routines and state, shared between the page and a scan
// that may run on after the page has gone.
struct ModemProbe {
    bool busy = false;
    bool stop = false;
    qint16 port = 1;
    QString buffer;
    WaitTriggerList triggers;

    // Discards waiting input, empties the buffer when asked, writes text.
    void SendToModem(const QString& text, bool clearBuffer);
    void ClearWaitTriggers() { triggers.ClearWaitTriggers(); }
    void SetWaitTrigger(const QString& text);
    // The first trigger found (1 to 11; 1 for any text in any-data mode),
    // 0 at the limit or on a stop. Returns as soon as data matches.
    qint32 WaitForData(qint32 timeoutSeconds, bool readAfterMatch, bool anyData);

private:
    void ReadInto();
};

class frmModemScan : public ZlForm {
    Q_OBJECT
public:
    explicit frmModemScan(QWidget* parent);
    ~frmModemScan() override;
    void Load() override;

    static const QString PortSettings;

    void SendToModem(const QString& text, bool clearBuffer) { probe_->SendToModem(text, clearBuffer); }
    void ClearWaitTriggers() { probe_->ClearWaitTriggers(); }
    void SetWaitTrigger(const QString& text) { probe_->SetWaitTrigger(text); }
    qint32 WaitForData(qint32 timeoutSeconds, bool readAfterMatch, bool anyData)
    {
        return probe_->WaitForData(timeoutSeconds, readAfterMatch, anyData);
    }
    bool Busy() const { return probe_->busy; }

    // chkCom1 .. chkCom16 (port 13's is named ChkCom13).
    std::array<QCheckBox, 16> chkCom;
    QPushButton btnScan;

public slots:
    void btnScan_Click();

protected:
    void Form_Unload(int& Cancel) override;

private:
    std::shared_ptr<ModemProbe> probe_;
};

}  // namespace zladmin
