#include "connector/core/ModemRunSetUp.h"

#include "connector/core/frmDial.h"
#include "connector/core/mdlDial.h"
#include "shared/db/DBObject.h"
#include "shared/db/mdlDatabase.h"
#include "shared/db/mdlDatabaseTemplates.h"
#include "shared/log/ErrorGuard.h"

namespace ModemRunSetUp {

namespace {

qint64 delayOf(const TemplateNumber& v) { return v.Set ? qint64(v.Value) : -1; }

}  // namespace

TemplateSettings RunSettings(const TemplateSettings& carrier, const TemplateSettings& connector,
                             const TemplateSettings& global)
{
    TemplateSettings run;
    mdlDatabase::DefaultTemplateSettings(run);
    for (const TemplateSettings* t : {&carrier, &connector, &global})
        mdlDatabase::MergeTemplateSettings(run, *t);
    return run;
}

ModemSetUpSettings Settings(const frmDial& f, const TemplateSettings& runTs)
{
    const auto carrierField = [&f](const char* name) { return f.CarrierRs->Fields(QLatin1String(name)).toText(); };
    ModemSetUpSettings settings;
    settings.ConnectorPort = qint16(f.ConnectorPort);
    settings.ModemSettings = carrierField("modem_settings");
    settings.Direct = f.DirectConnect;
    settings.ConnectorInitString = f.ConnectorInitString;
    settings.CarrierInitString = carrierField("init_string");
    settings.Pulse = f.CarrierRs->Fields(QStringLiteral("pulse")).toCBool().value_or(false);
    settings.DialPrefix = f.DialPrefix;
    settings.PhoneNumber = carrierField("phone_number");
    if (runTs.ModemWakeupCommand.Set)
        settings.ModemWakeupCommand = runTs.ModemWakeupCommand.Value;
    if (runTs.ModemHangupCommand.Set)
        settings.ModemHangupCommand = runTs.ModemHangupCommand.Value;
    settings.IgnoreCD = runTs.IgnoreCD.Set && runTs.IgnoreCD.Value;
    settings.InterCommandDelay = delayOf(runTs.InterCommandDelay);
    settings.ModemResetTries = f.ModemResetTries;
    settings.HangupTries = f.HangupTries;
    return settings;
}

void StoreDetectedInitStrings(ModemConnection& modem, frmDial& f, const char* procedure)
{
    modem.StoreConnectorInitString = [&f, procedure](const QString& s) {
        Guarded(procedure, [&] {
            f.MainDb->Execute(QStringLiteral("UPDATE \"dialers\" SET \"init_string\" = ? WHERE \"num\" =") +
                                  mdlDatabase::SqlNumber(mdlDial::ConnectorNumber),
                              -1, {s});
        });
        f.ConnectorInitString = s;
    };
    modem.StoreCarrierInitString = [&f, procedure](const QString& s) {
        Guarded(procedure, [&] {
            f.MainDb->Execute(QStringLiteral("UPDATE \"carriers\" SET \"init_string\" = ? WHERE \"carrier\" = ?"), -1,
                              {s, f.CurrentCarrier});
            f.FreeRs(f.CarrierRs);
            f.CarrierRs = f.MainDb->OpenRecordset(f.CarrierQuery, 8, true, true, -1, {f.CurrentCarrier});
        });
    };
}

}  // namespace ModemRunSetUp
