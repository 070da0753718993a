// The GDI+ subset the suite draws and codes pictures with, on cairo and pango. Text is UTF-16
// (WCHAR); file names are UTF-16 and reach the disk as the suite's other names do.
// Coordinates follow GDI+: for lines and shapes pixel centres sit on whole numbers (so an
// anti-aliased 1-pixel line at y = 3 covers pixel row 3 exactly); pictures and text are placed by
// their edges.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/base/export.h"
#include "platform/base/wintypes.h"
#include "platform/gfx/surface_ptr.h"

// The drawing context is cairo's; its header stays with the library.
typedef struct _cairo cairo_t;

PLATFORM_PUBLIC_BEGIN

// COM's names for GUIDs and the language id (repeating an identical typedef is allowed).
typedef GUID CLSID;
typedef GUID IID;
typedef WORD LANGID;
#ifndef LANG_NEUTRAL
// The guard keeps a definition that an earlier Windows-style header may have made; the value is
// the default language for FontFamily::GetFamilyName and StringFormat.
#define LANG_NEUTRAL 0x00
#endif

namespace Gdiplus {

typedef float REAL;
typedef DWORD ARGB;
typedef uint32_t UINT32;
// A plain INT rather than an enum, so the macro-built formats further down pass without a cast,
// and the compiler does not stop an unrelated number.
typedef INT PixelFormat;
typedef ULONG PROPID;

// Ok is zero, so a Status used directly as a condition is true on failure; compare it with Ok
// instead.
enum Status {
    Ok = 0,
    GenericError = 1,
    InvalidParameter = 2,
    OutOfMemory = 3,
    ObjectBusy = 4,
    InsufficientBuffer = 5,
    NotImplemented = 6,
    Win32Error = 7,
    WrongState = 8,
    Aborted = 9,
    FileNotFound = 10,
    ValueOverflow = 11,
    AccessDenied = 12,
    UnknownImageFormat = 13,
    FontFamilyNotFound = 14,
    FontStyleNotFound = 15,
    NotTrueTypeFont = 16,
    UnsupportedGdiplusVersion = 17,
    GdiplusNotInitialized = 18,
    PropertyNotFound = 19,
    PropertyNotSupported = 20,
    ProfileNotFound = 21,
};

// ---- start-up --------------------------------------------------------------------------------

enum DebugEventLevel { DebugEventLevelFatal, DebugEventLevelWarning };
typedef VOID(WINAPI* DebugEventProc)(DebugEventLevel level, CHAR* message);
typedef Status(WINAPI* NotificationHookProc)(ULONG_PTR* token);
typedef VOID(WINAPI* NotificationUnhookProc)(ULONG_PTR token);

// The constructor's default arguments make it the default constructor too: a plain
// `GdiplusStartupInput input;` asks for version 1 with no callback and both suppress flags FALSE.
struct GdiplusStartupInput {
    UINT32 GdiplusVersion;
    DebugEventProc DebugEventCallback;
    BOOL SuppressBackgroundThread;
    BOOL SuppressExternalCodecs;

    GdiplusStartupInput(DebugEventProc debugEventCallback = nullptr,
                        BOOL suppressBackgroundThread = FALSE, BOOL suppressExternalCodecs = FALSE)
        : GdiplusVersion(1),
          DebugEventCallback(debugEventCallback),
          SuppressBackgroundThread(suppressBackgroundThread),
          SuppressExternalCodecs(suppressExternalCodecs) {}
};

// Filled when the background thread is suppressed: the caller runs the hook itself (this layer
// has no background thread; the hook and unhook only hand out and take back a token).
struct GdiplusStartupOutput {
    NotificationHookProc NotificationHook;
    NotificationUnhookProc NotificationUnhook;
};

// Start-ups nest; pictures load only while at least one is running, as the suite expects.
Status WINAPI GdiplusStartup(ULONG_PTR* token, const GdiplusStartupInput* input,
                             GdiplusStartupOutput* output);
// Takes by value the token that GdiplusStartup stored through its pointer. Because start-ups nest,
// a successful start-up needs a shutdown of its own.
VOID WINAPI GdiplusShutdown(ULONG_PTR token);

// ---- values ---------------------------------------------------------------------------------

enum Unit {
    UnitWorld = 0,
    UnitDisplay = 1,
    UnitPixel = 2,
    UnitPoint = 3,
    UnitInch = 4,
    UnitDocument = 5,
    UnitMillimeter = 6,
};

// One 32-bit value with alpha in the top byte, then red, green and blue. The default is opaque
// black, not zero, which would be fully transparent.
class Color {
public:
    Color() : argb_(0xFF000000u) {}
    Color(BYTE r, BYTE g, BYTE b) : argb_(MakeARGB(255, r, g, b)) {}
    Color(BYTE a, BYTE r, BYTE g, BYTE b) : argb_(MakeARGB(a, r, g, b)) {}
    // Not explicit, so an ARGB number or an enumerator such as Color::Red converts by itself. The
    // top byte is alpha: 0x00FF0000 is invisible red. A COLORREF has another byte order and no
    // alpha, so it must go through SetFromCOLORREF.
    Color(ARGB argb) : argb_(argb) {}

