/*
 * Drawing layer of the player: the device-context operations the skinned
 * controls are written against, over QImage and QPainter.
 *
 * A bitmap is a QImage in Format_RGB32; a colour is a COLORREF 0x00BBGGRR.
 * A VvDC draws on one surface image. Logical coordinates map to surface
 * pixels through the window origin: surface = logical - origin.
 * Raster operations work on the 24 colour bits, so masks are RGB images whose
 * white pixels keep the destination under SRCAND.
 */
#ifndef VV_PLAYER_GDI_H
#define VV_PLAYER_GDI_H

#include "PlatformTypes.h"

#include <QFont>
#include <functional>
#include <QImage>
#include <QString>

class QPainter;

typedef DWORD COLORREF;

constexpr COLORREF RGB(int r, int g, int b)
{
    return static_cast<COLORREF>((r & 0xFF) | ((g & 0xFF) << 8) | ((b & 0xFF) << 16));
}
constexpr int GetRValue(COLORREF c) { return static_cast<int>(c & 0xFF); }
constexpr int GetGValue(COLORREF c) { return static_cast<int>((c >> 8) & 0xFF); }
constexpr int GetBValue(COLORREF c) { return static_cast<int>((c >> 16) & 0xFF); }

/* COLORREF <-> the pixel value of a Format_RGB32 image (opaque). */
inline QRgb ToQRgb(COLORREF c) { return qRgb(GetRValue(c), GetGValue(c), GetBValue(c)); }
inline COLORREF FromQRgb(QRgb p) { return RGB(qRed(p), qGreen(p), qBlue(p)); }

struct SIZE {
    LONG cx;
    LONG cy;
};

inline LONG RectWidth(const RECT &r) { return r.right - r.left; }
inline LONG RectHeight(const RECT &r) { return r.bottom - r.top; }
inline RECT MakeRect(LONG l, LONG t, LONG r, LONG b) { return RECT{l, t, r, b}; }
inline bool PtInRect(const RECT &r, POINT p) { return p.x >= r.left && p.x < r.right && p.y >= r.top && p.y < r.bottom; }

/* Raster operations of BitBlt and StretchBlt. */
constexpr DWORD SRCCOPY = 0x00CC0020;
constexpr DWORD SRCPAINT = 0x00EE0086;  /* dest OR source */
constexpr DWORD SRCAND = 0x008800C6;    /* dest AND source */

/* Background modes. */
constexpr int TRANSPARENT = 1;
constexpr int OPAQUE = 2;

/* DrawText formats. */
constexpr UINT DT_LEFT = 0x0;
constexpr UINT DT_CENTER = 0x1;
constexpr UINT DT_RIGHT = 0x2;
constexpr UINT DT_VCENTER = 0x4;
constexpr UINT DT_BOTTOM = 0x8;
constexpr UINT DT_WORDBREAK = 0x10;
constexpr UINT DT_SINGLELINE = 0x20;
constexpr UINT DT_EXPANDTABS = 0x40;
constexpr UINT DT_NOCLIP = 0x100;
constexpr UINT DT_CALCRECT = 0x400;
constexpr UINT DT_NOPREFIX = 0x800;
constexpr UINT DT_END_ELLIPSIS = 0x8000;
constexpr UINT DT_WORD_ELLIPSIS = 0x40000;

/* System colours: the classic defaults, so controls look the same everywhere. */
enum SysColor {
    COLOR_WINDOW = 5,
    COLOR_MENU = 4,
    COLOR_BTNFACE = 15,
    COLOR_BTNSHADOW = 16,
    COLOR_BTNHIGHLIGHT = 20,
};
COLORREF GetSysColor(int index);

/* Font weights. */
constexpr int FW_DONTCARE = 0;
constexpr int FW_NORMAL = 400;

/*
 * A logical font. height < 0: character height in pixels; height > 0: cell
 * height (character height plus internal leading); 0: the default size.
 */
struct VvLogFont {
    LONG height = 0;
    LONG weight = FW_NORMAL;
    bool italic = false;
    QString face;
};

/* A point font as CreatePointFontIndirect makes it: size in tenths of a point, 96 dpi. */
VvLogFont MakePointFont(int pointTenths, int weight, const QString &face);
/* The system menu font: 9 points in the UI face. */
VvLogFont GetMenuFont();
/* The Qt font for a logical font; named faces map to the installed stand-ins. */
QFont ToQFont(const VvLogFont &font);
/* The installed family that stands in for a face name (the name itself when none). */
QString MapFaceName(const QString &face);

