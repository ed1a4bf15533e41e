// The text of a file from outside, read through the descriptor its reader
// opened: UTF-8 when valid, else Windows-1252 (Cp1252::decodeOutside), for
// every reader that takes such a file whole.
#pragma once

#include "shared/text/Cp1252.h"

#include <QByteArray>
#include <QFile>
#include <QString>

// The rest of f read as text; false on a read error.
inline bool ReadOpenedText(QFile& f, QString& text)
{
    if (f.size() < 1 && !f.isSequential())
        return true;
    const QByteArray bytes = f.readAll();
    if (f.error() != QFile::NoError)
        return false;
    text = Cp1252::decodeOutside(bytes);
    return true;
}