    // The shift brings the wanted byte to the bottom and the cast drops what lies above it. For
    // 0x80FF4020, GetG shifts by 8 to 0x0080FF40 and keeps 0x40.
    BYTE GetA() const { return static_cast<BYTE>(argb_ >> AlphaShift); }
    BYTE GetR() const { return static_cast<BYTE>(argb_ >> RedShift); }
    BYTE GetG() const { return static_cast<BYTE>(argb_ >> GreenShift); }
    BYTE GetB() const { return static_cast<BYTE>(argb_ >> BlueShift); }
    BYTE GetAlpha() const { return GetA(); }
    BYTE GetRed() const { return GetR(); }
    BYTE GetGreen() const { return GetG(); }
    BYTE GetBlue() const { return GetB(); }
    ARGB GetValue() const { return argb_; }
    VOID SetValue(ARGB argb) { argb_ = argb; }
    // A COLORREF holds red in its lowest byte and has no alpha, so the parts are taken out singly
    // and put together as opaque: RGB(1, 2, 3), which is 0x00030201, becomes 0xFF010203.
    VOID SetFromCOLORREF(COLORREF rgb) {
        argb_ = MakeARGB(255, GetRValue(rgb), GetGValue(rgb), GetBValue(rgb));
    }
    // Alpha is dropped without blending, so a half-transparent colour sent through a COLORREF and
    // back returns opaque.
    COLORREF ToCOLORREF() const { return RGB(GetR(), GetG(), GetB()); }

    // The bytes are widened to ARGB before the shift; left as BYTE they would promote to signed
    // int, and an alpha of 128 or more shifted by 24 would run into the sign bit. (128, 255, 64,
    // 32) gives 0x80FF4020.
    static ARGB MakeARGB(BYTE a, BYTE r, BYTE g, BYTE b) {
        return (ARGB{a} << AlphaShift) | (ARGB{r} << RedShift) | (ARGB{g} << GreenShift) |
               (ARGB{b} << BlueShift);
    }

