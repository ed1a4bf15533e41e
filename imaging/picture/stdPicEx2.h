// The picture class of the desktop programs: loads bitmaps, icons, cursors, JPEG, GIF, PNG and
// animated PNG, TIFF and metafiles into plain pictures, makes chosen ones managed (drawn with
// alpha, scaling and image attributes, optionally reporting each drawing through the render
// events), selects frames and pages, copies, resizes and unmanages. Every member answers failure
// by its result (Nothing, 0, False = 0, True = -1); only SetCallBacks raises, error 438, when the
// host does not handle EventHandler.
#pragma once

#include "imaging/gdi/GdiObjects.h"
#include "imaging/picture/PicProps.h"
#include "imaging/picture/StdPicture.h"

#include <QObject>
#include <QVariant>

#include <memory>

class QPainter;

namespace zlimaging {

struct PictureEntry;
struct ApngScan;
class PictureEngine;

// An instance keeps no list of its pictures: what is known about a managed picture is in the
// engine's entry, so one instance can query or change a picture that another made managed. What an
// instance does own is its APNG setting and the render events it receives, which end when it is
// destroyed.
class stdPicEx2 : public QObject {
    Q_OBJECT
public:
    // Written into the entry by ManagePicture and compared by ownEntryOf, so the setters leave
    // entries made under another tag alone.
    static constexpr int kOwnerTag = 2;
    // The top bit makes this a negative int, which OleColorToARGB resolves through GetSysColor(5),
    // the palette's window background, at the time of the call.
    static constexpr int kSystemWindowColour = int(0x80000005u);

    explicit stdPicEx2(QObject* parent = nullptr);
    ~stdPicEx2() override;

    // Loading
    Picture LoadPictureEx(const QVariant& Source, int ManageStyle = -1, bool KeepOriginalFormat = false,
                          int* ImageDPI = nullptr, int TransparencyFillColor = kSystemWindowColour, int IconIndex = 0,
                          int IconCx = 0, int IconCy = 0, int IconDepth = 0, QVariant* pLoadPicEventParam = nullptr);
    Picture LoadResPictureEx(const QVariant& ResID, int ResType, int ManageStyle = -1, int* ImageDPI = nullptr,
                             int IconIndex = 0, int IconCx = 0, int IconCy = 0, int IconDepth = 0);
    // Copies
    Picture CopyStdPicture(const Picture& thePicture, int Width = 0, int Height = 0, int ManageStyle = -1,
                           bool SendToEvents = false, bool ReturnAsIcon = false, bool BmpAlphaTypeAsPARGB = false,
                           bool FillTransparency = false, int FillTransparencyColor = kSystemWindowColour);
    Picture UnmanagePicture(const Picture& thePicture, bool PurgeOriginalFormat = false,
                            int TransparencyFillColor = kSystemWindowColour);
    bool GetImageData(const Picture& thePicture, QByteArray& arrData);
    // State of a picture
    int IsManaged(const Picture& thePicture);
    // True for kept file bytes in the picture itself or for the flag in its engine entry; false
    // for null.
    bool HasOriginalFormat(const Picture& thePicture);
    int HasTransparency(const Picture& thePicture);
    // Returns 0 for null or a picture without a handle, the entry's extended type if it has one,
    // else the picture's own Type.
    int PictureTypeEx(const Picture& thePicture);
    // Drawing
    void PaintPictureEx(QPainter* Destination, const Picture& thePicture, float X1, float Y1, float Width1 = 0,
                        float Height1 = 0, float X2 = 0, float Y2 = 0, float Width2 = 0, float Height2 = 0);
    // Frames and pages
    int GetFramePageCount(const Picture& thePicture);
    bool SetFrameGifPng(const Picture& thePicture, int FrameNumber, QObject* PictureHost = nullptr);
    Picture SetPageTIF(const Picture& thePicture, int PageNumber, QObject* PictureHost = nullptr);
    bool GetGifPngAnimationInfo(const Picture& thePicture, QList<qint32>& FrameDurations);
    // Render events and settings of a managed picture
    bool SetCallBacks(const Picture& thePicture, const QString& PictureKey, int Mode, bool KeepHimetricValues = true);
    // Quality runs from 0 to 3; other values change nothing and return false. As with the setters
    // below, the entry must carry this class's tag, and PictureHost may be null, in which case
    // nothing is refreshed.
    bool SetScalingQuality(const Picture& thePicture, int Quality, QObject* PictureHost = nullptr);
    // Passing 0 removes the attributes. The entry works with its own clone, so the caller still
    // has to dispose the handle it passed, and later changes to that handle need another call.
    bool SetImageAttributesHandle(const Picture& thePicture, zlgdi::Handle GDIpAttrHandle, QObject* PictureHost = nullptr);
    // Needs bit 12 of the entry's info, as do the two setters above; without it the call returns
    // false.
    bool SetForceGDIplusUsage(const Picture& thePicture, bool apply, QObject* PictureHost = nullptr);
    // Works on any entry with this class's tag, even when bit 12 is clear.
    bool SetForceTransparency(const Picture& thePicture, bool apply, QObject* PictureHost = nullptr);
    // Settled once in the constructor: 1.0 if the engine could be attached then, else 0. It does
    // not follow later changes.
    float GDIplusVersion() const { return gdiplusVersion_; }
    zlgdi::Handle GDIplusImage(const Picture& thePicture);
    void GetImageDimensions(const Picture& thePicture, int& Width, int& Height, int ScaleFromDPI = 0, int ScaleToDPI = 0);
    Picture RemoveAlphaChannel(const Picture& thePicture);
    void setEnableAPNGSupport(bool bSupport) { enableApng_ = bSupport; }
    bool EnableAPNGSupport() const { return enableApng_; }
    Picture WrapImageHandleToStdPicture(zlgdi::Handle hHandle);

