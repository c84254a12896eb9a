/*
 * Implements device-context drawing on a QImage, together with the fonts, system colours and
 * bitmaps it needs. Fills, blits and blends write scanlines directly, after cutting their target
 * down to the visible part of the surface; text, lines and outlines go through a QPainter that
 * RunPainter sets up with the same origin and clip. Callers pass logical coordinates, and the
 * window origin is subtracted on the way to the surface. Selected pens, brushes, fonts and colours
 * stay in the context until replaced.
 */
#include "VvGdi.h"

#include <QFontMetrics>
#include <QPainter>

#include <algorithm>
#include <array>
#include <utility>

namespace {

// MapFaceName decodes face as UTF-8 and family as Latin-1, so new entries must keep to those
// encodings.
struct FaceStandIn {
    const char *face;
    const char *family;
};

/* Faces the player names, and the Debian fonts installed in their place. */
const std::array<FaceStandIn, 8> kFaceStandIns{{
    {"\xE5\xBE\xAE\xE8\xBD\xAF\xE9\x9B\x85\xE9\xBB\x91", "WenQuanYi Micro Hei"}, /* YaHei */
    {"Microsoft YaHei", "WenQuanYi Micro Hei"},
    {"\xE5\xAE\x8B\xE4\xBD\x93", "WenQuanYi Micro Hei"}, /* SimSun */
    {"SimSun", "WenQuanYi Micro Hei"},
    {"MS Sans Serif", "Liberation Sans"},
    {"Arial", "Liberation Sans"},
    {"Times New Roman", "Liberation Serif"},
    {"Courier New", "Liberation Mono"},
}};

constexpr int kScreenDpi = 96;
constexpr int kDefaultPixelSize = 12;

// Combines one pixel and forces the top byte to 0xFF, so the surface stays opaque. With d =
// 0x123456 and s = 0xFF0000, SRCAND gives 0x120000 and SRCPAINT gives 0xFF3456. The default case
// is a plain copy; the blits reject unknown operations through KnownRop before they get here.
QRgb RopPixel(QRgb d, QRgb s, DWORD rop)
{
    switch (rop) {
    case SRCAND:
        return (d & s) | 0xFF000000u;
    case SRCPAINT:
        return (d | s) | 0xFF000000u;
    default:
        return s | 0xFF000000u;
    }
}

bool KnownRop(DWORD rop) { return rop == SRCCOPY || rop == SRCAND || rop == SRCPAINT; }

// An image already in RGB32 is returned as it is, sharing its pixels, so only other formats cost a
// conversion.
QImage AsRgb32(const QImage &img)
{
    return img.format() == QImage::Format_RGB32 ? img : img.convertToFormat(QImage::Format_RGB32);
}

} // namespace

COLORREF GetSysColor(int index)
{
    switch (index) {
    case COLOR_BTNFACE:
    case COLOR_MENU:
        return RGB(240, 240, 240);
    case COLOR_BTNSHADOW:
        return RGB(160, 160, 160);
    case COLOR_BTNHIGHLIGHT:
    case COLOR_WINDOW:
        return RGB(255, 255, 255);
    // An index not listed gives black.
    default:
        return 0;
    }
}

// Compares the whole name, ignoring case; the first match wins.
QString MapFaceName(const QString &face)
{
    for (const FaceStandIn &s : kFaceStandIns) {
        if (face.compare(QString::fromUtf8(s.face), Qt::CaseInsensitive) == 0)
            return QString::fromLatin1(s.family);
    }
    return face;
}

// For 90 tenths of a point: (96 * 90 + 360) / 720 = 9000 / 720, which truncates to 12, so height
// is -12. The sign of pointTenths is ignored.
VvLogFont MakePointFont(int pointTenths, int weight, const QString &face)
{
    VvLogFont f;
    /* Rounded like MulDiv(dpi, tenths, 720); negative: a character height. */
    f.height = -((kScreenDpi * std::abs(pointTenths) + 360) / 720);
    f.weight = weight;
    f.face = face;
    return f;
}

