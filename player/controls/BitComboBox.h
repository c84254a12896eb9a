/*
 * CBitComboBox: a drop-down list whose closed face is painted from three
 * bitmap resources (left end, stretched middle, right end with the arrow)
 * with the current selection in white. The drop-down list is Qt's own.
 */
#ifndef VV_CONTROLS_BITCOMBOBOX_H
#define VV_CONTROLS_BITCOMBOBOX_H

#include "gdi/VvGdi.h"

#include <QComboBox>

class CBitComboBox : public QComboBox {
    Q_OBJECT
public:
    explicit CBitComboBox(QWidget *parent = nullptr);
    ~CBitComboBox() override;

    /* Bitmap resource numbers, written by the owner; 0 = none. */
    int m_nLeftBmpId = 0;
    int m_nRightBmpId = 0;
    int m_nMidBmpId = 0;
    /* The application's shared interface font; copied into the face font at the first paint. */
    const VvLogFont *m_pSharedFont = nullptr;

    bool IsFontCreated() const { return m_bFontCreated != 0; }
    const VvLogFont &GetFaceFont() const { return m_faceFont; }

    /* Paints the face into dc (client coordinates) over what dc already holds. */
    void PaintFace(VvDC &dc);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    VvLogFont m_faceFont;
    BYTE m_bFontCreated = 0;
};

#endif /* VV_CONTROLS_BITCOMBOBOX_H */
