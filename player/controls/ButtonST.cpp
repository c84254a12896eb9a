/*
 * Draws a push button by hand from a solid background, an edge, masked state images and either
 * skin text or the ordinary caption. SetStateBitmaps fills the image slots and sizes the button to
 * the hover image; SetSkinText places its text using the size the button has at that moment, so it
 * belongs after SetStateBitmaps. On a paint, paintEvent turns the widget's state into item-state
 * bits, and DrawItem stores them in members that the painting steps then read. The mouse, focus
 * and change handlers share one hover flag and request a repaint when it flips.
 */
#include "controls/ButtonST.h"

#include <QMouseEvent>
#include <QPainter>

namespace {

const char kSkinFace[] = "\xE5\xBE\xAE\xE8\xBD\xAF\xE9\x9B\x85\xE9\xBB\x91"; /* the UI face (YaHei) */
constexpr int kSkinTextWeight = 110;
constexpr COLORREF kDefaultHoverText = RGB(207, 223, 239);
constexpr COLORREF kDefaultText = RGB(255, 255, 255);
constexpr COLORREF kGrayTransparent = RGB(130, 130, 130);

// Forces the alpha byte to 255, so that a pixel's own alpha plays no part when it is compared with
// the transparent colour.
QRgb Opaque(QRgb p) { return p | 0xFF000000u; }

} // namespace

CButtonST::CButtonST(QWidget *parent)
    : QPushButton(parent),
      m_hoverBk(GetSysColor(COLOR_BTNFACE)),
      m_hoverText(kDefaultHoverText),
      m_normalBk(GetSysColor(COLOR_BTNFACE)),
      m_normalText(kDefaultText),
      m_focusBk(GetSysColor(COLOR_BTNFACE)),
      m_focusText(kDefaultText)
{
    // Without tracking, Qt sends move events only while a mouse button is held, and a plain move
    // would not start the hover look.
    setMouseTracking(true);
    // Qt then skips erasing the background, which relies on each paint covering the whole widget;
    // PaintBackground fills the full rectangle.
    setAttribute(Qt::WA_OpaquePaintEvent);
}

CButtonST::~CButtonST() = default;

void CButtonST::PreSubclassWindow(DWORD style)
{
    const DWORD type = style & 0x0F;
    // This tests one bit while the default-button test compares all four: 0x2 and 0x3 both select
    // check-box mode, and 0x3 does not also count as type 1.
    if (style & 0x2) {
        m_checkBoxMode = true;
        setCheckable(true);
    }
    if (type == BS_DEFPUSHBUTTON) {
        m_defaultButton = true;
        setDefault(true);
    }
}

// Empties the slots and the gray copy together, which gives SetStateBitmaps a single way back to a
// button without images when a step fails.
void CButtonST::FreeStateImages()
{
    for (StateImage &s : m_images)
        s = StateImage{};
    m_grayHover = QImage();
}

// Prepares a two-step masked draw and changes its input: a pixel of the transparent colour becomes
// white in the mask and black in the bitmap, while any other pixel is black in the mask and keeps
// its colour in the bitmap. A null result means there was no bitmap or the mask could not be
// created.
QImage CButtonST::MakeImageMask(QImage &bitmap, COLORREF transparent)
{
    if (bitmap.isNull())
        return QImage();
    // The rows are accessed as QRgb below, so the pixels have to be 32 bits wide.
    bitmap = ToBitmap(bitmap);
    QImage mask = CreateBitmap(bitmap.width(), bitmap.height());
    if (mask.isNull())
        return QImage();
    const QRgb key = ToQRgb(transparent);
    for (int y = 0; y < bitmap.height(); ++y) {
        QRgb *src = reinterpret_cast<QRgb *>(bitmap.scanLine(y));
        QRgb *m = reinterpret_cast<QRgb *>(mask.scanLine(y));
        for (int x = 0; x < bitmap.width(); ++x) {
            if (Opaque(src[x]) == key) {
                m[x] = qRgb(255, 255, 255);
                src[x] = qRgb(0, 0, 0);
            } else {
                m[x] = qRgb(0, 0, 0);
            }
        }
    }
    return mask;
}

