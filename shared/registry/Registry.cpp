#include "shared/registry/Registry.h"

#include "shared/files/FolderMaker.h"
#include "shared/files/HomeFolders.h"
#include "shared/files/OwnFolder.h"
#include "shared/files/mdlZLCommonFiles.h"
#include "shared/files/WriteAll.h"

#include <QFile>
#include <QFileInfo>
#include <QSysInfo>

#include <algorithm>
#include <map>

#include <cerrno>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

// ---- RegValue ---------------------------------------------------------------

RegValue RegValue::Sz(const QString& name, const QString& text, qint32 type)
{
    RegValue v;
    v.name = name;
    v.type = type;
    v.text = text;
    return v;
}

RegValue RegValue::MultiSz(const QString& name, const QStringList& strings)
{
    RegValue v;
    v.name = name;
    v.type = REG_MULTI_SZ;
    v.strings = strings;
    return v;
}

RegValue RegValue::Dword(const QString& name, quint32 value)
{
    RegValue v;
    v.name = name;
    v.type = REG_DWORD;
    v.dword = value;
    return v;
}

RegValue RegValue::Binary(const QString& name, const QByteArray& bytes, qint32 type)
{
    RegValue v;
    v.name = name;
    v.type = type;
    v.raw = bytes;
    return v;
}

bool RegValue::operator==(const RegValue& o) const
{
    if (name != o.name || type != o.type)
        return false;
    switch (type) {
    case REG_SZ:
    case REG_EXPAND_SZ: return text == o.text;
    case REG_MULTI_SZ: return strings == o.strings;
    case REG_DWORD: return dword == o.dword;
    default: return raw == o.raw;
    }
}

// ---- RegTree ----------------------------------------------------------------

QString RegTree::fold(const QString& s) { return s.toCaseFolded(); }

QString RegTree::normalizePath(const QString& path)
{
    return path.split(u'\\', Qt::SkipEmptyParts).join(u'\\');
}

bool RegTree::hasKey(const QString& path) const
{
    const QString p = normalizePath(path);
    return p.isEmpty() || keys_.contains(fold(p));
}

const RegTree::Key* RegTree::key(const QString& path) const
{
    auto it = keys_.constFind(fold(normalizePath(path)));
    return it == keys_.constEnd() ? nullptr : &it.value();
}

RegTree::Key* RegTree::key(const QString& path)
{
    auto it = keys_.find(fold(normalizePath(path)));
    return it == keys_.end() ? nullptr : &it.value();
}

RegTree::Key* RegTree::createKey(const QString& path)
{
    QString stored;  // the spelling of the keys found so far
    Key* k = nullptr;
    for (const QString& part : normalizePath(path).split(u'\\', Qt::SkipEmptyParts)) {
        // An existing key keeps the spelling it was created with.
        const QString candidate = stored.isEmpty() ? part : stored + u'\\' + part;
        auto it = keys_.find(fold(candidate));
        if (it == keys_.end())
            it = keys_.insert(fold(candidate), Key{candidate, {}, {}});
        k = &it.value();
        stored = k->path;
    }
    return k;
}

bool RegTree::hasSubKeys(const QString& path) const
{
    const QString prefix = fold(normalizePath(path));
    if (prefix.isEmpty())
        return !keys_.isEmpty();
    const QString start = prefix + u'\\';
    auto it = keys_.lowerBound(start);
    return it != keys_.constEnd() && it.key().startsWith(start);
}

QStringList RegTree::subKeys(const QString& path) const
{
    const QString prefix = fold(normalizePath(path));
    const QString start = prefix.isEmpty() ? QString() : prefix + u'\\';
    QStringList names;
    for (auto it = keys_.lowerBound(start); it != keys_.constEnd() && it.key().startsWith(start); ++it) {
        const QString rest = it.key().mid(start.size());
        if (rest.contains(u'\\'))
            continue;
        names.append(it.value().path.section(u'\\', -1));
    }
    std::sort(names.begin(), names.end(),
              [](const QString& a, const QString& b) { return fold(a) < fold(b); });
    return names;
}