    // The fixed underlying type makes these unsigned 32-bit values that fit the ARGB constructor.
    // Green is the half-bright 0x80 of the web colour names, and Transparent is white with alpha
    // 0, so its colour bytes are not zero.
    enum : ARGB {
        Black = 0xFF000000,
        White = 0xFFFFFFFF,
        Red = 0xFFFF0000,
        Green = 0xFF008000,
        Blue = 0xFF0000FF,
        Gray = 0xFF808080,
        Transparent = 0x00FFFFFF,
    };
    // The methods above can use these before their declaration because member function bodies are
    // compiled as if the class were complete.
    enum { AlphaShift = 24, RedShift = 16, GreenShift = 8, BlueShift = 0 };

private:
    ARGB argb_;
};

class SizeF {
public:
    SizeF() : Width(0), Height(0) {}
    SizeF(REAL width, REAL height) : Width(width), Height(height) {}
    // True when both sides are exactly zero: 0 x 5 does not count as empty here, although a
    // rectangle of that size has IsEmptyArea true.
    BOOL Empty() const { return Width == 0 && Height == 0; }
    REAL Width, Height;
};

class Size {
public:
    Size() : Width(0), Height(0) {}
    Size(INT width, INT height) : Width(width), Height(height) {}
    BOOL Empty() const { return Width == 0 && Height == 0; }
    INT Width, Height;
};

class PointF {
public:
    PointF() : X(0), Y(0) {}
    PointF(REAL x, REAL y) : X(x), Y(y) {}
    // Exact floating-point comparison with no tolerance, so two points reached by different
    // arithmetic can differ in the last bit and compare unequal.
    BOOL Equals(const PointF& p) const { return X == p.X && Y == p.Y; }
    REAL X, Y;
};

class Point {
public:
    Point() : X(0), Y(0) {}
    Point(INT x, INT y) : X(x), Y(y) {}
    BOOL Equals(const Point& p) const { return X == p.X && Y == p.Y; }
    INT X, Y;
};

// Stored as a corner and a size, so changing X or Y moves the right and bottom edges as well.
// Negative sizes are kept as given and not normalised.
class RectF {
public:
    RectF() : X(0), Y(0), Width(0), Height(0) {}
    RectF(REAL x, REAL y, REAL width, REAL height) : X(x), Y(y), Width(width), Height(height) {}
    RectF(const PointF& location, const SizeF& size)
        : X(location.X), Y(location.Y), Width(size.Width), Height(size.Height) {}
    REAL GetLeft() const { return X; }
    REAL GetTop() const { return Y; }
    REAL GetRight() const { return X + Width; }
    REAL GetBottom() const { return Y + Height; }
    VOID GetLocation(PointF* p) const { *p = PointF(X, Y); }
    VOID GetSize(SizeF* s) const { *s = SizeF(Width, Height); }
    // Negative sizes count as empty too, which matters after Inflate with negative amounts.
    BOOL IsEmptyArea() const { return Width <= 0 || Height <= 0; }
    // The left and top edges belong to the rectangle, the right and bottom edges do not: X = 10
    // with Width = 5 holds 10 and 14.9 but not 15. Adjoining rectangles therefore do not both
    // claim a point on their common edge.
    BOOL Contains(REAL x, REAL y) const {
        return x >= X && x < X + Width && y >= Y && y < Y + Height;
    }
    BOOL Equals(const RectF& r) const {
        return X == r.X && Y == r.Y && Width == r.Width && Height == r.Height;
    }
    // Grows on both sides, hence twice the amount on the size: (10, 10, 20, 20) inflated by (2, 3)
    // becomes (8, 7, 24, 26). Negative amounts shrink it, with no stop at zero.
    VOID Inflate(REAL dx, REAL dy) { X -= dx, Y -= dy, Width += 2 * dx, Height += 2 * dy; }
    VOID Offset(REAL dx, REAL dy) { X += dx, Y += dy; }
    REAL X, Y, Width, Height;
};

// The whole-number twin of RectF with the same rules. Sums such as X + Width are plain signed
// arithmetic, so callers must keep coordinates well inside the INT range.
class Rect {
public:
    Rect() : X(0), Y(0), Width(0), Height(0) {}
    Rect(INT x, INT y, INT width, INT height) : X(x), Y(y), Width(width), Height(height) {}
    Rect(const Point& location, const Size& size)
        : X(location.X), Y(location.Y), Width(size.Width), Height(size.Height) {}
    INT GetLeft() const { return X; }
    INT GetTop() const { return Y; }
    INT GetRight() const { return X + Width; }
    INT GetBottom() const { return Y + Height; }
    BOOL IsEmptyArea() const { return Width <= 0 || Height <= 0; }
    // Right and bottom are exclusive, so X = 10 and Width = 5 name the five columns 10 to 14.
    BOOL Contains(INT x, INT y) const {
        return x >= X && x < X + Width && y >= Y && y < Y + Height;
    }
    BOOL Equals(const Rect& r) const {
        return X == r.X && Y == r.Y && Width == r.Width && Height == r.Height;
    }
    // Shrinking can pass zero: a Width of 10 inflated by -6 becomes -2, which IsEmptyArea reports
    // as empty and for which Contains is false everywhere.
    VOID Inflate(INT dx, INT dy) { X -= dx, Y -= dy, Width += 2 * dx, Height += 2 * dy; }
    VOID Offset(INT dx, INT dy) { X += dx, Y += dy; }
    INT X, Y, Width, Height;
};

// ---- modes and formats -----------------------------------------------------------------------

enum SmoothingMode {
    SmoothingModeInvalid = -1,
    SmoothingModeDefault = 0,
    SmoothingModeHighSpeed = 1,
    SmoothingModeHighQuality = 2,
    SmoothingModeNone = 3,
    SmoothingModeAntiAlias = 4,
    // Shares the value 4 with SmoothingModeAntiAlias, so a switch can list just one of the two as
    // a case.
    SmoothingModeAntiAlias8x4 = 4,
    SmoothingModeAntiAlias8x8 = 5,
};

enum TextRenderingHint {
    TextRenderingHintSystemDefault = 0,
    TextRenderingHintSingleBitPerPixelGridFit = 1,
    TextRenderingHintSingleBitPerPixel = 2,
    TextRenderingHintAntiAliasGridFit = 3,
    TextRenderingHintAntiAlias = 4,
    TextRenderingHintClearTypeGridFit = 5,
};

enum InterpolationMode {
    InterpolationModeInvalid = -1,
    InterpolationModeDefault = 0,
    InterpolationModeLowQuality = 1,
    InterpolationModeHighQuality = 2,
    InterpolationModeBilinear = 3,
    InterpolationModeBicubic = 4,
    InterpolationModeNearestNeighbor = 5,
    InterpolationModeHighQualityBilinear = 6,
    InterpolationModeHighQualityBicubic = 7,
};

enum PixelOffsetMode {
    PixelOffsetModeInvalid = -1,
    PixelOffsetModeDefault = 0,
    PixelOffsetModeHighSpeed = 1,
    PixelOffsetModeHighQuality = 2,
    PixelOffsetModeNone = 3,
    PixelOffsetModeHalf = 4,
};

// SourceOver blends the source onto the target by its alpha; SourceCopy replaces the target's
// pixels, alpha included.
enum CompositingMode { CompositingModeSourceOver = 0, CompositingModeSourceCopy = 1 };

// Decides what is inside where outlines overlap. For two nested squares drawn in the same
// direction, Alternate leaves the inner one as a hole, while Winding fills it.
enum FillMode { FillModeAlternate = 0, FillModeWinding = 1 };

// Bits to be combined: Bold | Italic is 3, the same as BoldItalic, and Bold | Underline is 5. Font
// takes the style as INT so that such sums pass without a cast.
enum FontStyle {
    FontStyleRegular = 0,
    FontStyleBold = 1,
    FontStyleItalic = 2,
    FontStyleBoldItalic = 3,
    FontStyleUnderline = 4,
    FontStyleStrikeout = 8,
};

// Used for both directions: across the line through SetAlignment, and down the layout rectangle
// through SetLineAlignment, where Near means the top.
enum StringAlignment { StringAlignmentNear = 0, StringAlignmentCenter = 1, StringAlignmentFar = 2 };

enum StringTrimming {
    StringTrimmingNone = 0,
    StringTrimmingCharacter = 1,
    StringTrimmingWord = 2,
    StringTrimmingEllipsisCharacter = 3,
    StringTrimmingEllipsisWord = 4,
    StringTrimmingEllipsisPath = 5,
};

// Single bits to be joined with |; StringFormat takes and keeps the whole set as an INT.
enum StringFormatFlags {
    StringFormatFlagsDirectionRightToLeft = 0x00000001,
    StringFormatFlagsDirectionVertical = 0x00000002,
    StringFormatFlagsNoFitBlackBox = 0x00000004,
    StringFormatFlagsDisplayFormatControl = 0x00000020,
    StringFormatFlagsNoFontFallback = 0x00000400,
    StringFormatFlagsMeasureTrailingSpaces = 0x00000800,
    StringFormatFlagsNoWrap = 0x00001000,
    StringFormatFlagsLineLimit = 0x00002000,
    StringFormatFlagsNoClip = 0x00004000,
};

// The formats below are sums of parts: an index in the lowest byte, bits per pixel in the next,
// and these flags above. Being macros, they ignore the namespace, so they are written without
// Gdiplus::.
#define PixelFormatIndexed 0x00010000
#define PixelFormatGDI 0x00020000
#define PixelFormatAlpha 0x00040000
#define PixelFormatPAlpha 0x00080000
#define PixelFormatCanonical 0x00200000
// Undefined and DontCare are both 0, so code that receives the value cannot tell them apart.
#define PixelFormatUndefined 0
#define PixelFormatDontCare 0
// Works out as 8 + 0x1800 + 0x20000 = 0x21808; shifting right by 8 and masking with 0xFF gives
// back the 24 bits per pixel.
#define PixelFormat24bppRGB (8 | (24 << 8) | PixelFormatGDI)
// Has 32 bits per pixel but no alpha flag: the fourth byte is padding, so test PixelFormatAlpha
// rather than the depth to learn whether a format carries alpha.
#define PixelFormat32bppRGB (9 | (32 << 8) | PixelFormatGDI)
#define PixelFormat32bppARGB \
    (10 | (32 << 8) | PixelFormatAlpha | PixelFormatGDI | PixelFormatCanonical)
// Differs from the ARGB format by the PAlpha flag, which says that the colour bytes are already
// multiplied by alpha; half-transparent pure red is stored with red near 128, not 255.
#define PixelFormat32bppPARGB \
    (11 | (32 << 8) | PixelFormatAlpha | PixelFormatPAlpha | PixelFormatGDI)

enum ColorMatrixFlags {
    ColorMatrixFlagsDefault = 0,
    ColorMatrixFlagsSkipGrays = 1,
    ColorMatrixFlagsAltGray = 2,
};

enum ColorAdjustType {
    ColorAdjustTypeDefault = 0,
    ColorAdjustTypeBitmap = 1,
    ColorAdjustTypeBrush = 2,
    ColorAdjustTypePen = 3,
    ColorAdjustTypeText = 4,
    ColorAdjustTypeCount = 5,
    ColorAdjustTypeAny = 6,
};

// Colours are rows [r g b a 1] (0..1, straight alpha) multiplied by this matrix.
struct ColorMatrix {
    // The first index is the input channel, the second the output, and row 4 is added as a
    // constant. New red is r*m[0][0] + g*m[1][0] + b*m[2][0] + a*m[3][0] + m[4][0]. An identity
    // matrix with m[3][3] = 0.5 halves the opacity.
    REAL m[5][5];
};

// ---- codecs ----------------------------------------------------------------------------------

enum EncoderParameterValueType {
    EncoderParameterValueTypeByte = 1,
    EncoderParameterValueTypeASCII = 2,
    EncoderParameterValueTypeShort = 3,
    EncoderParameterValueTypeLong = 4,
    EncoderParameterValueTypeRational = 5,
    EncoderParameterValueTypeLongRange = 6,
    EncoderParameterValueTypeUndefined = 7,
    EncoderParameterValueTypeRationalRange = 8,
};

// Value points at the caller's own data, which must stay alive during the save. Type tells how to
// read it, and NumberOfValues counts items, not bytes. A JPEG quality is one item of type Long
// under the EncoderQuality GUID.
struct EncoderParameter {
    GUID Guid;
    ULONG NumberOfValues;
    ULONG Type;
    VOID* Value;
};

struct EncoderParameters {
    UINT Count;
    // Declared with one element but meant to run on past the struct. One parameter fits as it
    // stands; for n of them allocate sizeof(EncoderParameters) + (n - 1) *
    // sizeof(EncoderParameter) and set Count to n.
    EncoderParameter Parameter[1];
};

extern const GUID EncoderQuality;

enum ImageCodecFlags {
    ImageCodecFlagsEncoder = 0x00000001,
    ImageCodecFlagsDecoder = 0x00000002,
    ImageCodecFlagsSupportBitmap = 0x00000004,
    ImageCodecFlagsBuiltin = 0x00010000,
};

// Clsid names the encoder and is what Image::Save takes; FormatID names the picture format and
// will not do in its place.
struct ImageCodecInfo {
    CLSID Clsid;
    GUID FormatID;
    const WCHAR* CodecName;
    const WCHAR* DllName;
    const WCHAR* FormatDescription;
    const WCHAR* FilenameExtension;
    const WCHAR* MimeType;
    DWORD Flags;
    DWORD Version;
    DWORD SigCount;
    DWORD SigSize;
    // SigCount signatures of SigSize bytes lie one after another here, and SigMask runs in
    // parallel, marking which bits of the pattern count.
    const BYTE* SigPattern;
    const BYTE* SigMask;
};

// The encoders in GDI+'s order: BMP, JPEG, GIF, TIFF, PNG. Their strings live as long as the
// library, so the caller's buffer holds only the records. TIFF is listed but cannot be written.
Status WINAPI GetImageEncodersSize(UINT* numEncoders, UINT* size);
// Call GetImageEncodersSize first, allocate `size` bytes and pass both numbers on unchanged;
// `size` is in bytes, not records.
Status WINAPI GetImageEncoders(UINT numEncoders, UINT size, ImageCodecInfo* encoders);

// ---- objects ---------------------------------------------------------------------------------

class Graphics;
class GraphicsPath;

// Holds a single colour matrix, not a separate one for each ColorAdjustType. Graphics, a friend,
// can read it directly when the object is passed to DrawImage.
class ImageAttributes {
public:
    ImageAttributes() = default;
    // As with the other Clone methods in this header, the result is a new heap object that the
    // caller must delete.
    ImageAttributes* Clone() const { return new ImageAttributes(*this); }
    Status SetColorMatrix(const ColorMatrix* matrix,
                          ColorMatrixFlags flags = ColorMatrixFlagsDefault,
                          ColorAdjustType type = ColorAdjustTypeDefault);
    Status ClearColorMatrix(ColorAdjustType type = ColorAdjustTypeDefault);
    Status Reset(ColorAdjustType type = ColorAdjustTypeDefault);
    Status GetLastStatus() const { return Ok; }

private:
    friend class Graphics;
    // Needed because matrix_ starts as all zeros, which is not neutral: applied as it is, it would
    // turn a picture into transparent black.
    bool hasMatrix_ = false;
    ColorMatrix matrix_{};
};

// A picture in memory. Loaded whole (first frame of a GIF); pixels are kept premultiplied.
class Image {
public:
    explicit Image(const WCHAR* filename, BOOL useEmbeddedColorManagement = FALSE);
    static Image* FromFile(const WCHAR* filename, BOOL useEmbeddedColorManagement = FALSE);
    // Virtual because bitmaps are also held and deleted as Image pointers.
    virtual ~Image();
    Image(const Image&) = delete;
    Image& operator=(const Image&) = delete;

