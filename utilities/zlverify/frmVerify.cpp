#include "utilities/zlverify/frmVerify.h"

#include "shared/process/mdlRestartSleep.h"

#include <QVariant>

frmVerify::frmVerify(QObject* parent) : QObject(parent)
{
    setObjectName(QStringLiteral("frmVerify"));
    setProperty("Caption", QStringLiteral("Verify Login Credentials for Service"));
    NTService1.ServiceName = QStringLiteral("ZLVerify");
    NTService1.DisplayName = QStringLiteral("Zephlink Verify");
    NTService1.ServiceType = QStringLiteral("notify");
}

void frmVerify::NTService1_Start()
{
    mdlRestart::SleepSeconds(0.5f);
    ServiceHost::NotifyReady();
    NTService1.ServiceStarted = true;
}

void frmVerify::NTService1_Stop() {}