    // Helpers
    static quint32 OleColorToARGB(int oleColour);
    // Bytes per pixel row, padded to a multiple of four as DIB rows are.
    static int RowStride(int width, int bits);
    // The depth is optional; it reads 32 when there is no GUI application or primary screen.
    static int GetScreenDPI(int* depth = nullptr);
    // Indexes without a palette role of their own get the window colour.
    static int GetSysColor(int index);  // 0x00BBGGRR

    // Entry points of the engine's render hook.
    void RaiseRenderEvent(bool pre, const QString& key, const Picture& picture, QPainter* hdc, int& x, int& y, int& cx,
                          int& cy, int srcX, int srcY, int srcCx, int srcCy, zlgdi::Handle image, QPainter*& buffer,
                          bool& ignore, bool& skip);
    // The rectangle is passed through by reference, so a SetHGraphics handler can move or resize
    // the drawing.
    void RaiseGraphicsEvent(const QString& key, QPainter* graphics, int& x, int& y, int& cx, int& cy,
                            const Picture& picture, zlgdi::Handle image);

signals:
    // Emitted by raisePreLoad before loading goes on. Every argument but PicType can be changed by
    // the handler; setting AbortLoading ends the load.
    void PreLoadPicture(int PicType, zlimaging::PicProps& PicProps, int& ManageStyle, bool& KeepOriginalFormat,
                        int& IconIndex, int& IconCx, int& IconCy, int& IconDepth, int& TransparencyFillColor,
                        bool& AbortLoading, QVariant& pLoadPicEventParam);
    // isHandled arrives false and must be set to true during the emit, so the slot has to be
    // connected directly. It is emitted on each SetCallBacks call with a nonzero Mode that gets
    // past the entry and tag checks, not just the first.
    void EventHandler(bool& isHandled);
    // DoNotRender arrives false and is copied to the hook's skip flag. The source values are
    // read-only, while the destination rectangle and the buffer painter can be replaced.
    void PreRender(const QString& Key, zlimaging::Picture thePicture, QPainter* hDC, int& dstX, int& dstY, int& dstCx,
                   int& dstCy, int srcX, int srcY, int srcCx, int srcCy, zlgdi::Handle hImageGDIplus,
                   QPainter*& bufferHDC, bool& IgnoreBufferDestParams, bool& DoNotRender);
    // The buffer painter comes by value here: a handler may draw with it but can no longer
    // exchange it, as it can in PreRender.
    void PostRender(const QString& Key, zlimaging::Picture thePicture, QPainter* hDC, int& dstX, int& dstY,
                    int& dstCx, int& dstCy, int srcX, int srcY, int srcCx, int srcCy, zlgdi::Handle hImageGDIplus,
                    QPainter* bufferHDC);
    void SetHGraphics(const QString& Key, QPainter* hGraphics, int& dstX, int& dstY, int& dstCx, int& dstCy,
                      zlimaging::Picture thePicture, zlgdi::Handle hImageGDIplus);
    // Sent in place of PreRender and PostRender for an owner-drawn picture. The rectangle is by
    // value, because no engine drawing follows that could use a changed one.
    void OwnerDrawn(const QString& Key, zlimaging::Picture thePicture, QPainter* hDC, int dstX, int dstY, int dstCx,
                    int dstCy);

private:
    // Gives LoadRoad access to LoadArgs and the private readers below.
    friend struct LoadRoad;
    // The load's shared state: what every reader fills and the event reads.
    struct LoadArgs {
        // The defaults match those of LoadPictureEx, so a fresh LoadArgs stands for a call with
        // only a source.
        int ManageStyle = -1;
        bool KeepOriginalFormat = false;
        // The one field raisePreLoad does not hand to the event, so a handler cannot alter it.
        int ImageDPI = 0;
        int TransparencyFillColor = kSystemWindowColour;
        int IconIndex = 0, IconCx = 0, IconCy = 0, IconDepth = 0;
        // Passed to the event by reference, so whatever a handler stores here is still present
        // after the emit.
        QVariant param;
    };
    // False means a handler aborted; the caller must then stop the load. Changes made to props and
    // a before the abort remain in them.
    bool raisePreLoad(int picType, PicProps& props, LoadArgs& a);
    PictureEntry* entryOf(const Picture& p);
    // Stricter than entryOf: null as well when the entry has another tag. Methods that change
    // settings should use this one, and plain queries entryOf.
    PictureEntry* ownEntryOf(const Picture& p);
    // Always true, so a setter can end with it as its own result.
    bool afterSetting(QObject* host);
    static void refreshHost(QObject* host);