    virtual Image* Clone() const;
    // 0 x 0 for a picture that did not load.
    UINT GetWidth() const;
    UINT GetHeight() const;
    PixelFormat GetPixelFormat() const;
    Status GetLastStatus() const;
    Status GetBounds(RectF* bounds, Unit* unit) const;
    // The encoder is one of GetImageEncoders' class ids; JPEG honours EncoderQuality (0..100).
    Status Save(const WCHAR* filename, const CLSID* clsidEncoder,
                const EncoderParameters* params = nullptr);
    // Linux extension: the picture's own pixels as a new bitmap (premultiplied ARGB, as a
    // compatible bitmap holds them), without a copy; the image holds nothing afterwards. Null,
    // the image unchanged, when it holds no pixels or shares them.
    HBITMAP TakeBitmap();

protected:
    // Leaves an object with no surface whose status is already Ok, so the code that builds one
    // must go on to give it pixels or record a failure.
    Image() = default;
    // Since the reference passes to the image, the caller must not destroy `surface` afterwards
    // and needs a cairo reference of its own to go on using it.
    void Adopt(cairo_surface_t* surface, PixelFormat format);  // takes the reference
    // Gives `copy` its own pixels of this image (or this image's failure).
    void CopyInto(Image* copy) const;
    // Records the status and hands it back, so a method can end with `return SetStatus(...)`. It
    // is const, with lastStatus_ mutable, so const calls may write to the object too; do not share
    // one between threads without a lock.
    Status SetStatus(Status status) const { return lastStatus_ = status; }