bool RegTree::deleteKey(const QString& path)
{
    const QString p = fold(normalizePath(path));
    if (p.isEmpty() || !keys_.contains(p) || hasSubKeys(path))
        return false;
    keys_.remove(p);
    return true;
}

namespace {

// The machine's store is the family's: its folders held to the family's
// rule. A desktop user's is the user's alone, judged by the account, whose
// private group (under user private groups) is nobody else.
OwnFolder::Rule storeRule(bool machine) { return machine ? OwnFolder::Rule::Family : OwnFolder::Rule::Account; }

void reindex(const RegTree::Key& k)
{
    k.index.clear();
    k.index.reserve(k.values.size());
    // The first of two spellings of one name is the one that answers, as
    // a search from the front would find it.
    for (qsizetype i = k.values.size() - 1; i >= 0; --i)
        k.index[RegTree::fold(k.values[i].name)] = i;
}

// The place of the value with this folded name, -1 when there is none.
qsizetype placeOf(const RegTree::Key& k, const QString& folded)
{
    const auto lookup = [&]() -> qsizetype {
        const auto it = k.index.constFind(folded);
        if (it == k.index.constEnd())
            return -1;
        const qsizetype at = it.value();
        return at < k.values.size() && RegTree::fold(k.values[at].name) == folded ? at : -2;
    };
    if (k.index.size() != k.values.size())
        reindex(k);
    qsizetype at = lookup();
    if (at == -2) {
        reindex(k);
        at = lookup();
    }
    return at < 0 ? -1 : at;
}

}  // namespace

const RegValue* RegTree::findValue(const Key& k, const QString& name)
{
    const qsizetype at = placeOf(k, fold(name));
    return at < 0 ? nullptr : &k.values[at];
}

void RegTree::setValue(Key& k, const RegValue& v)
{
    const QString f = fold(v.name);
    const qsizetype at = placeOf(k, f);
    if (at >= 0) {
        // The first spelling stays, as the registry keeps a value's name.
        RegValue& old = k.values[at];
        const QString spelling = old.name;
        old = v;
        old.name = spelling;
        return;
    }
    k.index.insert(f, k.values.size());
    k.values.append(v);
}

bool RegTree::removeValue(Key& k, const QString& name)
{
    const qsizetype at = placeOf(k, fold(name));
    if (at < 0)
        return false;
    k.values.removeAt(at);
    // The places behind it moved; the next search builds the index anew.
    k.index.clear();
    return true;
}

QList<const RegTree::Key*> RegTree::allKeys() const
{
    QList<const Key*> out;
    for (auto it = keys_.constBegin(); it != keys_.constEnd(); ++it)
        out.append(&it.value());
    return out;
}

// ---- File form --------------------------------------------------------------
//
// The layout of a registry export, in UTF-8:
//   [SOFTWARE\Tessarin\Zephlink]
//   "Name"="text"                 REG_SZ, with \\ \" \r \n escaped
//   "Count"=dword:0000001e        REG_DWORD
//   "Path"=hex(2):25,00,...       REG_EXPAND_SZ, UTF-16LE with its zero
//   "List"=hex(7):61,00,00,00,... REG_MULTI_SZ, UTF-16LE, each string and the
//                                 list ending with a zero
//   "Blob"=hex:01,02              REG_BINARY; hex(n): for any other type
// "@" names the default value. Long hex lines continue after a trailing "\".

