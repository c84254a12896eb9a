/*
 * CVeyVistrelDlg: the player's only top-level window. A frameless window that
 * draws its own title bar and bands, holds the skinned controls, the twelve
 * view panes and the view controller through which every source plays.
 *
 * Its member functions live in several files of this folder, one job each:
 *   VeyVistrelDlg.cpp        construction, start-up checks, building the user
 *                            interface, opening sources, StartPlay, closing
 *   VeyVistrelDlgLayout.cpp  LayoutDlgCtrls, sidebar, maximise, full screen,
 *                            title-bar drag, keys
 *   VeyVistrelDlgTransport.cpp  transport bar, play timer, seek and volume
 *   VeyVistrelDlgMenu.cpp    menu, tray icon, help, About box, settings
 *   VeyVistrelDlgSkin.cpp    skins, fonts, look setters, background painting
 *   VeyVistrelDlgViews.cpp   the views block: forwards to the view panes
 * The view panes, the PTZ panel and the pane gestures are the views module's
 * (player/views, CViewPanes); it connects the PTZ panel, the mounting buttons
 * and the combo boxes itself.
 *
 * Windows-style handlers keep their names; they are called from the Qt events
 * and signals of the window and its controls, so tests can call them directly.
 */
#ifndef VV_PLAYER_VEYVISTREL_DLG_H
#define VV_PLAYER_VEYVISTREL_DLG_H

#include "gdi/VvGdi.h"
#include "msg/VvMessage.h"
#include "dialogs/LoginFieldRules.h"
#include "playlayer/StreamLoginInfo.h"
#include "views/ViewPanes.h"

#include <QByteArray>
#include <QIcon>
#include <QImage>
#include <QRect>
#include <QStringList>
#include <QWidget>

#include <array>
#include <functional>
#include <map>
#include <memory>
#include <string>

class CBitComboBox;
class CBitmapSlider;
class CButtonST;
class CCustomMenu;
class CFecViewController;
class CSettingsStore;
class CStaticTitle;
class QEventLoop;
class QAction;
class QLabel;
class QMenu;
class QSystemTrayIcon;

/* Dialog results. */
constexpr int IDOK = 1;
constexpr int IDCANCEL = 2;

/* Control ids of the main window. */
enum VeyVistrelCtrlId : int {
    IDC_STATIC_TITLE = 1000,     /* title bar */
    IDC_STATIC_PICTURE = 1001,   /* picture area while nothing plays */
    IDC_BTN_HIDE = 1005,
    IDC_BTN_MAXIMIZE = 1006,
    IDC_BTN_CLOSE = 1007,
    IDC_BTN_PTZ_LEFTUP = 1012,
    IDC_BTN_PTZ_UP = 1013,
    IDC_BTN_PTZ_RIGHTUP = 1014,
    IDC_BTN_PTZ_LEFT = 1015,
    IDC_BTN_CRUISE = 1016,
    IDC_BTN_PTZ_RIGHT = 1017,
    IDC_BTN_PTZ_LEFTDOWN = 1018,
    IDC_BTN_PTZ_DOWN = 1019,
    IDC_BTN_PTZ_RIGHTDOWN = 1020,
    IDC_BTN_ZOOM_OUT = 1021,
    IDC_BTN_ZOOM_IN = 1022,
    IDC_BTN_ZOOM_CAPTION = 1023,
    IDC_BTN_SIDEBAR = 1027,
    IDC_BTN_OPEN = 1028,
    IDC_BTN_PLAY = 1029,
    IDC_BTN_STOP = 1030,
    IDC_BTN_STEP_BACK = 1031,
    IDC_BTN_STEP = 1032,
    IDC_BTN_TILE = 1033,
    IDC_BTN_FLIP = 1034,
    IDC_BTN_FULLSCREEN = 1035,
    IDC_BTN_PAUSE = 1036,
    IDC_BTN_MENU = 1042,
    IDC_SLIDER_PROGRESS = 1045,
    IDC_SLIDER_VOLUME = 1046,
    IDC_BTN_WALL = 1079,
    IDC_BTN_FLOOR = 1080,
    IDC_BTN_CEILING = 1081,
    IDC_BTN_RESET = 1083,
    IDC_LABEL_PLACING = 1084,    /* labels 1084 to 1090 */
    IDC_LABEL_VIEWMODE = 1085,
    IDC_LABEL_PTZ = 1086,
    IDC_LABEL_CRUISE_SPEED = 1087,
    IDC_LABEL_PAN_SPEED = 1088,
    IDC_LABEL_TILT_SPEED = 1089,
    IDC_LABEL_ZOOM_SPEED = 1090,
    IDC_COMBO_CRUISE_SPEED = 1091,
    IDC_COMBO_PAN_SPEED = 1092,
    IDC_COMBO_TILT_SPEED = 1093,
    IDC_COMBO_ZOOM_SPEED = 1094,
    IDC_COMBO_VIEWMODE = 1095,
    IDC_STATIC_SOURCE = 1096,    /* source text in the title bar */
};