    platform::gfx::SurfacePtr surface_;
    PixelFormat format_ = PixelFormatUndefined;
    mutable Status lastStatus_ = Ok;

    friend class Graphics;
};

class Bitmap : public Image {
public:
    explicit Bitmap(const WCHAR* filename, BOOL useEmbeddedColorManagement = FALSE);
    Bitmap(INT width, INT height, PixelFormat format = PixelFormat32bppARGB);
    Bitmap(INT width, INT height, Graphics* target);
    // A GDI bitmap copied as 32bppRGB: its alpha bytes are ignored, as GDI+ does. The palette
    // is accepted for the signature and unused.
    Bitmap(HBITMAP bitmap, HPALETTE palette);
    // Hides Image::FromFile so that a caller naming Bitmap gets a Bitmap pointer without a cast.
    static Bitmap* FromFile(const WCHAR* filename, BOOL useEmbeddedColorManagement = FALSE);
    static Bitmap* FromHBITMAP(HBITMAP bitmap, HPALETTE palette);

    Bitmap* Clone() const override;
    // A new GDI bitmap (owned by the caller) of the picture laid on `background`.
    Status GetHBITMAP(const Color& background, HBITMAP* result) const;
    Status GetPixel(INT x, INT y, Color* color) const;
    // The stored pixels are premultiplied, so low alpha keeps few colour steps: red 200 at alpha
    // 10 is stored as 8, and dividing the alpha out again gives 204. Do not expect such colours
    // back exactly.
    Status SetPixel(INT x, INT y, const Color& color);

private:
    // Private, so code outside the class must name a size or a source and cannot create a bitmap
    // without pixels by accident.
    Bitmap() = default;
};

class Brush {
public:
    virtual ~Brush() = default;
    virtual Brush* Clone() const = 0;
    Status GetLastStatus() const { return Ok; }

protected:
    friend class Graphics;
    friend class Pen;
    // Friendship is not inherited, so Graphics and Pen must make this call through a Brush; the
    // override in SolidBrush is closed to them. A new kind of brush must supply this and Clone.
    virtual void Apply(cairo_t* cr) const = 0;
};

class SolidBrush : public Brush {
public:
    explicit SolidBrush(const Color& color) : color_(color) {}
    Brush* Clone() const override { return new SolidBrush(color_); }
    Status GetColor(Color* color) const;
    Status SetColor(const Color& color);

protected:
    void Apply(cairo_t* cr) const override;

private:
    Color color_;
};

enum LineJoin { LineJoinMiter = 0, LineJoinBevel = 1, LineJoinRound = 2, LineJoinMiterClipped = 3 };

class Pen {
public:
    explicit Pen(const Color& color, REAL width = 1.0f) : color_(color), width_(width) {}
    // The pen has a colour and a width but no brush member, so the brush may be changed or deleted
    // afterwards without effect on the pen.
    Pen(const Brush* brush, REAL width = 1.0f);
    Pen* Clone() const { return new Pen(*this); }
    Status SetWidth(REAL width);
    REAL GetWidth() const { return width_; }
    Status SetColor(const Color& color);
    Status GetColor(Color* color) const;
    Status SetLineJoin(LineJoin join);
    LineJoin GetLineJoin() const { return join_; }
    Status GetLastStatus() const { return Ok; }

private:
    friend class Graphics;
    Color color_;
    REAL width_;
    LineJoin join_ = LineJoinMiter;
};

class FontFamily {
public:
    FontFamily() = default;
    // A face name the suite uses ("宋体", "Tahoma"); faces that are not installed map to the
    // fonts the rest of the layer draws them with.
    explicit FontFamily(const WCHAR* name, const void* fontCollection = nullptr);
    FontFamily* Clone() const { return new FontFamily(*this); }
    BOOL IsAvailable() const { return status_ == Ok; }
    // As a parameter, the array is just a pointer and its length is not checked: the caller must
    // provide room for 32 units, including the terminating zero.
    Status GetFamilyName(WCHAR name[32], LANGID language = LANG_NEUTRAL) const;
    Status GetLastStatus() const { return status_; }
    static const FontFamily* GenericSansSerif();

private:
    friend class Font;
    std::u16string name_;
    // A default-constructed family therefore reports itself unavailable until it is filled in, for
    // instance by Font::GetFamily.
    Status status_ = InvalidParameter;
};

class Font {
public:
    Font(const FontFamily* family, REAL emSize, INT style = FontStyleRegular,
         Unit unit = UnitPoint);
    Font(const WCHAR* familyName, REAL emSize, INT style = FontStyleRegular, Unit unit = UnitPoint,
         const void* fontCollection = nullptr);
    ~Font();
    // Written out because description_ is a unique_ptr, for which the compiler cannot generate a
    // copy. Clone depends on it, and a field added to Font must be copied here as well.
    Font(const Font& other);
    Font& operator=(const Font&) = delete;
    Font* Clone() const { return new Font(*this); }