QImage CButtonST::MakeGrayCopy(const QImage &bitmap, COLORREF transparent)
{
    if (bitmap.isNull())
        return QImage();
    const QImage src = ToBitmap(bitmap);
    QImage out = CreateBitmap(src.width(), src.height());
    if (out.isNull())
        return QImage();
    const QRgb key = ToQRgb(transparent);
    for (int y = 0; y < src.height(); ++y) {
        const QRgb *s = reinterpret_cast<const QRgb *>(src.constScanLine(y));
        QRgb *d = reinterpret_cast<QRgb *>(out.scanLine(y));
        for (int x = 0; x < src.width(); ++x) {
            if (Opaque(s[x]) == key) {
                d[x] = ToQRgb(kGrayTransparent);
            } else {
                // Weighted brightness with the fraction cut off: pure red (255, 0, 0) gives 76.245
                // and so 76, pure green 149.685 and so 149.
                const int g = static_cast<int>(0.299 * qRed(s[x]) + 0.587 * qGreen(s[x]) + 0.114 * qBlue(s[x])) & 0xFF;
                d[x] = qRgb(g, g, g);
            }
        }
    }
    return out;
}

QImage CButtonST::MakeDarkerCopy(const QImage &bitmap, COLORREF transparent)
{
    if (bitmap.isNull())
        return QImage();
    // The deep copy keeps the darkening away from the caller's bitmap.
    QImage out = ToBitmap(bitmap).copy();
    if (out.isNull())
        return QImage();
    const QRgb key = ToQRgb(transparent);
    for (int y = 0; y < out.height(); ++y) {
        QRgb *d = reinterpret_cast<QRgb *>(out.scanLine(y));
        for (int x = 0; x < out.width(); ++x) {
            // Transparent pixels keep their exact colour, so the hover image's transparent colour
            // still serves to mask the darkened copy.
            if (Opaque(d[x]) != key)
                d[x] = ToQRgb(BCMenu::DarkenColor(FromQRgb(d[x]), 0.25));
        }
    }
    return out;
}

// Works in a fixed order: copies derived from the hover image, then the hover mask, then the
// remaining slots. Without a hover image the other images are ignored, the button ends up with
// none and the result is still BTNST_OK. A failure empties all slots and returns before the
// resize.
int CButtonST::SetStateBitmaps(QImage hover, COLORREF hoverTransparent, NormalImage normal, COLORREF normalTransparent,
                               QImage pressed, COLORREF pressedTransparent, QImage disabled,
                               COLORREF disabledTransparent)
{
    FreeStateImages();
    if (!hover.isNull()) {
        m_images[0].bitmap = ToBitmap(hover);
        m_images[0].transparent = hoverTransparent;
        m_images[0].width = m_images[0].bitmap.width();
        m_images[0].height = m_images[0].bitmap.height();

        // With no disabled image given, a gray copy of the hover image is kept for the disabled
        // look.
        if (disabled.isNull()) {
            m_grayHover = MakeGrayCopy(m_images[0].bitmap, hoverTransparent);
            m_grayForDisabled = true;
        } else {
            m_grayForDisabled = false;
        }

        QImage normalBitmap = normal.Bitmap();
        // -3 asks for the darkened copy, the other sentinel, -2, for the gray one. Both read the
        // hover pixels, so this has to come before the hover mask is made, which blackens the
        // transparent ones.
        if (normal.Sentinel() != 0) {
            normalBitmap = normal.Sentinel() == -3 ? MakeDarkerCopy(m_images[0].bitmap, hoverTransparent)
                                                   : MakeGrayCopy(m_images[0].bitmap, hoverTransparent);
            normalTransparent = hoverTransparent;
            if (normalBitmap.isNull()) {
                FreeStateImages();
                return BTNST_INVALIDRESOURCE;
            }
        }

        m_images[0].mask = MakeImageMask(m_images[0].bitmap, hoverTransparent);
        if (m_images[0].mask.isNull()) {
            FreeStateImages();
            return BTNST_FAILEDMASK;
        }

        QImage *given[3] = {&normalBitmap, &pressed, &disabled};
        const COLORREF colours[3] = {normalTransparent, pressedTransparent, disabledTransparent};
        // The three entries land in slots 1 to 3, because slot 0 holds the hover image. A null
        // entry leaves its slot empty, and PaintBitmap falls back to slot 0 for it.
        for (int i = 0; i < 3; ++i) {
            if (given[i]->isNull())
                continue;
            StateImage &slot = m_images[i + 1];
            slot.bitmap = ToBitmap(*given[i]);
            slot.transparent = colours[i];
            slot.width = slot.bitmap.width();
            slot.height = slot.bitmap.height();
            slot.mask = MakeImageMask(slot.bitmap, colours[i]);
            if (slot.mask.isNull()) {
                FreeStateImages();
                return BTNST_FAILEDMASK;
            }
        }
    }
    update();
    FitToImage();
    return BTNST_OK;
}

