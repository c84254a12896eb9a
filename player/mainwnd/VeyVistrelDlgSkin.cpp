/*
 * Skins of the main window: start-up images and the idle logo, fonts, the
 * skins set at start-up, the button look setters, tooltips and the painting
 * of the background bands.
 */
#include "mainwnd/VeyVistrelDlg.h"

#include "app/VeyVistrelApp.h"
#include "controls/BitComboBox.h"
#include "controls/BitmapSlider.h"
#include "controls/ButtonST.h"
#include "controls/MemDC.h"
#include "controls/StaticTitle.h"
#include "mainwnd/MainLayout.h"
#include "playlayer/DebugTrace.h"
#include "playlayer/FecViewController.h"
#include "skin/SkinResources.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QFontDatabase>
#include <QLabel>
#include <QPaintEvent>
#include <QPainter>

namespace {

/* Image numbers of one button look set; 0 = none. */
struct ImageSet {
    int normal;
    int hover;
    int pressed;
    int disabled;
};

// Number 0 skips the loader and gives a null image, so a look without a picture can go through the
// same call as the others.
QImage Png(int number) { return number != 0 ? LoadPngBitmap(number, CVeyVistrelDlg::kSkinBackground) : QImage(); }

/* Gives a button one of its looks from an image set (see ButtonLook). */
BOOL ApplyLook(CButtonST *button, int code, const ImageSet &set)
{
    if (button == nullptr)
        return FALSE;
    const COLORREF t = CVeyVistrelDlg::kSkinBackground;
    // Codes from kLookEnabled up only enable the button and leave its images alone, so this has to
    // return before any bitmap is set.
    if (code >= CVeyVistrelDlg::kLookEnabled) {
        button->setEnabled(true);
        return TRUE;
    }
    // A latched button shows its pressed image at rest and under the mouse too, so it looks held
    // down. For the cruise set {178, 222, 266, 315}, normal, hover and pressed all become 266
    // while disabled stays 315.
    const bool latched = code == CVeyVistrelDlg::kLookLatched;
    const int normal = latched ? set.pressed : set.normal;
    const int hover = latched ? set.pressed : set.hover;
    // The call takes hover before normal, unlike the field order of ImageSet. A swap would compile
    // without complaint, as the arguments have the same types.
    if (button->SetStateBitmaps(Png(hover), t, Png(normal), t, Png(set.pressed), t, Png(set.disabled), t) !=
        CButtonST::BTNST_OK)
        return FALSE;
    // Reached only after the images were accepted, so a failure leaves the enabled state as it
    // was. Each look but kLookDisabled also enables the button.
    button->setEnabled(code != CVeyVistrelDlg::kLookDisabled);
    return TRUE;
}

/* Window buttons and captioned buttons set once at start-up. */
struct StartSkin {
    int id;
    ImageSet images;
    DWORD caption; /* string number, 0 none */
};

// InitSkins applies these rows in order with the normal look. The zoom caption repeats image 403
// for its four states, so it does not react to the mouse.
const StartSkin kStartSkins[] = {
    {IDC_BTN_HIDE, {167, 211, 255, 0}, 0},
    {IDC_BTN_MAXIMIZE, {168, 212, 256, 0}, 0},
    {IDC_BTN_CLOSE, {169, 213, 257, 0}, 0},
    {IDC_BTN_MENU, {304, 303, 304, 0}, 35},
    {IDC_BTN_SIDEBAR, {189, 233, 277, 0}, 0},
    {IDC_BTN_ZOOM_CAPTION, {403, 403, 403, 403}, 76},
};

/* Caption size of the skinned captions, tenths of a point. */
constexpr int kCaptionSize = 90;

// The buttons that SetPTZButtonsState switches together. Their images follow from their ids by
// fixed offsets; the reset button has unrelated image numbers and is therefore handled separately.
const int kPTZButtons[] = {IDC_BTN_PTZ_LEFTUP,   IDC_BTN_PTZ_UP,   IDC_BTN_PTZ_RIGHTUP,   IDC_BTN_PTZ_LEFT,
                           IDC_BTN_PTZ_RIGHT,    IDC_BTN_PTZ_LEFTDOWN, IDC_BTN_PTZ_DOWN, IDC_BTN_PTZ_RIGHTDOWN,
                           IDC_BTN_ZOOM_OUT,     IDC_BTN_ZOOM_IN};

} // namespace

