// The verifier's hidden window "Verify Login Credentials for Service" with
// its service control NTService1 ("ZLVerify", "Zephlink Verify", a notify
// unit): the Start event waits half a second and tells systemd the service
// is up; the Stop event does nothing, so the program ends at once. Nothing
// here fails: a missing notify socket only leaves systemd waiting.
#pragma once

#include "shared/process/ServiceHost.h"

#include <QObject>

class frmVerify : public QObject {
    Q_OBJECT
public:
    explicit frmVerify(QObject* parent = nullptr);

    ServiceHost NTService1;
    // The control's debug mode: the Start event comes without systemd.
    bool Debug = false;

public slots:
    void NTService1_Start();
    void NTService1_Stop();
};
