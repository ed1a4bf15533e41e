#include "utilities/verpeek/VersionSources.h"

#include "shared/files/PickedFile.h"

#include <QFile>

namespace VersionSources {

namespace {

constexpr qint64 kMaxFile = qint64(256) << 20;

// Bounds-checked little- or big-endian reads; a read outside the data
// sets ok to false and gives 0.
class Reader {
public:
    Reader(const QByteArray& data, bool bigEndian = false) : d_(data), big_(bigEndian) {}
    bool ok = true;
    quint64 get(qint64 at, int size)
    {
        if (at < 0 || size <= 0 || at > qint64(d_.size()) - size) {
            ok = false;
            return 0;
        }
        quint64 v = 0;
        for (int i = 0; i < size; ++i) {
            const quint64 byte = quint8(d_.at(at + i));
            v |= big_ ? byte << (8 * (size - 1 - i)) : byte << (8 * i);
        }
        return v;
    }
    quint16 u16(qint64 at) { return quint16(get(at, 2)); }
    quint32 u32(qint64 at) { return quint32(get(at, 4)); }
    quint64 u64(qint64 at) { return get(at, 8); }
    qint64 size() const { return d_.size(); }

private:
    const QByteArray& d_;
    bool big_;
};

qint64 align4(qint64 n) { return (n + 3) & ~qint64(3); }

// The file offset of entry i of a header table, when the entry starts inside
// the file. A table offset is a 64-bit field the file sets as it likes: one
// near the top of the range must not wrap past it into the file.
bool tableEntry(const Reader& r, qint64 table, qint64 i, qint64 entrySize, qint64& at)
{
    if (table < 0 || table > r.size() || i * entrySize > r.size() - table)
        return false;
    at = table + i * entrySize;
    return true;
}

// The notes in [offset, offset + size): the Zephlink version descriptor.
QByteArray scanNotes(const QByteArray& file, Reader& r, qint64 offset, qint64 size)
{
    if (offset < 0 || size < 0 || offset > r.size() || size > r.size() - offset)
        return QByteArray();
    const qint64 end = offset + size;
    for (qint64 at = offset; at + 12 <= end;) {
        const qint64 namesz = r.u32(at), descsz = r.u32(at + 4);
        const quint32 type = r.u32(at + 8);
        const qint64 nameAt = at + 12;
        const qint64 descAt = nameAt + align4(namesz);
        if (!r.ok || descAt > end || descsz > end - descAt)
            return QByteArray();
        if (namesz == 9 && file.mid(nameAt, 9) == QByteArray("Zephlink\0", 9) && (type == 1 || type == 2))
            return file.mid(descAt, descsz);
        at = descAt + align4(descsz);
    }
    return QByteArray();
}

}  // namespace

QByteArray FromElf(const QByteArray& file)
{
    if (file.size() < 52 || !file.startsWith("\x7f" "ELF"))
        return QByteArray();
    const bool is64 = file.at(4) == 2;
    Reader r(file, file.at(5) == 2);
    const auto word = [&](qint64 at) { return is64 ? qint64(r.u64(at)) : qint64(r.u32(at)); };
    // The section headers first (SHT_NOTE), then the program headers (PT_NOTE)
    // for a file stripped of its sections.
    const qint64 shoff = word(is64 ? 0x28 : 0x20);
    const qint64 shentsize = r.u16(is64 ? 0x3A : 0x2E), shnum = r.u16(is64 ? 0x3C : 0x30);
    for (qint64 i = 0; r.ok && shoff > 0 && shentsize >= (is64 ? 64 : 40) && i < shnum; ++i) {
        qint64 at = 0;
        if (!tableEntry(r, shoff, i, shentsize, at))
            break;
        if (r.u32(at + 4) != 7)
            continue;
        const qint64 offset = word(at + (is64 ? 0x18 : 0x10));
        const qint64 size = word(at + (is64 ? 0x20 : 0x14));
        const QByteArray found = scanNotes(file, r, offset, size);
        if (!found.isEmpty())
            return found;
    }
    r.ok = true;
    const qint64 phoff = word(is64 ? 0x20 : 0x1C);
    const qint64 phentsize = r.u16(is64 ? 0x36 : 0x2A), phnum = r.u16(is64 ? 0x38 : 0x2C);
    for (qint64 i = 0; r.ok && phoff > 0 && phentsize >= (is64 ? 56 : 32) && i < phnum; ++i) {
        qint64 at = 0;
        if (!tableEntry(r, phoff, i, phentsize, at))
            break;
        if (r.u32(at) != 4)
            continue;
        const qint64 offset = word(at + (is64 ? 0x08 : 0x04));
        const qint64 size = word(at + (is64 ? 0x20 : 0x10));
        const QByteArray found = scanNotes(file, r, offset, size);
        if (!found.isEmpty())
            return found;
    }
    return QByteArray();
}

QByteArray FromPe(const QByteArray& file)
{
    Reader r(file);
    if (!file.startsWith("MZ"))
        return QByteArray();
    const qint64 pe = r.u32(0x3C);
    if (!r.ok || file.mid(pe, 4) != QByteArray("PE\0\0", 4))
        return QByteArray();
    const qint64 coff = pe + 4;
    const qint64 sections = r.u16(coff + 2);
    const qint64 optSize = r.u16(coff + 16);
    const qint64 opt = coff + 20;
    const quint16 magic = r.u16(opt);
    if (!r.ok || (magic != 0x10b && magic != 0x20b))
        return QByteArray();
    const qint64 countAt = opt + (magic == 0x10b ? 92 : 108);
    const qint64 dirs = opt + (magic == 0x10b ? 96 : 112);
    if (r.u32(countAt) < 3 || dirs + 24 > opt + optSize)
        return QByteArray();
    const qint64 rsrcRva = r.u32(dirs + 16);
    const qint64 table = opt + optSize;
    // An RVA to a file offset through the section table.
    const auto offsetOf = [&](qint64 rva) -> qint64 {
        for (qint64 i = 0; i < sections && i < 96; ++i) {
            const qint64 s = table + i * 40;
            const qint64 va = r.u32(s + 12), vsize = r.u32(s + 8), raw = r.u32(s + 16), rawAt = r.u32(s + 20);
            const qint64 span = qMax(vsize, raw);
            if (r.ok && rva >= va && rva < va + span)
                return rva - va + rawAt;
        }
        return -1;
    };
    const qint64 base = offsetOf(rsrcRva);
    if (!r.ok || base < 0)
        return QByteArray();
    // Type 16 (RT_VERSION) at the root, then the first name, the first language.
    qint64 dir = base;
    for (int level = 0; level < 3; ++level) {
        const qint64 named = r.u16(dir + 12), ids = r.u16(dir + 14);
        qint64 entry = -1;
        for (qint64 i = 0; i < named + ids && i < 4096; ++i) {
            const qint64 e = dir + 16 + i * 8;
            if (level > 0 || (i >= named && r.u32(e) == 16)) {
                entry = e;
                break;
            }
        }
        if (!r.ok || entry < 0)
            return QByteArray();
        const quint32 to = r.u32(entry + 4);
        const bool subdir = to & 0x80000000u;
        if (level < 2 ? !subdir : subdir)
            return QByteArray();
        dir = base + (to & 0x7FFFFFFFu);
    }
    const qint64 dataAt = offsetOf(r.u32(dir));
    const qint64 size = r.u32(dir + 4);
    if (!r.ok || dataAt < 0 || size <= 0 || dataAt > file.size() || size > file.size() - dataAt)
        return QByteArray();
    return file.mid(dataAt, size);
}

QByteArray FromBytes(const QByteArray& file)
{
    if (file.startsWith("MZ"))
        return FromPe(file);
    return FromElf(file);
}

QByteArray FromFile(const QString& path)
{
    QFile f;
    if (!PickedFile::Open(f, path, QIODevice::ReadOnly) || f.size() > kMaxFile || f.size() == 0)
        return QByteArray();
    // Mapped, not read: only the headers and the note or resource are touched.
    uchar* mapped = f.map(0, f.size());
    if (!mapped)
        return FromBytes(f.readAll());
    const QByteArray view = QByteArray::fromRawData(reinterpret_cast<const char*>(mapped), qsizetype(f.size()));
    const QByteArray found = FromBytes(view);
    const QByteArray block(found.constData(), found.size());  // a copy that outlives the mapping
    f.unmap(mapped);
    return block;
}

}  // namespace VersionSources
