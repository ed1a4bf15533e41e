#include "connector/core/DispatchTable.h"

#include <QHash>

namespace DialDispatch {

namespace {
QHash<QString, Procedure>& registry()
{
    static QHash<QString, Procedure> r;
    return r;
}
}  // namespace

const QList<Code>& Table()
{
    static const QList<Code> t = {
        {QStringLiteral("data247"), QStringLiteral("SendData247")}, {QStringLiteral("gsm"), QStringLiteral("SendGSM")},
        {QStringLiteral("ucp"), QStringLiteral("SendUCP")},         {QStringLiteral("tap"), QStringLiteral("SendTAP")},
        {QStringLiteral("tip"), QStringLiteral("SendTAPIP")},       {QStringLiteral("ton"), QStringLiteral("SendTone")},
        {QStringLiteral("eml"), QStringLiteral("SendSMTP2")},       {QStringLiteral("snp"), QStringLiteral("SendSNPP")},
        {QStringLiteral("wct"), QStringLiteral("SendWCTP")},        {QStringLiteral("fax"), QStringLiteral("SendFax")},
        {QStringLiteral("fxs"), QStringLiteral("SendFaxSrv")},      {QStringLiteral("tcp"), QStringLiteral("SendTCP")},
        {QStringLiteral("ser"), QStringLiteral("SendSerial")},      {QStringLiteral("fil"), QStringLiteral("SendFile")},
        {QStringLiteral("pst"), QStringLiteral("SendPost")},        {QStringLiteral("get"), QStringLiteral("SendGet")},
        {QStringLiteral("gip"), QStringLiteral("SendGSMIP")},       {QStringLiteral("sns"), QStringLiteral("SendAwsSns")},
        {QStringLiteral("xmp"), QStringLiteral("SendXMPP")},
    };
    return t;
}

QString Select(const QString& carrierKey, const QString& dialType)
{
    if (carrierKey == QLatin1String("data247"))
        return carrierKey;
    const QString code = dialType.left(3);
    if (code.size() < 3)
        return QString();
    for (const Code& c : Table())
        if (c.code != QLatin1String("data247") && c.code == code)
            return c.code;
    // Codes registered beyond the table (a test protocol) match the same way.
    if (registry().contains(code) && code != QLatin1String("data247"))
        return code;
    return QString();
}

QString ProcedureName(const QString& code)
{
    for (const Code& c : Table())
        if (c.code == code)
            return c.procedure;
    return QString();
}

void Register(const QString& code, Procedure procedure) { registry().insert(code, std::move(procedure)); }

const Procedure* Find(const QString& code)
{
    auto it = registry().constFind(code);
    return it == registry().constEnd() ? nullptr : &it.value();
}

void ClearRegistrations() { registry().clear(); }

}  // namespace DialDispatch
