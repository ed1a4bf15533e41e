// The mail interface's settings page: enabled, local domain, postmaster, a
// relay, the machine's or two fixed DNS servers, the POP interval (1-1440 min).
// Apply refuses a missing domain, a bad relay or DNS entry with a box; turning
// the interface on offers local mailboxes to every recipient and group (100
// keys a transaction, a name already taken skipped and counted), off offers
// to remove them. Failures go to the reporter ("edit_roverid ...") and run again.
#pragma once

#include "admin/shell/SettingsPage.h"

#include <QCheckBox>
#include <QLabel>
#include <QRadioButton>

namespace zladmin {

class edit_roverid : public SettingsPage {
    Q_OBJECT
public:
    explicit edit_roverid(QWidget* parent);
    void Load() override;
    void Apply() override { apply_Click(); }

    QCheckBox froverid_check, fRelay;
    QLabel lblDomain, lblPostmaster, lblRelayServer, lblDNS1, lblDNS2, lblInterval, lblMinutes;
    QLineEdit fdomain, fPostmaster, fRelayServer, fDNS1, fDNS2, fInterval;
    QRadioButton optSystemDns, optStaticDns;
    QPushButton apply;

    // Local mailboxes for every key of the lists, 100 keys a transaction;
    // the number of keys passed over, each with its log line, because the
    // key is no mailbox name or another local mailbox has the name (the one
    // owner test, MailboxNames::LocalNames).
    static qint32 EnableForEveryone(const QStringList& recipients, const QStringList& groups);

public slots:
    void apply_Click();

private:
    void setDnsStates();
    bool checksPass();

    bool enabledState_ = false;
};

}  // namespace zladmin