/* Menu commands. */
enum VeyVistrelMenuCmd : UINT {
    ID_MENU_REAL_STREAM = 32776,
    ID_MENU_LOCAL_FILE = 32777,
    ID_MENU_USER_MANUAL = 32778,
    ID_MENU_EXIT = 32779,
    ID_MENU_CONFIGURE = 32786,
    ID_MENU_ABOUT = 32792,
};

/* The player's own window messages. */
constexpr UINT WM_TRAY_NOTIFY = 0x658;
constexpr UINT WM_DRAW_LOGO = 0x659;
constexpr UINT WM_REDRAW_TITLE = 0x65A;
constexpr UINT WM_DRAW_BACKGROUND = 0x65B;
/* Mouse event codes of the tray notification's lParam. */
constexpr LPARAM WM_LBUTTONDBLCLK_CODE = 0x203;


class CVeyVistrelDlg : public QWidget, public IViewPanesHost {
    Q_OBJECT
public:
    /* What the start-up checks ask of the system; tests replace them. */
    struct StartupChecks {
        /* The renderer can create a device (the play-control library's display capability). */
        std::function<bool()> rendererHasDevice;
        /* The screen size in pixels. */
        std::function<QSize()> screenSize;
    };

    explicit CVeyVistrelDlg(QWidget *parent = nullptr);
    ~CVeyVistrelDlg() override;

    /* ---- life cycle (VeyVistrelDlg.cpp) ---- */

    /* Builds the window (OnInitDialog); false when it ended itself (a failed check). */
    bool Create();
    /* Create, show and run until EndDialog; the result given to EndDialog. */
    int DoModal();
    void EndDialog(int result);
    /* Whether EndDialog has been called, and its result. */
    bool IsEnded() const { return m_bEnded; }
    int GetModalResult() const { return m_nModalResult; }
    BOOL OnInitDialog();

    void SetStartupChecks(StartupChecks checks) { m_checks = std::move(checks); }

    void SetOpenFile(const std::string &path) { m_strOpenFile = path; }
    /* A live stream to open at start-up with fields that passed the login dialog's checks. */
    void SetOpenLive(const LoginFields &login)
    {
        m_startLogin = login;
        m_bStartLive = true;
    }
    std::string GetCurFilePath() const { return m_strCurFilePath; }
    std::string GetCurDeviceIP() const { return m_strDeviceIP; }
    /* The login record of the current live source (points at texts this window keeps). */
    const StreamLoginInfo &GetStreamLoginInfo() const { return m_stLoginInfo; }
    /* The view controller; null until the first open. */
    CFecViewController *GetViewController() const { return m_pFecCtrl.get(); }
    /* The shared dialog font description (font A). */
    const VvLogFont &GetDlgLogFont() const { return m_lfDlgFont; }
    const VvLogFont &GetLargeLogFont() const { return m_lfLargeFont; }

