#include "utilities/verpeek/VersionBlock.h"

#include <QStringList>

namespace VersionBlock {

namespace {

struct Node {
    qsizetype start = 0, end = 0;  // the node's bytes
    QString key;
    qsizetype valueAt = 0, valueBytes = 0;
    bool text = false;
    qsizetype childrenAt = 0;
};

quint16 word(const QByteArray& b, qsizetype at)
{
    return quint16(quint8(b.at(at)) | (quint16(quint8(b.at(at + 1))) << 8));
}

qsizetype align4(qsizetype n) { return (n + 3) & ~qsizetype(3); }

// The node at start inside [start, limit); false when it does not fit.
bool readNode(const QByteArray& b, qsizetype start, qsizetype limit, Node& n)
{
    if (start < 0 || start + 6 > limit)
        return false;
    const qsizetype length = word(b, start);
    if (length < 6 || start + length > limit)
        return false;
    n.start = start;
    n.end = start + length;
    const quint16 valueLength = word(b, start + 2);
    n.text = word(b, start + 4) == 1;
    n.key.clear();
    qsizetype at = start + 6;
    for (;; at += 2) {
        if (at + 2 > n.end)
            return false;
        const quint16 c = word(b, at);
        if (c == 0)
            break;
        n.key += QChar(c);
    }
    n.valueAt = align4(at + 2);
    // Text values count UTF-16 units; some writers give bytes: the node's end bounds both.
    n.valueBytes = n.text ? qsizetype(valueLength) * 2 : qsizetype(valueLength);
    if (n.valueAt > n.end)
        n.valueAt = n.end;
    if (n.valueAt + n.valueBytes > n.end)
        n.valueBytes = n.end - n.valueAt;
    n.childrenAt = align4(n.valueAt + n.valueBytes);
    return true;
}

}  // namespace

bool Query(const QByteArray& block, const QString& path, Value& value)
{
    Node node;
    if (!readNode(block, 0, block.size(), node))
        return false;
    const QStringList parts = path.split(QLatin1Char('\\'), Qt::SkipEmptyParts);
    for (const QString& part : parts) {
        bool found = false;
        Node child;
        for (qsizetype at = node.childrenAt; at < node.end && !found; at = align4(child.end)) {
            if (!readNode(block, at, node.end, child))
                return false;
            found = child.key.compare(part, Qt::CaseInsensitive) == 0;
        }
        if (!found)
            return false;
        node = child;
    }
    value.bytes = block.mid(node.valueAt, node.valueBytes);
    value.text = node.text;
    return true;
}

QString Text(const Value& value)
{
    QString out;
    for (qsizetype i = 0; i + 1 < value.bytes.size(); i += 2) {
        const quint16 c = quint16(quint8(value.bytes.at(i)) | (quint16(quint8(value.bytes.at(i + 1))) << 8));
        if (c == 0)
            break;
        out += QChar(c);
    }
    return out;
}

}  // namespace VersionBlock
