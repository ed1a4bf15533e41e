// A folder shown read-only at another folder for the life of the object (a
// bind mount made read-only): what a program reads there it reads, nothing
// it writes lands, while the test still writes through the folder itself.
// It needs root and a machine that lets it mount; shown() says whether it
// is there, and the caller skips otherwise. It is unmounted at its end, also
// when a test fails half-way.
#pragma once

#include <QByteArray>
#include <QFile>
#include <QString>

#include <sys/mount.h>

class ReadOnlyView {
public:
    ReadOnlyView(const QString& folder, const QString& at) : at_(QFile::encodeName(at))
    {
        const QByteArray from = QFile::encodeName(folder);
        if (::mount(from.constData(), at_.constData(), nullptr, MS_BIND, nullptr) != 0)
            return;
        mounted_ = true;
        shown_ = ::mount(nullptr, at_.constData(), nullptr, MS_BIND | MS_REMOUNT | MS_RDONLY, nullptr) == 0;
    }
    ~ReadOnlyView()
    {
        if (mounted_)
            ::umount2(at_.constData(), MNT_DETACH);
    }
    ReadOnlyView(const ReadOnlyView&) = delete;
    ReadOnlyView& operator=(const ReadOnlyView&) = delete;
    bool shown() const { return shown_; }
    // The view made writable where it stands (a read-only mount mended).
    bool MakeWritable() const
    {
        return mounted_ && ::mount(nullptr, at_.constData(), nullptr, MS_BIND | MS_REMOUNT, nullptr) == 0;
    }

private:
    QByteArray at_;
    bool mounted_ = false;
    bool shown_ = false;
};