// Only the hover image decides the button's size; without one the present size stays.
void CButtonST::FitToImage()
{
    if (!m_images[0].bitmap.isNull())
        resize(m_images[0].width, m_images[0].height);
}

void CButtonST::SetTooltipText(const char *text)
{
    if (text == nullptr)
        return;
    setToolTip(QString::fromUtf8(text));
}

void CButtonST::SetSkinText(const char *text, bool centreHorizontally, bool centreVertically, int pointSize, int left,
                            int top)
{
    m_skinFont = MakePointFont(pointSize, kSkinTextWeight, QString::fromUtf8(kSkinFace));
    // The current caption has to be read before setText clears it. Once it is cleared, DrawItem
    // reports no caption to PaintBitmap, so the image is centred instead of pushed to the left. A
    // later call with null finds an empty caption unless a new one was set in between.
    m_skinText = text != nullptr ? QString::fromUtf8(text) : QPushButton::text();
    setText(QString());

    // Computed once from the present width and height; a later resize does not move the text.
    m_skinTextRect = MeasureSkinText(centreHorizontally, centreVertically, left, top);

    m_hoverText = RGB(255, 255, 255);
    m_normalText = RGB(255, 255, 255);
    m_skinTextOn = 1;
    update();
}

RECT CButtonST::MeasureSkinText(bool centreHorizontally, bool centreVertically, int left, int top) const
{
    /* Measure the text in the skin font and place it in the button's own rectangle. */
    QImage probe = CreateBitmap(1, 1);
    // The context serves only to measure, so a one-pixel bitmap is enough.
    VvDC dc(probe);
    dc.SelectFont(m_skinFont);
    const SIZE extent = dc.GetTextExtent(m_skinText);
    const RECT r{0, 0, width(), height()};
    // Text 40 wide in a button 100 wide starts at (100 - 40) / 2 = 30 and ends at 70. Text 120
    // wide starts at -10 and overhangs both sides evenly.
    const int x = centreHorizontally ? r.left + (r.right - extent.cx - r.left) / 2 : left;
    const int y = centreVertically ? r.top + (r.bottom - extent.cy - r.top) / 2 : top;
    return RECT{x, y, x + extent.cx, y + extent.cy};
}

void CButtonST::paintEvent(QPaintEvent *)
{
    // The drawing steps need a VvDC over a bitmap, so the button is composed there and copied to
    // the widget at the end. QPushButton's own painting is not called. If the bitmap cannot be
    // created, nothing is drawn.
    QImage surface = CreateBitmap(width(), height());
    if (surface.isNull())
        return;
    VvDC dc(surface);
    UINT state = 0;
    if (isDown())
        state |= ODS_SELECTED;
    if (hasFocus())
        state |= ODS_FOCUS;
    if (!isEnabled())
        state |= ODS_DISABLED;
    DrawItem(dc, RECT{0, 0, width(), height()}, state);
    QPainter p(this);
    p.drawImage(0, 0, surface);
}

void CButtonST::DrawItem(VvDC &dc, const RECT &item, UINT itemState)
{
    // A check box keeps the pressed look for as long as it is checked, not just while it is held
    // down.
    m_pressed = m_checkBoxMode ? ((itemState & ODS_SELECTED) != 0 || isChecked()) : (itemState & ODS_SELECTED) != 0;
    m_focused = (itemState & ODS_FOCUS) != 0;
    m_disabled = (itemState & ODS_DISABLED) != 0;

    dc.SetBkMode(TRANSPARENT);
    // Later steps draw over earlier ones, hence background, edge, image and text in this order.
    PaintBackground(dc, item);
    PaintBorder(dc, item);

    const QString caption = QPushButton::text();
    // PaintBitmap moves the left edge of this rectangle past the image, so it has to run before
    // PaintCaption. Skin text has a rectangle of its own and takes the place of the caption.
    RECT captionRect = item;
    if (!m_images[0].bitmap.isNull())
        PaintBitmap(dc, !caption.isEmpty(), item, captionRect, m_pressed, m_disabled);

    if (m_skinTextOn)
        PaintSkinText(dc);
    else if (!caption.isEmpty())
        PaintCaption(dc, caption, item, captionRect, m_pressed, m_disabled, true, 300);
}