    BOOL IsAvailable() const { return status_ == Ok; }
    REAL GetSize() const { return size_; }
    INT GetStyle() const { return style_; }
    Unit GetUnit() const { return unit_; }
    Status GetFamily(FontFamily* family) const;
    // Line spacing in pixels.
    REAL GetHeight(const Graphics* graphics) const;
    REAL GetHeight(REAL dpi) const;
    Status GetLastStatus() const { return status_; }

private:
    friend class Graphics;
    void Init(const FontFamily& family, REAL emSize, INT style, Unit unit);
    REAL EmPixels() const;

    FontFamily family_;
    // Counted in unit_, not in pixels: with the default UnitPoint, 12 means 16 pixels at the 96
    // dpi that Graphics reports.
    REAL size_ = 0;
    INT style_ = FontStyleRegular;
    Unit unit_ = UnitPoint;
    Status status_ = InvalidParameter;
    // The pointer is held as void so that users of this header need no pango headers. A unique_ptr
    // to void cannot use the default deleter, hence this one.
    struct DescriptionFree {
        void operator()(void* description) const;
    };
    std::unique_ptr<void, DescriptionFree> description_;  // PangoFontDescription
};

class StringFormat {
public:
    explicit StringFormat(INT formatFlags = 0, LANGID language = LANG_NEUTRAL)
        : flags_(formatFlags) {
        (void)language;
    }
    // Delegates to the copy constructor by dereferencing `format`, which must not be null. With
    // Clone, this is the way to get a changeable copy of the const generic formats.
    StringFormat(const StringFormat* format) : StringFormat(*format) {}
    StringFormat* Clone() const { return new StringFormat(*this); }
    // GenericDefault pads lines by a sixth of the em on each side, as GDI+ does;
    // GenericTypographic lays text out tight and unclipped.
    static const StringFormat* GenericDefault();
    static const StringFormat* GenericTypographic();

    // Replaces the whole set. To add one flag, pass GetFormatFlags() | flag, or the flags set
    // earlier are lost.
    Status SetFormatFlags(INT flags) {
        flags_ = flags;
        return Ok;
    }
    INT GetFormatFlags() const { return flags_; }
    Status SetAlignment(StringAlignment align) {
        align_ = align;
        return Ok;
    }
    StringAlignment GetAlignment() const { return align_; }
    Status SetLineAlignment(StringAlignment align) {
        lineAlign_ = align;
        return Ok;
    }
    StringAlignment GetLineAlignment() const { return lineAlign_; }
    Status SetTrimming(StringTrimming trimming) {
        trimming_ = trimming;
        return Ok;
    }
    StringTrimming GetTrimming() const { return trimming_; }
    Status GetLastStatus() const { return Ok; }

private:
    friend class Graphics;
    INT flags_ = 0;
    StringAlignment align_ = StringAlignmentNear;
    StringAlignment lineAlign_ = StringAlignmentNear;
    StringTrimming trimming_ = StringTrimmingCharacter;
    // Has no setter, so callers obtain a typographic format by copying one that already has it,
    // such as GenericTypographic.
    bool typographic_ = false;
};

// Records an outline as a list of steps instead of holding a cairo path, so it needs no drawing
// context, copies as plain values, and can be replayed on different contexts.
class GraphicsPath {
public:
    explicit GraphicsPath(FillMode fillMode = FillModeAlternate) : fillMode_(fillMode) {}
    GraphicsPath* Clone() const { return new GraphicsPath(*this); }

    Status AddLine(REAL x1, REAL y1, REAL x2, REAL y2);
    // Calls that mix INT and REAL arguments are ambiguous between the two overloads; cast them to
    // one type. The same holds for the paired overloads in Graphics.
    Status AddLine(INT x1, INT y1, INT x2, INT y2);
    Status AddLine(const PointF& a, const PointF& b) { return AddLine(a.X, a.Y, b.X, b.Y); }
    Status AddLines(const PointF* points, INT count);
    // Angles in degrees, clockwise from the x axis, measured on the ellipse (as GDI+ does).
    Status AddArc(REAL x, REAL y, REAL width, REAL height, REAL startAngle, REAL sweepAngle);
    Status AddArc(INT x, INT y, INT width, INT height, REAL startAngle, REAL sweepAngle);
    Status AddArc(const RectF& rect, REAL startAngle, REAL sweepAngle) {
        return AddArc(rect.X, rect.Y, rect.Width, rect.Height, startAngle, sweepAngle);
    }
    Status AddRectangle(const RectF& rect);
    Status AddRectangle(const Rect& rect);
    Status AddEllipse(REAL x, REAL y, REAL width, REAL height);
    Status AddPolygon(const PointF* points, INT count);
    // Ends the current figure without joining its ends, so the next segment starts apart from it;
    // CloseFigure draws the line back to the start.
    Status StartFigure();
    Status CloseFigure();
    Status CloseAllFigures();
    Status Reset();
    Status SetFillMode(FillMode mode) {
        fillMode_ = mode;
        return Ok;
    }
    FillMode GetFillMode() const { return fillMode_; }
    INT GetPointCount() const;
    Status GetBounds(RectF* bounds) const;
    Status GetLastStatus() const { return Ok; }

private:
    friend class Graphics;
    friend class Region;
    // Replays the outline into a cairo path, shifted by (dx, dy).
    void Trace(cairo_t* cr, double dx, double dy) const;