// ---- start-up images and the idle logo ----------------------------------------------------------

BOOL CVeyVistrelDlg::LoadLogoImages()
{
    FreeLogoImages();
    m_logo = LoadPngImage(363);
    m_startImage305 = LoadPngImage(305);
    m_startImage307 = LoadPngImage(307);
    // One missing image fails the whole load, while the font below is optional and cannot fail it.
    if (m_logo.isNull() || m_startImage305.isNull() || m_startImage307.isNull())
        return FALSE;
    // The YaHei face, when a copy is shipped beside the program; never removed.
    const QString font = QCoreApplication::applicationDirPath() + QStringLiteral("/msyh.ttf");
    // InitDlgFonts looks the face up among the installed families, so this must run before it for
    // a shipped copy to count.
    if (QFileInfo(font).isFile())
        QFontDatabase::addApplicationFont(font);
    return TRUE;
}

void CVeyVistrelDlg::FreeLogoImages()
{
    m_logo = QImage();
    m_startImage305 = QImage();
    m_startImage307 = QImage();
}

LRESULT CVeyVistrelDlg::OnDrawLogo()
{
    // Without a controller the last remembered state decides, so the logo can still be drawn
    // before one exists.
    if (m_pFecCtrl)
        m_nLastPlayState = m_pFecCtrl->GetPlayState();
    const bool show = m_nLastPlayState == CFecViewController::kPlayClosed && m_nViewMode == 0;
    CStaticTitle *picture = Title(IDC_STATIC_PICTURE);
    // A null image is the request to hide, so this one call handles both showing and removing the
    // logo.
    DrawImageInCtrl(picture->rect(), show ? m_logo : QImage(), true);
    return 0;
}

void CVeyVistrelDlg::DrawImageInCtrl(const QRect &rect, const QImage &image, bool centreVertically)
{
    // The logo sits over the picture static's own painting, drawn with its alpha.
    if (m_pLogoLabel == nullptr) {
        m_pLogoLabel = new QLabel(Title(IDC_STATIC_PICTURE));
        // The label covers the picture control; without this it would take the clicks and moves
        // meant for the control below.
        m_pLogoLabel->setAttribute(Qt::WA_TransparentForMouseEvents);
        // An explicit hide keeps the new label from appearing by itself, still unplaced, when its
        // parent is shown.
        m_pLogoLabel->hide();
    }
    if (image.isNull()) {
        if (m_pLogoLabel->isVisible())
            m_pLogoLabel->hide();
        m_bLogoShown = false;
        return;
    }
    // The spare width is split evenly: an image 100 wide in a rectangle 400 wide starts at 150. An
    // image wider than the rectangle gives a negative offset and overhangs both sides alike.
    const int x = rect.left() + (rect.width() - image.width()) / 2;
    const int y = centreVertically ? rect.top() + (rect.height() - image.height()) / 2 : rect.top();
    // Converting to a pixmap is skipped while the same image is still in place. The key is kept in
    // m_logoKey because the pixmap made from an image has a different cache key.
    if (m_pLogoLabel->pixmap().cacheKey() == 0 || m_logoKey != image.cacheKey()) {
        m_pLogoLabel->setPixmap(QPixmap::fromImage(image));
        m_logoKey = image.cacheKey();
    }
    const QRect target(x, y, image.width(), image.height());
    // OnDrawLogo may run repeatedly with nothing changed, so geometry and visibility are touched
    // only when they differ, which avoids needless repaints.
    if (m_pLogoLabel->geometry() != target)
        m_pLogoLabel->setGeometry(target);
    if (!m_pLogoLabel->isVisible())
        m_pLogoLabel->show();
    m_bLogoShown = true;
}

bool CVeyVistrelDlg::IsLogoShown() const { return m_bLogoShown; }

// ---- fonts ----------------------------------------------------------------------------------------

