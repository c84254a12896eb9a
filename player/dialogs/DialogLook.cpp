/*
 * Gives the dialogs their common appearance by configuring widgets and drawing surfaces that the
 * caller owns. The dialog needs its final size first, because the shape and the strips are
 * computed from its current width and height. The skinning functions load numbered images and
 * report failure through their result, while the side borders are simply left out when their image
 * is missing.
 */
#include "dialogs/DialogLook.h"

#include "controls/ButtonST.h"
#include "controls/StaticTitle.h"
#include "skin/SkinResources.h"

#include <QMessageBox>
#include <QPainterPath>
#include <QRegion>

namespace {

/* The shared dialog font of the main window: SimSun, cell height 15. */
const char kDialogFace[] = "\xE5\xAE\x8B\xE4\xBD\x93";
constexpr LONG kSharedDialogFontHeight = 15;

/* Point size of the button captions, in tenths of a point. */
constexpr int kButtonCaptionPoints = 110;

} // namespace

VvLogFont DialogFont()
{
    VvLogFont font;
    font.height = kSharedDialogFontHeight - 2;
    font.weight = FW_NORMAL;
    font.face = QString::fromUtf8(kDialogFace);
    return font;
}

void ApplyDialogShape(QWidget &dialog)
{
    QPainterPath path;
    // The rectangle starts at x 2 and is 2 narrower than the dialog, so its right side still meets
    // the window edge. The mask is fixed at this size and does not follow a later resize.
    path.addRoundedRect(QRectF(2, 0, dialog.width() - 2, dialog.height()), 2.5, 2.5);
    dialog.setMask(QRegion(path.toFillPolygon().toPolygon()));
}

bool SkinDialogStrips(QWidget &dialog, CStaticTitle &top, UINT topMessage, CStaticTitle &bottom, UINT bottomMessage)
{
    const int w = dialog.width();
    const int h = dialog.height();
    top.setGeometry(0, 0, w, kDlgTopStripHeight);
    bottom.setGeometry(0, h - kDlgBottomStripHeight, w, kDlgBottomStripHeight);

    // All six images are loaded and checked before either strip receives one, so a missing image
    // leaves both strips without new bitmaps or a notify target; only their geometry has changed
    // by then.
    const QImage images[] = {
        LoadPngBitmap(371, kDlgStripBackground), LoadPngBitmap(373, kDlgStripBackground),
        LoadPngBitmap(372, kDlgStripBackground), LoadPngBitmap(375, kDlgStripBackground),
        LoadPngBitmap(374, kDlgStripBackground), LoadPngBitmap(376, kDlgStripBackground),
    };
    for (const QImage &image : images) {
        if (image.isNull())
            return false;
    }
    top.SetSkinBitmaps(images[0], images[1], images[2]);
    bottom.SetSkinBitmaps(images[3], images[4], images[5]);
    top.m_pNotifyWnd = &dialog;
    top.m_nNotifyMsg = topMessage;
    bottom.m_pNotifyWnd = &dialog;
    bottom.m_nNotifyMsg = bottomMessage;
    return true;
}

namespace {

bool SkinButton(CButtonST &button, int normal, int hover, int pressed)
{
    // Buttons paint their whole rectangle: nothing under them needs repainting when they do.
    button.setAttribute(Qt::WA_OpaquePaintEvent);
    // QDialog makes push buttons auto-default, which would let Enter press them.
    button.setAutoDefault(false);
    button.setDefault(false);
    // SetStateBitmaps is given the hover image before the normal one, unlike the parameters of
    // this function.
    const int result = button.SetStateBitmaps(LoadPngBitmap(hover, kDlgButtonBackground), RGB(0, 0, 0),
                                              LoadPngBitmap(normal, kDlgButtonBackground), RGB(0, 0, 0),
                                              LoadPngBitmap(pressed, kDlgButtonBackground), RGB(0, 0, 0), QImage(),
                                              RGB(0, 0, 0));
    return result == CButtonST::BTNST_OK && !button.GetStateImage(0).bitmap.isNull();
}

} // namespace

bool SkinDialogButton(CButtonST &button, const char *caption)
{
    if (!SkinButton(button, 379, 380, 381))
        return false;
    button.SetSkinText(caption, true, true, kButtonCaptionPoints, 0, 0);
    return true;
}

bool SkinDialogCloseButton(CButtonST &button) { return SkinButton(button, 382, 383, 385); }

void PaintDialogSideBorders(VvDC &dc, int width, int height)
{
    const int top = kDlgTopStripHeight;
    const int bottom = height - kDlgBottomStripHeight;
    // The strips take 33 and 55 pixels, so up to a height of 88 there is nothing between them to
    // paint.
    if (bottom <= top)
        return;
    const QImage left = LoadPngBitmap(377, kDlgStripBackground);
    const QImage right = LoadPngBitmap(378, kDlgStripBackground);
    if (!left.isNull()) {
        // The pattern is aligned to the corner of the area it fills; the right border needs its
        // own origin, and the last call puts it back to 0, 0 for later drawing.
        dc.SetBrushOrg(0, top);
        dc.FillRect(RECT{0, top, 50, bottom}, VvBrush::MakePattern(left));
    }
    if (!right.isNull()) {
        dc.SetBrushOrg(width - 48, top);
        dc.FillRect(RECT{width - 48, top, width, bottom}, VvBrush::MakePattern(right));
    }
    dc.SetBrushOrg(0, 0);
}

void ShowDlgMessageBox(QWidget *parent, const QString &text)
{
    // exec blocks until the box is closed; without a parent the title is empty.
    QMessageBox box(QMessageBox::NoIcon, parent ? parent->windowTitle() : QString(), text, QMessageBox::Ok, parent);
    box.exec();
}