namespace {

const char kHeader[] = "Windows Registry Editor Version 5.00";

QByteArray quote(const QString& s)
{
    QString out;
    out.reserve(s.size() + 2);
    out += u'"';
    for (QChar c : s) {
        switch (c.unicode()) {
        case '\\': out += QLatin1String("\\\\"); break;
        case '"': out += QLatin1String("\\\""); break;
        case '\r': out += QLatin1String("\\r"); break;
        case '\n': out += QLatin1String("\\n"); break;
        default: out += c;
        }
    }
    out += u'"';
    return out.toUtf8();
}

QByteArray utf16le(const QString& s)
{
    QByteArray b;
    b.reserve(s.size() * 2);
    for (QChar c : s) {
        b.append(char(c.unicode() & 0xFF));
        b.append(char(c.unicode() >> 8));
    }
    return b;
}

QString fromUtf16le(const QByteArray& b)
{
    QString s;
    s.reserve(b.size() / 2);
    for (qsizetype i = 0; i + 1 < b.size(); i += 2)
        s.append(QChar(char16_t(quint8(b[i]) | (quint8(b[i + 1]) << 8))));
    return s;
}

QByteArray hexList(const QByteArray& prefix, const QByteArray& bytes)
{
    QByteArray line = prefix;
    qsizetype col = line.size();
    for (qsizetype i = 0; i < bytes.size(); ++i) {
        const QByteArray h = QByteArray::number(quint8(bytes[i]), 16).rightJustified(2, '0');
        line += h;
        col += 2;
        if (i + 1 < bytes.size()) {
            line += ',';
            ++col;
            if (col > 76) {
                line += "\\\n  ";
                col = 2;
            }
        }
    }
    return line;
}

QByteArray valueLine(const RegValue& v)
{
    QByteArray line = v.name.isEmpty() ? QByteArray("@") : quote(v.name);
    line += '=';
    switch (v.type) {
    case REG_SZ:
        // A text with a zero character has no quoted form.
        if (!v.text.contains(QChar(0)))
            return line + quote(v.text);
        return hexList(line + "hex(1):", utf16le(v.text + QChar(0)));
    case REG_EXPAND_SZ:
        return hexList(line + "hex(2):", utf16le(v.text + QChar(0)));
    case REG_MULTI_SZ: {
        QString all;
        for (const QString& s : v.strings)
            all += s + QChar(0);
        all += QChar(0);
        return hexList(line + "hex(7):", utf16le(all));
    }
    case REG_DWORD:
        return line + "dword:" + QByteArray::number(v.dword, 16).rightJustified(8, '0');
    case REG_BINARY:
        return hexList(line + "hex:", v.raw);
    default:
        // Type numbers are unsigned in the file: hex(ffffffff) is read as the
        // type whose bits are all set and must be written so again.
        return hexList(line + "hex(" + QByteArray::number(quint32(v.type), 16) + "):", v.raw);
    }
}

// Reads a quoted text starting at s[pos] == '"'; pos ends after the closing
// quote. False when the quote does not close.
bool unquote(const QString& s, qsizetype& pos, QString* out)
{
    if (pos >= s.size() || s[pos] != u'"')
        return false;
    ++pos;
    QString r;
    while (pos < s.size()) {
        QChar c = s[pos++];
        if (c == u'"') {
            *out = r;
            return true;
        }
        if (c == u'\\' && pos < s.size()) {
            QChar e = s[pos++];
            if (e == u'r') r += u'\r';
            else if (e == u'n') r += u'\n';
            else r += e;  // \\ and \" (and anything else taken literally)
        } else {
            r += c;
        }
    }
    return false;
}

bool parseHex(const QString& list, QByteArray* out)
{
    QByteArray b;
    const QString compact = QString(list).remove(u' ').remove(u'\t');
    if (compact.isEmpty()) {
        *out = b;
        return true;
    }
    for (const QString& part : compact.split(u',')) {
        bool ok = false;
        const uint n = part.toUInt(&ok, 16);
        if (!ok || part.size() > 2 || n > 255)
            return false;
        b.append(char(n));
    }
    *out = b;
    return true;
}

// The value after "=": the typed forms of the layout above.
bool parseData(const QString& data, RegValue* v)
{
    if (data.startsWith(u'"')) {
        qsizetype pos = 0;
        QString text;
        if (!unquote(data, pos, &text) || !data.mid(pos).trimmed().isEmpty())
            return false;
        v->type = REG_SZ;
        v->text = text;
        return true;
    }
    if (data.startsWith(QLatin1String("dword:"))) {
        const QString h = data.mid(6).trimmed();
        bool ok = false;
        const uint n = h.toUInt(&ok, 16);
        if (!ok || h.size() > 8)
            return false;
        v->type = REG_DWORD;
        v->dword = n;
        return true;
    }
    qint32 type = -1;
    QString list;
    if (data.startsWith(QLatin1String("hex:"))) {
        type = REG_BINARY;
        list = data.mid(4);
    } else if (data.startsWith(QLatin1String("hex("))) {
        const qsizetype close = data.indexOf(QLatin1String("):"));
        if (close < 0)
            return false;
        bool ok = false;
        type = qint32(data.mid(4, close - 4).toUInt(&ok, 16));
        if (!ok)
            return false;
        list = data.mid(close + 2);
    } else {
        return false;
    }
    QByteArray bytes;
    if (!parseHex(list, &bytes))
        return false;
    v->type = type;
    switch (type) {
    case REG_SZ:
    case REG_EXPAND_SZ: {
        QString s = fromUtf16le(bytes);
        if (s.endsWith(QChar(0)))
            s.chop(1);
        v->text = s;
        return true;
    }
    case REG_MULTI_SZ: {
        QString s = fromUtf16le(bytes);
        while (s.endsWith(QChar(0)))
            s.chop(1);
        v->strings = s.isEmpty() ? QStringList() : s.split(QChar(0));
        return true;
    }
    case REG_DWORD:
        if (bytes.size() != 4)
            return false;
        v->dword = quint32(quint8(bytes[0])) | quint32(quint8(bytes[1])) << 8 |
                   quint32(quint8(bytes[2])) << 16 | quint32(quint8(bytes[3])) << 24;
        return true;
    default:
        v->raw = bytes;
        return true;
    }
}

}  // namespace