BOOL CVeyVistrelDlg::InitDlgFonts()
{
    VvLogFont font = CVeyVistrelApp::BaseMenuFont();
    const QString yaHei = QStringLiteral("微软雅黑");
    // Families matching the base font's face: only a base face of YaHei itself can list it.
    if (font.face == yaHei && QFontDatabase::families().contains(yaHei)) {
        DebugTrace("vtrace::Sys Has 微软雅黑\n");
        // PaintPlayTime picks its font face by this flag too, so it must be settled before the
        // play time is first drawn.
        m_bYaHei = true;
    } else {
        // Both the face and the height are replaced here; with YaHei present, the base menu font's
        // own height is kept.
        font.face = QStringLiteral("宋体");
        font.height = 15;
        m_bYaHei = false;
    }
    m_lfDlgFont = font;
    m_lfLargeFont = font;
    m_lfLargeFont.height = 40;
    const QFont qFont = ToQFont(m_lfDlgFont);
    Title(IDC_STATIC_SOURCE)->setFont(qFont);
    // Walks the ids as a plain number range and uses each result unchecked, so the labels have to
    // stay numbered consecutively. The combo box loops rely on the same.
    for (int id = IDC_LABEL_PLACING; id <= IDC_LABEL_ZOOM_SPEED; ++id)
        Label(id)->setFont(qFont);
    for (int id = IDC_COMBO_CRUISE_SPEED; id <= IDC_COMBO_VIEWMODE; ++id) {
        // The combo boxes hold a pointer to the member, not a copy, so the member must stay in
        // place as long as they use it.
        Combo(id)->m_pSharedFont = &m_lfDlgFont;
        Combo(id)->setFont(qFont);
    }
    return TRUE;
}

// ---- skins set at start-up --------------------------------------------------------------------------

BOOL CVeyVistrelDlg::InitSkins()
{
    // Skinning stops at the first part that fails and returns FALSE, leaving the controls handled
    // before it already changed.
    CStaticTitle *title = Title(IDC_STATIC_TITLE);
    if (!title->SetSkinBitmaps(LoadSkinBitmap(138), LoadSkinBitmap(139), LoadSkinBitmap(140)))
        return FALSE;
    title->m_hIconBmp = LoadSkinBitmap(364);
    title->m_nIconX = 0;
    title->m_nIconY = 5;
    if (!Title(IDC_STATIC_SOURCE)->SetSkinBitmaps(LoadSkinBitmap(419), LoadSkinBitmap(418), LoadSkinBitmap(419)))
        return FALSE;
    if (!Title(IDC_STATIC_PICTURE)->SetSkinBitmaps(Png(308), Png(308), Png(308)))
        return FALSE;

    for (const StartSkin &skin : kStartSkins) {
        if (!ApplyLook(Button(skin.id), kLookNormal, skin.images))
            return FALSE;
        if (skin.caption != 0)
            Button(skin.id)->SetSkinText(PlayerStrings().fGetString(skin.caption), true, true, kCaptionSize, 0, 0);
    }
    // The cruise button is not in kStartSkins because its images depend on its state and come from
    // SetCruiseButtonState; only the caption is fixed here.
    Button(IDC_BTN_CRUISE)->SetSkinText(PlayerStrings().fGetString(77), false, false, kCaptionSize, 38, 8);
    // The placing buttons are drawn from m_nPlacingType, so a stored choice shows here only if
    // LoadPlacingType has run before.
    if (!SetPlaceButtonsState() || !SetPTZButtonsState(kLookDisabled) || !SetCruiseButtonState(kLookDisabled))
        return FALSE;
    // The bounds match the range SetTransportButtonState accepts. The tile button alone starts
    // disabled.
    for (int id = IDC_BTN_OPEN; id <= IDC_BTN_PAUSE; ++id) {
        if (!SetTransportButtonState(id == IDC_BTN_TILE ? kLookDisabled : kLookNormal, id))
            return FALSE;
    }

    CBitmapSlider *progress = Slider(IDC_SLIDER_PROGRESS);
    progress->m_bmLeftEnd = Png(340);
    if (!progress->SetStretchChannelBitmaps(Png(343), Png(346), Png(345)) || !progress->SetThumbBitmaps(Png(350), Png(352)))
        return FALSE;
    CBitmapSlider *volume = Slider(IDC_SLIDER_VOLUME);
    if (!volume->SetChannelBitmap(Png(358)) || !volume->SetThumbBitmaps(Png(359), Png(361)))
        return FALSE;

    for (int id = IDC_COMBO_CRUISE_SPEED; id <= IDC_COMBO_VIEWMODE; ++id) {
        CBitComboBox *combo = Combo(id);
        // The combo boxes receive image numbers rather than loaded images, unlike the sliders
        // above.
        combo->m_nLeftBmpId = 417;
        combo->m_nRightBmpId = 408;
        combo->m_nMidBmpId = 409;
        // Edit and list parts: white on RGB(32, 32, 32).
        QPalette pal = combo->palette();
        pal.setColor(QPalette::Base, QColor(32, 32, 32));
        pal.setColor(QPalette::Window, QColor(32, 32, 32));
        pal.setColor(QPalette::Text, Qt::white);
        pal.setColor(QPalette::WindowText, Qt::white);
        pal.setColor(QPalette::ButtonText, Qt::white);
        combo->setPalette(pal);
    }
    return TRUE;
}

