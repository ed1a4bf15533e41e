// Test data of the version reader, written from the published layouts: a
// VS_VERSIONINFO node writer (key, type, value, children, each aligned to 32
// bits), a version block with chosen strings and translations, and a minimal
// PE file (DOS stub, PE32 headers, one .rsrc section) that carries a block as
// its RT_VERSION resource.
#pragma once

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>

namespace fixtures {

inline void put16(QByteArray& b, quint16 v)
{
    b.append(char(v & 0xFF));
    b.append(char(v >> 8));
}
inline void put32(QByteArray& b, quint32 v)
{
    put16(b, quint16(v & 0xFFFF));
    put16(b, quint16(v >> 16));
}
inline void align(QByteArray& b)
{
    while (b.size() % 4)
        b.append('\0');
}
inline QByteArray wide(const QString& s)
{
    QByteArray b;
    for (QChar c : s)
        put16(b, c.unicode());
    put16(b, 0);
    return b;
}

// One node: wLength, wValueLength (UTF-16 units for text), wType, key, value, children.
inline QByteArray node(const QString& key, bool text, const QByteArray& value, const QList<QByteArray>& children = {})
{
    QByteArray b;
    put16(b, 0);
    put16(b, quint16(text ? value.size() / 2 : value.size()));
    put16(b, text ? 1 : 0);
    b += wide(key);
    align(b);
    b += value;
    for (const QByteArray& c : children) {
        align(b);
        b += c;
    }
    b[0] = char(b.size() & 0xFF);
    b[1] = char(b.size() >> 8);
    return b;
}

inline QByteArray fixedInfo(quint32 flagsMask, quint32 flags, quint32 os, quint32 type, quint32 sub)
{
    QByteArray b;
    for (quint32 v : {0xFEEF04BDu, 0x10000u, 0x10002u, 0x30004u, 0x10002u, 0x30004u, flagsMask, flags, os, type, sub,
                      0u, 0u})
        put32(b, v);
    return b;
}

// A block: the string table under key, translations as language/code-page pairs.
inline QByteArray block(const QString& tableKey, const QList<QPair<QString, QString>>& strings,
                        const QList<QPair<quint16, quint16>>& translations, bool withFixed = true)
{
    QList<QByteArray> entries;
    for (const auto& s : strings)
        entries << node(s.first, true, wide(s.second));
    QByteArray trans;
    for (const auto& t : translations) {
        put16(trans, t.first);
        put16(trans, t.second);
    }
    QList<QByteArray> children{node(QStringLiteral("StringFileInfo"), true, QByteArray(),
                                    {node(tableKey, true, QByteArray(), entries)})};
    if (!translations.isEmpty())
        children << node(QStringLiteral("VarFileInfo"), true, QByteArray(),
                         {node(QStringLiteral("Translation"), false, trans)});
    return node(QStringLiteral("VS_VERSION_INFO"), false, withFixed ? fixedInfo(0x3F, 0, 0x40004, 1, 0) : QByteArray(),
                children);
}

// A PE32 file whose one section .rsrc (RVA 0x1000, file offset 0x200) holds
// the resource tree type 16 / id 1 / language 0x409 with the block.
inline QByteArray peFile(const QByteArray& versionBlock)
{
    QByteArray f(0x200, '\0');
    f[0] = 'M';
    f[1] = 'Z';
    f[0x3C] = char(0x40);
    QByteArray h = QByteArray("PE\0\0", 4);
    put16(h, 0x14c);  // i386
    put16(h, 1);      // one section
    put32(h, 0);
    put32(h, 0);
    put32(h, 0);
    put16(h, 224);    // the PE32 optional header with 16 directories
    put16(h, 0x102);
    QByteArray opt(224, '\0');
    opt[0] = char(0x0b);
    opt[1] = char(0x01);
    opt[92] = 16;  // NumberOfRvaAndSizes
    // Directory 2, resources: RVA 0x1000 and the size below.
    QByteArray rsrc;
    // Root: one id entry, type 16 -> directory at 0x18.
    const auto dir = [](QByteArray& b, quint32 id, quint32 to) {
        put32(b, 0);
        put32(b, 0);
        put32(b, 0);
        put16(b, 0);
        put16(b, 1);
        put32(b, id);
        put32(b, to);
    };
    dir(rsrc, 16, 0x80000000u | 0x18);
    dir(rsrc, 1, 0x80000000u | 0x30);
    dir(rsrc, 0x409, 0x48);
    put32(rsrc, 0x1000 + 0x58);  // the data entry: the block's RVA and size
    put32(rsrc, quint32(versionBlock.size()));
    put32(rsrc, 0);
    put32(rsrc, 0);
    rsrc += versionBlock;
    const quint32 size = quint32(rsrc.size());
    opt[96 + 16] = 0;
    QByteArray d;
    put32(d, 0x1000);
    put32(d, size);
    opt.replace(96 + 16, 8, d);
    QByteArray sec(".rsrc\0\0\0", 8);
    put32(sec, size);      // VirtualSize
    put32(sec, 0x1000);    // VirtualAddress
    put32(sec, size);      // SizeOfRawData
    put32(sec, 0x200);     // PointerToRawData
    sec += QByteArray(16, '\0');
    const QByteArray headers = h + opt + sec;
    f.replace(0x40, headers.size(), headers);
    return f + rsrc;
}

}  // namespace fixtures