    enum class Op { Move, Line, Curve, Close };
    // Three points suit a cubic curve, which needs two control points and an end besides the
    // current point. A move or a line needs one, and a close none.
    struct Step {
        Op op;
        PointF p[3];
    };
    void LineOrMoveTo(REAL x, REAL y);

    std::vector<Step> steps_;
    // Keeps apart a segment that continues the current figure and one that must start with a move;
    // without that, separate figures would be joined by stray lines.
    bool figureOpen_ = false;
    FillMode fillMode_;
};

class Region {
public:
    Region();  // infinite, as in GDI+
    explicit Region(const RectF& rect);
    explicit Region(const Rect& rect);
    explicit Region(const GraphicsPath* path);
    Region* Clone() const { return new Region(*this); }
    Status MakeInfinite();
    Status MakeEmpty();
    BOOL IsInfinite(const Graphics* graphics) const;
    BOOL IsVisible(INT x, INT y, const Graphics* graphics = nullptr) const;
    // A new GDI region (owned by the caller) of the pixels whose centres the area covers;
    // null for an infinite region.
    HRGN GetHRGN(const Graphics* graphics) const;
    Status GetLastStatus() const { return status_; }

private:
    // Tells an infinite region from an empty one, as an empty path_ alone could mean either. Check
    // it before relying on path_.
    bool infinite_ = true;
    // Held by value, so a Region does not depend on the path it was built from, and Clone yields
    // an independent area.
    GraphicsPath path_;
    Status status_ = Ok;
};

typedef BOOL(CALLBACK* DrawImageAbort)(VOID* data);

// Draws either on a DC (hdc_) or on an image (own_). The modes set here are state of this object
// and affect the calls made after them.
class Graphics {
public:
    // Draws through the DC's own cairo context: its origin and clip apply; the DC must outlive
    // this object.
    explicit Graphics(HDC hdc);
    explicit Graphics(Image* image);
    // The caller must delete the result, and not just to free memory: it is the destructor that
    // leaves the DC's pixel bits in step with the drawing.
    static Graphics* FromHDC(HDC hdc) { return new Graphics(hdc); }
    static Graphics* FromImage(Image* image) { return new Graphics(image); }
    ~Graphics();  // a DC's pixel bits are in step with the drawing afterwards
    Graphics(const Graphics&) = delete;
    Graphics& operator=(const Graphics&) = delete;

    Status GetLastStatus() const { return lastStatus_; }
    HDC GetHDC();  // the DC of a DC-backed object; null for an image's
    VOID ReleaseHDC(HDC hdc);
    // A constant, whatever the screen or picture, so one point is 96 / 72 = 4/3 of a pixel.
    REAL GetDpiX() const { return 96; }
    REAL GetDpiY() const { return 96; }

    Status SetSmoothingMode(SmoothingMode mode);
    SmoothingMode GetSmoothingMode() const { return smoothing_; }
    Status SetTextRenderingHint(TextRenderingHint hint);
    TextRenderingHint GetTextRenderingHint() const { return textHint_; }
    Status SetInterpolationMode(InterpolationMode mode);
    InterpolationMode GetInterpolationMode() const { return interpolation_; }
    Status SetPixelOffsetMode(PixelOffsetMode mode);
    PixelOffsetMode GetPixelOffsetMode() const { return pixelOffset_; }
    Status SetCompositingMode(CompositingMode mode);
    CompositingMode GetCompositingMode() const { return compositing_; }

    Status Clear(const Color& color);

    Status DrawImage(Image* image, INT x, INT y);
    Status DrawImage(Image* image, REAL x, REAL y);
    Status DrawImage(Image* image, const Point& point) {
        return DrawImage(image, point.X, point.Y);
    }
    Status DrawImage(Image* image, const PointF& point) {
        return DrawImage(image, point.X, point.Y);
    }
    Status DrawImage(Image* image, INT x, INT y, INT width, INT height);
    Status DrawImage(Image* image, REAL x, REAL y, REAL width, REAL height);
    Status DrawImage(Image* image, const Rect& rect);
    Status DrawImage(Image* image, const RectF& rect);
    Status DrawImage(Image* image, INT x, INT y, INT srcx, INT srcy, INT srcwidth, INT srcheight,
                     Unit srcUnit);
    // Source and destination sizes may differ, in which case the picture is scaled. Leaving
    // `attributes` null draws it without a colour matrix.
    Status DrawImage(Image* image, const Rect& destRect, INT srcx, INT srcy, INT srcwidth,
                     INT srcheight, Unit srcUnit, const ImageAttributes* attributes = nullptr,
                     DrawImageAbort callback = nullptr, VOID* callbackData = nullptr);
    Status DrawImage(Image* image, const RectF& destRect, REAL srcx, REAL srcy, REAL srcwidth,
                     REAL srcheight, Unit srcUnit, const ImageAttributes* attributes = nullptr,
                     DrawImageAbort callback = nullptr, VOID* callbackData = nullptr);

