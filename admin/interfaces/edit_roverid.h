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

    // The keys Enable For Everyone passed over, by reason.
    struct PassedOver {
        qint32 inUse = 0;    // another local mailbox has the name
        qint32 noName = 0;   // the key is no mailbox name
        qint32 refused = 0;  // a folder under the name that the home's rule refuses
        qint32 Total() const { return inUse + noName + refused; }
    };
    // Local mailboxes for every key of the lists, 100 keys a transaction;
    // the number of keys passed over, each with its log line, because the
    // key is no mailbox name, another local mailbox has the name (the one
    // owner test, MailboxNames::LocalNames), or a folder stands under the
    // name that the home's rule refuses (whose it is cannot be read); by
    // reason in why when given.
    static qint32 EnableForEveryone(const QStringList& recipients, const QStringList& groups,
                                    PassedOver* why = nullptr);
    // The box after it: a line for each reason that passed keys over.
    static QString PassedOverText(const PassedOver& why);

public slots:
    void apply_Click();

private:
    void setDnsStates();
    bool checksPass();

    bool enabledState_ = false;
};

}  // namespace zladmin