VvLogFont GetMenuFont()
{
    // Uses the table's first entry, so reordering kFaceStandIns can change the menu font.
    return MakePointFont(90, FW_NORMAL, QString::fromUtf8(kFaceStandIns[0].face));
}

QFont ToQFont(const VvLogFont &f)
{
    QFont q;
    QStringList families;
    if (!f.face.isEmpty())
        families << MapFaceName(f.face);
    // These families follow the requested one, so Qt can fall back on them when it is missing or
    // lacks a character.
    families << QStringLiteral("WenQuanYi Micro Hei") << QStringLiteral("Liberation Sans");
    q.setFamilies(families);
    q.setItalic(f.italic);
    // Zero (FW_DONTCARE) and negative weights become normal; the others are held to 1-1000, the
    // range Qt accepts.
    const int weight = f.weight <= 0 ? FW_NORMAL : std::clamp<int>(f.weight, 1, 1000);
    q.setWeight(static_cast<QFont::Weight>(weight));
    if (f.height < 0) {
        q.setPixelSize(-f.height);
    } else if (f.height > 0) {
        /* A cell height: scale the em size so that ascent + descent matches it. */
        q.setPixelSize(f.height);
        // The requested height is first tried as the em size and the resulting cell measured. If
        // 16 gives a cell of 19, the em size becomes (256 + 9) / 19 = 13.
        const int cell = QFontMetrics(q).height();
        if (cell > 0)
            q.setPixelSize(std::max(1, (f.height * f.height + cell / 2) / cell));
    } else {
        q.setPixelSize(kDefaultPixelSize);
    }
    return q;
}

QImage CreateBitmap(int width, int height)
{
    if (width <= 0 || height <= 0)
        return QImage();
    QImage img(width, height, QImage::Format_RGB32);
    if (!img.isNull())
        img.fill(qRgb(0, 0, 0));
    return img;
}

QImage ToBitmap(const QImage &img)
{
    if (img.isNull())
        return QImage();
    return AsRgb32(img);
}

// Only the address is kept, so the surface must outlive the context.
VvDC::VvDC(QImage &surface) : m_surface(&surface) {}

POINT VvDC::SetWindowOrg(int x, int y)
{
    return std::exchange(m_org, POINT{x, y});
}

// With the origin at (10, 20), a 100 x 50 surface spans (10, 20, 110, 70) in logical coordinates.
// A clip of (0, 0, 50, 50) reduces that to (10, 20, 50, 50).
RECT VvDC::GetClipBox() const
{
    const RECT whole{m_org.x, m_org.y, m_org.x + m_surface->width(), m_org.y + m_surface->height()};
    if (!m_hasClip)
        return whole;
    return RECT{std::max(whole.left, m_clip.left), std::max(whole.top, m_clip.top),
                std::min(whole.right, m_clip.right), std::min(whole.bottom, m_clip.bottom)};
}

void VvDC::SetClipRect(const RECT &logical)
{
    m_hasClip = true;
    // Stored in logical coordinates, so a later SetWindowOrg shifts where the clip falls on the
    // surface.
    m_clip = logical;
}

// These setters return the previous value, so a caller can put it back when done.
COLORREF VvDC::SetTextColor(COLORREF c) { return std::exchange(m_textColor, c); }
COLORREF VvDC::SetBkColor(COLORREF c) { return std::exchange(m_bkColor, c); }
int VvDC::SetBkMode(int mode) { return std::exchange(m_bkMode, mode); }
VvLogFont VvDC::SelectFont(const VvLogFont &font) { return std::exchange(m_font, font); }
VvPen VvDC::SelectPen(const VvPen &pen) { return std::exchange(m_pen, pen); }
VvBrush VvDC::SelectBrush(const VvBrush &brush) { return std::exchange(m_brush, brush); }
POINT VvDC::SetBrushOrg(int x, int y) { return std::exchange(m_brushOrg, POINT{x, y}); }

