/*
 * Draws a single catalogue image from its numbers alone, with no source artwork. Paint makes a
 * transparent canvas, chooses a painting routine by the image's art, and runs Harden over the
 * finished pixels. Buttons take a colour set from their state and then a glyph, bands take a fill
 * and edge lines, and the remaining pieces are handled by PaintPiece. The small helpers Fill,
 * Poly, Arrow and Frame share one QPainter, and some of them change its pen and brush, so code
 * that draws an outline or curve sets both first.
 */
#include "SkinPainter.h"

#include <QPainter>
#include <QPainterPath>
#include <QPolygon>

#include <algorithm>
#include <cmath>

namespace skingen {
namespace {

constexpr unsigned kKey = 0x2F2F2F;      /* the main window's colour key */
// One step lighter than the key in each channel. Harden writes it in place of the key, so an
// opaque pixel keeps almost the same look without matching the key.
constexpr unsigned kKeyStandIn = 0x303030;
constexpr unsigned kAccent = 0x2E75B6;
constexpr unsigned kAccentDark = 0x1F4E79;
constexpr unsigned kEdgeLight = 0x3C3C3C;
// Equal to the catalogue's transport band colour. Change both together, or the slider channels
// show as rectangles on the band.
constexpr unsigned kBand = 0x262626;

// Splits 0xRRGGBB into channels; the result is fully opaque, so these constants carry no alpha.
QColor C(unsigned rgb) { return QColor::fromRgb((rgb >> 16) & 0xFF, (rgb >> 8) & 0xFF, rgb & 0xFF); }

// The colour functions fill this by position, so the order of the fields matters.
struct FaceColours {
    unsigned face;
    unsigned border;
    unsigned glyph;
};

// Normal shares the default branch, so an unexpected state gets the resting look.
FaceColours ButtonColours(State s)
{
    switch (s) {
    case State::Hover:
        return {0x4A4A4A, 0x7A7A7A, 0xFFFFFF};
    case State::Pressed:
        return {kAccentDark, kAccent, 0xFFFFFF};
    case State::Disabled:
        return {0x333333, 0x3D3D3D, 0x666666};
    case State::Normal:
    default:
        return {0x3A3A3A, 0x555555, 0xC8C8C8};
    }
}

// Disabled has no case of its own and looks like Normal. The border repeats the face because these
// buttons are painted flat and PaintButton then skips the border.
FaceColours WindowButtonColours(State s, bool close)
{
    switch (s) {
    case State::Hover:
        return {close ? 0xC42B1Cu : 0x3F3F3Fu, close ? 0xC42B1Cu : 0x3F3F3Fu, 0xFFFFFF};
    case State::Pressed:
        return {close ? 0x8E1F14u : kAccentDark, close ? 0x8E1F14u : kAccentDark, 0xFFFFFF};
    default:
        // The face matches the catalogue's title bar colour, so a resting button blends into the
        // bar and only its glyph stands out.
        return {0x1C1C1C, 0x1C1C1C, 0xC8C8C8};
    }
}

// fillRect ignores the current pen and brush and covers exactly width x height pixels, so it can
// be mixed freely with the other drawing calls.
void Fill(QPainter &p, const QRect &r, unsigned rgb) { p.fillRect(r, C(rgb)); }

// Leaves the painter with no pen and with this brush set.
void Poly(QPainter &p, std::initializer_list<QPoint> pts, unsigned rgb)
{
    p.setPen(Qt::NoPen);
    p.setBrush(C(rgb));
    p.drawPolygon(QPolygon(QList<QPoint>(pts)));
}

/* A triangle pointing in direction (dx, dy) of size s around centre c. */
void Arrow(QPainter &p, QPoint c, int dx, int dy, int s, unsigned rgb)
{
    // For s = 10, centre (32, 24) and direction (-1, -1), the tip is (22, 14) and the other
    // corners are (42, 14) and (22, 34), so both legs are 2 * s long.
    if (dx != 0 && dy != 0) {
        /* diagonal: a right triangle in the corner it points to */
        const QPoint tip(c.x() + dx * s, c.y() + dy * s);
        Poly(p, {tip, QPoint(tip.x() - dx * 2 * s, tip.y()), QPoint(tip.x(), tip.y() - dy * 2 * s)}, rgb);
        return;
    }
    // A straight arrow has its tip s ahead of the centre and a base 2 * s wide, s behind it. At
    // least one of dx and dy must be non-zero, or the three points fall on one line.
    if (dx != 0)
        Poly(p, {QPoint(c.x() + dx * s, c.y()), QPoint(c.x() - dx * s, c.y() - s), QPoint(c.x() - dx * s, c.y() + s)}, rgb);
    else
        Poly(p, {QPoint(c.x(), c.y() + dy * s), QPoint(c.x() - s, c.y() - dy * s), QPoint(c.x() + s, c.y() - dy * s)}, rgb);
}

// Paints four strips of thickness t inside r. QRect's right() and bottom() name the last pixel,
// not the one after it, hence the + 1: with width 9 and t = 1 the right strip is column left + 8.
void Frame(QPainter &p, const QRect &r, int t, unsigned rgb)
{
    Fill(p, QRect(r.left(), r.top(), r.width(), t), rgb);
    Fill(p, QRect(r.left(), r.bottom() - t + 1, r.width(), t), rgb);
    Fill(p, QRect(r.left(), r.top(), t, r.height()), rgb);
    Fill(p, QRect(r.right() - t + 1, r.top(), t, r.height()), rgb);
}

void DrawGlyph(QPainter &p, Glyph g, const QRect &area, unsigned rgb)
{
    // For an even size the centre rounds down: a 50-pixel height gives y = 24.
    const QPoint c = area.center();
    // A fifth of the shorter side, at least 3: a 34 x 33 button gives 6, a 65 x 50 one gives 10.
    // Glyphs with fixed offsets below ignore it and suit only the button sizes in the catalogue.
    const int s = std::max(3, std::min(area.width(), area.height()) / 5);
    switch (g) {
    case Glyph::None:
        return;
    case Glyph::ArrowUpLeft: Arrow(p, c, -1, -1, s, rgb); return;
    case Glyph::ArrowUp: Arrow(p, c, 0, -1, s, rgb); return;
    case Glyph::ArrowUpRight: Arrow(p, c, 1, -1, s, rgb); return;
    case Glyph::ArrowLeft: Arrow(p, c, -1, 0, s, rgb); return;
    case Glyph::ArrowRight: Arrow(p, c, 1, 0, s, rgb); return;
    case Glyph::ArrowDownLeft: Arrow(p, c, -1, 1, s, rgb); return;
    case Glyph::ArrowDown: Arrow(p, c, 0, 1, s, rgb); return;
    case Glyph::ArrowDownRight: Arrow(p, c, 1, 1, s, rgb); return;
    case Glyph::SidebarClose: Arrow(p, c, -1, 0, 3, rgb); return;
    case Glyph::SidebarOpen: Arrow(p, c, 1, 0, 3, rgb); return;
    case Glyph::ZoomOut:
        // The odd width 2 * s + 1 puts the same number of pixels on both sides of the centre.
        Fill(p, QRect(c.x() - s, c.y() - 1, 2 * s + 1, 3), rgb);
        return;
    case Glyph::ZoomIn:
        Fill(p, QRect(c.x() - s, c.y() - 1, 2 * s + 1, 3), rgb);
        Fill(p, QRect(c.x() - 1, c.y() - s, 3, 2 * s + 1), rgb);
        return;
    case Glyph::Reset:
        Frame(p, QRect(c.x() - s, c.y() - s, 2 * s + 1, 2 * s + 1), 2, rgb);
        Fill(p, QRect(c.x() - 1, c.y() - 1, 3, 3), rgb);
        return;
    case Glyph::Cruise: {
        /* a ring with an arrow head, in the left part; the caption sits right of x 38 */
        const QPoint rc(17, area.center().y());
        p.setPen(QPen(C(rgb), 2));
        p.setBrush(Qt::NoBrush);
        // Qt counts angles in sixteenths of a degree, counter-clockwise from three o'clock.
        // Starting at 30 and spanning 300 leaves a 60-degree gap on the right, and the arrow head
        // sits at its upper end.
        p.drawArc(QRect(rc.x() - 7, rc.y() - 7, 14, 14), 30 * 16, 300 * 16);
        Arrow(p, QPoint(rc.x() + 6, rc.y() - 5), 0, 1, 3, rgb);
        return;
    }
    case Glyph::Minimise:
        Fill(p, QRect(c.x() - 4, c.y() + 3, 9, 2), rgb);
        return;
    case Glyph::Maximise:
        Frame(p, QRect(c.x() - 4, c.y() - 4, 9, 9), 1, rgb);
        Fill(p, QRect(c.x() - 4, c.y() - 4, 9, 2), rgb);
        return;
    case Glyph::Restore:
        Frame(p, QRect(c.x() - 2, c.y() - 5, 8, 7), 1, rgb);
        // The order matters: the rear window's frame comes first, this fill covers the part behind
        // the front window, and the front frame goes on top.
        Fill(p, QRect(c.x() - 5, c.y() - 2, 8, 7), 0x1C1C1C);
        Frame(p, QRect(c.x() - 5, c.y() - 2, 8, 7), 1, rgb);
        return;
    case Glyph::Close:
        // Each pass adds a two-pixel run to both diagonals. The extra width keeps the strokes from
        // looking thin without antialiasing.
        for (int i = -4; i <= 4; ++i) {
            Fill(p, QRect(c.x() + i, c.y() + i, 2, 1), rgb);
            Fill(p, QRect(c.x() + i, c.y() - i, 2, 1), rgb);
        }
        return;
    case Glyph::Open:
        Poly(p, {QPoint(c.x(), c.y() - 9), QPoint(c.x() - 10, c.y() + 1), QPoint(c.x() + 10, c.y() + 1)}, rgb);
        Fill(p, QRect(c.x() - 10, c.y() + 5, 21, 4), rgb);
        return;
    case Glyph::Play:
        Poly(p, {QPoint(c.x() - 7, c.y() - 10), QPoint(c.x() + 9, c.y()), QPoint(c.x() - 7, c.y() + 10)}, rgb);
        return;
    case Glyph::Pause:
        Fill(p, QRect(c.x() - 8, c.y() - 9, 6, 19), rgb);
        Fill(p, QRect(c.x() + 3, c.y() - 9, 6, 19), rgb);
        return;
    case Glyph::Stop:
        Fill(p, QRect(c.x() - 8, c.y() - 8, 17, 17), rgb);
        return;
    case Glyph::StepBack:
        Fill(p, QRect(c.x() - 9, c.y() - 8, 4, 17), rgb);
        Poly(p, {QPoint(c.x() - 4, c.y()), QPoint(c.x() + 9, c.y() - 8), QPoint(c.x() + 9, c.y() + 8)}, rgb);
        return;
    case Glyph::Step:
        Poly(p, {QPoint(c.x() + 4, c.y()), QPoint(c.x() - 9, c.y() - 8), QPoint(c.x() - 9, c.y() + 8)}, rgb);
        Fill(p, QRect(c.x() + 6, c.y() - 8, 4, 17), rgb);
        return;
    case Glyph::Tile:
        // Offsets -9 and 1 with 8-pixel squares cover -9 to -2 and 1 to 8, leaving a two-pixel
        // gap.
        for (int dy : {-9, 1})
            for (int dx : {-9, 1})
                Fill(p, QRect(c.x() + dx, c.y() + dy, 8, 8), rgb);
        return;
    case Glyph::Flip:
        Fill(p, QRect(c.x(), c.y() - 10, 1, 21), rgb);
        Poly(p, {QPoint(c.x() - 3, c.y() - 7), QPoint(c.x() - 3, c.y() + 7), QPoint(c.x() - 11, c.y() + 7)}, rgb);
        Poly(p, {QPoint(c.x() + 3, c.y() - 7), QPoint(c.x() + 3, c.y() + 7), QPoint(c.x() + 11, c.y() + 7)}, rgb);
        return;
    case Glyph::FullScreen:
        for (int sx : {-1, 1})
            for (int sy : {-1, 1}) {
                const int x = c.x() + sx * 10;
                const int y = c.y() + sy * 8;
                // std::min finds the left end of the arm, which runs inward from the corner. On
                // the right, x is +10 and the arm covers +4 to +10; on the left it covers -10 to
                // -4. The vertical arm works the same way.
                Fill(p, QRect(std::min(x, x - sx * 6), y, 7, 2), rgb);
                Fill(p, QRect(x, std::min(y, y - sy * 5), 2, 6), rgb);
            }
        return;
    case Glyph::MountWall:
        Fill(p, QRect(c.x() - 14, c.y() - 14, 4, 29), rgb);
        p.setPen(Qt::NoPen);
        p.setBrush(C(rgb));
        // From -90 over 180 degrees gives the right half of the disc, its flat side towards the
        // wall. The floor version takes the upper half and the ceiling version the lower half.
        p.drawPie(QRect(c.x() - 20, c.y() - 10, 20, 20).translated(10, 0), -90 * 16, 180 * 16);
        return;
    case Glyph::MountFloor:
        Fill(p, QRect(c.x() - 16, c.y() + 8, 33, 4), rgb);
        p.setPen(Qt::NoPen);
        p.setBrush(C(rgb));
        p.drawPie(QRect(c.x() - 10, c.y() - 4, 21, 21).translated(0, -6), 0, 180 * 16);
        return;
    case Glyph::MountCeiling:
        Fill(p, QRect(c.x() - 16, c.y() - 11, 33, 4), rgb);
        p.setPen(Qt::NoPen);
        p.setBrush(C(rgb));
        p.drawPie(QRect(c.x() - 10, c.y() - 17, 21, 21).translated(0, 6), 180 * 16, 180 * 16);
        return;
    }
}

// Works from back to front: face, border, lighter half, glyph. A button with Glyph::None ends up
// as a bare face.
void PaintButton(QPainter &p, const Image &img, const FaceColours &fc, bool raised)
{
    const QRect r(0, 0, img.width, img.height);
    Fill(p, r, fc.face);
    // The lighter area is inset by one pixel to spare the border; at height 50 it covers rows 1 to
    // 24. Adding 0x040404 works per channel only while no channel of the face exceeds 0xFB,
    // otherwise it carries into the next one.
    if (raised) {
        Frame(p, r, 1, fc.border);
        /* a slightly lighter top half gives the face some depth */
        Fill(p, QRect(1, 1, img.width - 2, std::max(0, img.height / 2 - 1)), fc.face + 0x040404);
    }
    DrawGlyph(p, img.glyph, r, fc.glyph);
}

// Edges are independent bits, so several can be combined. Each line runs the full length of its
// side, which lets repeated bands join without a break.
void PaintBand(QPainter &p, const Image &img)
{
    const QRect r(0, 0, img.width, img.height);
    Fill(p, r, img.fill);
    if (img.edges & EdgeTop)
        Fill(p, QRect(0, 0, img.width, 1), kEdgeLight);
    if (img.edges & EdgeBottom)
        Fill(p, QRect(0, img.height - 1, img.width, 1), kEdgeLight);
    if (img.edges & EdgeLeft)
        Fill(p, QRect(0, 0, 1, img.height), kEdgeLight);
    if (img.edges & EdgeRight)
        Fill(p, QRect(img.width - 1, 0, 1, img.height), kEdgeLight);
}

/* The track of a slider channel: rows 4 to 8 of a 13-row piece. */
void PaintTrack(QPainter &p, int x0, int x1, unsigned inner)
{
    // x1 is exclusive. The second fill covers the middle three rows, so rows 4 and 8 remain as the
    // rim.
    Fill(p, QRect(x0, 4, x1 - x0, 5), 0x555555);
    Fill(p, QRect(x0, 5, x1 - x0, 3), inner);
}

void PaintPiece(QPainter &p, const Image &img)
{
    const int w = img.width;
    const int h = img.height;
    // This first switch lays only the backdrop; the other arts either fill their own ground or
    // stay transparent around their shape.
    switch (img.art) {
    case Art::ChannelLeft:
    case Art::ChannelMiddle:
    case Art::ChannelRight:
    case Art::ChannelFilled:
    case Art::Channel:
        /* slider pieces sit on the transport band's colour */
        Fill(p, QRect(0, 0, w, h), kBand);
        break;
    default:
        break;
    }
    switch (img.art) {
    case Art::ChannelLeft:
        // The track starts at column 1 and column 0 gets only rows 5 to 7, which cuts the corners
        // and closes the end. ChannelRight mirrors this.
        PaintTrack(p, 1, w, 0x161616);
        Fill(p, QRect(0, 5, 1, 3), 0x555555);
        return;
    case Art::ChannelMiddle:
        PaintTrack(p, 0, w, 0x161616);
        return;
    case Art::ChannelRight:
        PaintTrack(p, 0, w - 1, 0x161616);
        Fill(p, QRect(w - 1, 5, 1, 3), 0x555555);
        return;
    case Art::ChannelFilled:
        /* drawn one row lower than the channel: the track rows 4 to 8 are rows 3 to 7 here */
        Fill(p, QRect(0, 4, w, 3), kAccent);
        return;
    case Art::Channel:
        PaintTrack(p, 0, w, 0x161616);
        /* a rising wedge shows the loudness */
        for (int x = 1; x < w - 1; ++x) {
            // x * 3 / w is 0, 1 or 2, so the wedge is 1 to 3 rows high and stays inside the
            // track's inner rows. At w = 82 it grows to 2 at x = 28 and to 3 at x = 55, always
            // ending on row 7.
            const int t = 1 + (x * 3) / w;
            Fill(p, QRect(x, 8 - t, 1, t), 0x3F6E96);
        }
        return;
    case Art::ThumbRound:
    case Art::ThumbTall: {
        /* transparent corners: the top-left pixel carries the slider's mask colour */
        const unsigned face = img.state == State::Pressed ? 0xFFFFFF : 0xC8C8C8;
        p.setPen(Qt::NoPen);
        p.setBrush(C(face));
        p.drawEllipse(QRect(0, 0, w - 1, h - 1));
        p.setBrush(C(img.state == State::Pressed ? kAccent : 0x8A8A8A));
        p.drawEllipse(QRect(w / 2 - 1, h / 2 - 1, 2, 2));
        return;
    }
    case Art::ComboLeft:
        Fill(p, QRect(0, 0, w, h), 0x555555);
        return;
    case Art::ComboMiddle:
        Fill(p, QRect(0, 0, w, h), 0x202020);
        Fill(p, QRect(0, 0, w, 1), 0x555555);
        Fill(p, QRect(0, h - 1, w, 1), 0x555555);
        return;
    case Art::ComboRight:
        Fill(p, QRect(0, 0, w, h), 0x202020);
        Fill(p, QRect(0, 0, w, 1), 0x555555);
        Fill(p, QRect(0, h - 1, w, 1), 0x555555);
        Fill(p, QRect(w - 1, 0, 1, h), 0x555555);
        Fill(p, QRect(1, 4, 1, h - 8), 0x444444);
        // The arrow is centred one pixel right of the middle because the divider takes up column
        // 1.
        Arrow(p, QPoint(w / 2 + 1, h / 2), 0, 1, 4, 0xC8C8C8);
        return;
    case Art::TextBarEnd:
        // Closed on all four sides so that one image serves both ends; the middle piece has only
        // top and bottom lines, so its tiles join.
        Fill(p, QRect(0, 0, w, h), 0x141414);
        Fill(p, QRect(0, 0, 1, h), 0x3A3A3A);
        Fill(p, QRect(w - 1, 0, 1, h), 0x3A3A3A);
        Fill(p, QRect(0, 0, w, 1), 0x3A3A3A);
        Fill(p, QRect(0, h - 1, w, 1), 0x3A3A3A);
        return;
    case Art::TextBarMiddle:
        Fill(p, QRect(0, 0, w, h), 0x141414);
        Fill(p, QRect(0, 0, w, 1), 0x3A3A3A);
        Fill(p, QRect(0, h - 1, w, 1), 0x3A3A3A);
        return;
    case Art::MenuItem:
        Fill(p, QRect(0, 0, w, h), img.fill);
        Fill(p, QRect(0, h - 1, w, 1), img.state == State::Pressed ? kAccent : kEdgeLight);
        return;
    case Art::EditFrame:
        Fill(p, QRect(0, 0, w, h), 0x3C3C3C);
        // At 260 x 32 this is 254 x 20 at (3, 6). The one-pixel frame then leaves 252 x 18 at (4,
        // 7), exactly the edit field.
        Fill(p, QRect(3, 6, w - 6, h - 12), 0x313131);
        Frame(p, QRect(3, 6, w - 6, h - 12), 1, 0x5A5A5A);
        return;
    case Art::Speaker: {
        Fill(p, QRect(0, 0, w, h), img.fill);
        // Shifted left by 3 because the sound bars reach further right than the box reaches left.
        // At width 25 the drawing covers columns 4 to 20, with four free on each side.
        const QPoint c(w / 2 - 3, h / 2);
        Fill(p, QRect(c.x() - 5, c.y() - 3, 4, 7), 0xC8C8C8);
        Poly(p, {QPoint(c.x() - 2, c.y() - 3), QPoint(c.x() + 4, c.y() - 8), QPoint(c.x() + 4, c.y() + 8),
                 QPoint(c.x() - 2, c.y() + 3)}, 0xC8C8C8);
        Fill(p, QRect(c.x() + 7, c.y() - 3, 2, 7), 0xC8C8C8);
        Fill(p, QRect(c.x() + 10, c.y() - 6, 2, 13), 0xC8C8C8);
        return;
    }
    case Art::Ornament:
        Fill(p, QRect(0, 0, w, h), img.fill);
        // A dark column next to a light one reads as an engraved groove.
        Fill(p, QRect(w / 2 - 1, 2, 1, h - 4), 0x1A1A1A);
        Fill(p, QRect(w / 2, 2, 1, h - 4), 0x444444);
        return;
    case Art::Logo: {
        /* a fisheye lens beside three panorama bands, on a transparent ground */
        const QPoint c(60, h / 2);
        p.setPen(Qt::NoPen);
        p.setBrush(C(0x3A3A3A));
        // Discs go from largest to smallest, since each covers the middle of the one before.
        p.drawEllipse(c, 48, 48);
        p.setBrush(C(kAccentDark));
        p.drawEllipse(c, 38, 38);
        p.setBrush(C(kAccent));
        p.drawEllipse(c, 22, 22);
        p.setBrush(C(0xE8E8E8));
        p.drawEllipse(QPoint(c.x() - 8, c.y() - 8), 6, 6);
        // The bands are 210, 170 and 130 wide at y = 30, 54 and 78. These positions are fixed, so
        // the logo needs about its catalogue size of 360 x 120.
        for (int i = 0; i < 3; ++i)
            Fill(p, QRect(130, 30 + i * 24, 210 - i * 40, 14), i == 0 ? kAccent : 0x5A5A5A);
        return;
    }
    case Art::Emblem: {
        p.setPen(Qt::NoPen);
        p.setBrush(C(img.state == State::Hover ? kAccent : 0x5A5A5A));
        p.drawEllipse(QRect(4, 4, w - 9, h - 9));
        p.setBrush(C(0x1C1C1C));
        // The centre is an opaque dark disc, not a hole.
        p.drawEllipse(QRect(w / 4, h / 4, w / 2, h / 2));
        return;
    }
    // An art without a case leaves the canvas transparent and reports nothing.
    default:
        return;
    }
}

/* Hard edges only: every pixel fully opaque or fully transparent, and no opaque pixel equal to the key. */
void Harden(QImage &img)
{
    for (int y = 0; y < img.height(); ++y) {
        // The cast relies on ARGB32, which stores each pixel as one 32-bit QRgb with colours not
        // multiplied by alpha.
        QRgb *line = reinterpret_cast<QRgb *>(img.scanLine(y));
        for (int x = 0; x < img.width(); ++x) {
            QRgb px = line[x];
            if (qAlpha(px) < 128) {
                line[x] = qRgba(0, 0, 0, 0);
                continue;
            }
            // qRgb sets alpha to 255, so a partly opaque pixel keeps its colour and becomes solid.
            // The key test follows and compares only the colour bits.
            px = qRgb(qRed(px), qGreen(px), qBlue(px));
            if ((px & 0xFFFFFFu) == kKey)
                px = 0xFF000000u | kKeyStandIn;
            line[x] = px;
        }
    }
}

} // namespace

// Width and height must be positive, otherwise QImage is null and there is nothing to paint on.
QImage Paint(const Image &img)
{
    QImage out(img.width, img.height, QImage::Format_ARGB32);
    // A new QImage has undefined contents, and several arts do not cover the whole area.
    out.fill(Qt::transparent);
    QPainter p(&out);
    // Antialiasing would produce half-transparent edge pixels, which Harden would then have to
    // force one way or the other.
    p.setRenderHint(QPainter::Antialiasing, false);
    switch (img.art) {
    case Art::Button:
        PaintButton(p, img, ButtonColours(img.state), true);
        break;
    case Art::WindowButton:
        PaintButton(p, img, WindowButtonColours(img.state, false), false);
        break;
    case Art::CloseButton:
        PaintButton(p, img, WindowButtonColours(img.state, true), false);
        break;
    case Art::CaptionFace:
        Fill(p, QRect(0, 0, img.width, img.height), img.fill);
        break;
    case Art::Band:
        PaintBand(p, img);
        break;
    default:
        PaintPiece(p, img);
        break;
    }
    // The painter must let go of the image before Harden edits its pixels directly and the image
    // is returned.
    p.end();
    Harden(out);
    return out;
}

} // namespace skingen
