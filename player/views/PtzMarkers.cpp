/*
 * Paints numbers and tinted squares directly into the pixel memory of a device context by wrapping
 * it in a QImage. An unusable context is skipped without any drawing.
 */
#include "views/PtzMarkers.h"

#include <QPainter>

namespace {

QImage Wrap(HDC dc) { return QImage(dc->pixels, dc->width, dc->height, dc->pitch, QImage::Format_RGB32); }

// Format_RGB32 uses four bytes per pixel, so a width of 100 needs a pitch of at least 400.
bool Usable(HDC dc) { return dc && dc->pixels && dc->width > 0 && dc->height > 0 && dc->pitch >= dc->width * 4; }

QColor ToColor(COLORREF c) { return QColor(GetRValue(c), GetGValue(c), GetBValue(c)); }

/* The number with a transparent background, centred horizontally at the top of the rectangle. */
void DrawNumber(QPainter &painter, const QRect &r, int number, const VvLogFont &font)
{
    painter.setFont(ToQFont(font));
    painter.setPen(ToColor(kPtzNumberColour));
    painter.drawText(r, Qt::AlignHCenter | Qt::AlignTop | Qt::TextSingleLine, QString::number(number));
}

} // namespace

void DrawPTZMarker(HDC dc, const RECT &rect, int number, const VvLogFont &font, LONG paneWidth, LONG paneHeight)
{
    if (!Usable(dc)) return;
    QImage image = Wrap(dc);
    QPainter painter(&image);
    if (paneWidth > 0 && paneHeight > 0)
        painter.scale(static_cast<double>(dc->width) / paneWidth, static_cast<double>(dc->height) / paneHeight);
    // The rectangle stays in pane pixels: with a 1280-wide image and a 640-wide pane, 100 to 140
    // lands on 200 to 280.
    const QRect r(rect.left, rect.top, rect.right - rect.left, rect.bottom - rect.top);
    DrawNumber(painter, r, number, font);
    // Set after the number is drawn, so that only the fill is translucent, at 64 / 255 or about a
    // quarter.
    painter.setOpacity(kPtzMarkerAlpha / 255.0);
    painter.fillRect(r, ToColor(kPtzMarkerFill));
}

void DrawPTZViewNumber(HDC dc, int number, const VvLogFont &font)
{
    if (!Usable(dc)) return;
    QImage image = Wrap(dc);
    QPainter painter(&image);
    DrawNumber(painter, QRect(0, 0, 30, 50), number, font);
}
