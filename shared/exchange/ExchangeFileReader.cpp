#include "shared/exchange/ExchangeFileReader.h"

#include "shared/files/PickedFile.h"
#include "shared/log/ZlError.h"
#include "shared/text/Cp1252.h"
#include "shared/text/VbValue.h"
#include "shared/text/mdlZLCommonText.h"

#include <fcntl.h>
#include <unistd.h>

namespace exchange {

namespace {

constexpr qint64 kChunk = 1 << 16;

QString decodeField(const QByteArray& bytes)
{
    for (char b : bytes)
        if (static_cast<unsigned char>(b) >= 128)
            return Cp1252::decodeOutside(bytes);
    return QString::fromLatin1(bytes);
}

}  // namespace

ExchangeFileReader::ExchangeFileReader(const QString& path, const struct stat* checked) : path_(path)
{
    // Non-blocking, so a FIFO swapped in does not hold the open up; the flag
    // means nothing to the regular file that alone is read.
    const int fd = PickedFile::OpenFd(path, O_RDONLY | O_NOFOLLOW | O_NONBLOCK);
    if (fd < 0)
        throw ZlError(53, QStringLiteral("File not found"), path);
    struct stat st {};
    const bool same = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) &&
                      (!checked || (st.st_dev == checked->st_dev && st.st_ino == checked->st_ino));
    if (!same || ::fcntl(fd, F_SETFL, O_RDONLY) != 0 || !file_.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        throw ZlError(75, QStringLiteral("Path/File access error: no regular file, or not the file looked at"), path);
    }
}

void ExchangeFileReader::ScanRows(const QString& path, int n, int keyIndex,
                                  const std::function<void(const QStringList&)>& row, const struct stat* checked)
{
    try {
        ExchangeFileReader reader(path, checked);
        if (!VersionOk(reader.ReadFirstLine()))
            return;
        QStringList fields;
        while (!reader.AtEnd()) {
            reader.ReadRow(n, fields);
            if (mdlZLCommon::TrimWhitespace(fields.value(keyIndex)).isEmpty() || fields.value(n - 1) == kNotReadIn)
                return;
            row(fields);
        }
    } catch (const ZlError&) {
        // Where the reading proper stops too, with its own report.
    }
}

bool ExchangeFileReader::fill()
{
    if (pos_ < buf_.size())
        return true;
    if (eof_)
        return false;
    buf_ = file_.read(kChunk);
    pos_ = 0;
    if (buf_.isEmpty()) {
        eof_ = true;
        return false;
    }
    return true;
}

int ExchangeFileReader::peek() { return fill() ? static_cast<unsigned char>(buf_[pos_]) : -1; }

int ExchangeFileReader::take()
{
    const int c = peek();
    if (c >= 0)
        ++pos_;
    return c;
}

bool ExchangeFileReader::AtEnd() { return peek() < 0; }

void ExchangeFileReader::checkSize(const QByteArray& bytes) const
{
    if (bytes.size() > kMaxField)
        throw ZlError(7, QStringLiteral("Out of memory: a field or line longer than 16 MiB"), path_);
}

void ExchangeFileReader::skipLineEnd(int c)
{
    if (c == '\r' && peek() == '\n')
        take();
}

QString ExchangeFileReader::ReadFirstLine()
{
    QByteArray line;
    for (;;) {
        const int c = take();
        if (c < 0 || c == '\n')
            break;
        if (c == '\r') {
            skipLineEnd(c);
            break;
        }
        line.append(char(c));
        checkSize(line);
    }
    return decodeField(line);
}

bool ExchangeFileReader::VersionOk(const QString& firstLine)
{
    // Val would read "&H3E8" and blanks inside the digits; the version is
    // the plain number that leads the line.
    return Val(firstLine) == 1000.0 && !firstLine.trimmed().startsWith(QLatin1Char('&'));
}

bool ExchangeFileReader::readField(QByteArray& out)
{
    out.clear();
    while (peek() == ' ' || peek() == '\t')
        take();
    int c = peek();
    if (c < 0)
        return false;
    if (c == '"') {
        take();
        // A quoted field holds whatever comes up to the next quote, line
        // ends included.
        for (;;) {
            c = take();
            if (c < 0 || c == '"')
                break;
            out.append(char(c));
            checkSize(out);
        }
        // Text after the closing quote is dropped up to the separator.
        for (;;) {
            c = take();
            if (c < 0 || c == ',' || c == '\n')
                return true;
            if (c == '\r') {
                skipLineEnd(c);
                return true;
            }
        }
    }
    for (;;) {
        c = take();
        if (c < 0 || c == ',' || c == '\n')
            return true;
        if (c == '\r') {
            skipLineEnd(c);
            return true;
        }
        out.append(char(c));
        checkSize(out);
    }
}

void ExchangeFileReader::ReadRow(int n, QStringList& fields)
{
    if (n <= 0)
        return;
    while (fields.size() < n)
        fields.append(QString());
    while (fields.size() > n)
        fields.removeLast();
    fields[n - 1] = kNotReadIn;
    QByteArray bytes;
    for (int i = 0; i < n; ++i) {
        if (!readField(bytes))
            throw ZlError(kPastEnd, QStringLiteral("Input past end of file"), path_);
        fields[i] = decodeField(bytes);
    }
}

}  // namespace exchange
