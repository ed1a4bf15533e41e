// The immutable flag of a file or folder (chattr +i / -i): what the tests,
// running as root, use for an entry that cannot be removed or replaced,
// since permission bits do not stop root. False where the file system or
// the machine has no chattr; the caller skips then.
#pragma once

#include <QProcess>
#include <QString>
#include <QStringList>

inline bool Chattr(const char* flag, const QString& file)
{
    QProcess p;
    p.start(QStringLiteral("chattr"), {QLatin1String(flag), file});
    return p.waitForFinished(10000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}

// A file made immutable for the life of the object and writable again at
// its end, also when a test fails half-way (a temporary folder holding an
// immutable file could not be removed).
class ImmutableFile {
public:
    explicit ImmutableFile(const QString& file) : file_(file), set_(Chattr("+i", file)) {}
    ~ImmutableFile()
    {
        if (set_)
            Chattr("-i", file_);
    }
    ImmutableFile(const ImmutableFile&) = delete;
    ImmutableFile& operator=(const ImmutableFile&) = delete;
    bool set() const { return set_; }

private:
    QString file_;
    bool set_;
};
