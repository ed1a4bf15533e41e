/*
 * Answers questions about managed pictures, changes their settings and passes the engine's drawing
 * reports on as Qt signals. The state lies in the engine's entry for the picture, mostly as bits
 * of its info word, so a method first looks the entry up and then reads or rewrites its bits.
 * Setters go through ownEntryOf, which accepts only entries stamped with this class's tag by
 * ManagePicture, and end by asking the host to refresh. SetCallBacks stores this object in the
 * entry as the receiver of render events, and the destructor withdraws it.
 */
#include "imaging/picture/stdPicEx2.h"

#include "imaging/picture/PictureEngine.h"
#include "imaging/readers/AnimatedPng.h"
#include "shared/log/ZlError.h"

#include <QGuiApplication>
#include <QMetaObject>
#include <QPalette>
#include <QScreen>

namespace zlimaging {

stdPicEx2::stdPicEx2(QObject* parent) : QObject(parent), apng_(std::make_unique<ApngScan>())
{
    // Without a GUI application there is no engine: pictures still load
    // through the system loader, none becomes managed.
    if (PictureEngine::Attach())
        gdiplusVersion_ = 1.0f;
}

// Defined here and not in the header because destroying the ApngScan member needs its complete
// type.
stdPicEx2::~stdPicEx2()
{
    // SetCallBacks leaves a raw pointer to this object in the entry, which must not outlive it.
    if (callbacksInstalled_)
        if (PictureEngine* e = PictureEngine::Attach())
            e->DropCallbacksOf(this);
}

// ---- helpers ----

int stdPicEx2::GetSysColor(int index)
{
    // Without a GUI application a default-built palette stands in for the application's.
    QPalette pal = qobject_cast<QGuiApplication*>(QCoreApplication::instance()) ? QGuiApplication::palette() : QPalette();
    QColor c;
    switch (index) {
    case 5: c = pal.color(QPalette::Base); break;          // window background
    case 8: c = pal.color(QPalette::Text); break;          // window text
    case 15: c = pal.color(QPalette::Button); break;       // button face
    case 18: c = pal.color(QPalette::ButtonText); break;
    case 13: c = pal.color(QPalette::Highlight); break;
    case 14: c = pal.color(QPalette::HighlightedText); break;
    case 4: c = pal.color(QPalette::Window); break;        // menu
    case 7: c = pal.color(QPalette::WindowText); break;
    case 16: c = pal.color(QPalette::Dark); break;
    case 20: c = pal.color(QPalette::Light); break;
    case 17: c = pal.color(QPalette::Disabled, QPalette::Text); break;
    default: c = pal.color(QPalette::Window); break;
    }
    // Red goes in the lowest byte: red 255, green 128, blue 0 gives 0x000080FF.
    return c.red() | (c.green() << 8) | (c.blue() << 16);
}

quint32 stdPicEx2::OleColorToARGB(int oleColour)
{
    // A set top bit makes the int negative and marks a system colour, whose index is the low byte:
    // 0x80000005 looks up index 5. Other values are already 0x00BBGGRR.
    int rgb = oleColour < 0 ? GetSysColor(oleColour & 0xFF) : oleColour;
    const quint32 red = quint32(rgb) & 0xFF, green = (quint32(rgb) >> 8) & 0xFF, blue = (quint32(rgb) >> 16) & 0xFF;
    // Swaps red and blue and sets full alpha, so 0x000000FF (red) becomes 0xFFFF0000.
    return 0xFF000000u + red * 65536u + green * 256u + blue;
}

int stdPicEx2::RowStride(int width, int bits)
{
    // Rounds the bits up to a multiple of 32: 10 pixels of 24 bits are 240 bits, rounded to 256,
    // so 32 bytes. The 64-bit product keeps wide rows from overflowing before the division.
    const qint64 v = (qint64(width) * bits + 31) & ~qint64(31);
    return int(v / 8);
}

int stdPicEx2::GetScreenDPI(int* depth)
{
    if (depth)
        *depth = (qobject_cast<QGuiApplication*>(QCoreApplication::instance()) && QGuiApplication::primaryScreen())
                     ? QGuiApplication::primaryScreen()->depth()
                     : 32;
    return ScreenDpi();
}

PictureEntry* stdPicEx2::entryOf(const Picture& p)
{
    // A picture without a handle counts as unmanaged, whatever the engine may hold for it.
    if (!p || p->Handle() == 0)
        return nullptr;
    PictureEngine* e = PictureEngine::Attach();
    return e ? e->Find(p.get()) : nullptr;
}

PictureEntry* stdPicEx2::ownEntryOf(const Picture& p)
{
    PictureEntry* e = entryOf(p);
    return e && e->ownerTag == kOwnerTag ? e : nullptr;
}

void stdPicEx2::refreshHost(QObject* host)
{
    // The method is found by name at run time, so the host must declare Refresh as a slot or
    // invokable. The result is ignored.
    if (host)
        QMetaObject::invokeMethod(host, "Refresh");  // a host without one is no error
}

bool stdPicEx2::afterSetting(QObject* host)
{
    refreshHost(host);
    return true;
}

bool stdPicEx2::raisePreLoad(int picType, PicProps& props, LoadArgs& a)
{
    bool abort = false;
    // The load arguments go out by reference, so what a handler changes is what the load continues
    // with. This needs directly connected handlers.
    emit PreLoadPicture(picType, props, a.ManageStyle, a.KeepOriginalFormat, a.IconIndex, a.IconCx, a.IconCy,
                        a.IconDepth, a.TransparencyFillColor, abort, a.param);
    return !abort;
}

// ---- state of a managed picture ----

int stdPicEx2::IsManaged(const Picture& thePicture)
{
    const PictureEntry* e = entryOf(thePicture);
    if (!e || e->info == 0)
        return 0;
    // Bits 12 and 13 plus one: info 0x1000 gives 2, 0x2000 gives 3, and an entry with neither bit
    // but other bits set gives 1.
    return int((e->info >> 12) & 3) + 1;
}

bool stdPicEx2::HasOriginalFormat(const Picture& thePicture)
{
    if (!thePicture)
        return false;
    if (thePicture->KeepOriginalFormat && !thePicture->OriginalBytes.isEmpty())
        return true;
    const PictureEntry* e = entryOf(thePicture);
    // The entry's flag counts as well, so the answer can be true while OriginalBytes is empty.
    return e && (e->info & 0x400u);
}

int stdPicEx2::PictureTypeEx(const Picture& thePicture)
{
    if (!thePicture || thePicture->Handle() == 0)
        return 0;
    if (const PictureEntry* e = entryOf(thePicture)) {
        // Bits 24 to 27 hold an extended type that overrides the plain one; 0 means none was
        // recorded, and 15 is reported as 7.
        const int ext = int((e->info >> 24) & 15);
        if (ext)
            return ext == 15 ? 7 : ext;
    }
    return thePicture->Type();
}

bool stdPicEx2::SetScalingQuality(const Picture& thePicture, int Quality, QObject* PictureHost)
{
    PictureEntry* e = ownEntryOf(thePicture);
    if (!e || Quality < 0 || Quality > 3 || !(e->info & (1u << 12)))
        return false;
    // Quality occupies bits 8 and 9, cleared first so the old value cannot mix in: 2 is stored as
    // 0x200.
    e->info = (e->info & ~0x300u) | (quint32(Quality) << 8);
    return afterSetting(PictureHost);
}

bool stdPicEx2::SetImageAttributesHandle(const Picture& thePicture, zlgdi::Handle GDIpAttrHandle, QObject* PictureHost)
{
    PictureEntry* e = ownEntryOf(thePicture);
    if (!e || !(e->info & (1u << 12)))
        return false;
    if (!e->resources)
        e->resources = std::make_unique<PictureResources>();
    zlgdi::GdipDisposeImageAttributes(e->resources->attributes);
    e->resources->attributes = 0;
    // Bit 2 is set only while a clone is held. If cloning fails it stays clear, and the method
    // still returns true with the former attributes gone.
    e->info &= ~0x4u;
    if (GDIpAttrHandle) {
        // The caller keeps its own handle; the entry holds a clone.
        e->resources->attributes = zlgdi::GdipCloneImageAttributes(GDIpAttrHandle);
        if (e->resources->attributes)
            e->info |= 0x4u;
    }
    return afterSetting(PictureHost);
}

bool stdPicEx2::SetForceGDIplusUsage(const Picture& thePicture, bool apply, QObject* PictureHost)
{
    PictureEntry* e = ownEntryOf(thePicture);
    if (!e || !(e->info & (1u << 12)))
        return false;
    e->info = apply ? (e->info | 0x8u) : (e->info & ~0x8u);
    return afterSetting(PictureHost);
}

bool stdPicEx2::SetForceTransparency(const Picture& thePicture, bool apply, QObject* PictureHost)
{
    PictureEntry* e = ownEntryOf(thePicture);
    if (!e)
        return false;
    // This is the bit StdPicture::Attributes reads, so the picture's reported transparency changes
    // with it.
    e->info = apply ? (e->info | 0x1u) : (e->info & ~0x1u);
    return afterSetting(PictureHost);
}

// ---- render events ----

bool stdPicEx2::SetCallBacks(const Picture& thePicture, const QString& PictureKey, int Mode, bool KeepHimetricValues)
{
    // Looked up without the owner check, so Mode 0 also removes callbacks from an entry with
    // another tag; the other modes check the tag below.
    PictureEntry* e = entryOf(thePicture);
    if (!e || Mode < 0 || Mode > 4)
        return false;
    // Bit 7 refuses new callbacks but still lets existing ones be removed.
    if ((e->info & 0x80u) && Mode > 0)
        return false;
    const bool ownerDrawn = e->info & (1u << 13);
    if (Mode != 0) {
        if (e->ownerTag != kOwnerTag)
            return false;
        bool handled = false;
        // Asked before the mode is matched to the picture, so a host that does not answer gets
        // error 438 even for a mode that would be refused.
        emit EventHandler(handled);
        if (!handled)
            throw ZlError(438, QStringLiteral("Object doesn't support this property or method"),
                          QStringLiteral("stdPicEx2"));
        if (Mode == 4 && !ownerDrawn)
            return false;
        if (Mode != 4 && ownerDrawn)
            return false;
        // Mode 4 and bit 13 must go together; past that check the bit alone marks owner drawing,
        // and the mode is stored as 1.
        if (Mode == 4)
            Mode = 1;
    }
    if (Mode == 0) {
        e->callbacks.reset();
        e->info &= ~0x70u;
        callbacksInstalled_ = true;
        return true;
    }
    if (!e->callbacks)
        e->callbacks = std::make_unique<PictureCallbacks>();
    e->callbacks->key = PictureKey;
    e->callbacks->owner = this;
    // Bits 4 and 5 take the mode and bit 6 asks for converted source values: Mode 2 without
    // HIMETRIC gives 0x60. All three are cleared first.
    e->info = (e->info & ~0x70u) | (quint32(Mode) * 16u);
    if (!KeepHimetricValues)
        e->info |= 0x40u;
    callbacksInstalled_ = true;
    return true;
}

void stdPicEx2::RaiseRenderEvent(bool pre, const QString& key, const Picture& picture, QPainter* hdc, int& x, int& y,
                                 int& cx, int& cy, int srcX, int srcY, int srcCx, int srcCy, zlgdi::Handle image,
                                 QPainter*& buffer, bool& ignore, bool& skip)
{
    // A source height of 0 is the sign for owner drawing, since ordinary rendering refuses zero
    // sizes. The host draws everything, so skip is set.
    if (srcCy == 0) {
        emit OwnerDrawn(key, picture, hdc, x, y, cx, cy);
        skip = true;
        return;
    }
    if (pre) {
        bool doNotRender = false;
        emit PreRender(key, picture, hdc, x, y, cx, cy, srcX, srcY, srcCx, srcCy, image, buffer, ignore, doNotRender);
        skip = doNotRender;
    } else {
        emit PostRender(key, picture, hdc, x, y, cx, cy, srcX, srcY, srcCx, srcCy, image, buffer);
    }
}

void stdPicEx2::RaiseGraphicsEvent(const QString& key, QPainter* graphics, int& x, int& y, int& cx, int& cy,
                                   const Picture& picture, zlgdi::Handle image)
{
    emit SetHGraphics(key, graphics, x, y, cx, cy, picture, image);
}

bool stdPicEx2::ManagePicture(const Picture& pic, quint32 info, zlgdi::Handle image,
                              std::shared_ptr<const QByteArray> stream)
{
    PictureEngine* e = PictureEngine::Attach();
    if (!e || !pic)
        return false;
    // The tag given here is what later lets ownEntryOf accept the picture.
    return e->Manage(pic.get(), info, image, std::move(stream), kOwnerTag);
}

}  // namespace zlimaging
