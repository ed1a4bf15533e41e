// The one picture engine of a process: an entry per managed picture with its info word, the owner
// tag of the class that made it, what it keeps (an image to draw, image attributes, the source
// bytes) and a host's render callbacks. There is an engine only while a GUI application exists (a
// test seam may take it away); without one no picture is managed, and when it ends its pictures
// lose their entries and draw plain.
#pragma once

#include "imaging/gdi/GdiObjects.h"

#include <QByteArray>
#include <QPointer>
#include <QString>

#include <memory>
#include <unordered_map>

namespace zlimaging {

class StdPicture;
class stdPicEx2;

struct PictureResources {
    zlgdi::Handle gdipImage = 0;
    zlgdi::Handle attributes = 0;
    std::shared_ptr<const QByteArray> source;  // the source file bytes
};

struct PictureCallbacks {
    QString key;
    QPointer<stdPicEx2> owner;  // not counted as a reference
};

struct PictureEntry {
    quint32 info = 0;
    int ownerTag = 2;
    std::unique_ptr<PictureResources> resources;
    std::unique_ptr<PictureCallbacks> callbacks;
};

class PictureEngine {
public:
    static constexpr int kEngineVersion = 0x2000;
    // The engine, made on first use while a QGuiApplication exists; null
    // otherwise or while the seam holds it off.
    static PictureEngine* Attach();
    static void SetUnavailableForTests(bool unavailable);

    PictureEntry* Find(const StdPicture* picture);
    // Registers the picture (replacing an entry it had); false on no picture.
    bool Manage(StdPicture* picture, quint32 info, zlgdi::Handle gdipImage,
                std::shared_ptr<const QByteArray> source, int ownerTag = 2);
    // Takes the entry away, releasing what it keeps unless told to hand it over.
    void Remove(const StdPicture* picture);
    std::unique_ptr<PictureEntry> Detach(const StdPicture* picture);
    void Adopt(const StdPicture* picture, std::unique_ptr<PictureEntry> entry);
    int ManagedCount() const { return int(entries_.size()); }
    int Dpi() const { return dpi_; }
    // Every entry whose callbacks name this instance loses them.
    void DropCallbacksOf(const stdPicEx2* owner);

    ~PictureEngine();

private:
    PictureEngine();
    static void End();
    static void release(PictureEntry& e);
    std::unordered_map<const StdPicture*, std::unique_ptr<PictureEntry>> entries_;
    int dpi_ = 96;
};

}  // namespace zlimaging