// RECT's right and bottom are exclusive, while QRect's right() and bottom() are inclusive. With
// the origin at (10, 20), (15, 25, 25, 30) becomes a 10 x 5 rectangle at (5, 5) whose right() is
// 14.
QRect VvDC::SurfaceRect(const RECT &r) const
{
    return QRect(r.left - m_org.x, r.top - m_org.y, r.right - r.left, r.bottom - r.top);
}

// The scanline loops index pixels with no bounds check of their own and rely on this intersection
// to stay inside the surface.
QRect VvDC::VisibleSurface() const
{
    return SurfaceRect(GetClipBox()).intersected(m_surface->rect());
}

void VvDC::FillSolidRect(const RECT &r, COLORREF c)
{
    const QRect area = SurfaceRect(r).intersected(VisibleSurface());
    const QRgb px = ToQRgb(c);
    // An empty intersection has bottom() below top(), so the loop does not run.
    for (int y = area.top(); y <= area.bottom(); ++y) {
        QRgb *line = reinterpret_cast<QRgb *>(m_surface->scanLine(y));
        std::fill(line + area.left(), line + area.left() + area.width(), px);
    }
}

void VvDC::FillRect(const RECT &r, const VvBrush &brush)
{
    if (brush.kind == VvBrush::Null)
        return;
    if (brush.kind == VvBrush::Solid) {
        FillSolidRect(r, brush.color);
        return;
    }
    const QImage pat = AsRgb32(brush.pattern);
    if (pat.isNull())
        return;
    const QRect area = SurfaceRect(r).intersected(VisibleSurface());
    const int pw = pat.width();
    const int ph = pat.height();
    for (int y = area.top(); y <= area.bottom(); ++y) {
        QRgb *line = reinterpret_cast<QRgb *>(m_surface->scanLine(y));
        // The remainder of a negative number is negative in C++, so ph is added and the remainder
        // taken again. With y = 2, origin 5 and ph = 8: -3, then 5, then row 5. Columns work the
        // same way.
        const int py = ((y - m_brushOrg.y) % ph + ph) % ph;
        const QRgb *src = reinterpret_cast<const QRgb *>(pat.constScanLine(py));
        for (int x = area.left(); x <= area.right(); ++x)
            line[x] = src[((x - m_brushOrg.x) % pw + pw) % pw] | 0xFF000000u;
    }
}

// The top and left edges stop one pixel short, so the top right and bottom left corners take br.
// For a 10 x 5 frame at (0, 0), the top covers x 0-8 and the right edge is column 9.
void VvDC::Draw3dRect(int x, int y, int cx, int cy, COLORREF tl, COLORREF br)
{
    FillSolidRect(x, y, cx - 1, 1, tl);
    FillSolidRect(x, y, 1, cy - 1, tl);
    FillSolidRect(x + cx - 1, y, 1, cy, br);
    FillSolidRect(x, y + cy - 1, cx, 1, br);
}

// False means the arguments were refused; a blit that is clipped away entirely still returns true.
bool VvDC::BitBlt(int x, int y, int w, int h, const QImage &srcImage, int sx, int sy, DWORD rop)
{
    if (srcImage.isNull() || !KnownRop(rop) || w <= 0 || h <= 0)
        return false;
    const QImage src = AsRgb32(srcImage);
    /* Destination in surface pixels, limited by the visible area and by the source's extent. */
    const QRect dst = SurfaceRect(RECT{x, y, x + w, y + h});
    // The part of the source that exists, moved to where it lands. With a source 10 wide, sx = 4,
    // w = 20 and a destination starting at 50, source columns 4-9 land on 50-55 and the rest of
    // the destination is left alone.
    const QRect srcInDst = QRect(sx, sy, w, h).intersected(src.rect()).translated(dst.left() - sx, dst.top() - sy);
    const QRect area = dst.intersected(VisibleSurface()).intersected(srcInDst);
    for (int dy = area.top(); dy <= area.bottom(); ++dy) {
        QRgb *d = reinterpret_cast<QRgb *>(m_surface->scanLine(dy));
        const QRgb *s = reinterpret_cast<const QRgb *>(src.constScanLine(sy + dy - dst.top()));
        for (int dx = area.left(); dx <= area.right(); ++dx)
            d[dx] = RopPixel(d[dx], s[sx + dx - dst.left()], rop);
    }
    return true;
}

