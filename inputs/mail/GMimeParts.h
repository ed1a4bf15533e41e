// GMime 3 as both of the mail input's readers use it: the library set up once, a reference
// released at the end of a scope, a part's type, its charset parameter, and its content with
// the transfer encoding undone (one character per byte). Nothing here throws. GLib's headers
// name struct members "signals": include this header before any of Qt's.
#pragma once

#include <gmime/gmime.h>

#include <QString>

namespace GMimeParts {

void Init();

// A GObject reference released at the end of a scope.
template <class T>
struct Ref {
    T* p = nullptr;
    explicit Ref(T* o) : p(o) {}
    ~Ref()
    {
        if (p)
            g_object_unref(p);
    }
    Ref(const Ref&) = delete;
    Ref& operator=(const Ref&) = delete;
};

QString Utf8(const char* s);
bool IsType(GMimeObject* o, const char* type, const char* subtype);
QString ContentBytes(GMimePart* part);
QString Charset(GMimeObject* o);  // as the header names it, "" when none

}  // namespace GMimeParts