    BOOL StartPlay();
    void CloseStreamSrc();
    BOOL OpenLocalFile();
    BOOL OpenRealStreamSrc();
    /* Opens the live stream of a device as the login dialog's OK does; FALSE when it did not open. */
    BOOL OpenRealStream(const std::string &address, const std::string &user, const std::string &password, WORD port,
                        LONG channel);
    void OnOpenSource(UINT command);
    /* A file handed over by a second instance (bytes of the path, no terminator); 0 after StartPlay, 1 on failure. */
    LRESULT OnOpenFileMsg(const QByteArray &data);
    /* Activation by a second instance: restore when minimised and bring to the front, with an open
     * modal dialog above it. */
    void ActivateFromOtherInstance();
    /* A dropped file (only the first counts). */
    void OnDropFiles(const QStringList &paths);
    void OnClose();

    /* The file dialog of OpenLocalFile; tests replace it (an empty result is a cancel). */
    void SetFileDialog(std::function<std::string(QWidget *)> chooser) { m_fileDialog = std::move(chooser); }

    static std::string FormatPlayTime(DWORD milliseconds);
    /* Shows string `stringNumber` of the string source in a message box with an OK button; a
     * non-empty `detail` (the cause, when known) is shown below the text. */
    void ShowMessageText(DWORD stringNumber, const QString &detail = QString());
    bool IsPlayTimerRunning() const;

    /* ---- layout and window states (VeyVistrelDlgLayout.cpp) ---- */

    BOOL LayoutDlgCtrls();
    void ToggleSidebar();
    void ShowSidebarCtrls(bool show);
    void ToggleMaximize();
    void ApplyMaximize();
    void FullScreen();
    void OnDisplayChange(int width, int height);
    int GetSidebarWidth() const { return m_nSidebarWidth; }
    bool IsSidebarOpen() const { return m_bSidebarOpen; }
    bool IsMaximizedState() const { return m_bMaximized; }
    bool IsFullScreenState() const { return m_bFullScreen; }
    /* The picture area in client pixels. */
    QRect PictureArea() const;
    /* Key and mouse pre-translation of the window's message loop; true consumes the event. */
    bool PreTranslateMessage(QObject *receiver, QEvent *event);

    /* ---- transport bar (VeyVistrelDlgTransport.cpp) ---- */

    void OnTransportButton(int id);
    BOOL PlayPause();
    BOOL StopPlay();
    BOOL UpdatePlayButton();
    void OnProgressScroll();
    LRESULT OnSliderMoving(WPARAM wParam, LPARAM lParam);
    void DrawPlayTime();
    /* The time text last drawn ("played | total"). */
    QString GetPlayTimeText() const { return m_strPlayTimeText; }
    int GetLastPlayState() const { return m_nLastPlayState; }
    DWORD GetTotalTime() const { return m_dwTotalTime; }

    /* ---- menus, tray, help, About, settings (VeyVistrelDlgMenu.cpp) ---- */

    BOOL InitMainMenu();
    void OnMenuButton();
    void OnMenuCommand(UINT command);
    BOOL AddTrayIcon();
    void DeleteTrayIcon();
    void OnHideButton();
    LRESULT OnTrayNotify(WPARAM wParam, LPARAM lParam);
    void OpenUserManual();
    /* The folder the user manual is looked up in (the program's folder when empty). */
    void SetProgramFolder(const QString &folder) { m_strProgramFolder = folder; }
    /* The menu item of a command, or null. */
    QAction *FindMenuCommand(UINT command) const;
    void OnSysCommand(UINT id);
    void SaveViewMode() override;
    void LoadViewMode();
    void SavePlacingType() override;
    void LoadPlacingType();
    /* The main menu's first popup (owner-drawn). */
    QMenu *GetMainMenu() const { return m_pMainMenu; }
    bool HasTrayIcon() const { return m_pTrayIcon != nullptr; }