bool VvDC::BitBlt(int x, int y, int w, int h, const VvDC &src, int sx, int sy, DWORD rop)
{
    if (&src == this) {
        // The source is copied first, so an overlapping move reads the pixels as they were before
        // the blit.
        const QImage copy = m_surface->copy();
        // The image overload expects source positions in surface pixels, so the source's origin is
        // taken off here.
        return BitBlt(x, y, w, h, copy, sx - m_org.x, sy - m_org.y, rop);
    }
    return BitBlt(x, y, w, h, *src.m_surface, sx - src.m_org.x, sy - src.m_org.y, rop);
}

bool VvDC::StretchBlt(int x, int y, int w, int h, const QImage &srcImage, int sx, int sy, int sw, int sh, DWORD rop)
{
    if (srcImage.isNull() || !KnownRop(rop) || w <= 0 || h <= 0 || sw <= 0 || sh <= 0)
        return false;
    const QImage src = AsRgb32(srcImage);
    const QRect dst = SurfaceRect(RECT{x, y, x + w, y + h});
    const QRect area = dst.intersected(VisibleSurface());
    for (int dy = area.top(); dy <= area.bottom(); ++dy) {
        // Multiplied in 64 bits so that large sizes do not overflow, then truncated. Shrinking 8
        // rows to 4 picks rows 0, 2, 4 and 6. Measuring from dst.top() and not area.top() keeps
        // the scale the same when the top is clipped.
        const int srcY = sy + static_cast<int>(static_cast<int64_t>(dy - dst.top()) * sh / h);
        // Rows that map outside the source leave the destination unchanged.
        if (srcY < 0 || srcY >= src.height())
            continue;
        QRgb *d = reinterpret_cast<QRgb *>(m_surface->scanLine(dy));
        const QRgb *s = reinterpret_cast<const QRgb *>(src.constScanLine(srcY));
        for (int dx = area.left(); dx <= area.right(); ++dx) {
            const int srcX = sx + static_cast<int>(static_cast<int64_t>(dx - dst.left()) * sw / w);
            if (srcX < 0 || srcX >= src.width())
                continue;
            d[dx] = RopPixel(d[dx], s[srcX], rop);
        }
    }
    return true;
}

bool VvDC::AlphaBlend(int x, int y, int w, int h, const QImage &srcImage, int sx, int sy, int sw, int sh,
                      BYTE constantAlpha, bool perPixelAlpha)
{
    if (srcImage.isNull() || w <= 0 || h <= 0 || sw <= 0 || sh <= 0)
        return false;
    // Premultiplied colours already contain the pixel's own alpha, so mix scales them by the
    // constant alpha alone.
    const QImage src = perPixelAlpha ? srcImage.convertToFormat(QImage::Format_ARGB32_Premultiplied)
                                     : AsRgb32(srcImage);
    const QRect dst = SurfaceRect(RECT{x, y, x + w, y + h});
    const QRect area = dst.intersected(VisibleSurface());
    const int ca = constantAlpha;
    for (int dy = area.top(); dy <= area.bottom(); ++dy) {
        const int srcY = sy + static_cast<int>(static_cast<int64_t>(dy - dst.top()) * sh / h);
        if (srcY < 0 || srcY >= src.height())
            continue;
        QRgb *d = reinterpret_cast<QRgb *>(m_surface->scanLine(dy));
        const QRgb *s = reinterpret_cast<const QRgb *>(src.constScanLine(srcY));
        for (int dx = area.left(); dx <= area.right(); ++dx) {
            const int srcX = sx + static_cast<int>(static_cast<int64_t>(dx - dst.left()) * sw / w);
            if (srcX < 0 || srcX >= src.width())
                continue;
            const QRgb sp = s[srcX];
            // The share of the destination that gets covered. For alpha 128, constant 255,
            // premultiplied red 100 and destination red 200: 100 + 200 * 127 / 255 = 199. A
            // constant alpha of 0 leaves the destination colour as it was.
            const int sa = perPixelAlpha ? qAlpha(sp) * ca / 255 : ca;
            auto mix = [&](int sc, int dc) { return std::min(255, sc * ca / 255 + dc * (255 - sa) / 255); };
            d[dx] = qRgb(mix(qRed(sp), qRed(d[dx])), mix(qGreen(sp), qGreen(d[dx])), mix(qBlue(sp), qBlue(d[dx])));
        }
    }
    return true;
}

