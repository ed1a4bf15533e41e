// zlreg: the registry editor of this system, for scripts and the operator.
//   zlreg get    KEY NAME               prints the value's data
//   zlreg set    KEY NAME TYPE [DATA...] creates KEY as needed, writes the value
//   zlreg delete KEY [NAME]             deletes the value, or the key (no subkeys)
//   zlreg create KEY                    creates the key and the keys above it
//   zlreg list   KEY                    subkeys as [name], then name TYPE data
// KEY starts with HKLM / HKEY_LOCAL_MACHINE or HKCU / HKEY_CURRENT_USER.
// The machine's keys live in the home: a home folder that is not there is
// refused (named on standard error), never made, as no program would read it.
// Exit codes: 0 done, 1 home, key or value not found, 2 bad input, 3 store failed.
#include "shared/forms/ModuleEntry.h"
#include "shared/forms/ZlApplication.h"
#include "shared/registry/Registry.h"

#include <QCoreApplication>
#include <QStringList>

#include <cstdio>
#include "shared/process/ProgramUsage.h"

namespace {

enum Exit { Ok = 0, NotFound = 1, BadInput = 2, StoreFailed = 3 };

void err(const QString& text) { std::fprintf(stderr, "zlreg: %s\n", text.toLocal8Bit().constData()); }
void out(const QString& text) { std::fprintf(stdout, "%s\n", text.toUtf8().constData()); }

const char kUsage[] =
    "usage: zlreg get KEY NAME\n"
    "       zlreg set KEY NAME REG_SZ|REG_EXPAND_SZ|REG_MULTI_SZ|REG_DWORD|REG_BINARY [DATA...]\n"
    "       zlreg delete KEY [NAME]\n"
    "       zlreg create KEY\n"
    "       zlreg list KEY\n"
    "KEY: HKLM\\path or HKCU\\path (also HKEY_LOCAL_MACHINE, HKEY_CURRENT_USER)";

struct KeyPath {
    qint32 root = 0;
    QString path;
};

bool parseKey(const QString& text, KeyPath* key)
{
    const qsizetype cut = text.indexOf(u'\\');
    const QString root = (cut < 0 ? text : text.left(cut)).toUpper();
    key->path = cut < 0 ? QString() : RegTree::normalizePath(text.mid(cut + 1));
    if (root == QLatin1String("HKLM") || root == QLatin1String("HKEY_LOCAL_MACHINE"))
        key->root = HKEY_LOCAL_MACHINE;
    else if (root == QLatin1String("HKCU") || root == QLatin1String("HKEY_CURRENT_USER"))
        key->root = HKEY_CURRENT_USER;
    else {
        err(QStringLiteral("unknown root \"%1\": use HKLM or HKCU").arg(cut < 0 ? text : text.left(cut)));
        return false;
    }
    return true;
}

QString typeName(qint32 type)
{
    switch (type) {
    case REG_SZ: return QStringLiteral("REG_SZ");
    case REG_EXPAND_SZ: return QStringLiteral("REG_EXPAND_SZ");
    case REG_MULTI_SZ: return QStringLiteral("REG_MULTI_SZ");
    case REG_DWORD: return QStringLiteral("REG_DWORD");
    case REG_BINARY: return QStringLiteral("REG_BINARY");
    default: return QStringLiteral("REG_TYPE_%1").arg(type);
    }
}

// get prints the data as it is: texts plainly, a list one string a line,
// a number in decimal, bytes in hex.
QStringList dataLines(const RegValue& v)
{
    switch (v.type) {
    case REG_SZ:
    case REG_EXPAND_SZ: return {v.text};
    case REG_MULTI_SZ: return v.strings;
    case REG_DWORD: return {QString::number(qint32(v.dword))};  // as the programs read it
    default: return {QString::fromLatin1(v.raw.toHex())};
    }
}

// list keeps one value a line: line breaks in the data are shown escaped.
QString listData(const RegValue& v)
{
    auto esc = [](QString s) {
        return s.replace(u'\\', QLatin1String("\\\\")).replace(u'\r', QLatin1String("\\r")).replace(u'\n', QLatin1String("\\n"));
    };
    if (v.type == REG_MULTI_SZ) {
        QStringList parts;
        for (const QString& s : v.strings)
            parts << esc(s);
        return parts.join(QLatin1String("\\0"));
    }
    if (v.type == REG_DWORD)
        return QStringLiteral("0x%1 (%2)").arg(v.dword, 8, 16, QLatin1Char('0')).arg(v.dword);
    return esc(dataLines(v).value(0));
}

bool parseDword(const QString& text, quint32* out)
{
    const QString t = text.trimmed();
    bool ok = false;
    if (t.startsWith(QLatin1String("0x"), Qt::CaseInsensitive)) {
        const qulonglong n = t.mid(2).toULongLong(&ok, 16);
        if (!ok || n > 0xFFFFFFFFull)
            return false;
        *out = quint32(n);
        return true;
    }
    const qlonglong n = t.toLongLong(&ok, 10);
    // Negative numbers are the signed reading of the same 32 bits.
    if (!ok || n < -2147483648LL || n > 4294967295LL)
        return false;
    *out = quint32(qint64(n) & 0xFFFFFFFF);
    return true;
}

bool parseBinary(const QString& text, QByteArray* out)
{
    QString hex = text;
    hex.remove(u',').remove(u' ').remove(u':');
    if (hex.size() % 2 != 0)
        return false;
    for (QChar c : hex)
        if (!c.isDigit() && !QStringLiteral("abcdefABCDEF").contains(c))
            return false;
    *out = QByteArray::fromHex(hex.toLatin1());
    return true;
}

int storeFailed(Registry* r, qint32 rc, const QString& what)
{
    err(QStringLiteral("%1 failed (code %2)%3").arg(what).arg(rc).arg(r->lastError().isEmpty() ? QString() : QStringLiteral(": ") + r->lastError()));
    return StoreFailed;
}

int cmdGet(Registry* r, const KeyPath& k, const QString& name)
{
    RegValue v;
    const qint32 rc = r->QueryValue(k.path, name, &v);
    if (rc == ERROR_FILE_NOT_FOUND) {
        err(QStringLiteral("value \"%1\" not found under \"%2\"").arg(name, k.path));
        return NotFound;
    }
    if (rc != ERROR_SUCCESS)
        return storeFailed(r, rc, QStringLiteral("reading"));
    for (const QString& line : dataLines(v))
        out(line);
    return Ok;
}

int cmdSet(Registry* r, const KeyPath& k, const QString& name, const QString& type, const QStringList& data)
{
    RegValue v;
    const QString t = type.toUpper();
    if (t == QLatin1String("REG_SZ") || t == QLatin1String("REG_EXPAND_SZ")) {
        if (data.size() > 1) {
            err(QStringLiteral("%1 takes one data argument (quote it)").arg(t));
            return BadInput;
        }
        v = RegValue::Sz(name, data.value(0), t == QLatin1String("REG_SZ") ? REG_SZ : REG_EXPAND_SZ);
    } else if (t == QLatin1String("REG_MULTI_SZ")) {
        // One argument per string: a zero character cannot pass a command line.
        for (const QString& s : data)
            if (s.isEmpty()) {
                err(QStringLiteral("REG_MULTI_SZ strings must not be empty"));
                return BadInput;
            }
        v = RegValue::MultiSz(name, data);
    } else if (t == QLatin1String("REG_DWORD")) {
        quint32 n = 0;
        if (data.size() != 1 || !parseDword(data[0], &n)) {
            err(QStringLiteral("REG_DWORD needs one number (decimal, or hex with 0x) within 32 bits"));
            return BadInput;
        }
        v = RegValue::Dword(name, n);
    } else if (t == QLatin1String("REG_BINARY")) {
        QByteArray bytes;
        if (data.size() > 1 || !parseBinary(data.value(0), &bytes)) {
            err(QStringLiteral("REG_BINARY needs one hex text of whole bytes, e.g. 0a1b2c or 0a,1b,2c"));
            return BadInput;
        }
        v = RegValue::Binary(name, bytes);
    } else {
        err(QStringLiteral("unknown type \"%1\": use REG_SZ, REG_EXPAND_SZ, REG_MULTI_SZ, REG_DWORD or REG_BINARY").arg(type));
        return BadInput;
    }
    if (k.path.isEmpty()) {
        err(QStringLiteral("values live under a key, not the root"));
        return BadInput;
    }
    // Key and value in one locked write, so that concurrent editors never
    // lose each other's values.
    const qint32 rc = r->Update([&](RegTree& tree) {
        RegTree::Key* key = tree.createKey(k.path);
        RegTree::setValue(*key, v);
        return ERROR_SUCCESS;
    });
    return rc == ERROR_SUCCESS ? Ok : storeFailed(r, rc, QStringLiteral("writing"));
}

int cmdDelete(Registry* r, const KeyPath& k, const QStringList& rest)
{
    if (k.path.isEmpty()) {
        err(QStringLiteral("the root cannot be deleted"));
        return BadInput;
    }
    if (!rest.isEmpty()) {
        const qint32 rc = r->DeleteValue(k.path, rest[0]);
        if (rc == ERROR_FILE_NOT_FOUND) {
            err(QStringLiteral("value \"%1\" not found under \"%2\"").arg(rest[0], k.path));
            return NotFound;
        }
        return rc == ERROR_SUCCESS ? Ok : storeFailed(r, rc, QStringLiteral("deleting"));
    }
    if (r->OpenKey(k.path) == ERROR_FILE_NOT_FOUND) {
        err(QStringLiteral("key \"%1\" not found").arg(k.path));
        return NotFound;
    }
    if (!r->SubKeys(k.path).isEmpty()) {
        err(QStringLiteral("key \"%1\" has subkeys; delete them first").arg(k.path));
        return BadInput;
    }
    const qint32 rc = r->DeleteKey(k.path);
    if (rc == ERROR_FILE_NOT_FOUND)
        return NotFound;
    return rc == ERROR_SUCCESS ? Ok : storeFailed(r, rc, QStringLiteral("deleting"));
}

int cmdList(Registry* r, const KeyPath& k)
{
    const qint32 rc = r->OpenKey(k.path);
    if (rc == ERROR_FILE_NOT_FOUND) {
        err(QStringLiteral("key \"%1\" not found").arg(k.path));
        return NotFound;
    }
    if (rc != ERROR_SUCCESS)
        return storeFailed(r, rc, QStringLiteral("reading"));
    for (const QString& sub : r->SubKeys(k.path))
        out(QStringLiteral("[%1]").arg(sub));
    for (const RegValue& v : r->Values(k.path))
        out(QStringLiteral("%1\t%2\t%3").arg(v.name.isEmpty() ? QStringLiteral("@") : v.name, typeName(v.type), listData(v)));
    return Ok;
}

}  // namespace