QByteArray RegTree::serialize() const
{
    QByteArray out = kHeader;
    out += "\n";
    for (auto it = keys_.constBegin(); it != keys_.constEnd(); ++it) {
        out += "\n[" + it.value().path.toUtf8() + "]\n";
        for (const RegValue& v : it.value().values)
            out += valueLine(v) + "\n";
    }
    return out;
}

bool RegTree::parse(const QByteArray& bytes)
{
    keys_.clear();
    bool ok = true;
    const QStringList lines = QString::fromUtf8(bytes).split(u'\n');
    Key* current = nullptr;
    for (qsizetype i = 0; i < lines.size(); ++i) {
        QString line = lines[i];
        if (line.endsWith(u'\r'))
            line.chop(1);
        const QString t = line.trimmed();
        if (t.isEmpty() || t.startsWith(u';') || (i == 0 && (t == QLatin1String(kHeader) || t == QLatin1String("REGEDIT4"))))
            continue;
        if (t.startsWith(u'[') && t.endsWith(u']')) {
            const QString path = normalizePath(t.mid(1, t.size() - 2));
            current = createKey(path);
            if (!current)
                ok = false;
            continue;
        }
        RegValue v;
        qsizetype pos = 0;
        if (t.startsWith(u'@')) {
            pos = 1;
        } else if (!unquote(t, pos, &v.name)) {
            ok = false;
            continue;
        }
        if (pos >= t.size() || t[pos] != u'=' || !current) {
            ok = false;
            continue;
        }
        QString data = t.mid(pos + 1).trimmed();
        // Hex lists may go on over several lines, each but the last ending "\".
        if (data.startsWith(QLatin1String("hex"))) {
            while (data.endsWith(u'\\') && i + 1 < lines.size()) {
                data.chop(1);
                data += lines[++i].trimmed();
            }
        }
        if (!parseData(data, &v)) {
            ok = false;
            continue;
        }
        setValue(*current, v);
    }
    return ok;
}

// ---- Registry ---------------------------------------------------------------

struct Registry::Snapshot {
    bool exists = false;
    dev_t dev = 0;
    ino_t ino = 0;
    off_t size = 0;
    timespec mtime{};
    timespec loadedAt{};
    QByteArray bytes;
    RegTree tree;
    bool understood = true;  // every line was a registry entry
};

