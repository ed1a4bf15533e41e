// The machine's and the user's settings store: keys holding typed values, one text file per root
// in a registry export's layout (machine $ZEPHLINK_HOME/registry/machine.reg, mode 0640; user
// $HOME/.config/zephlink/user.reg, 0600); names compare case-blind and keep their spelling. Writers
// lock, re-read and replace the file atomically; readers see other programs' writes at their next
// read. Results are the platform's codes (0 success, 2 not found, 5 access denied, 1009 file
// unreadable as a registry); nothing throws.
#pragma once

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

// Predefined root handles, with the platform's numbers.
constexpr qint32 HKEY_CURRENT_USER = qint32(0x80000001u);
constexpr qint32 HKEY_LOCAL_MACHINE = qint32(0x80000002u);

// Value types.
constexpr qint32 REG_NONE = 0;
constexpr qint32 REG_SZ = 1;
constexpr qint32 REG_EXPAND_SZ = 2;
constexpr qint32 REG_BINARY = 3;
constexpr qint32 REG_DWORD = 4;
constexpr qint32 REG_MULTI_SZ = 7;

// Result codes.
constexpr qint32 ERROR_SUCCESS = 0;
constexpr qint32 ERROR_FILE_NOT_FOUND = 2;
constexpr qint32 ERROR_ACCESS_DENIED = 5;
constexpr qint32 ERROR_INVALID_HANDLE = 6;
constexpr qint32 ERROR_INVALID_PARAMETER = 87;
constexpr qint32 ERROR_DISK_FULL = 112;
constexpr qint32 ERROR_NO_MORE_ITEMS = 259;
constexpr qint32 ERROR_BADDB = 1009;

// One named value. Text kinds (REG_SZ, REG_EXPAND_SZ) use text, REG_MULTI_SZ
// uses strings, REG_DWORD uses dword; every other type keeps its raw bytes.
struct RegValue {
    QString name;  // "" is the key's default value
    qint32 type = REG_NONE;
    QString text;
    QStringList strings;
    quint32 dword = 0;
    QByteArray raw;

    static RegValue Sz(const QString& name, const QString& text, qint32 type = REG_SZ);
    static RegValue MultiSz(const QString& name, const QStringList& strings);
    static RegValue Dword(const QString& name, quint32 value);
    static RegValue Binary(const QString& name, const QByteArray& bytes, qint32 type = REG_BINARY);

    bool operator==(const RegValue& other) const;
};

// The whole content of one file: keys by path, each with its values in the
// order they were first written.
class RegTree {
public:
    struct Key {
        QString path;  // spelling as created
        QList<RegValue> values;
        // Folded value name -> its place in values, so that finding or
        // setting one value does not fold every other. setValue and
        // removeValue keep it. Edit values through them: a direct append or
        // clear is noticed by the count and a moved entry by its name, and
        // the index is rebuilt; a name replaced in place is not.
        mutable QHash<QString, qsizetype> index;
    };

    // Folds a name or path for case-blind comparison.
    static QString fold(const QString& s);
    // "A\\B\\" -> "A\B": empty components dropped.
    static QString normalizePath(const QString& path);

    bool hasKey(const QString& path) const;
    const Key* key(const QString& path) const;
    Key* key(const QString& path);
    // Creates the key and every missing key above it; existing keys keep
    // their spelling and values. nullptr for the root.
    Key* createKey(const QString& path);
    // Only a key without subkeys goes.
    bool deleteKey(const QString& path);
    QStringList subKeys(const QString& path) const;  // names, case-blind order
    bool hasSubKeys(const QString& path) const;

    static const RegValue* findValue(const Key& k, const QString& name);
    static void setValue(Key& k, const RegValue& v);  // replaces, keeps position
    static bool removeValue(Key& k, const QString& name);

    // The file form; parse reports false when a line was not understood
    // (what it understood is kept).
    QByteArray serialize() const;
    bool parse(const QByteArray& bytes);

    QList<const Key*> allKeys() const;  // in path order

private:
    // Folded path -> key; the root ("") is implicit.
    QMap<QString, Key> keys_;
};

class Registry {
public:
    // The store behind a root handle, for the current environment; nullptr
    // for any other handle.
    static Registry* ForRoot(qint32 root);
    static QString MachineFile();
    // The user's store under HOME; empty when the start left no HOME.
    static QString UserFile();

    // machine: the store of HKEY_LOCAL_MACHINE, which also answers the
    // platform's product name (read only, never stored).
    Registry(const QString& file, int mode, bool machine);
    ~Registry();
    QString fileName() const { return file_; }

    // Reads. The root key ("") always exists. A file that is missing reads
    // as an empty tree; one that cannot be read reads as nothing (5).
    qint32 OpenKey(const QString& key) const;  // 0 when the key exists
    qint32 QueryValue(const QString& key, const QString& name, RegValue* out) const;
    QList<RegValue> Values(const QString& key) const;
    QStringList SubKeys(const QString& key) const;

    // Writes, each one locked transaction over the file.
    qint32 CreateKey(const QString& key);
    qint32 SetValue(const QString& key, const RegValue& value);  // 2: no such key
    qint32 DeleteValue(const QString& key, const QString& name);
    qint32 DeleteKey(const QString& key);  // 5 while it has subkeys
    // Runs change on the freshly read tree under the lock and writes the
    // result when change returns 0.
    qint32 Update(const std::function<qint32(RegTree&)>& change);

    // The reason of the last failed read or write, for the editor's messages.
    QString lastError() const { return lastError_; }
    // Why an existing file gives no settings, for the programs' start-up
    // line: "" when it reads as a registry (or is missing), else "cannot be
    // read: <reason>", "is empty" or "holds lines that are not registry
    // entries".
    QString ReadProblem() const;
    // True when the home's rule refuses the file as settings (another
    // account's, or one its group or others may write): the ReadProblem of
    // such a file, and of no other, stops a program that must not run on
    // settings nobody vouches for.
    bool RefusedByRule() const;
    // True when a file stands at the name but gives no settings at all:
    // refused as above, or not readable (the system's error); false for a
    // missing file and for one read in part.
    bool Unread() const;

private:
    struct Snapshot;
    const RegTree* current(qint32* rc) const;
    bool synthetic(const QString& key, const QString& name, RegValue* out) const;

    QString file_;
    int mode_;
    bool machine_;
    mutable std::unique_ptr<Snapshot> snap_;
    mutable QString lastError_;
    mutable bool refusedByRule_ = false;
};
