// What every fuzz target shares: the input bytes read as the parsers' outside
// text (valid UTF-8 as UTF-8, anything else as Windows-1252, as the readers
// take it), small numbers and pieces taken off the front of the input, and
// a per-process home folder for the parsers that log or read files. A
// failed check aborts, so that libFuzzer and the replay driver report it.
#pragma once

#include "shared/process/ProcessContext.h"
#include "shared/text/Cp1252.h"
#include "support/FixtureModes.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QDir>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

namespace fuzz {

// Stops the run with the check's text: the input that got here is a finding.
#define ZL_FUZZ_CHECK(cond)                                                           \
    do {                                                                              \
        if (!(cond)) {                                                                \
            std::fprintf(stderr, "fuzz check failed: %s (%s:%d)\n", #cond, __FILE__, __LINE__); \
            std::abort();                                                             \
        }                                                                             \
    } while (0)

// ZL_FUZZ_CHECK for a system call: the text names errno as it stood.
#define ZL_FUZZ_CHECK_ERRNO(cond)                                                                          \
    do {                                                                                                   \
        if (!(cond)) {                                                                                     \
            const int zlFuzzErr = errno;                                                                   \
            std::fprintf(stderr, "fuzz check failed: %s: %s (%s:%d)\n", #cond, std::strerror(zlFuzzErr), __FILE__, \
                         __LINE__);                                                                        \
            std::abort();                                                                                  \
        }                                                                                                  \
    } while (0)

// The input, read from the front.
class Input {
public:
    Input(const uint8_t* data, size_t size) : bytes_(QByteArray::fromRawData(reinterpret_cast<const char*>(data), qsizetype(size))) {}

    bool empty() const { return pos_ >= bytes_.size(); }
    // One byte (0 when none is left).
    quint8 byte() { return empty() ? 0 : quint8(bytes_[pos_++]); }
    // A number of four bytes, any int (offsets, limits).
    qint32 number()
    {
        quint32 n = 0;
        for (int i = 0; i < 4; ++i)
            n = (n << 8) | byte();
        return qint32(n);
    }
    // The bytes up to the next separator byte (or the end).
    QByteArray piece(char separator = '\n')
    {
        const qsizetype at = bytes_.indexOf(separator, pos_);
        const qsizetype end = at < 0 ? bytes_.size() : at;
        QByteArray out = bytes_.mid(pos_, end - pos_);
        pos_ = at < 0 ? bytes_.size() : at + 1;
        return out;
    }
    QString text(char separator = '\n') { return Cp1252::decodeOutside(piece(separator)); }
    QByteArray rest()
    {
        QByteArray out = bytes_.mid(pos_);
        pos_ = bytes_.size();
        return out;
    }
    QString restText() { return Cp1252::decodeOutside(rest()); }

private:
    QByteArray bytes_;
    qsizetype pos_ = 0;
};

// A core application and a home of its own for the process: ZEPHLINK_HOME,
// HOME and the context's folders point into a temporary folder, logs go to
// disk there and never to the network.
inline void Setup()
{
    static bool done = false;
    if (done)
        return;
    done = true;
    static int argc = 1;
    static char name[] = "zlfuzz";
    static char* argv[] = {name, nullptr};
    // A target that needs widgets has made its own application first.
    if (!QCoreApplication::instance())
        static QCoreApplication app(argc, argv);
    static QTemporaryDir home;
    const QString h = home.path();
    qputenv("ZEPHLINK_HOME", h.toUtf8());
    qputenv("HOME", h.toUtf8());
    FixtureModes::Folder(h + QStringLiteral("/Logs"));
    FixtureModes::Folder(h + QStringLiteral("/Database"));
    ctx().ModuleName = QStringLiteral("ZLConnector1");
    ctx().Log_Dir = h + QStringLiteral("/Logs/");
    ctx().DB_Dir = h + QStringLiteral("/Database/");
    ctx().log_to_disk = false;
    ctx().log_level = 0;
}

inline QString Home() { return qEnvironmentVariable("ZEPHLINK_HOME"); }

}  // namespace fuzz