    /* ---- skins, fonts, background (VeyVistrelDlgSkin.cpp) ---- */

    BOOL LoadLogoImages();
    void FreeLogoImages();
    LRESULT OnDrawLogo();
    LRESULT DrawDlgBG();
    LRESULT OnRedrawTitle();
    void DrawSkinArea(int image, bool withText, const RECT &area);
    BOOL InitDlgFonts();
    BOOL SetTransportButtonState(int code, int id);
    BOOL SetPTZButtonState(int code, int id);
    BOOL SetPTZButtonsState(int code) override;
    BOOL SetCruiseButtonState(int code) override;
    BOOL SetResetButtonState(int code);
    BOOL SetPlaceButtonsState() override;
    /* The window surface that the bands are drawn on (client size). */
    const QImage &GetWindowSurface() const { return m_surface; }
    bool IsLogoShown() const;

    /* ---- controls ---- */

    QWidget *GetDlgItem(int id) const;
    CButtonST *Button(int id) const;
    CBitmapSlider *Slider(int id) const;
    CBitComboBox *Combo(int id) const;
    CStaticTitle *Title(int id) const;
    QLabel *Label(int id) const;

    /* ---- what the views module asks of this window (IViewPanesHost) ---- */

    QWidget *ViewPaneParent() override { return this; }
    IFecViews *FecViews() override { return m_pFecViews.get(); }
    QSize ViewClientSize() override { return size(); }
    int ViewSidebarWidth() override { return m_nSidebarWidth; }
    CButtonST *ViewButton(int id) override { return Button(id); }
    CBitComboBox *ViewCombo(int id) override { return Combo(id); }
    VvLogFont ViewLargeFont() override { return m_lfLargeFont; }
    QString ViewString(int number) override;

    /* Button looks: 0 normal, 1 latched, 2 disabled, 3 and above enabled with images unchanged. */
    enum ButtonLook { kLookNormal = 0, kLookLatched = 1, kLookDisabled = 2, kLookEnabled = 3 };
    /* Background of the skin images and transparent colour of the button images. */
    static constexpr COLORREF kSkinBackground = RGB(47, 47, 47);
    /* Image-set code of the transport setter that gives the play button its pause images. */
    static constexpr int kPauseImageSet = 7;
    /* The program icon's image (the emblem; no icon resource is built). */
    static constexpr int kProgramIconImage = 305;