void CVeyVistrelDlg::InitTooltips()
{
    for (int id = IDC_BTN_HIDE; id <= IDC_BTN_FULLSCREEN; ++id) {
        // Ids in these two ranges get no tooltip from this loop. For the others the string number
        // is the id less 1004, so 1012 takes string 8; renumbering a button or a string breaks the
        // match.
        if ((id >= 1008 && id <= 1011) || (id >= 1024 && id <= 1026))
            continue;
        if (CButtonST *button = Button(id))
            button->SetTooltipText(PlayerStrings().fGetString(static_cast<DWORD>(id - 1004)));
    }
    // The first placing button takes string 69 and each following id the next number.
    for (int id = IDC_BTN_WALL; id <= IDC_BTN_CEILING; ++id)
        Button(id)->SetTooltipText(PlayerStrings().fGetString(static_cast<DWORD>(69 + id - IDC_BTN_WALL)));
    Button(IDC_BTN_RESET)->SetTooltipText(PlayerStrings().fGetString(72));
}

// ---- look setters -----------------------------------------------------------------------------------

BOOL CVeyVistrelDlg::SetTransportButtonState(int code, int id)
{
    // The image numbers are computed from the id, so an id outside the bar would load unrelated
    // pictures.
    if (id < IDC_BTN_OPEN || id > IDC_BTN_PAUSE)
        return FALSE;
    if (code > kLookDisabled) {
        // An image-set code: the images of that set, the enabled state kept.
        CButtonST *button = Button(id);
        const COLORREF t = kSkinBackground;
        // Code n gives the images a button with id 1029 + n gets from the formula below: code 1
        // and id 1030 both yield normal 192, hover 236, pressed 280 and disabled 323.
        // UpdatePlayButton uses this to put the pause images on the play button.
        return button->SetStateBitmaps(Png(code + 235), t, Png(code + 191), t, Png(code + 279), t, Png(code + 322),
                                       t) == CButtonST::BTNST_OK;
    }
    return ApplyLook(Button(id), code, ImageSet{id - 838, id - 794, id - 750, id - 707});
}

BOOL CVeyVistrelDlg::SetPTZButtonState(int code, int id)
{
    // The offsets are those of the transport buttons except the disabled one, which is 701 instead
    // of 707. An id of 1020 gives 182, 226, 270 and 319.
    return ApplyLook(Button(id), code, ImageSet{id - 838, id - 794, id - 750, id - 701});
}

BOOL CVeyVistrelDlg::SetPTZButtonsState(int code)
{
    // The first failure ends the loop, so the buttons before it already have the new look and the
    // reset button keeps its old one.
    for (int id : kPTZButtons) {
        if (!SetPTZButtonState(code, id))
            return FALSE;
    }
    return SetResetButtonState(code);
}

BOOL CVeyVistrelDlg::SetCruiseButtonState(int code)
{
    return ApplyLook(Button(IDC_BTN_CRUISE), code, ImageSet{178, 222, 266, 315});
}

BOOL CVeyVistrelDlg::SetResetButtonState(int code)
{
    return ApplyLook(Button(IDC_BTN_RESET), code, ImageSet{404, 406, 407, 405});
}

BOOL CVeyVistrelDlg::SetPlaceButtonsState()
{
    // All placing buttons go back to normal first, which releases the one latched before; only
    // then is the current one marked.
    for (int id = IDC_BTN_WALL; id <= IDC_BTN_CEILING; ++id) {
        if (!ApplyLook(Button(id), kLookNormal, ImageSet{id - 686, id - 683, id - 680, 0}))
            return FALSE;
    }
    // A type outside 1 to 3 is not an error: it leaves no button marked.
    if (m_nPlacingType < 1 || m_nPlacingType > 3)
        return TRUE;
    // Type 2 gives image 400 on the second placing button. The image fills normal, hover and
    // pressed, so the button looks held down although its code is kLookNormal.
    const int latched = m_nPlacingType + 398;
    return ApplyLook(Button(IDC_BTN_WALL - 1 + m_nPlacingType), kLookNormal, ImageSet{latched, latched, latched, 0});
}

