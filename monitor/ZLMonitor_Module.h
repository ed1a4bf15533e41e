// The monitor's code module: the registry readers with the monitor's type
// rules, the settings reader and writer (HKCU SOFTWARE\Tessarin\ZLMonitor
// and its Windows\* sub-keys), the error routine that ends the program only
// for the socket errors 10041-10049 (after the "TCP/IP Error" box), and the
// listing of the hand-over key's values. Reads and writes never raise: a
// missing or unreadable value leaves its variable as it was.
#pragma once

#include "monitor/WindowState.h"
#include "shared/registry/mdlZLRegistry.h"

#include <QString>

class QWidget;

namespace ZLMonitor_Module {

inline const QString MonitorKey = QStringLiteral("SOFTWARE\\Tessarin\\ZLMonitor");

// The error numbers the bind reports (Windows Sockets numbering).
constexpr int kAddressInUse = 10048;
constexpr int kAddressNotAvailable = 10049;

// 0 with value set (a REG_SZ as its text, a REG_DWORD as a signed number);
// -1 for any other type (REG_EXPAND_SZ included) and the store's code when
// the value is missing; value untouched unless 0.
qint32 QueryValueEx(const RegKeyHandle& key, const QString& valueName, VbValue& value);
// The value as text: a number in decimal; "" when the key or value is
// missing or of another type.
QString QueryValueCU(const QString& key, const QString& valueName);
QString QueryValueLM(const QString& key, const QString& valueName);

// The name of the value at index (write order) under the key; "" when the
// key is missing, past the last value or for a name over 254 characters.
QString EnumValueName(qint32 root, const QString& key, qint32 index);

void get_reg_values();
// Writes the settings in one save of the user's store; a save the store
// refuses (its folder open to the group, say) shows why in a box.
void put_reg_values();

// The failure's number decides: 10041 to 10049 show the "TCP/IP Error" box
// and end the program at once (no unload, no stop alert, nothing stored);
// every other number returns and the caller goes on.
void HandleError(const QString& procedure, int number);

// The start values of Sub Main, before the main window loads.
void SetStartValues();

// Flag and number readers of the stored texts; false (target unchanged)
// when the text is neither.
bool ReadFlag(const QString& text, bool& target);
bool ReadNumber(const QString& text, qint32& target);

}  // namespace ZLMonitor_Module
