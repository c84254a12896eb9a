/*
 * CStaticTitle: a static control painted as a skinned bar: a left piece, a
 * tiled middle and a right piece, an optional icon, a centred title and an
 * optional second text in white. The bitmaps belong to the owner. After every
 * paint it can post a message of the owner's choice to a notify window.
 */
#ifndef VV_CONTROLS_STATICTITLE_H
#define VV_CONTROLS_STATICTITLE_H

#include "gdi/VvGdi.h"

#include <QImage>
#include <QPointer>
#include <QWidget>

class CStaticTitle : public QWidget {
    Q_OBJECT
public:
    explicit CStaticTitle(QWidget *parent = nullptr);
    ~CStaticTitle() override;

    /* Written directly by the owners. */
    QImage m_hLeftBmp;
    QImage m_hMidBmp;
    QImage m_hRightBmp;
    QImage m_hIconBmp;
    int m_nIconX = 0;
    int m_nIconY = 0;
    QString m_strSecondText;
    QString m_strTitleText;
    BYTE m_bShowSecondText = 0;
    BYTE m_bUseTitleText = 0;
    QPointer<QObject> m_pNotifyWnd;
    UINT m_nNotifyMsg = 0;
    bool m_bMidFullHeight = true;

    /* Stores the three pieces, clears the icon and limits the middle band to the right piece's height. */
    BOOL SetSkinBitmaps(const QImage &left, const QImage &middle, const QImage &right);
    /* UTF-8 title shown exactly as given; null is ignored. */
    void SetTitleText(const char *text);
    /* The control's own caption, drawn when no title text is set. */
    void SetWindowText(const QString &text);
    QString GetWindowText() const { return m_caption; }

    /* Paints the bar into dc (client coordinates); posts the notify message when a bar was painted. */
    void PaintTitle(VvDC &dc);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString m_caption;
};

#endif /* VV_CONTROLS_STATICTITLE_H */
