/*
 * CButtonST: the player's skinned push button. Paints itself from up to four
 * state images (hover, normal, pressed, disabled), each drawn through a mask
 * made from its transparent colour, tracks the pointer for a hover look,
 * carries a tooltip and can paint a caption of its own (skin text).
 */
#ifndef VV_CONTROLS_BUTTONST_H
#define VV_CONTROLS_BUTTONST_H

#include "controls/BCMenu.h"
#include "gdi/VvGdi.h"

#include <QImage>
#include <QPushButton>

/* Item-state bits of a paint. */
constexpr UINT ODS_SELECTED = 0x0001;
constexpr UINT ODS_GRAYED = 0x0002;
constexpr UINT ODS_DISABLED = 0x0004;
constexpr UINT ODS_CHECKED = 0x0008;
constexpr UINT ODS_FOCUS = 0x0010;

/* Button types in the low four style bits. */
constexpr DWORD BS_PUSHBUTTON = 0x0;
constexpr DWORD BS_DEFPUSHBUTTON = 0x1;

class CButtonST : public QPushButton {
    Q_OBJECT
public:
    enum Result { BTNST_OK = 0, BTNST_INVALIDRESOURCE = 1, BTNST_FAILEDMASK = 2 };

    /* The normal image: a bitmap, or a copy the button makes of the hover image. */
    class NormalImage {
    public:
        NormalImage() = default;
        NormalImage(QImage bmp) : m_bitmap(std::move(bmp)) {} // NOLINT: a plain bitmap converts
        static NormalImage DarkerOfHover() { return NormalImage(-3); }
        static NormalImage GrayOfHover() { return NormalImage(-2); }
        int Sentinel() const { return m_sentinel; }
        const QImage &Bitmap() const { return m_bitmap; }

    private:
        explicit NormalImage(int sentinel) : m_sentinel(sentinel) {}
        QImage m_bitmap;
        int m_sentinel = 0;
    };

    struct StateImage {
        QImage bitmap;
        int width = 0;
        int height = 0;
        QImage mask; /* white where the bitmap had its transparent colour */
        COLORREF transparent = 0;
    };

    explicit CButtonST(QWidget *parent = nullptr);
    ~CButtonST() override;

    /* Bitmaps become the button's; null bitmaps are "none". Returns a Result. */
    int SetStateBitmaps(QImage hover, COLORREF hoverTransparent, NormalImage normal, COLORREF normalTransparent,
                        QImage pressed, COLORREF pressedTransparent, QImage disabled, COLORREF disabledTransparent);
    /* UTF-8 text; null is ignored. */
    void SetTooltipText(const char *text);
    /* UTF-8 caption painted over the images (null: the current caption); pointSize in tenths of a point. */
    void SetSkinText(const char *text, bool centreHorizontally, bool centreVertically, int pointSize, int left, int top);
    /* Applies a button style as subclassing does: bit value 2 selects check-box mode, type 1 the default button. */
    void PreSubclassWindow(DWORD style);

    bool IsMouseOver() const { return m_mouseOver; }
    bool IsCheckBoxMode() const { return m_checkBoxMode; }
    bool HasSkinText() const { return m_skinTextOn != 0; }
    RECT GetSkinTextRect() const { return m_skinTextRect; }
    const StateImage &GetStateImage(int slot) const { return m_images[slot]; }
    const BCMenu &GetPopupMenu() const { return m_menuPopup; }

    static QImage MakeImageMask(QImage &bitmap, COLORREF transparent);
    static QImage MakeGrayCopy(const QImage &bitmap, COLORREF transparent);
    static QImage MakeDarkerCopy(const QImage &bitmap, COLORREF transparent);

protected:
    /* The paint, with the item rectangle and the item-state bits of this paint. */
    virtual void DrawItem(VvDC &dc, const RECT &item, UINT itemState);
    virtual void PaintBackground(VvDC &dc, const RECT &r);
    virtual void PaintBorder(VvDC &dc, const RECT &r);
    virtual void PaintBitmap(VvDC &dc, bool hasCaption, const RECT &item, RECT &caption, bool pressed, bool disabled);
    virtual void PaintCaption(VvDC &dc, const QString &text, const RECT &item, const RECT &caption, bool pressed,
                              bool disabled, bool large, int weight);
    void PaintSkinText(VvDC &dc);

    void paintEvent(QPaintEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    /* The skin text's rectangle: its extent in the skin font, centred in the button or at (left, top). */
    RECT MeasureSkinText(bool centreHorizontally, bool centreVertically, int left, int top) const;
    void FreeStateImages();
    void FitToImage();
    void ClearHover();
    void PlaceImage(bool hasCaption, const RECT &item, RECT &caption, int width, int height, RECT &image) const;

    bool m_mouseOver = false;
    bool m_pressed = false;
    bool m_focused = false;
    bool m_disabled = false;
    bool m_defaultButton = false;
    bool m_checkBoxMode = false;
    COLORREF m_hoverBk;
    COLORREF m_hoverText;
    COLORREF m_normalBk;
    COLORREF m_normalText;
    COLORREF m_focusBk;
    COLORREF m_focusText;
    BCMenu m_menuPopup;
    StateImage m_images[4]; /* 0 hover, 1 normal, 2 pressed, 3 disabled */
    QImage m_grayHover;
    bool m_grayForDisabled = true;
    VvLogFont m_skinFont;
    BYTE m_skinTextOn = 0;
    RECT m_skinTextRect{0, 0, 0, 0};
    QString m_skinText;
};

#endif /* VV_CONTROLS_BUTTONST_H */