namespace {

timespec nowRealtime()
{
    timespec ts{};
    clock_gettime(CLOCK_REALTIME, &ts);
    return ts;
}

qint64 nanos(const timespec& t) { return qint64(t.tv_sec) * 1000000000 + t.tv_nsec; }

qint32 codeForErrno(int err) { return err == ENOSPC ? ERROR_DISK_FULL : ERROR_ACCESS_DENIED; }

// The store opened as fd (st its look) read whole, within the bound of the
// family's other own files: every program reads it at its start, and a huge
// one would cost each its memory and its start. EFBIG for a larger one,
// which is not read at all.
bool readAll(int fd, const struct stat& st, QByteArray* out)
{
    QByteArray b;
    if (st.st_size > OwnFolder::MaxOwnFileBytes) {
        errno = EFBIG;
        return false;
    }
    if (!OwnFolder::ReadOpened(fd, b, OwnFolder::MaxOwnFileBytes + 1))
        return false;
    if (b.size() > OwnFolder::MaxOwnFileBytes) {  // grown since its look
        errno = EFBIG;
        return false;
    }
    *out = b;
    return true;
}

// Why a read of the store failed, for its line.
QString readError(int err)
{
    if (err == EFBIG)
        return QStringLiteral("is larger than %1 bytes").arg(OwnFolder::MaxOwnFileBytes);
    return QString::fromLocal8Bit(strerror(err));
}

QString homeFolder()
{
    const QString home = qEnvironmentVariable("ZEPHLINK_HOME");
    return home.isEmpty() ? QStringLiteral("/var/lib/zephlink") : home;
}

const char kProductKey[] = "Software\\Microsoft\\Windows NT\\CurrentVersion";

// The user's store when the start found no home of the account's own.
QString noHome() { return QStringLiteral("the user's settings store is not used: no HOME of the account's own"); }

// The part names a save tries before it gives up.
constexpr int kPartNameTries = 100;

}  // namespace

QString Registry::MachineFile() { return homeFolder() + QStringLiteral("/registry/machine.reg"); }

QString Registry::UserFile()
{
    // HOME as the start judged it (ProgramStart::TakeFromCaller): none
    // when neither the caller's nor the account's home is the account's own,
    // and then there is no store to use.
    const QString home = qEnvironmentVariable("HOME");
    if (!home.startsWith(QLatin1Char('/')))
        return QString();
    return home + QStringLiteral("/.config/zephlink/user.reg");
}

Registry* Registry::ForRoot(qint32 root)
{
    // One store per file: tests and programs that change $ZEPHLINK_HOME or
    // $HOME reach the new file at once.
    static std::map<QString, std::unique_ptr<Registry>> stores;
    QString file;
    int mode = 0;
    if (root == HKEY_LOCAL_MACHINE) {
        file = MachineFile();
        mode = 0640;
    } else if (root == HKEY_CURRENT_USER) {
        file = UserFile();
        mode = 0600;
    } else {
        return nullptr;
    }
    auto& slot = stores[file];
    if (!slot)
        slot = std::make_unique<Registry>(file, mode, root == HKEY_LOCAL_MACHINE);
    return slot.get();
}

Registry::Registry(const QString& file, int mode, bool machine) : file_(file), mode_(mode), machine_(machine) {}
Registry::~Registry() = default;

