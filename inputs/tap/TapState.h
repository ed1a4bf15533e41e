// The working state of the TAP receiver's hidden window frmZLGTap that the
// line, the dialogue and the page acceptance share: the settings copies of
// the last main tick, the line kind derived from the init string, the stop
// flags, the creator values and the window's connection. Nothing in it fails.
#pragma once

#include <QString>

class DBObject;

struct TapState {
    DBObject* db = nullptr;  // the window's connection; the window owns it

    QString vedezo_init_string;
    QString vedezo_modem_settings;
    qint16 vedezo_port = 0;
    qint32 RetryInterval = 0;
    QString vedezo_sender;
    bool RoveridEnabled = false;
    QString Postmaster;
    QString Domain;
    QString MailOutDir;

    // From the init string: "direct" anywhere is a direct line, "directnd"
    // one that stays connected when a caller falls silent.
    bool DirectLine = false;
    bool DirectNoDisconnect = false;
    void DeriveLineKind()
    {
        DirectNoDisconnect = vedezo_init_string.contains(QStringLiteral("directnd"), Qt::CaseInsensitive);
        DirectLine = vedezo_init_string.contains(QStringLiteral("direct"), Qt::CaseInsensitive);
    }

    bool StopRequested = false;
    bool ReceiverStopped = false;
    bool PauseFlag = false;

    QString CreatorName = QStringLiteral("VedEzo");
    QString CreatorMachine;
    QString ExchangeFolder;
};