    // Source data
    static bool ReadSourceBytes(const QString& fileName, QByteArray& out);
    // decoded: the image the decoder already made of these bytes, if any.
    static Picture PictureFromStream(const QByteArray& bytes, bool keepOriginalFormat, const QImage* decoded = nullptr);
    // Null for types other than bitmap and icon or for an unknown handle; the handle then still
    // belongs to the caller.
    static Picture PictureFromHandle(zlgdi::Handle h, short type) { return StdPicture::FromHandle(h, type); }
    bool ReadPictureData(const Picture& p, QByteArray& data);
    // The picture's file bytes loaded again without keeping them (null when
    // there are none or they do not load).
    Picture reloadedWithoutBytes(const Picture& thePicture);
    static zlgdi::Handle GdipLoadImageFromStream(const QByteArray& bytes);
    static int GetRawFormatCode(zlgdi::Handle image);
    // Readers
    quint32 LoadBitmapFile(const QByteArray& src, Picture& pic, LoadArgs& a);
    quint32 LoadIconFile(const QByteArray& src, Picture& pic, zlgdi::Handle& image, LoadArgs& a);
    // The source comes as a shared constant buffer, the same type ManagePicture takes, so the
    // bytes can be kept with an entry without being copied.
    Picture MakeJpegPicture(const std::shared_ptr<const QByteArray>& src, zlgdi::Handle& image, LoadArgs& a);
    Picture MakeMetafilePicture(const std::shared_ptr<const QByteArray>& src, zlgdi::Handle& image, int type, LoadArgs& a);
    // The decoded enhanced metafile as a placeable Windows metafile picture
    // (null when it cannot be made); the image is disposed and set to 0.
    static void ConvertEmfToWmf(Picture& pic, zlgdi::Handle& image);
    Picture MakeGifPicture(const std::shared_ptr<const QByteArray>& src, zlgdi::Handle& image, LoadArgs& a);
    Picture MakePngPicture(const std::shared_ptr<const QByteArray>& src, zlgdi::Handle& image, LoadArgs& a);
    Picture MakeTiffPicture(const std::shared_ptr<const QByteArray>& src, zlgdi::Handle& image, LoadArgs& a);
    Picture makeFramedPicture(int picType, const std::shared_ptr<const QByteArray>& src, zlgdi::Handle& image, LoadArgs& a);
    // Alpha bitmaps
public:
    static quint32 ScanAlphaKind(zlgdi::Handle gdipImage, zlgdi::Handle bitmap);
    static quint32 ScanAlphaPixels(const QImage& argb);
private:
    static bool ExchangeAlphaBitmap(zlgdi::Handle& image, Picture& pic, bool straight, bool convert);
    static int RenderToDib(zlgdi::Handle image, zlgdi::Handle& dib, quint32 background);
    static bool MakeBitmapPicture(zlgdi::Handle image, Picture& pic, quint32 info);
    // Handles
    static quint32 PictureFromBitmapHandle(zlgdi::Handle& h, Picture& pic, bool alphaCheck, bool keep);
    quint32 BuildIconPicture(Picture& pic, zlgdi::Handle icon, zlgdi::Handle& gdip, int mode, int& cx, int& cy,
                             const QByteArray& image, bool& isIcon, QPoint hotspot);
    // Finishing
    Picture FinishBitmapPicture(Picture pic, int ManageStyle, std::shared_ptr<const QByteArray> stream, quint32 info,
                                bool KeepOriginalFormat);
    Picture FinishIconPicture(Picture pic, int ManageStyle, std::shared_ptr<const QByteArray> stream,
                              zlgdi::Handle image, quint32 info, bool KeepOriginalFormat);
    // False without a picture or an engine, so loading can go on with a plain picture. An info of
    // 0 would make IsManaged answer 0 despite the entry.
    bool ManagePicture(const Picture& pic, quint32 info, zlgdi::Handle image, std::shared_ptr<const QByteArray> stream);
    // Painting
    quint32 RasterizePicture(const Picture& pic, Picture& result, zlgdi::Handle& builderImage, bool& SendToEvents,
                             int& width, int& height, int ManageStyle, bool ReturnAsIcon, bool BmpAlphaTypeAsPARGB,
                             bool FillTransparency, int& FillTransparencyColor, zlgdi::Handle* image);

    float gdiplusVersion_ = 0;
    bool enableApng_ = false;
    // Lets the destructor leave the engine alone when SetCallBacks never succeeded on this
    // instance.
    bool callbacksInstalled_ = false;
    // ApngScan is only declared in this header, so the constructor and destructor have to be
    // defined where it is complete.
    std::unique_ptr<ApngScan> apng_;
};

}  // namespace zlimaging