int main(int argc, char** argv)
{
    ZlStartProcess();
    ProgramUsage::Answer(argc, argv, QString::fromLatin1(kUsage));
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments().mid(1);
    const QString cmd = args.value(0).toLower();
    const auto usage = [] {
        std::fprintf(stderr, "%s\n", kUsage);
        return int(BadInput);
    };
    // Each subcommand's count of arguments after the key (min, max; -1 open).
    struct Shape {
        const char* name;
        int min, max;
    };
    const Shape shapes[] = {{"get", 1, 1}, {"set", 2, -1}, {"delete", 0, 1}, {"create", 0, 0}, {"list", 0, 0}};
    const Shape* shape = nullptr;
    for (const Shape& s : shapes)
        if (cmd == QLatin1String(s.name))
            shape = &s;
    if (!shape) {
        if (cmd.startsWith(QLatin1Char('-')))
            ProgramUsage::Refuse(args.value(0));
        if (!cmd.isEmpty())
            err(QStringLiteral("unknown command \"%1\"").arg(args.value(0)));
        return usage();
    }
    const qsizetype extra = args.size() - 2;
    if (args.size() < 2 || extra < shape->min || (shape->max >= 0 && extra > shape->max)) {
        err(QStringLiteral("wrong number of arguments for \"%1\"").arg(cmd));
        return usage();
    }
    KeyPath key;
    if (!parseKey(args[1], &key))
        return BadInput;
    for (QChar c : key.path)
        if (c == u'\r' || c == u'\n') {
            err(QStringLiteral("key names cannot hold line breaks"));
            return BadInput;
        }
    // The machine's keys name the program folder and the database the
    // family uses: read and written only in a home and registry/ nobody but
    // this account and root may write.
    if (key.root == HKEY_LOCAL_MACHINE && (!ModuleEntry::HomePresent() || !ModuleEntry::SettingsFoldersSound()))
        return NotFound;
    Registry* r = Registry::ForRoot(key.root);
    const QStringList rest = args.mid(2);
    if (cmd == QLatin1String("get"))
        return cmdGet(r, key, rest[0]);
    if (cmd == QLatin1String("set"))
        return cmdSet(r, key, rest[0], rest[1], rest.mid(2));
    if (cmd == QLatin1String("delete"))
        return cmdDelete(r, key, rest);
    if (cmd == QLatin1String("create")) {
        const qint32 rc = r->CreateKey(key.path);
        return rc == ERROR_SUCCESS ? Ok : storeFailed(r, rc, QStringLiteral("creating"));
    }
    return cmdList(r, key);
}