// Runs a drawing callback in logical coordinates. The translation comes before the clip because
// GetClipBox is logical too. The painter ends on return, before any later direct access to the
// scanlines.
void VvDC::RunPainter(const std::function<void(QPainter &)> &draw)
{
    if (m_surface->isNull())
        return;
    QPainter p(m_surface);
    p.setRenderHint(QPainter::Antialiasing, false);
    p.translate(-m_org.x, -m_org.y);
    const RECT clip = GetClipBox();
    p.setClipRect(QRect(clip.left, clip.top, clip.right - clip.left, clip.bottom - clip.top));
    draw(p);
}

// Measures the text as one line; the height is the font's, whatever the text.
SIZE VvDC::GetTextExtent(const QString &text) const
{
    const QFontMetrics fm(ToQFont(m_font));
    return SIZE{fm.horizontalAdvance(text), fm.height()};
}

int VvDC::DrawText(const QString &text, RECT &r, UINT format)
{
    const QFont font = ToQFont(m_font);
    const QFontMetrics fm(font);
    int flags = 0;
    if (format & DT_CENTER)
        flags |= Qt::AlignHCenter;
    else if (format & DT_RIGHT)
        flags |= Qt::AlignRight;
    else
        flags |= Qt::AlignLeft;
    // Vertical centring and bottom alignment count only for single-line text; several lines start
    // at the top.
    const bool single = (format & DT_SINGLELINE) != 0;
    if (single && (format & DT_VCENTER))
        flags |= Qt::AlignVCenter;
    else if (single && (format & DT_BOTTOM))
        flags |= Qt::AlignBottom;
    else
        flags |= Qt::AlignTop;
    if (single)
        flags |= Qt::TextSingleLine;
    else if (format & DT_WORDBREAK)
        flags |= Qt::TextWordWrap;
    if (format & DT_EXPANDTABS)
        flags |= Qt::TextExpandTabs;
    // Without DT_NOPREFIX an ampersand underlines the next character and is not itself shown.
    if (!(format & DT_NOPREFIX))
        flags |= Qt::TextShowMnemonic;

    QString shown = text;
    const int width = r.right - r.left;
    // Shortened before measuring, so DT_CALCRECT reports the size of the text with its ellipsis.
    if ((format & (DT_WORD_ELLIPSIS | DT_END_ELLIPSIS)) && fm.horizontalAdvance(shown) > width)
        shown = fm.elidedText(shown, Qt::ElideRight, std::max(0, width), flags);

    const QRect box(r.left, r.top, width, r.bottom - r.top);
    // Measures without drawing and keeps the left and top edges. Wrapped text is measured in a box
    // 1 << 20 pixels high, so the height of r does not limit the result.
    if (format & DT_CALCRECT) {
        const QRect need = single ? QRect(r.left, r.top, fm.horizontalAdvance(shown), fm.height())
                                  : fm.boundingRect(QRect(r.left, r.top, std::max(1, width), 1 << 20),
                                                    flags & ~(Qt::AlignVertical_Mask | Qt::AlignHorizontal_Mask),
                                                    shown);
        r.right = r.left + need.width();
        r.bottom = r.top + need.height();
        return need.height();
    }
    QRect used;
    RunPainter([&](QPainter &p) {
        // Intersected with the clip from RunPainter, so text stays inside the context's clip as
        // well as its box.
        if (!(format & DT_NOCLIP))
            p.setClipRect(box, Qt::IntersectClip);
        p.setFont(font);
        used = p.boundingRect(box, flags, shown);
        // The background covers just the text's bounds, not the whole box, and must be painted
        // before the text.
        if (m_bkMode == OPAQUE)
            p.fillRect(used, QColor(ToQRgb(m_bkColor)));
        p.setPen(QColor(ToQRgb(m_textColor)));
        p.drawText(box, flags, shown);
    });
    // Stays 0 when the surface is null, since RunPainter then skips the callback.
    return used.height();
}

