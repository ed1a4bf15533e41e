// The system's registry settings: the loaders that fill the process's folders,
// database options, run mode and monitor targets (ctx()), the readers and
// writers by internal setting name, and the thin wrappers over the registry
// layer (Registry.h) that other units call directly. Missing keys and values
// never raise: readers give empty text and the defaults apply; writers into a
// missing key, or without the right to write, are lost silently.
#pragma once

#include "shared/registry/Registry.h"
#include "shared/text/VbValue.h"

#include <QString>

// An open key, as the registry's open calls hand it out. The key is looked up
// again at each use, so a handle never holds the file.
struct RegKeyHandle {
    qint32 root = 0;
    QString path;
    bool valid() const { return root != 0; }
};

namespace mdlZLRegistry {

// Key paths under HKEY_LOCAL_MACHINE.
inline const QString ProductKey = QStringLiteral("SOFTWARE\\Tessarin\\Zephlink");
inline const QString ServicesKey = QStringLiteral("SOFTWARE\\Tessarin\\Zephlink\\Services");
inline const QString MonitorKey = QStringLiteral("SOFTWARE\\Tessarin\\Zephlink\\Monitor");
inline const QString MakerKey = QStringLiteral("SOFTWARE\\Tessarin");
inline const QString PortsKey = QStringLiteral("SOFTWARE\\Tessarin\\Zephlink\\Ports");
inline const QString WindowsVersionKey = QStringLiteral("Software\\Microsoft\\Windows NT\\CurrentVersion");

// Access masks of the open calls (kept for the callers' words; the store
// grants or refuses at the write itself).
constexpr qint32 KEY_WRITE_MASK = 0x3F;
constexpr qint32 KEY_READ = 0x20019;

// Fills the folders, password, database options and run mode; never fails.
void LoadSettings();
// Fills the monitor switch, port and targets; never fails.
void LoadMonitorSettings();

// One setting by internal name (any letter case); an unknown name gives an
// empty value, a failure the empty text.
VbValue GetSetting(const QString& name);
// Administration program: one value by internal name, as REG_SZ. Silent.
void SetSetting(const QString& name, const VbValue& value);
// Administration program: the whole in-memory set. Silent.
void SaveSettings();

// The value as text under HKEY_LOCAL_MACHINE / HKEY_CURRENT_USER: strings
// without their zero, a REG_DWORD as its decimal text; "" when missing or of
// another type.
QString QueryValueLM(const QString& key, const QString& valueName);
QString QueryValueCU(const QString& key, const QString& valueName);
// "True" or "False".
QString ValueExists(const QString& key, const QString& valueName, qint32 root);

// Writes into an existing key (REG_SZ or REG_DWORD); a missing key gets
// nothing. A REG_DWORD value that is not a number throws ZlError 13 (type
// mismatch) or 6 (overflow) into the caller, as the conversion does.
void SetValue(const QString& key, const QString& valueName, const VbValue& value, qint32 type);
void SetValueCU(const QString& key, const QString& valueName, const VbValue& value, qint32 type);

// Creates the key with every missing key above it; silent.
void CreateKey(const QString& key, qint32 root);
// Deletes one value; silent.
void DeleteValue(qint32 root, const QString& key, const QString& valueName);
// Deletes the key's values one by one, then the key itself when it has no
// subkeys (a trailing "\" is dropped); silent.
void DeleteAllValues(qint32 root, const QString& key);
// The name of subkey index (0 = first, case-blind name order), "" when the
// key does not open or the index is past the last one.
QString EnumSubKey(qint32 root, const QString& key, qint32 index);
// The name of value index (0 = first, in the order the values were first
// written), "" when the key does not open, the index is past the last value
// or the name is longer than 254 characters (the platform's name limit).
QString EnumValueName(qint32 root, const QString& key, qint32 index);

// Opens an existing key; an invalid handle when it does not exist.
RegKeyHandle OpenKey(qint32 root, const QString& key, qint32 access = KEY_READ);
void CloseKey(RegKeyHandle& key);
// 0 with value set (text, or a 32-bit number for REG_DWORD); -1 for any other
// type; the registry's code otherwise; value unchanged unless 0.
qint32 QueryValueEx(const RegKeyHandle& key, const QString& valueName, VbValue& value);
// REG_SZ and REG_DWORD; any other type writes nothing and gives 0. Throws
// ZlError 13/6 for a REG_DWORD value that does not convert.
qint32 SetValueEx(const RegKeyHandle& key, const QString& valueName, qint32 type, const VbValue& value);

// The device of serial port COMn: the value "COMn" under the Ports key, else
// /dev/ttyS(n-1); "" for n below 1.
QString ComPortDevice(int n);

}  // namespace mdlZLRegistry

namespace mdlZLCommon {
// True when a value can be written under the maker key of HKEY_LOCAL_MACHINE
// and read back.
bool RegistryWritable();
}  // namespace mdlZLCommon
