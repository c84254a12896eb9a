/*
 * The look the circle-fitting and device login dialogs share: colours, the
 * dialog font, the rounded window shape, the skinned title and bottom strips,
 * the skinned buttons, the side borders and the message box with an OK button.
 */
#ifndef VV_PLAYER_DIALOG_LOOK_H
#define VV_PLAYER_DIALOG_LOOK_H

#include "gdi/VvGdi.h"

#include <QString>

#include <functional>

class CButtonST;
class CStaticTitle;
class QWidget;

/* Client area of both dialogs. */
constexpr COLORREF kDlgBackground = RGB(0x3C, 0x3C, 0x3C);
/* Background of the strip and border images. */
constexpr COLORREF kDlgStripBackground = RGB(0x2F, 0x2F, 0x2F);
/* Background of the button images. */
constexpr COLORREF kDlgButtonBackground = RGB(0x36, 0x36, 0x36);
/* Heights of the title strip and the bottom strip. */
constexpr int kDlgTopStripHeight = 33;
constexpr int kDlgBottomStripHeight = 55;

/* The player's shared dialog font with its height lowered by 2. */
VvLogFont DialogFont();

/* Cuts the window to the dialogs' rounded shape (corners 5 by 5, left edge in by 2 pixels). */
void ApplyDialogShape(QWidget &dialog);

/*
 * Skins the strips from their images (top 371, 373, 372; bottom 375, 374, 376),
 * places them across the client area of width w and height h and has each
 * post its message to the dialog after it paints. False when an image is missing.
 */
bool SkinDialogStrips(QWidget &dialog, CStaticTitle &top, UINT topMessage, CStaticTitle &bottom, UINT bottomMessage);

/* Button images 379, 380, 381 and a caption at 11 points; false when the button refuses them. */
bool SkinDialogButton(CButtonST &button, const char *caption);
/* The close button's images 382, 383, 385; false when the button refuses them. */
bool SkinDialogCloseButton(CButtonST &button);

/* The side borders from images 377 (x 0 to 50) and 378 (the last 48 pixels), from y 33 to h - 55. */
void PaintDialogSideBorders(VvDC &dc, int width, int height);

/* Shows a text in a message box with an OK button; the dialogs take it as a replaceable function. */
using DlgMessageBox = std::function<void(QWidget *parent, const QString &text)>;
void ShowDlgMessageBox(QWidget *parent, const QString &text);

#endif