/* Pens and brushes. */
constexpr int PS_SOLID = 0;
constexpr int PS_NULL = 5;
struct VvPen {
    int style = PS_SOLID;
    int width = 1;
    COLORREF color = 0;
};
struct VvBrush {
    enum Kind { Null, Solid, Pattern };
    Kind kind = Solid;
    COLORREF color = 0xFFFFFF;
    QImage pattern; /* Pattern: tiled from the brush origin */
    static VvBrush MakeNull() { return VvBrush{Null, 0, QImage()}; }
    static VvBrush MakeSolid(COLORREF c) { return VvBrush{Solid, c, QImage()}; }
    static VvBrush MakePattern(const QImage &img) { return VvBrush{Pattern, 0, img}; }
};

/* A new bitmap of the given size, black like a fresh compatible bitmap; null when w or h <= 0. */
QImage CreateBitmap(int width, int height);
/* The same image as an opaque RGB32 bitmap (alpha dropped). */
QImage ToBitmap(const QImage &img);

class VvDC {
public:
    explicit VvDC(QImage &surface);
    VvDC(const VvDC &) = delete;
    VvDC &operator=(const VvDC &) = delete;

    QImage &Surface() { return *m_surface; }
    const QImage &Surface() const { return *m_surface; }

    POINT SetWindowOrg(int x, int y);
    POINT GetWindowOrg() const { return m_org; }
    /* Clip box in logical coordinates: the clip rectangle when one is set, else the whole surface. */
    RECT GetClipBox() const;
    void SetClipRect(const RECT &logical);
    void ClearClipRect() { m_hasClip = false; }

    bool IsPrinting() const { return m_printing; }
    void SetPrinting(bool printing) { m_printing = printing; }

    COLORREF SetTextColor(COLORREF c);
    COLORREF GetTextColor() const { return m_textColor; }
    COLORREF SetBkColor(COLORREF c);
    COLORREF GetBkColor() const { return m_bkColor; }
    int SetBkMode(int mode);
    int GetBkMode() const { return m_bkMode; }
    VvLogFont SelectFont(const VvLogFont &font);
    const VvLogFont &GetFont() const { return m_font; }
    VvPen SelectPen(const VvPen &pen);
    VvBrush SelectBrush(const VvBrush &brush);
    POINT SetBrushOrg(int x, int y);

    void FillSolidRect(const RECT &r, COLORREF c);
    void FillSolidRect(int x, int y, int cx, int cy, COLORREF c) { FillSolidRect(RECT{x, y, x + cx, y + cy}, c); }
    /* Fills with a brush; pattern brushes tile from the brush origin (surface pixels). */
    void FillRect(const RECT &r, const VvBrush &brush);
    /* One-pixel frame: top and left edges in tl, bottom and right edges in br. */
    void Draw3dRect(int x, int y, int cx, int cy, COLORREF tl, COLORREF br);
    void Draw3dRect(const RECT &r, COLORREF tl, COLORREF br) { Draw3dRect(r.left, r.top, RectWidth(r), RectHeight(r), tl, br); }

    bool BitBlt(int x, int y, int w, int h, const QImage &src, int sx, int sy, DWORD rop);
    /* Source coordinates are logical coordinates of the source DC. */
    bool BitBlt(int x, int y, int w, int h, const VvDC &src, int sx, int sy, DWORD rop);
    /* Nearest-pixel stretch (colour-on-colour mode). */
    bool StretchBlt(int x, int y, int w, int h, const QImage &src, int sx, int sy, int sw, int sh, DWORD rop);
    /* Blends a source with a constant alpha (0-255), and its own alpha when perPixelAlpha is set. */
    bool AlphaBlend(int x, int y, int w, int h, const QImage &src, int sx, int sy, int sw, int sh,
                    BYTE constantAlpha, bool perPixelAlpha);

    /* Draws text as DrawText does; returns the text height. With DT_CALCRECT, r becomes the text's extent. */
    int DrawText(const QString &text, RECT &r, UINT format);
    SIZE GetTextExtent(const QString &text) const;

    void MoveTo(int x, int y) { m_pos = POINT{x, y}; }
    void LineTo(int x, int y);
    /* Outlined with the pen, filled with the brush; right and bottom are exclusive. */
    void Rectangle(const RECT &r);
    void Ellipse(const RECT &r);

    COLORREF GetPixel(int x, int y) const;
    void SetPixel(int x, int y, COLORREF c);

private:
    QRect SurfaceRect(const RECT &logical) const;
    QRect VisibleSurface() const;
    void RunPainter(const std::function<void(QPainter &)> &draw);

    QImage *m_surface;
    POINT m_org{0, 0};
    bool m_hasClip = false;
    RECT m_clip{0, 0, 0, 0};
    bool m_printing = false;
    COLORREF m_textColor = 0;
    COLORREF m_bkColor = 0xFFFFFF;
    int m_bkMode = OPAQUE;
    VvLogFont m_font;
    VvPen m_pen;
    VvBrush m_brush;
    POINT m_brushOrg{0, 0};
    POINT m_pos{0, 0};
};

#endif /* VV_PLAYER_GDI_H */
