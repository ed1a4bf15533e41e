// The until-done loops every reader and writer of a descriptor needs: a
// pipe, a socket or a full disk may take part of a buffer, and a signal may
// cut a read or write short. WriteAll writes the whole buffer, CopyAll the
// whole of one descriptor into another, ReadUpTo reads one in. Each returns
// false on the first failure with errno set (EIO where a write took nothing
// and gave no error); none closes anything.
#pragma once

#include <QByteArray>

// written, when given, says how much reached fd before a failure (all of it
// on success): a caller that must take a torn write back needs the count.
bool WriteAll(int fd, const char* data, qsizetype size, qsizetype* written = nullptr);
bool WriteAll(int fd, const QByteArray& data, qsizetype* written = nullptr);

// Reads in until its end and writes every byte to out.
bool CopyAll(int in, int out);

// Reads fd into bytes until its end or until bytes holds limit bytes,
// whichever comes first (a caller that refuses a larger file asks for one
// byte more than it takes and looks at the size).
bool ReadUpTo(int fd, QByteArray& bytes, qint64 limit);