void CButtonST::PaintBackground(VvDC &dc, const RECT &r)
{
    COLORREF c = m_normalBk;
    // Hover and pressed outrank focus, so a focused button still changes colour under the pointer.
    if (m_mouseOver || m_pressed)
        c = m_hoverBk;
    else if (m_focused)
        c = m_focusBk;
    dc.FillSolidRect(r, c);
}

void CButtonST::PaintBorder(VvDC &dc, const RECT &r)
{
    // The first colour goes to the top and left edges: dark there looks sunken, light looks
    // raised. A button that is neither pressed nor hovered gets no edge.
    if (m_pressed)
        dc.Draw3dRect(r, GetSysColor(COLOR_BTNSHADOW), GetSysColor(COLOR_BTNHIGHLIGHT));
    else if (m_mouseOver)
        dc.Draw3dRect(r, GetSysColor(COLOR_BTNHIGHLIGHT), GetSysColor(COLOR_BTNSHADOW));
}

// Centres the image when there is no caption: width 40 in an item 100 wide gives left 30 and right
// 70. With a caption the image sits at the left edge and the caption starts 40 further right.
// Vertical centring applies in both cases.
void CButtonST::PlaceImage(bool hasCaption, const RECT &item, RECT &caption, int width, int height, RECT &image) const
{
    image = item;
    if (!hasCaption) {
        image.left += (RectWidth(item) - width) / 2;
    } else {
        image.left = item.left;
        caption.left += width;
    }
    image.top += (RectHeight(item) - height) / 2;
    image.right = image.left + width;
    image.bottom = image.top + height;
}

void CButtonST::PaintBitmap(VvDC &dc, bool hasCaption, const RECT &item, RECT &caption, bool pressed, bool disabled)
{
    // DrawItem calls this only when a hover image exists, so slot 0 is a valid fallback. Check
    // boxes use slot 0 in every state. The pressed image needs the pointer over the button; a
    // press without hover shows the normal image.
    int slot = 0;
    if (m_checkBoxMode) {
        slot = 0;
    } else if (disabled) {
        slot = m_images[3].bitmap.isNull() ? 0 : 3;
    } else if (m_mouseOver) {
        slot = (pressed && !m_images[2].bitmap.isNull()) ? 2 : 0;
    } else {
        slot = m_images[1].bitmap.isNull() ? 0 : 1;
    }
    const StateImage &img = m_images[slot];
    RECT place{};
    PlaceImage(hasCaption, item, caption, img.width, img.height, place);

    // The gray copy is used only when no disabled image was given, so the slot is 0 here and its
    // size and mask fit the copy.
    const QImage &bitmap = (disabled && m_grayForDisabled && !m_grayHover.isNull()) ? m_grayHover : img.bitmap;
    // The AND keeps the background under white mask pixels and clears it to black under the
    // others. The OR then puts the image into the cleared area, while its blackened transparent
    // pixels add nothing elsewhere.
    dc.BitBlt(place.left, place.top, img.width, img.height, img.mask, 0, 0, SRCAND);
    dc.BitBlt(place.left, place.top, img.width, img.height, bitmap, 0, 0, SRCPAINT);
}

void CButtonST::PaintCaption(VvDC &dc, const QString &text, const RECT &, const RECT &caption, bool pressed,
                             bool disabled, bool large, int weight)
{
    const VvLogFont oldFont = dc.SelectFont(MakePointFont(large ? 120 : 110, weight, QStringLiteral("MS Sans Serif")));
    RECT centred = caption;
    // DT_CALCRECT only measures, shrinking or growing the rectangle to the wrapped text. DT_CENTER
    // works horizontally, so the vertical centring is done by hand: text 60 by 14 in an area 100
    // by 30 is moved by 20 and 8.
    dc.DrawText(text, centred, DT_CALCRECT | DT_CENTER | DT_WORDBREAK);
    const int dx = (RectWidth(caption) - RectWidth(centred)) / 2;
    const int dy = (RectHeight(caption) - RectHeight(centred)) / 2;
    centred = RECT{caption.left + dx, caption.top + dy, caption.left + dx + RectWidth(centred),
                   caption.top + dy + RectHeight(centred)};
    if (disabled) {
        // The light copy, one pixel down and right, has to be drawn first; the dark text on top
        // leaves just its rim visible, which gives the engraved disabled look.
        RECT shifted{centred.left + 1, centred.top + 1, centred.right + 1, centred.bottom + 1};
        dc.SetTextColor(GetSysColor(COLOR_BTNHIGHLIGHT));
        dc.DrawText(text, shifted, DT_CENTER | DT_WORDBREAK);
        dc.SetTextColor(GetSysColor(COLOR_BTNSHADOW));
        dc.DrawText(text, centred, DT_CENTER | DT_WORDBREAK);
    } else {
        if (m_mouseOver || pressed) {
            dc.SetTextColor(m_hoverText);
            dc.SetBkColor(m_hoverBk);
        } else if (m_focused) {
            dc.SetTextColor(m_focusText);
            dc.SetBkColor(m_focusBk);
        } else {
            dc.SetTextColor(m_normalText);
            dc.SetBkColor(m_normalBk);
        }
        dc.DrawText(text, centred, DT_CENTER | DT_WORDBREAK);
    }
    dc.SelectFont(oldFont);
}