// ---- background ---------------------------------------------------------------------------------

void CVeyVistrelDlg::EnsureSurface()
{
    if (m_surface.size() == size())
        return;
    // A new surface has none of the bands yet. The stale flag makes the next paintEvent ask for
    // them, so drawing need not happen here.
    m_surface = CreateBitmap(width(), height());
    m_bSurfaceStale = true;
}

void CVeyVistrelDlg::DrawSkinArea(int image, bool withText, const RECT &area)
{
    EnsureSurface();
    // An area can shrink to nothing in a small window, and a surface can be null; neither leaves
    // anything to paint.
    if (m_surface.isNull() || RectWidth(area) <= 0 || RectHeight(area) <= 0)
        return;
    {
        // Both drawing contexts end with this block, mem before target, so they are finished with
        // the surface when update() is called.
        VvDC target(m_surface);
        CMemDCEX mem(target, area);
        const QImage tile = Png(image);
        // If the tile cannot be loaded, the band is filled with the plain skin colour instead of
        // being left undrawn.
        const VvBrush brush = tile.isNull() ? VvBrush::MakeSolid(kSkinBackground) : VvBrush::MakePattern(tile);
        // Coordinates inside mem start at the area's own corner, while update() below needs window
        // coordinates. PaintPlayTime relies on this local origin as well, and writes over the
        // finished fill.
        mem.FillRect(RECT{0, 0, RectWidth(area), RectHeight(area)}, brush);
        if (withText)
            PaintPlayTime(mem);
    }
    update(QRect(area.left, area.top, RectWidth(area), RectHeight(area)));
}

LRESULT CVeyVistrelDlg::DrawDlgBG()
{
    // Cleared before any drawing, so a paint that finds the surface stale again can post a new
    // request.
    m_bBackgroundPosted = false;
    DebugTrace("vtrace::DrawDlgBG\n");
    EnsureSurface();
    for (const BackgroundArea &a : ComputeBackgroundAreas(width(), height(), m_nSidebarWidth, m_bSidebarOpen))
        DrawSkinArea(a.image, a.withText, a.rect);
    // Must follow EnsureSurface and the loop: the first may set the flag, and the bands are
    // current only after the second.
    m_bSurfaceStale = false;
    for (int id = IDC_BTN_PTZ_LEFTUP; id <= IDC_BTN_FULLSCREEN; ++id) {
        if (id >= 1024 && id <= 1026)
            continue;
        // This range may contain ids without a control, hence the null test.
        if (QWidget *w = GetDlgItem(id))
            w->update();
    }
    for (int id : {IDC_BTN_WALL, IDC_BTN_FLOOR, IDC_BTN_CEILING, IDC_BTN_RESET, IDC_SLIDER_PROGRESS,
                   IDC_SLIDER_VOLUME, IDC_STATIC_PICTURE})
        GetDlgItem(id)->update();
    for (int id = IDC_LABEL_PLACING; id <= IDC_COMBO_VIEWMODE; ++id)
        GetDlgItem(id)->update();
    RedrawStillPanes();
    return 0;
}

LRESULT CVeyVistrelDlg::OnRedrawTitle()
{
    // repaint() draws at once, where update() would wait for the event loop.
    for (int id : {IDC_BTN_MENU, IDC_BTN_HIDE, IDC_BTN_MAXIMIZE, IDC_BTN_CLOSE})
        GetDlgItem(id)->repaint();
    return 0;
}

void CVeyVistrelDlg::paintEvent(QPaintEvent *event)
{
    EnsureSurface();
    QPainter painter(this);
    // The surface has the window's size, so the same rectangle serves as source and target and
    // only the exposed part is copied.
    painter.drawImage(event->rect(), m_surface, event->rect());
    // The bands are redrawn once the client size or the sidebar changed since they were last drawn.
    if (m_bSurfaceStale && !m_bBackgroundPosted) {
        // Several paints can come before the message is handled; the flag limits them to one
        // request. The drawing then calls update(), and the paint after it finds the surface
        // current, which ends the cycle.
        m_bBackgroundPosted = true;
        VvPostMessage(this, WM_DRAW_BACKGROUND, 0, 0);
    }
}