    /* ===== BEGIN views block: what the window asks of its view panes (player/views) =====
     * Each forwards to m_pViews (VeyVistrelDlgViews.cpp). */
    BOOL CreateViewPanes();
    void DestroyViewPanes();
    BOOL AdjustViewPanePos();
    void InitComboBoxes();
    void ClearPaneFrames(int skip);
    void InvalidatePanes();
    BOOL SetPTZCtrlStatusByPlayMode();
    BOOL SetPTZDrawCallBack();
    void OnMouseWheelZoom(int delta);
    /* The picture window of a pane (null when the pane does not exist). */
    HWND GetPanePictureWnd(int pane) const;
    /* ===== END views block ===== */

signals:
    /* The window has ended (EndDialog). */
    void Ended(int result);

protected:
    bool event(QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void wheelEvent(QWheelEvent *event) override;
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dropEvent(QDropEvent *event) override;
    void closeEvent(QCloseEvent *event) override;

public:
    /* ---- state (the views module reads and writes it too) ---- */

    std::unique_ptr<CFecViewController> m_pFecCtrl;
    std::unique_ptr<IFecViews> m_pFecViews;    /* the views module's view of m_pFecCtrl */
    std::array<CChildViewDlg *, ViewPane::kCount> m_pViewPanes{};
    std::unique_ptr<CViewPanes> m_pViews;

    std::string m_strOpenFile;     /* start-up file */
    LoginFields m_startLogin;      /* start-up live stream, when m_bStartLive */
    bool m_bStartLive = false;
    std::string m_strCurFilePath;
    std::string m_strDeviceIP;
    std::string m_strUserName;
    std::string m_strPassword;
    StreamLoginInfo m_stLoginInfo;

    DWORD m_dwTotalTime = 0;
    std::string m_strTotalTime = "00:00:00";
    int m_nLastPlayState = 0;
    int m_nViewMode = 0;
    int m_nPlacingType = 2;        /* 1 wall, 2 floor, 3 ceiling */
    int m_nSelectedPane = 0;

    bool m_bSidebarOpen = true;
    int m_nSidebarWidth = 219;
    bool m_bMaximized = false;
    bool m_bFullScreen = false;
    bool m_bSinglePane = false;
    int m_nSinglePane = 0;
    bool m_bDragging = false;
    bool m_bDragMoved = false;
    QPoint m_ptDragStart;

    int m_nCruiseSpeed = 1;
    int m_nPanSpeed = 1;
    int m_nTiltSpeed = 1;
    int m_nZoomSpeed = 1;

    VvLogFont m_lfDlgFont;         /* font A: labels, combo boxes, source text */
    VvLogFont m_lfLargeFont;       /* font B: height 40, PTZ numbers */
    bool m_bYaHei = false;

private:
    enum class OpenResult { Opened, CheckFailed, OpenFailed };

    void CreateControls();
    bool EnsureViewController();
    void SelectViewModeEntry();
    void EnableMenuCommand(UINT command, bool enable);
    BOOL BuildUserInterface();
    BOOL InitSkins();
    void InitTooltips();
    OpenResult OpenSequence(const std::string &path, bool startPlay);
    bool HasExtensionMp4Or264(const std::string &path) const;
    bool RendererHasDevice() const;
    void ShowMessage(DWORD stringNumber);
    /* "Unsupport Media Type !" for a file that failed its check, with the file and the cause below. */
    void ShowFileCheckFailure();
    /* Message 56 for a file refused by its name, with the name and the cause below it (and traced). */
    void ShowFileTypeFailure(const std::string &name, bool tooLong);
    void ResetSliders();
    void OnTimer(UINT id);
    void MoveWindowTo(const QRect &frame);
    QRect WorkArea() const;
    void RedrawStillPanes();
    void SetSourceText(const QString &text);
    void UpdateWindowShape();
    void EnsureSurface();
    void PaintPlayTime(VvDC &dc);
    void DrawImageInCtrl(const QRect &rect, const QImage &image, bool centreVertically);

    StartupChecks m_checks;
    std::function<std::string(QWidget *)> m_fileDialog;
    QEventLoop *m_pModalLoop = nullptr;
    bool m_bEnded = false;
    int m_nModalResult = 0;
    bool m_bCreated = false;

    std::map<int, QWidget *> m_ctrls;
    std::unique_ptr<VvPreTranslateFilter> m_preTranslate;
    std::unique_ptr<VvTimerSet> m_timers;

    QMenu *m_pMainMenu = nullptr;
    std::unique_ptr<CCustomMenu> m_pCustomMenu;
    QString m_strProgramFolder;
    QSystemTrayIcon *m_pTrayIcon = nullptr;
    QIcon m_icon;

    QImage m_logo;
    QImage m_startImage305;
    QImage m_startImage307;
    bool m_bLogoShown = false;
    QLabel *m_pLogoLabel = nullptr;
    qint64 m_logoKey = 0;

    QImage m_surface;              /* the bands: what the window's device context holds */
    bool m_bSurfaceStale = true;
    bool m_bBackgroundPosted = false;
    QString m_strPlayTimeText;

    QRect m_rcSavedWindow;         /* before maximising */
    QRect m_rcSavedPlacement;      /* before full screen */
};

#endif /* VV_PLAYER_VEYVISTREL_DLG_H */