const RegTree* Registry::current(qint32* rc) const
{
    *rc = ERROR_SUCCESS;
    refusedByRule_ = false;
    const timespec loadedAt = nowRealtime();
    if (file_.isEmpty()) {
        lastError_ = noHome();
        *rc = ERROR_ACCESS_DENIED;
        return nullptr;
    }
    struct stat st {};
    QString refused;
    // Opened inside its folder, and judged on what was opened: another
    // account's file, link or FIFO at the name, or a second name of a file
    // it chose, names no program folder or database of ours.
    const int fd = OwnFolder::OpenSettingsStore(file_, st, &refused, storeRule(machine_));
    const auto unread = [&](const QString& why, bool byRule) -> const RegTree* {
        lastError_ = why;
        refusedByRule_ = byRule;
        *rc = ERROR_ACCESS_DENIED;
        if (byRule)
            snap_.reset();
        return nullptr;
    };
    if (fd < 0) {
        // A folder refused: its line with the entry that fails, its owner,
        // mode and fix, as a save's refusal gives it.
        const QString notUsed = QStringLiteral(" - not used: ");
        if (refused.startsWith(QLatin1String("Folder ")) && refused.contains(notUsed)) {
            const QString line = HomeFolders::Refusal(refused.mid(refused.lastIndexOf(notUsed) + notUsed.size()));
            if (!line.isEmpty())
                refused = line;
        }
        if (!refused.isEmpty())
            return unread(refused, true);
        if (errno != ENOENT && errno != ENOTDIR)
            return unread(readError(errno), false);
        if (!snap_ || snap_->exists)
            snap_ = std::make_unique<Snapshot>();
        return &snap_->tree;
    }
    if (snap_ && snap_->exists && snap_->dev == st.st_dev && snap_->ino == st.st_ino && snap_->size == st.st_size &&
        nanos(snap_->mtime) == nanos(st.st_mtim) &&
        nanos(snap_->loadedAt) - nanos(st.st_mtim) > 2000000000LL) {
        // Unchanged since a load that came well after its last write: a
        // later write within the file system's time granularity could not
        // hide behind the same time stamp.
        ::close(fd);
        return &snap_->tree;
    }
    QByteArray bytes;
    const bool read = readAll(fd, st, &bytes);
    const int err = errno;
    ::close(fd);
    if (!read)
        return unread(readError(err), false);
    if (!snap_ || !snap_->exists || snap_->bytes != bytes) {
        auto s = std::make_unique<Snapshot>();
        s->bytes = bytes;
        s->understood = s->tree.parse(bytes);  // a reader takes what it understands
        snap_ = std::move(s);
    }
    snap_->exists = true;
    snap_->dev = st.st_dev;
    snap_->ino = st.st_ino;
    snap_->size = st.st_size;
    snap_->mtime = st.st_mtim;
    snap_->loadedAt = loadedAt;
    return &snap_->tree;
}

QString Registry::ReadProblem() const
{
    qint32 rc = 0;
    if (!current(&rc))
        return QStringLiteral("cannot be read: ") + lastError_;
    if (!snap_->exists)
        return QString();
    if (snap_->bytes.trimmed().isEmpty())
        return QStringLiteral("is empty");
    if (!snap_->understood)
        return QStringLiteral("holds lines that are not registry entries");
    return QString();
}

bool Registry::Unread() const
{
    qint32 rc = 0;
    return !current(&rc);
}

bool Registry::RefusedByRule() const
{
    qint32 rc = 0;
    return !current(&rc) && refusedByRule_;
}

bool Registry::synthetic(const QString& key, const QString& name, RegValue* out) const
{
    if (!machine_ || RegTree::fold(RegTree::normalizePath(key)) != RegTree::fold(QLatin1String(kProductKey)))
        return false;
    if (RegTree::fold(name) != RegTree::fold(QStringLiteral("ProductName")))
        return false;
    if (out)
        *out = RegValue::Sz(QStringLiteral("ProductName"), QSysInfo::prettyProductName());
    return true;
}

qint32 Registry::OpenKey(const QString& key) const
{
    if (synthetic(key, QStringLiteral("ProductName"), nullptr))
        return ERROR_SUCCESS;
    qint32 rc = 0;
    const RegTree* t = current(&rc);
    if (!t)
        return rc;
    return t->hasKey(key) ? ERROR_SUCCESS : ERROR_FILE_NOT_FOUND;
}

qint32 Registry::QueryValue(const QString& key, const QString& name, RegValue* out) const
{
    if (synthetic(key, name, out))
        return ERROR_SUCCESS;
    qint32 rc = 0;
    const RegTree* t = current(&rc);
    if (!t)
        return rc;
    const RegTree::Key* k = t->key(key);
    const RegValue* v = k ? RegTree::findValue(*k, name) : nullptr;
    if (!v)
        return ERROR_FILE_NOT_FOUND;
    if (out)
        *out = *v;
    return ERROR_SUCCESS;
}