void CButtonST::PaintSkinText(VvDC &dc)
{
    const int oldMode = dc.SetBkMode(TRANSPARENT);
    const COLORREF oldColour = dc.GetTextColor();
    const VvLogFont oldFont = dc.SelectFont(m_skinFont);
    // A copy, so drawing cannot alter the rectangle stored by SetSkinText.
    RECT r = m_skinTextRect;
    if (m_disabled) {
        RECT shifted{r.left + 1, r.top + 1, r.right + 1, r.bottom + 1};
        dc.SetTextColor(GetSysColor(COLOR_BTNHIGHLIGHT));
        dc.DrawText(m_skinText, shifted, DT_CENTER | DT_WORDBREAK);
        dc.SetTextColor(GetSysColor(COLOR_BTNSHADOW));
        dc.DrawText(m_skinText, r, DT_CENTER | DT_WORDBREAK);
    } else {
        dc.SetTextColor((m_mouseOver || m_pressed) ? m_hoverText : m_normalText);
        dc.DrawText(m_skinText, r, DT_CENTER | DT_WORDBREAK);
    }
    dc.SelectFont(oldFont);
    dc.SetTextColor(oldColour);
    dc.SetBkMode(oldMode);
}

// Repaints only if the hover look was on, so handlers may call it freely.
void CButtonST::ClearHover()
{
    if (m_mouseOver) {
        m_mouseOver = false;
        update();
    }
}

void CButtonST::mouseMoveEvent(QMouseEvent *event)
{
    QPushButton::mouseMoveEvent(event);
    /* A drag that started elsewhere does not light the button up. */
    if ((event->buttons() & Qt::LeftButton) && !m_mouseOver)
        return;
    if (rect().contains(event->position().toPoint())) {
        if (!m_mouseOver) {
            m_mouseOver = true;
            update();
        }
    } else {
        // While the left button is held, the widget keeps receiving moves from outside its area,
        // so the hover look has to end here and not just in leaveEvent. It does not return during
        // that drag, because of the check above.
        ClearHover();
    }
}

void CButtonST::mouseDoubleClickEvent(QMouseEvent *event)
{
    /* A fast second click presses the button again. */
    mousePressEvent(event);
}

void CButtonST::leaveEvent(QEvent *event)
{
    QPushButton::leaveEvent(event);
    ClearHover();
}

// The hover look ends even if the pointer is still inside; the next move without the left button
// brings it back.
void CButtonST::focusOutEvent(QFocusEvent *event)
{
    QPushButton::focusOutEvent(event);
    ClearHover();
}

void CButtonST::changeEvent(QEvent *event)
{
    QPushButton::changeEvent(event);
    switch (event->type()) {
    case QEvent::ActivationChange:
        if (!isActiveWindow())
            ClearHover();
        break;
    // A disabled widget gets no mouse events, so a hover look left on would stay.
    case QEvent::EnabledChange:
        /* Qt has already moved the focus on to the next control when this one had it. */
        if (!isEnabled())
            ClearHover();
        break;
    case QEvent::ApplicationPaletteChange:
        // A palette change resets all six colours, including the white text colours set by
        // SetSkinText.
        m_hoverBk = m_normalBk = m_focusBk = GetSysColor(COLOR_BTNFACE);
        m_hoverText = kDefaultHoverText;
        m_normalText = m_focusText = kDefaultText;
        update();
        break;
    default:
        break;
    }
}
