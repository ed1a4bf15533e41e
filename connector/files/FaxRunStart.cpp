#include "connector/files/FaxRunStart.h"

#include "shared/files/HomeFolders.h"
#include "shared/files/OwnFolder.h"
#include "shared/input/InputFilters.h"
#include "connector/core/frmDial.h"
#include "shared/db/DBObject.h"
#include "shared/log/ErrorGuard.h"
#include "shared/log/mdlZLErrorLogging.h"
#include "shared/serial/modCOMM.h"
#include "shared/text/Cp1252.h"

#include <QCoreApplication>
#include <QFile>

#include <algorithm>

namespace FaxRunStart {

void SetVariance(DeliveryRun::Variance& variance)
{
    variance.numbering = false;
    variance.limitByMessage = false;
    variance.reconnectAtLimit = false;
    variance.disconnectedLine = false;
    variance.sendingLine = false;
    variance.exchangeLineEnd = false;
    variance.cutToRecipient = false;  // the page length cuts
    variance.missingRecipientMsgLine = true;
    variance.carrierPassPinAsPagerId = true;
}

void Start(frmDial& f, const char* procedure, const QString& sendingLine)
{
    mdlZLErrorLogging::LogEvent("detail", "monitor/disk", "general", sendingLine);
    QCoreApplication::processEvents();
    f.PagerId.clear();
    // A fax control opens the port itself; the connector's hold goes.
    if (f.OpenPort != 0 && f.PortOpen) {
        modCOMM::CommClose(f.OpenPort);
        QCoreApplication::processEvents();
        f.PortOpen = false;
    }
    if (f.CarrierRs->Fields(QStringLiteral("init_string")).toText() == QLatin1String("(auto)")) {
        Guarded(procedure, [&] {
            f.MainDb->Execute(QStringLiteral("UPDATE \"carriers\" SET \"init_string\" = 'ATZ' WHERE \"carrier\" = ?"), -1,
                              {f.CurrentCarrier});
            f.FreeRs(f.CarrierRs);
            f.CarrierRs = f.MainDb->OpenRecordset(f.CarrierQuery, 8, true, true, -1, {f.CurrentCarrier});
        });
    }
}

qsizetype PageLength(const frmDial& f, qint64 recipientMax, qsizetype size)
{
    const qint64 carrier = f.CarrierRs->Fields(QStringLiteral("maxchars")).toCLng().value_or(0);
    qint64 n = size;
    if (carrier > 0)
        n = std::min<qint64>(n, carrier);
    if (recipientMax > 0)
        n = std::min<qint64>(n, recipientMax);
    return qsizetype(n);
}

void WriteTextFile(const QString& file, const QString& text, const char* procedure)
{
    const QByteArray bytes = Cp1252::fromUnicode(text) + "\r\n";
    if (!OwnFolder::WriteFileAt(file, bytes))
        throw ZlError(75, QStringLiteral("Path/File access error"), QLatin1String(procedure));
}

QString FaxStem(const QString& connectorNumber) { return QStringLiteral("zlfax") + connectorNumber; }

QString FaxServerStem(const QString& connectorNumber) { return QStringLiteral("zlfaxsrv") + connectorNumber; }

void RemoveLeftoverFolders(const QString& connectorNumber)
{
    // Looked at as it stands: the start makes no tmp/ and says nothing of
    // one refused (the first run that needs it does).
    const OwnFolder tmp(HomeFolders::PathOf(HomeFolders::Tmp));
    for (const QString& stem : {FaxStem(connectorNumber), FaxServerStem(connectorNumber)})
        tmp.RemoveLeftoverWorkFolders(stem);
}

namespace {

// The home's tmp/ as the rule opened it, without what earlier runs of stem
// left there (one connector makes one run at a time: any folder of its
// stem is a leftover); none when it is refused (ExchangeFolder logs that
// and gives no folder).
OwnFolder OpenedTmp(const QString& stem)
{
    const QString folder = InputFilters::ExchangeFolder();
    if (folder.isEmpty())
        return OwnFolder();
    OwnFolder tmp(folder);
    tmp.RemoveLeftoverWorkFolders(stem);
    return tmp;
}

}  // namespace

WorkFolder::WorkFolder(const QString& stem) : folder_(OpenedTmp(stem), stem) {}

QString WorkFolder::File(const QString& name, const char* procedure) const
{
    if (!IsOpen())
        throw ZlError(75, QStringLiteral("Path/File access error"), QLatin1String(procedure));
    return folder_.Path() + QLatin1Char('/') + name;
}

}  // namespace FaxRunStart
