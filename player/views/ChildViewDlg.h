/*
 * CChildViewDlg: one view pane of the main window. A black child window with
 * the picture static (control 1064) filling it but for a one-pixel margin, in
 * which a frame of one colour shows whether the pane is selected. Mouse
 * presses, drags, releases and double-clicks go to the owner; the wheel is
 * left to the parent.
 */
#ifndef VV_PLAYER_VIEWS_CHILD_VIEW_DLG_H
#define VV_PLAYER_VIEWS_CHILD_VIEW_DLG_H

#include "gdi/VvGdi.h"
#include "views/PictureStatic.h"

#include <QWidget>

/* What a pane tells its owner (the main window's views). */
class IChildViewOwner {
public:
    virtual ~IChildViewOwner() = default;
    /* Left button down at a screen point. */
    virtual void OnPaneLButtonDown(int pane, POINT screen) = 0;
    /* Mouse moved with exactly the left button down. */
    virtual void OnPaneDrag(POINT screen) = 0;
    /* Left button up: the drag records are cleared. */
    virtual void OnPaneLButtonUp() = 0;
    virtual void OnChildDlgLBtnDblClk(int pane) = 0;
    /* The pane's client size changed. */
    virtual void OnPaneResized(int pane, LONG width, LONG height) = 0;
};

class CChildViewDlg : public QWidget {
    Q_OBJECT
public:
    static constexpr COLORREF kSelectedFrame = RGB(255, 0, 0);
    static constexpr COLORREF kPlainFrame = RGB(0, 0, 0);

    CChildViewDlg(QWidget *parent, IChildViewOwner *owner, int paneIndex);
    ~CChildViewDlg() override;

    int PaneIndex() const { return m_nPaneIndex; }
    CPictureStatic *PictureStatic() const { return m_picture; }
    /* The picture static's window handle (what the play-control library draws into). */
    HWND PictureWnd() const { return m_picture->GetHwnd(); }

    /* A one-pixel frame of this colour around the client area. */
    void DrawPaneFrame(COLORREF colour);
    COLORREF FrameColour() const { return m_frameColour; }

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    IChildViewOwner *m_pOwner;
    CPictureStatic *m_picture;
    int m_nPaneIndex;
    COLORREF m_frameColour = kPlainFrame;
};

#endif
