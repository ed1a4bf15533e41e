/*
 * Maps picture pointers to entries that own GDI+ handles, source bytes and callbacks. Attach
 * creates the engine on demand and ties its end to the application's destroyed signal; after End
 * it returns null for the rest of the process. Manage, Remove, Detach and Adopt move entries in
 * and out, and release is the step that disposes of an entry's handles, since destroying an entry
 * alone does not.
 */
#include "imaging/picture/PictureEngine.h"

#include "imaging/picture/StdPicture.h"
#include "imaging/picture/stdPicEx2.h"

#include <QCoreApplication>
#include <QGuiApplication>

namespace zlimaging {

namespace {

// A plain pointer, not a static object: the application that ends the
// engine may itself be a static destroyed after every other one.
PictureEngine*& engineSlot()
{
    static PictureEngine* e = nullptr;
    return e;
}

bool& unavailable()
{
    static bool u = false;
    return u;
}

bool& ended()
{
    static bool e = false;
    return e;
}

}  // namespace

PictureEngine::PictureEngine() : dpi_(ScreenDpi()) {}

PictureEngine::~PictureEngine()
{
    for (auto& [pic, entry] : entries_)
        release(*entry);
}

PictureEngine* PictureEngine::Attach()
{
    if (unavailable() || ended())
        return nullptr;
    auto& slot = engineSlot();
    if (!slot) {
        // Without a GUI application nothing is remembered, so a later call can still succeed.
        QGuiApplication* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance());
        if (!app)
            return nullptr;
        slot = new PictureEngine();
        // The engine ends with the application; pictures that outlive it
        // find no entry and draw plain.
        QObject::connect(app, &QObject::destroyed, [] { End(); });
    }
    return slot;
}

void PictureEngine::End()
{
    // Set before the delete so that an Attach made during teardown gets null, not the dying
    // engine.
    ended() = true;
    delete engineSlot();
    engineSlot() = nullptr;
}

void PictureEngine::SetUnavailableForTests(bool u) { unavailable() = u; }

PictureEntry* PictureEngine::Find(const StdPicture* picture)
{
    auto it = entries_.find(picture);
    return it == entries_.end() ? nullptr : it->second.get();
}

bool PictureEngine::Manage(StdPicture* picture, quint32 info, zlgdi::Handle gdipImage,
                           std::shared_ptr<const QByteArray> source, int ownerTag)
{
    if (!picture || picture->Handle() == 0)
        return false;
    // Releases what an earlier entry kept. The new entry takes over gdipImage; when this method
    // returns false the handle stays with the caller.
    Remove(picture);
    auto e = std::make_unique<PictureEntry>();
    e->info = info;
    e->ownerTag = ownerTag;
    if (gdipImage || source) {
        e->resources = std::make_unique<PictureResources>();
        e->resources->gdipImage = gdipImage;
        e->resources->source = std::move(source);
    }
    entries_[picture] = std::move(e);
    return true;
}

void PictureEngine::release(PictureEntry& e)
{
    if (e.resources) {
        // A handle of 0 is simply not found, so neither field needs a test.
        zlgdi::GdipDisposeImage(e.resources->gdipImage);
        zlgdi::GdipDisposeImageAttributes(e.resources->attributes);
        e.resources.reset();
    }
    e.callbacks.reset();
}

void PictureEngine::Remove(const StdPicture* picture)
{
    auto it = entries_.find(picture);
    if (it == entries_.end())
        return;
    // The entry leaves the map before its release, so Find cannot return one that is half
    // released.
    std::unique_ptr<PictureEntry> e = std::move(it->second);
    entries_.erase(it);
    release(*e);
}

std::unique_ptr<PictureEntry> PictureEngine::Detach(const StdPicture* picture)
{
    auto it = entries_.find(picture);
    if (it == entries_.end())
        return nullptr;
    std::unique_ptr<PictureEntry> e = std::move(it->second);
    entries_.erase(it);
    // Nothing is released here: the handles stay alive, and the receiver must pass the entry to
    // Adopt or dispose of them itself.
    return e;
}

void PictureEngine::Adopt(const StdPicture* picture, std::unique_ptr<PictureEntry> entry)
{
    // With a null entry this amounts to Remove.
    Remove(picture);
    if (entry)
        entries_[picture] = std::move(entry);
}

void PictureEngine::DropCallbacksOf(const stdPicEx2* owner)
{
    for (auto& [pic, e] : entries_) {
        // Entries whose owner is already gone are cleared as well.
        if (e->callbacks && (e->callbacks->owner.isNull() || e->callbacks->owner.data() == owner)) {
            e->callbacks.reset();
            // 0x70 covers bits 4 to 6, which RenderHook reads as pre-render, post-render and pixel
            // values; without callbacks they have no use.
            e->info &= ~0x70u;
        }
    }
}

}  // namespace zlimaging