    Status FillRectangle(const Brush* brush, INT x, INT y, INT width, INT height);
    Status FillRectangle(const Brush* brush, REAL x, REAL y, REAL width, REAL height);
    Status FillRectangle(const Brush* brush, const Rect& rect);
    Status FillRectangle(const Brush* brush, const RectF& rect);
    // The pen runs along the edges, so a 1-pixel pen on (0, 0, 10, 5) touches columns 0 to 10 and
    // rows 0 to 5, one more each way than the size suggests.
    Status DrawRectangle(const Pen* pen, INT x, INT y, INT width, INT height);
    Status DrawRectangle(const Pen* pen, REAL x, REAL y, REAL width, REAL height);
    Status DrawRectangle(const Pen* pen, const Rect& rect);
    Status DrawRectangle(const Pen* pen, const RectF& rect);
    Status FillEllipse(const Brush* brush, REAL x, REAL y, REAL width, REAL height);
    Status FillEllipse(const Brush* brush, INT x, INT y, INT width, INT height);
    Status FillEllipse(const Brush* brush, const RectF& rect);
    Status DrawEllipse(const Pen* pen, REAL x, REAL y, REAL width, REAL height);
    Status DrawEllipse(const Pen* pen, const RectF& rect);
    Status FillPolygon(const Brush* brush, const PointF* points, INT count,
                       FillMode fillMode = FillModeAlternate);
    Status FillPolygon(const Brush* brush, const Point* points, INT count,
                       FillMode fillMode = FillModeAlternate);
    Status DrawPolygon(const Pen* pen, const PointF* points, INT count);
    Status DrawPolygon(const Pen* pen, const Point* points, INT count);
    Status DrawLine(const Pen* pen, REAL x1, REAL y1, REAL x2, REAL y2);
    Status DrawLine(const Pen* pen, INT x1, INT y1, INT x2, INT y2);
    Status DrawLine(const Pen* pen, const PointF& a, const PointF& b);
    Status DrawLine(const Pen* pen, const Point& a, const Point& b);
    // Leaves the line open, while DrawPolygon joins the last point to the first.
    Status DrawLines(const Pen* pen, const PointF* points, INT count);
    Status DrawLines(const Pen* pen, const Point* points, INT count);
    // The overlap rule comes from the path's own fill mode, whereas FillPolygon takes it as an
    // argument.
    Status FillPath(const Brush* brush, const GraphicsPath* path);
    Status DrawPath(const Pen* pen, const GraphicsPath* path);

    // length -1: up to the terminating zero.
    Status DrawString(const WCHAR* string, INT length, const Font* font, const PointF& origin,
                      const Brush* brush);
    // The format comes before the brush, and the point gives a place but no size, so there is no
    // width at which to wrap.
    Status DrawString(const WCHAR* string, INT length, const Font* font, const PointF& origin,
                      const StringFormat* format, const Brush* brush);
    Status DrawString(const WCHAR* string, INT length, const Font* font, const RectF& layoutRect,
                      const StringFormat* format, const Brush* brush);
    // A layout rectangle of width or height 0 sets no limit in that direction.
    Status MeasureString(const WCHAR* string, INT length, const Font* font, const RectF& layoutRect,
                         const StringFormat* format, RectF* boundingBox,
                         INT* codepointsFitted = nullptr, INT* linesFilled = nullptr) const;
    Status MeasureString(const WCHAR* string, INT length, const Font* font, const RectF& layoutRect,
                         RectF* boundingBox) const;
    Status MeasureString(const WCHAR* string, INT length, const Font* font, const PointF& origin,
                         const StringFormat* format, RectF* boundingBox) const;
    Status MeasureString(const WCHAR* string, INT length, const Font* font, const PointF& origin,
                         RectF* boundingBox) const;
    Status MeasureString(const WCHAR* string, INT length, const Font* font,
                         const SizeF& layoutRectSize, const StringFormat* format, SizeF* size,
                         INT* codepointsFitted = nullptr, INT* linesFilled = nullptr) const;

private:
    class Scope;
    friend class Scope;
    friend class Region;
    cairo_t* Context() const;
    // Cairo puts whole coordinates on pixel edges, while shapes here have them on pixel centres. A
    // 1-pixel line at y = 3 must reach cairo at 3.5 to fill row 3; at 3 it would half cover rows 2
    // and 3.
    double VectorOffset() const;
    Status Shape(const Brush* brush, const Pen* pen, const std::function<void(cairo_t*)>& trace,
                 FillMode fill = FillModeAlternate);
    // One routine for drawing and measuring, told apart by `draw`, which lets measured and drawn
    // text share a layout. It is const because MeasureString is.
    Status Text(const WCHAR* string, INT length, const Font* font, const RectF& layout,
                const StringFormat* format, const Brush* brush, bool draw, RectF* box, INT* fitted,
                INT* lines) const;
    Status SetStatus(Status status) const { return lastStatus_ = status; }

    // A cairo context is reference-counted and must be released through cairo; the default deleter
    // would not even see a complete type here.
    struct ContextRelease {
        void operator()(cairo_t* cr) const;
    };
    // Null when drawing on an image. The DC is borrowed, not owned, so it is a plain handle with
    // no deleter.
    HDC hdc_ = nullptr;
    // A cairo context holds a reference to the surface it draws on, so let the Graphics go before
    // calling Image::TakeBitmap, which returns null while the pixels are shared.
    std::unique_ptr<cairo_t, ContextRelease> own_;  // drawing on an image
    // Edges stay jagged until a caller asks for an anti-aliasing mode.
    SmoothingMode smoothing_ = SmoothingModeNone;
    TextRenderingHint textHint_ = TextRenderingHintSystemDefault;
    InterpolationMode interpolation_ = InterpolationModeBilinear;
    PixelOffsetMode pixelOffset_ = PixelOffsetModeDefault;
    CompositingMode compositing_ = CompositingModeSourceOver;
    mutable Status lastStatus_ = Ok;
};

}  // namespace Gdiplus

PLATFORM_PUBLIC_END
