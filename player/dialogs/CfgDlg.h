/*
 * CCfgDlg: the circle-fitting dialog. It plays the main window's current
 * source a second time, uncorrected, in its own video area, draws the fisheye
 * circle over every picture (red circle and centre cross, green bounding box,
 * four handles), lets the user move the circle and resize it with the mouse,
 * and gives the result as four fractions to the view controller's circle
 * bounds on Apply and OK. Cancel, the close button and closing the window
 * write nothing; every way out stops, closes and deletes the preview.
 */
#ifndef VV_PLAYER_CFG_DLG_H
#define VV_PLAYER_CFG_DLG_H

#include "controls/ButtonST.h"
#include "controls/StaticTitle.h"
#include "dialogs/CfgDlgController.h"
#include "dialogs/CircleFit.h"
#include "dialogs/DialogLook.h"
#include "dialogs/VideoAreaWnd.h"
#include "playlayer/StreamLoginInfo.h"
#include "playlayer/VidmoctlLib.h"

#include <QDialog>
#include <QLabel>

#include <atomic>
#include <memory>
#include <mutex>
#include <string>

class CPlayControl;
class CVeyStrSrc;
class CVidmoctlProxy;

/* What the opener hands over: its view controller, its current file and device, and its login record. */
struct CfgDlgOpener {
    ICfgDlgController *controller = nullptr;
    std::string filePath;
    std::string deviceIP;
    /* The texts are copied when the dialog is made. */
    StreamLoginInfo login;
};

class CCfgDlg : public QDialog {
public:
    /* Control ids. */
    static constexpr int kIdOK = 1;
    static constexpr int kIdCancel = 2;
    static constexpr int kIdClose = 1071;
    static constexpr int kIdHint = 1072;
    static constexpr int kIdApply = 1073;
    static constexpr int kIdVideo = 1074;
    static constexpr int kIdTopStrip = 1075;
    static constexpr int kIdBottomStrip = 1076;
    /* Messages the strips post after they paint. */
    static constexpr UINT kMsgTopStripPainted = 1631;
    static constexpr UINT kMsgBottomStripPainted = 1632;
    /* Client size; the video area is (10, 60) by (W - 20) x (H - 125). */
    static constexpr int kClientWidth = 660;
    static constexpr int kClientHeight = 605;
    static constexpr int kVideoLeft = 10;
    static constexpr int kVideoTop = 60;

    /* `lib` is the play-control binding the preview plays through. */
    CCfgDlg(QWidget *parent, CVeyStrSrc &strings, const CfgDlgOpener &opener,
            std::shared_ptr<const CVidmoctlLib> lib = CVidmoctlLib::Default());
    ~CCfgDlg() override;

    /* Replaces the message box that shows the opening failures. */
    void SetMessageBox(DlgMessageBox messageBox) { m_messageBox = std::move(messageBox); }

    /*
     * Builds and shows the dialog (not modal); false when opening failed, the
     * failure was shown and the dialog ended as cancelled.
     */
    bool Create();
    /* Builds the dialog and runs it modally; QDialog::Accepted after OK, else Rejected. */
    int DoModal();

    /* The circle in the video area's pixels. */
    RECT GetCircleRect() const;
    /* The video area's size. */
    int VideoWidth() const { return kClientWidth - 20; }
    int VideoHeight() const { return kClientHeight - 125; }
    /* Whether a preview source is held. */
    bool HasPreview() const { return m_pPreview != nullptr; }

    QWidget *GetDlgItem(int id) const;
    CButtonST *Button(int id) const;
    CVideoAreaWnd &VideoArea() { return m_video; }

    /* The draw callback over every picture of the preview (the user value is the dialog). */
    static void CALLBACK DrawFun(LONG port, HDC dc, void *user);

    void done(int result) override;

protected:
    bool event(QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    BOOL OnInitDialog();
    bool InitLook();
    void ReadCircle();
    bool InitSourceVideoDisplay();
    void ReleasePreview();
    void OnApply();
    void OnOK();
    bool WriteCircle();
    void SetCircleRect(const RECT &circle);
    POINT ToVideo(const QPoint &client) const;
    void ShowText(DWORD number);

    CVeyStrSrc &m_strings;
    ICfgDlgController *m_pController;
    const std::shared_ptr<const CVidmoctlLib> m_lib;
    DlgMessageBox m_messageBox = &ShowDlgMessageBox;

    // What the opener gave, as read when the dialog was made.
    int m_nPlayState;
    int m_nSourceKind;
    std::string m_strFilePath;
    std::string m_strDeviceIP;
    std::string m_strUserName;
    std::string m_strPassword;
    StreamLoginInfo m_stLoginInfo;

    CStaticTitle m_stTop;
    CStaticTitle m_stBottom;
    QLabel m_lbHint;
    CVideoAreaWnd m_video;
    CButtonST m_btnClose;
    CButtonST m_btnOK;
    CButtonST m_btnCancel;
    CButtonST m_btnApply;

    // The circle: written on the user-interface thread, read by the draw callback.
    mutable std::mutex m_circleLock;
    RECT m_rcCircle{0, 0, 0, 0};

    // Mouse drag.
    int m_nActiveHandle = kHandleNone;
    bool m_bMoving = false;
    POINT m_ptStart{0, 0};
    RECT m_rcStart{0, 0, 0, 0};

    std::unique_ptr<CVidmoctlProxy> m_pPreview;
    bool m_bInitDone = false;
};

#endif