QList<RegValue> Registry::Values(const QString& key) const
{
    qint32 rc = 0;
    const RegTree* t = current(&rc);
    const RegTree::Key* k = t ? t->key(key) : nullptr;
    QList<RegValue> values = k ? k->values : QList<RegValue>();
    RegValue product;
    if (synthetic(key, QStringLiteral("ProductName"), &product))
        values.prepend(product);
    return values;
}

QStringList Registry::SubKeys(const QString& key) const
{
    qint32 rc = 0;
    const RegTree* t = current(&rc);
    return t ? t->subKeys(key) : QStringList();
}

qint32 Registry::Update(const std::function<qint32(RegTree&)>& change)
{
    if (file_.isEmpty()) {
        lastError_ = noHome();
        return ERROR_ACCESS_DENIED;
    }
    const QFileInfo fi(file_);
    const QString dir = fi.absolutePath();
    // The folder holds the store, its lock and the parts of its saves:
    // nobody else needs into it. Opened once by the home's rule (made when
    // missing), so that no folder or link another account put on its way
    // takes our text, and every name below is opened inside what was opened
    // (what FolderMaker made is held to the rule like what was there).
    const OwnFolder folder(dir, machine_ ? OwnFolder::Rule::Owned : storeRule(false),
                           mode_ == 0600 ? 0700 : FolderMaker::kMode, FolderMaker::kMode);
    if (!folder.IsOpen()) {
        // The line with the entry that fails, its owner and mode and the
        // fix, as every refusal of the home's rule reads.
        const QString line = folder.Refused() ? HomeFolders::Refusal(dir) : QString();
        lastError_ = !line.isEmpty()         ? line
                     : folder.Refused() ? folder.RefusalLine()
                                        : QStringLiteral("cannot create folder %1").arg(dir);
        return ERROR_ACCESS_DENIED;
    }
    const QByteArray name = QFile::encodeName(fi.fileName());
    const QByteArray lockName = name + ".lock";
    // A link at the lock's name is never opened through: no file of the
    // account is made the lock or grows a mode.
    const int lockFd = ::openat(folder.Fd(), lockName.constData(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, mode_);
    if (lockFd < 0) {
        lastError_ = QStringLiteral("%1: %2").arg(QString::fromLocal8Bit(lockName), QString::fromLocal8Bit(strerror(errno)));
        return codeForErrno(errno);
    }
    // The lock file stays in place: removing it would let two writers hold
    // locks on two different files.
    while (::flock(lockFd, LOCK_EX) != 0 && errno == EINTR) {
    }
    auto fail = [&](qint32 code) {
        ::close(lockFd);
        return code;
    };

    // Re-read under the lock: another writer may have replaced the file
    // since this process last looked.
    QByteArray old;
    bool existed = false;
    {
        const int fd = ::openat(folder.Fd(), name.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
        if (fd >= 0) {
            existed = true;
            struct stat st {};
            const bool ok = ::fstat(fd, &st) == 0 && (!S_ISREG(st.st_mode) || readAll(fd, st, &old));
            const int err = errno;
            const QString foreign = ok ? OwnFolder::WhySettingsStoreRefused(st, storeRule(machine_)) : QString();
            ::close(fd);
            if (!ok) {
                lastError_ = readError(err);
                return fail(codeForErrno(err));
            }
            // Settings another account wrote are not made ours by a save.
            if (!foreign.isEmpty()) {
                lastError_ = QStringLiteral("%1 %2; not rewritten").arg(file_, foreign);
                return fail(ERROR_ACCESS_DENIED);
            }
        } else if (errno != ENOENT) {
            lastError_ = QStringLiteral("%1: %2").arg(file_, QString::fromLocal8Bit(strerror(errno)));
            return fail(codeForErrno(errno));
        }
    }
    RegTree tree;
    if (!tree.parse(old)) {
        // Rewriting would drop the lines that were not understood.
        lastError_ = QStringLiteral("%1 holds lines that are not registry entries; not rewritten").arg(file_);
        return fail(ERROR_BADDB);
    }
    const qint32 rc = change(tree);
    if (rc != ERROR_SUCCESS)
        return fail(rc);
    const QByteArray bytes = tree.serialize();
    if (existed && bytes == old)
        return fail(ERROR_SUCCESS);

    // The new text goes to a hidden part of this writer's own, made afresh
    // (never through a link planted at its name), and is renamed over the
    // store, as the kept files are saved.
    // Whatever stands at a part name (a link left there) is passed over for
    // the next name.
    QByteArray part;
    int fd = -1;
    for (int tries = 0; fd < 0 && tries < kPartNameTries; ++tries) {
        part = QFile::encodeName(mdlZLCommon::PrivateName(fi.fileName(), "part"));
        fd = ::openat(folder.Fd(), part.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode_);
        if (fd < 0 && errno != EEXIST)
            break;
    }
    if (fd < 0) {
        lastError_ = QStringLiteral("%1: %2").arg(QString::fromLocal8Bit(part), QString::fromLocal8Bit(strerror(errno)));
        return fail(codeForErrno(errno));
    }
    // The mode is the store's own, whatever the umask says.
    const bool written = ::fchmod(fd, mode_) == 0 && WriteAll(fd, bytes) && ::fsync(fd) == 0;
    const int werr = errno;
    if (::close(fd) != 0 || !written || ::renameat(folder.Fd(), part.constData(), folder.Fd(), name.constData()) != 0) {
        const int err = written ? errno : werr;
        ::unlinkat(folder.Fd(), part.constData(), 0);
        lastError_ = QStringLiteral("%1: %2").arg(file_, QString::fromLocal8Bit(strerror(err)));
        return fail(codeForErrno(err));
    }
    // The rename itself must survive a crash too.
    ::fsync(folder.Fd());
    snap_.reset();
    return fail(ERROR_SUCCESS);
}

namespace {

bool validName(const QString& path)
{
    // A line break in a key name would split the file's key line.
    for (QChar c : path)
        if (c == u'\r' || c == u'\n' || c == QChar(0))
            return false;
    return true;
}

}  // namespace

qint32 Registry::CreateKey(const QString& key)
{
    if (!validName(key))
        return ERROR_INVALID_PARAMETER;
    if (RegTree::normalizePath(key).isEmpty())
        return ERROR_SUCCESS;  // the root exists
    return Update([&](RegTree& t) {
        t.createKey(key);
        return ERROR_SUCCESS;
    });
}

qint32 Registry::SetValue(const QString& key, const RegValue& value)
{
    if (RegTree::normalizePath(key).isEmpty())
        return ERROR_ACCESS_DENIED;  // the root holds keys only
    if (synthetic(key, value.name, nullptr))
        return ERROR_ACCESS_DENIED;  // the platform's own value
    return Update([&](RegTree& t) {
        RegTree::Key* k = t.key(key);
        if (!k)
            return ERROR_FILE_NOT_FOUND;
        RegTree::setValue(*k, value);
        return ERROR_SUCCESS;
    });
}

qint32 Registry::DeleteValue(const QString& key, const QString& name)
{
    return Update([&](RegTree& t) {
        RegTree::Key* k = t.key(key);
        if (!k || !RegTree::removeValue(*k, name))
            return ERROR_FILE_NOT_FOUND;
        return ERROR_SUCCESS;
    });
}

qint32 Registry::DeleteKey(const QString& key)
{
    if (RegTree::normalizePath(key).isEmpty())
        return ERROR_ACCESS_DENIED;
    return Update([&](RegTree& t) {
        if (!t.hasKey(key))
            return ERROR_FILE_NOT_FOUND;
        // As the registry does: a key with subkeys is refused.
        return t.deleteKey(key) ? ERROR_SUCCESS : ERROR_ACCESS_DENIED;
    });
}
