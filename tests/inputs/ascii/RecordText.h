// What a watched file's offset record says of its place, the identity of
// its file (inode, birth time, fingerprint) left out, so that a test of the
// place reads as the record's first fields: "length,position" CR LF of an
// Adding record, the stamp CR LF of a Changing one.
#pragma once

#include <QByteArray>

inline QByteArray PlaceIn(const QByteArray& record)
{
    const QList<QByteArray> fields = record.trimmed().split(',');
    return fields.value(0) + ',' + fields.value(1) + "\r\n";
}

inline QByteArray StampIn(const QByteArray& record) { return record.trimmed().split(',').value(0) + "\r\n"; }
