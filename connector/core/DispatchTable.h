// The carrier protocol codes of the connector: the first three characters
// of carriers.dial_type, compared exactly, in table order, with the carrier
// key "data247" (exact) before any code. Protocols register their delivery
// procedure by code from the program's start; a code of the table without a
// registered procedure is "not available" and delivers nothing.
#pragma once
#include <QList>
#include <QString>
#include <functional>

class frmDial;

namespace DialDispatch {

using Procedure = std::function<void(frmDial&)>;

struct Code {
    QString code;       // "gsm" ... or "data247" for the key
    QString procedure;  // "SendGSM" ...
};
// The 19 rows, "data247" first.
const QList<Code>& Table();
// "data247" for that exact key; else the table's code of the first three
// characters of dialType; "" when none matches.
QString Select(const QString& carrierKey, const QString& dialType);
// The procedure name of a code ("" when unknown).
QString ProcedureName(const QString& code);
void Register(const QString& code, Procedure procedure);
// The registered procedure, or nullptr.
const Procedure* Find(const QString& code);
void ClearRegistrations();

}  // namespace DialDispatch