void VvDC::LineTo(int x, int y)
{
    if (m_pen.style != PS_NULL) {
        const POINT from = m_pos;
        RunPainter([&](QPainter &p) {
            p.setPen(QPen(QColor(ToQRgb(m_pen.color)), std::max(1, m_pen.width)));
            p.drawLine(from.x, from.y, x, y);
        });
    }
    // The position moves even with a null pen, so the next LineTo starts from here.
    m_pos = POINT{x, y};
}

void VvDC::Rectangle(const RECT &r)
{
    if (m_brush.kind != VvBrush::Null) {
        // A pen leaves a one-pixel border for the outline: for (0, 0, 10, 10) the fill covers 1-8.
        // Without a pen it covers 0-9.
        const int inset = m_pen.style == PS_NULL ? 0 : 1;
        FillRect(RECT{r.left + inset, r.top + inset, r.right - inset, r.bottom - inset}, m_brush);
    }
    if (m_pen.style == PS_NULL)
        return;
    RunPainter([&](QPainter &p) {
        p.setPen(QPen(QColor(ToQRgb(m_pen.color)), std::max(1, m_pen.width)));
        p.setBrush(Qt::NoBrush);
        // QPainter's outline extends one pixel past the given width and height, so one is
        // subtracted: a 10 x 10 rectangle passes 9 and reaches pixel 9, inside the exclusive edge.
        p.drawRect(QRect(r.left, r.top, r.right - r.left - 1, r.bottom - r.top - 1));
    });
}

void VvDC::Ellipse(const RECT &r)
{
    RunPainter([&](QPainter &p) {
        if (m_pen.style == PS_NULL)
            p.setPen(Qt::NoPen);
        else
            p.setPen(QPen(QColor(ToQRgb(m_pen.color)), std::max(1, m_pen.width)));
        if (m_brush.kind == VvBrush::Solid)
            p.setBrush(QColor(ToQRgb(m_brush.color)));
        else
            p.setBrush(Qt::NoBrush);
        // One less in each direction for the same reason as in Rectangle.
        p.drawEllipse(QRect(r.left, r.top, r.right - r.left - 1, r.bottom - r.top - 1));
    });
}

// Reads anywhere on the surface, even outside the clip rectangle, whereas SetPixel writes only
// within it.
COLORREF VvDC::GetPixel(int x, int y) const
{
    const int px = x - m_org.x;
    const int py = y - m_org.y;
    if (!m_surface->rect().contains(px, py))
        return 0xFFFFFFFFu; /* CLR_INVALID */
    return FromQRgb(m_surface->pixel(px, py));
}

void VvDC::SetPixel(int x, int y, COLORREF c)
{
    const QRect vis = VisibleSurface();
    const int px = x - m_org.x;
    const int py = y - m_org.y;
    if (vis.contains(px, py))
        m_surface->setPixel(px, py, ToQRgb(c));
}
