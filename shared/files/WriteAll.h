// The until-done loops every reader and writer of a descriptor needs: a
// pipe, a socket or a full disk may take part of a buffer, and a signal may
// cut a read or write short. WriteAll writes the whole buffer, CopyAll the
// whole of one descriptor into another (a sparse file as sparse, never more
// than fits), ReadUpTo reads one in. Each returns false on the first failure
// with errno set (EIO where a write took nothing and gave no error); none
// closes anything.
#pragma once

#include <QByteArray>

// written, when given, says how much reached fd before a failure (all of it
// on success): a caller that must take a torn write back needs the count.
bool WriteAll(int fd, const char* data, qsizetype size, qsizetype* written = nullptr);
bool WriteAll(int fd, const QByteArray& data, qsizetype* written = nullptr);
// The same at offset at of fd (pwrite), whatever fd's own offset is.
bool PwriteAll(int fd, const char* data, qsizetype size, long long at);

// Reads in until its end and writes every byte to out. Between two
// regular files only the source's data is written (its holes stay holes,
// the length set at the end), and a copy whose source takes more blocks
// than out's file system has free is not begun (ENOSPC; see CopyFits).
bool CopyAll(int in, int out);

// The bytes out's file system lets this account write (root: the blocks
// kept back for it too); -1 when it tells none.
qint64 RoomOn(int fd);
// Whether the file open at in, by the blocks it takes (st_blocks), fits in
// what RoomOn(out) gives; a source that is no regular file, or a file system
// that tells no room, fits.
bool CopyFits(int in, int out);

// Reads fd into bytes until its end or until bytes holds limit bytes,
// whichever comes first (a caller that refuses a larger file asks for one
// byte more than it takes and looks at the size).
bool ReadUpTo(int fd, QByteArray& bytes, qint64 limit);
