/*
 * Main window life cycle: construction, start-up checks, building the user
 * interface, opening sources, StartPlay, CloseStreamSrc and closing.
 */
#include "mainwnd/VeyVistrelDlg.h"

#include "app/RendererProbe.h"
#include "app/VeyVistrelApp.h"
#include "Brevant.h"
#include "controls/BitComboBox.h"
#include "controls/BitmapSlider.h"
#include "controls/ButtonST.h"
#include "controls/CustomMenu.h"
#include "controls/StaticTitle.h"
#include "dialogs/IPSetDlg.h"
#include "dialogs/StoreLoginDlgSettings.h"
#include "app/SettingsStore.h"
#include "mainwnd/MainLayout.h"
#include "playlayer/DebugTrace.h"
#include "playlayer/FileFailureCause.h"
#include "playlayer/FecViewController.h"
#include "playlayer/UserMessage.h"
#include "playlayer/VidmoctlProxy.h"
#include "skin/SkinResources.h"
#include "views/FecViewsAdapter.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QEventLoop>
#include <QFileDialog>
#include <QGuiApplication>
#include <QLabel>
#include <QMessageBox>
#include <QMimeData>
#include <QScreen>
#include <QThread>
#include <QUrl>

#include <algorithm>
#include <cctype>
#include <cstdio>

namespace {

/* Connect time and reconnection of the network library. */
constexpr DWORD kConnectWaitMs = 2000;
constexpr DWORD kConnectTries = 1;
constexpr DWORD kReconnectIntervalMs = 10000;
/* Play timer. */
constexpr UINT kPlayTimerId = 1;
constexpr UINT kPlayTimerMs = 500;
/* Volume slider. */
constexpr int kVolumeMax = 0xFFFF;
// About half of the range: 32767 of 65535.
constexpr int kVolumeStart = 0x7FFF;
/* Longest dropped file name taken. */
constexpr int kMaxDroppedName = 520;

// CreateControls makes a button for each id listed here. Button() gives null for an id without
// one, and most callers use the result untested, so a new button has to be added here before it is
// used.
constexpr int kButtonIds[] = {
    IDC_BTN_HIDE,         IDC_BTN_MAXIMIZE,  IDC_BTN_CLOSE,         IDC_BTN_MENU,          IDC_BTN_SIDEBAR,
    IDC_BTN_PTZ_LEFTUP,   IDC_BTN_PTZ_UP,    IDC_BTN_PTZ_RIGHTUP,   IDC_BTN_PTZ_LEFT,      IDC_BTN_PTZ_RIGHT,
    IDC_BTN_PTZ_LEFTDOWN, IDC_BTN_PTZ_DOWN,  IDC_BTN_PTZ_RIGHTDOWN, IDC_BTN_CRUISE,        IDC_BTN_ZOOM_OUT,
    IDC_BTN_ZOOM_IN,      IDC_BTN_ZOOM_CAPTION, IDC_BTN_OPEN,       IDC_BTN_PLAY,          IDC_BTN_STOP,
    IDC_BTN_STEP_BACK,    IDC_BTN_STEP,      IDC_BTN_TILE,          IDC_BTN_FLIP,          IDC_BTN_FULLSCREEN,
    IDC_BTN_PAUSE,        IDC_BTN_WALL,      IDC_BTN_FLOOR,         IDC_BTN_CEILING,       IDC_BTN_RESET,
};
constexpr int kTitleIds[] = {IDC_STATIC_TITLE, IDC_STATIC_PICTURE, IDC_STATIC_SOURCE};
constexpr int kComboIds[] = {IDC_COMBO_CRUISE_SPEED, IDC_COMBO_PAN_SPEED, IDC_COMBO_TILT_SPEED, IDC_COMBO_ZOOM_SPEED,
                             IDC_COMBO_VIEWMODE};

/* Case-blind extension test: the text after the last '.' (the whole path without one). */
std::string LowerExtension(const std::string &path)
{
    const size_t dot = path.rfind('.');
    std::string ext = dot == std::string::npos ? path : path.substr(dot + 1);
    // The unsigned char parameter matters: std::tolower is undefined for negative values, which
    // bytes of UTF-8 names above 0x7F would be where char is signed. "/v/Clip.MP4" gives "mp4".
    std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return std::tolower(c); });
    return ext;
}

/* Messages of the play layer: shown at once on the window's thread, queued to it from any other. */
void ShowUserMessageBox(void *user, DWORD textNumber, const char *detail)
{
    auto *dlg = static_cast<CVeyVistrelDlg *>(user);
    // Copied here because a queued call runs after this function has returned, when the caller's
    // text may be gone.
    const QString cause = QString::fromUtf8(detail);
    // On the window's own thread the call returns after the box is closed; from another thread it
    // returns at once. The window is the context object, so Qt drops a call still queued when the
    // window is destroyed.
    QMetaObject::invokeMethod(
        dlg, [dlg, textNumber, cause] { dlg->ShowMessageText(textNumber, cause); },
        QThread::currentThread() == dlg->thread() ? Qt::DirectConnection : Qt::QueuedConnection);
}

} // namespace

CVeyVistrelDlg::CVeyVistrelDlg(QWidget *parent) : QWidget(parent, Qt::Window | Qt::FramelessWindowHint)
{
    setObjectName(QStringLiteral("VeyVistrelDlg"));
    setAcceptDrops(true);
    setFocusPolicy(Qt::StrongFocus);
    setMouseTracking(false);
    // The controls come first, since the rest of the class finds them through m_ctrls. They get no
    // texts or positions yet; BuildUserInterface does that.
    CreateControls();
    m_pCustomMenu = std::make_unique<CCustomMenu>();
    m_timers = std::make_unique<VvTimerSet>([this](UINT id) { OnTimer(id); });
    m_preTranslate = std::make_unique<VvPreTranslateFilter>(
        this, [this](QObject *receiver, QEvent *event) { return PreTranslateMessage(receiver, event); });
    // Installed on the application and not on this window, so PreTranslateMessage is also offered
    // events meant for the child controls and for other windows.
    qApp->installEventFilter(m_preTranslate.get());

    // The views module gets the addresses of this window's members, not copies, so both sides work
    // on the same view mode, placing type, pane selection and speeds. The addresses stay good
    // because the destructor deletes m_pViews while the members still exist.
    ViewPaneVars vars;
    vars.viewMode = &m_nViewMode;
    vars.placing = &m_nPlacingType;
    vars.selectedPane = &m_nSelectedPane;
    vars.single = &m_bSinglePane;
    vars.singlePane = &m_nSinglePane;
    vars.cruiseSpeed = &m_nCruiseSpeed;
    vars.panSpeed = &m_nPanSpeed;
    vars.tiltSpeed = &m_nTiltSpeed;
    vars.zoomSpeed = &m_nZoomSpeed;
    vars.panes = &m_pViewPanes;
    m_pViews = std::make_unique<CViewPanes>(*this, vars);

    // The checks are kept as callables and not as results, so each use asks afresh: the renderer
    // is tested at start-up and again at every StartPlay.
    m_checks.rendererHasDevice = [] { return RendererCanCreateDevice(); };
    m_checks.screenSize = [this] {
        QScreen *s = screen() != nullptr ? screen() : QGuiApplication::primaryScreen();
        // Without any screen this gives an invalid size of -1 x -1, which the size check in
        // OnInitDialog refuses.
        return s != nullptr ? s->geometry().size() : QSize();
    };
    SetUserMessageSink(&ShowUserMessageBox, this);

    // The network library: results are not looked at.
    NET_VIG_Init();
    NET_VIG_SetConnectTime(kConnectWaitMs, kConnectTries);
    NET_VIG_SetReconnect(kReconnectIntervalMs, TRUE);
}

CVeyVistrelDlg::~CVeyVistrelDlg()
{
    // Taken out first, so that messages the play layer raises during the teardown below do not
    // reach a window that is being destroyed.
    SetUserMessageSink(nullptr, nullptr);
    if (m_pFecCtrl)
        m_pFecCtrl->StopPTZAutoCruise();
    DeleteTrayIcon();
    // The controller goes before the panes: deleting its source ends the play-control library's
    // presents and draw callbacks, which use the panes and, through them, the views adapter. The
    // adapter lives as long as the controller, so it goes right after it. Then the network library.
    m_pFecCtrl.reset();
    m_pFecViews.reset();
    DestroyViewPanes();
    m_pViews.reset();
    NET_VIG_Cleanup();
    m_preTranslate.reset();
}

void CVeyVistrelDlg::CreateControls()
{
    for (int id : kTitleIds) {
        // Every control is a child of the window, so Qt deletes it with the window; m_ctrls holds
        // plain pointers for looking them up by id.
        auto *title = new CStaticTitle(this);
        // The statics let the mouse through to the window, which drags by its title bar.
        title->setAttribute(Qt::WA_TransparentForMouseEvents);
        m_ctrls[id] = title;
    }
    for (int id : kButtonIds) {
        auto *button = new CButtonST(this);
        // A click on a button leaves the keyboard focus where it was.
        button->setFocusPolicy(Qt::NoFocus);
        m_ctrls[id] = button;
    }
    for (int id : {IDC_SLIDER_PROGRESS, IDC_SLIDER_VOLUME}) {
        auto *slider = new CBitmapSlider(this);
        // The id is what event() compares with a slider message's WParam to tell the progress
        // slider from the volume slider.
        slider->SetDlgCtrlID(id);
        m_ctrls[id] = slider;
    }
    for (int id : kComboIds) {
        auto *combo = new CBitComboBox(this);
        combo->setFocusPolicy(Qt::NoFocus);
        m_ctrls[id] = combo;
    }
    // Relies on the label ids being consecutive; BuildUserInterface counts on the same order when
    // it hands out the texts.
    for (int id = IDC_LABEL_PLACING; id <= IDC_LABEL_ZOOM_SPEED; ++id) {
        auto *label = new QLabel(this);
        label->setAutoFillBackground(true);
        QPalette pal = label->palette();
        pal.setColor(QPalette::Window, QColor(60, 60, 60));
        pal.setColor(QPalette::WindowText, Qt::white);
        label->setPalette(pal);
        m_ctrls[id] = label;
    }
    // Our own buttons; the PTZ panel, the mounting buttons and the combo boxes are the views module's.
    const std::map<int, std::function<void()>> actions = {
        {IDC_BTN_CLOSE, [this] { OnClose(); }},
        {IDC_BTN_HIDE, [this] { OnHideButton(); }},
        {IDC_BTN_MAXIMIZE, [this] { ToggleMaximize(); }},
        {IDC_BTN_MENU, [this] { OnMenuButton(); }},
        {IDC_BTN_SIDEBAR, [this] { ToggleSidebar(); }},
        {IDC_BTN_OPEN, [this] { OnOpenSource(ID_MENU_LOCAL_FILE); }},
    };
    for (const auto &[id, action] : actions)
        connect(Button(id), &QPushButton::clicked, this, action);
    // The ids from play to full screen must be consecutive, and each needs a button from
    // kButtonIds. The id is captured by value, so one handler serves them all.
    for (int id = IDC_BTN_PLAY; id <= IDC_BTN_FULLSCREEN; ++id)
        connect(Button(id), &QPushButton::clicked, this, [this, id] { OnTransportButton(id); });
}

QWidget *CVeyVistrelDlg::GetDlgItem(int id) const
{
    auto it = m_ctrls.find(id);
    return it == m_ctrls.end() ? nullptr : it->second;
}

// These typed look-ups give null for an unknown id and also for a control of another class.
CButtonST *CVeyVistrelDlg::Button(int id) const { return qobject_cast<CButtonST *>(GetDlgItem(id)); }
CBitmapSlider *CVeyVistrelDlg::Slider(int id) const { return qobject_cast<CBitmapSlider *>(GetDlgItem(id)); }
CBitComboBox *CVeyVistrelDlg::Combo(int id) const { return qobject_cast<CBitComboBox *>(GetDlgItem(id)); }
CStaticTitle *CVeyVistrelDlg::Title(int id) const { return qobject_cast<CStaticTitle *>(GetDlgItem(id)); }
QLabel *CVeyVistrelDlg::Label(int id) const { return qobject_cast<QLabel *>(GetDlgItem(id)); }

QString CVeyVistrelDlg::ViewString(int number) { return PlayerText(static_cast<DWORD>(number)); }

void CVeyVistrelDlg::ShowMessageText(DWORD stringNumber, const QString &detail)
{
    QMessageBox box(QMessageBox::NoIcon, PlayerText(60), PlayerText(stringNumber), QMessageBox::Ok, this);
    if (!detail.isEmpty()) box.setInformativeText(detail);
    // Runs its own event loop until the box is closed: the caller waits, but timers and posted
    // messages are still handled meanwhile.
    box.exec();
}

void CVeyVistrelDlg::ShowMessage(DWORD stringNumber) { ShowMessageText(stringNumber); }

void CVeyVistrelDlg::ShowFileTypeFailure(const std::string &name, bool tooLong)
{
    const std::string cause = FileTypeFailureCause(name, tooLong);
    DebugTrace("vtrace::OpenFile %s\n", cause.c_str());
    ShowMessageText(56, QString::fromStdString(cause));
}

void CVeyVistrelDlg::ShowFileCheckFailure()
{
    // The controller may not exist yet, when creating it failed; the box then shows text 56
    // without a cause.
    ShowMessageText(56, m_pFecCtrl ? QString::fromStdString(m_pFecCtrl->GetCheckFileFailure()) : QString());
}

bool CVeyVistrelDlg::RendererHasDevice() const
{
    return m_checks.rendererHasDevice ? m_checks.rendererHasDevice() : false;
}

// ---- modal run ------------------------------------------------------------------------------------

bool CVeyVistrelDlg::Create()
{
    if (!m_bCreated) {
        // Set before OnInitDialog, which can run message boxes with their own event loops: a
        // second call, even from inside one of those, does not repeat the start-up. Failure is
        // read from m_bEnded, which EndDialog sets.
        m_bCreated = true;
        OnInitDialog();
    }
    return !m_bEnded;
}

int CVeyVistrelDlg::DoModal()
{
    if (!Create())
        return m_nModalResult;
    // The window starts centred on its screen, as a dialog does.
    const QRect workArea = WorkArea();
    // For a work area of 1920 x 1040 at 0, 0 the centre is 959, 519, so a window of 1024 x 768
    // goes to 447, 135.
    move(workArea.center() - QPoint(width() / 2, height() / 2));
    show();
    // Tested again because the window may have been ended while it was being shown. EndDialog
    // would have found no loop to leave then, and a loop started now would wait for an end that
    // has already happened.
    if (!m_bEnded) {
        QEventLoop loop;
        m_pModalLoop = &loop;
        loop.exec();
        m_pModalLoop = nullptr;
    }
    return m_nModalResult;
}

void CVeyVistrelDlg::EndDialog(int result)
{
    // The flag and the result are set before the loop is told to exit, as DoModal returns
    // m_nModalResult afterwards. During start-up, or when the window was opened with Create alone,
    // there is no loop, and the Ended signal still tells the listeners.
    m_bEnded = true;
    m_nModalResult = result;
    hide();
    if (m_pModalLoop != nullptr)
        m_pModalLoop->exit(result);
    emit Ended(result);
}

// ---- start-up ---------------------------------------------------------------------------------------

BOOL CVeyVistrelDlg::OnInitDialog()
{
    m_icon = QIcon(QPixmap::fromImage(LoadPngImage(kProgramIconImage)));
    setWindowIcon(m_icon);
    if (QScreen *s = screen() != nullptr ? screen() : QGuiApplication::primaryScreen()) {
        connect(s, &QScreen::geometryChanged, this,
                [this](const QRect &geometry) { OnDisplayChange(geometry.width(), geometry.height()); });
    }

    // The start-up checks run in order, and the first that fails shows its own message and ends
    // the dialog. The return value is TRUE even then; Create learns of the failure through
    // m_bEnded.
    if (!RendererHasDevice()) {
        ShowMessage(78);
        EndDialog(IDCANCEL);
        return TRUE;
    }
    const QSize screenSize = m_checks.screenSize ? m_checks.screenSize() : QSize();
    // 1024 x 768 is the smallest size that passes, the same size BuildUserInterface gives the
    // window.
    if (screenSize.width() <= 1023 || screenSize.height() <= 767) {
        ShowMessage(79);
        EndDialog(IDCANCEL);
        return TRUE;
    }
    if (!BuildUserInterface()) {
        ShowMessage(80);
        EndDialog(IDCANCEL);
        return TRUE;
    }
    if (m_bStartLive) {
        // A live start that fails leaves the window open with the message the menu's open would show.
        m_bStartLive = false;
        // Message 82 stands for a stream that was opened but did not start playing. When
        // OpenRealStream returns FALSE, StartPlay is not called and no message is shown from here.
        if (OpenRealStream(m_startLogin.address, m_startLogin.userName, m_startLogin.password,
                           static_cast<WORD>(m_startLogin.port), m_startLogin.channel) &&
            !StartPlay())
            ShowMessage(82);
        // A live start returns here, so a file name given as well is not opened.
        return TRUE;
    }
    if (m_strOpenFile.empty())
        return TRUE;

    DebugTrace("vtrace:: Open File\n");
    if (!HasExtensionMp4Or264(m_strOpenFile)) {
        ShowFileTypeFailure(m_strOpenFile, false);
        EndDialog(IDCANCEL);
        return TRUE;
    }
    // A failed check closes the window. OpenFailed does not: the window stays open for another
    // source.
    if (OpenSequence(m_strOpenFile, true) == OpenResult::CheckFailed) {
        ShowFileCheckFailure();
        EndDialog(IDCANCEL);
    }
    return TRUE;
}

BOOL CVeyVistrelDlg::BuildUserInterface()
{
    resize(1024, 768);
    if (!LoadLogoImages() || !InitDlgFonts())
        return FALSE;
    // Label ids and text numbers run in step: the first label gets text 121, the seventh text 127.
    for (int i = 0; i < 7; ++i)
        Label(IDC_LABEL_PLACING + i)->setText(PlayerText(static_cast<DWORD>(121 + i)));
    if (!CreateViewPanes())
        return FALSE;
    if (!LayoutDlgCtrls())
        return FALSE;
    if (!InitSkins())
        return FALSE;
    if (!AddTrayIcon() || !InitMainMenu())
        return FALSE;
    InitComboBoxes();
    InitTooltips();
    CStaticTitle *picture = Title(IDC_STATIC_PICTURE);
    // The picture static reports to this window with WM_DRAW_LOGO, which event() answers by
    // calling OnDrawLogo.
    picture->m_pNotifyWnd = this;
    picture->m_nNotifyMsg = WM_DRAW_LOGO;
    setWindowTitle(PlayerText(60));
    ShowSidebarCtrls(m_bSidebarOpen);
    // The pause button has the same rectangle as the play button, and StartPlay puts the pause
    // images on the play button instead, so this one stays out of the way.
    Button(IDC_BTN_PAUSE)->hide();
    ResetSliders();
    return TRUE;
}

bool CVeyVistrelDlg::HasExtensionMp4Or264(const std::string &path) const
{
    const std::string ext = LowerExtension(path);
    return ext == "mp4" || ext == "264";
}

void CVeyVistrelDlg::ResetSliders()
{
    for (int id : {IDC_SLIDER_PROGRESS, IDC_SLIDER_VOLUME}) {
        CBitmapSlider *slider = Slider(id);
        slider->SetPos(0);
        // StartPlay enables them again: the progress slider once it has a range, the volume slider
        // once sound plays.
        slider->setEnabled(false);
    }
}

bool CVeyVistrelDlg::EnsureViewController()
{
    if (m_pFecCtrl)
        return true;
    try {
        m_pFecCtrl = std::make_unique<CFecViewController>();
        // The adapter takes a reference to the controller, so it is made second. Both are made at
        // the first open and kept for later sources.
        m_pFecViews = std::make_unique<CFecViewsAdapter>(*m_pFecCtrl);
    } catch (const std::bad_alloc &) {
        // The controller may already exist when the adapter's allocation fails. Dropping it keeps
        // the two together; otherwise the next call would find a controller and report success
        // without an adapter.
        m_pFecCtrl.reset();
        return false;
    }
    return true;
}

CVeyVistrelDlg::OpenResult CVeyVistrelDlg::OpenSequence(const std::string &path, bool startPlay)
{
    if (!EnsureViewController())
        return OpenResult::OpenFailed;
    // Checked before the current source is closed, so a file that fails the check leaves the
    // present playback running.
    if (!m_pFecCtrl->CheckLocalFile(path.c_str()))
        return OpenResult::CheckFailed;
    CloseStreamSrc();
    // The loads have to follow CloseStreamSrc, which may still save the view mode and placing type
    // of the source it closes.
    LoadViewMode();
    LoadPlacingType();
    if (!m_pFecCtrl->OpenLocalFile(path.c_str()))
        return OpenResult::OpenFailed;
    // The path names the source only once it is open, so the circle-fitting preview always
    // plays what the window plays.
    m_strCurFilePath = path;
    SetCruiseButtonState(kLookDisabled);
    ResetSliders();
    // The result is not looked at: Opened tells that the file is open, not that it plays.
    if (startPlay)
        StartPlay();
    return OpenResult::Opened;
}

BOOL CVeyVistrelDlg::OpenLocalFile()
{
    std::string path;
    // A function set in m_fileDialog takes the place of the Qt dialog. Either way an empty path
    // means nothing was chosen, and the method ends without a message.
    if (m_fileDialog) {
        path = m_fileDialog(this);
    } else {
        QFileDialog dialog(this);
        dialog.setAcceptMode(QFileDialog::AcceptOpen);
        dialog.setFileMode(QFileDialog::ExistingFile);
        dialog.setDefaultSuffix(QStringLiteral("mp4"));
        dialog.setNameFilter(QStringLiteral("File(*.mp4 *.264)"));
        if (dialog.exec() == QDialog::Accepted && !dialog.selectedFiles().isEmpty())
            path = dialog.selectedFiles().first().toStdString();
    }
    if (path.empty())
        return FALSE;
    const OpenResult result = OpenSequence(path, false);
    if (result == OpenResult::CheckFailed)
        ShowFileCheckFailure();
    return result == OpenResult::Opened ? TRUE : FALSE;
}

BOOL CVeyVistrelDlg::OpenRealStreamSrc()
{
    CSettingsStore store;
    CStoreLoginDlgSettings settings(store);
    CIPSetDlg login(this, PlayerStrings(), settings);
    if (login.DoModal() != QDialog::Accepted)
        return FALSE;
    return OpenRealStream(login.GetDeviceIP(), login.GetUserName(), login.GetPassword(),
                          static_cast<WORD>(login.GetPort()), login.GetChannel());
}

BOOL CVeyVistrelDlg::OpenRealStream(const std::string &address, const std::string &user, const std::string &password,
                                    WORD port, LONG channel)
{
    // A separate structure for the check, pointing into the arguments. The stored login and the
    // running source stay untouched when the check fails.
    StreamLoginInfo check;
    check.sUserName = user.c_str();
    check.sPassword = password.c_str();
    check.wPort = port;
    check.lChannel = channel;
    if (!EnsureViewController())
        return FALSE;
    if (!m_pFecCtrl->CheckRealStream(address.c_str(), &check))
        return FALSE;
    m_strDeviceIP = address;
    m_strUserName = user;
    m_strPassword = password;
    // The structure holds pointers into the member strings, so the strings are assigned first;
    // changing one later may move its text, and the pointer must then be set again. StartPlay
    // reads the port and channel from here for the source line.
    m_stLoginInfo.sUserName = m_strUserName.c_str();
    m_stLoginInfo.sPassword = m_strPassword.c_str();
    m_stLoginInfo.wPort = port;
    m_stLoginInfo.lChannel = channel;
    CloseStreamSrc();
    LoadViewMode();
    LoadPlacingType();
    SetCruiseButtonState(kLookDisabled);
    ResetSliders();
    if (!m_pFecCtrl->OpenRealStream(m_strDeviceIP.c_str(), &m_stLoginInfo))
        return FALSE;
    return TRUE;
}

LRESULT CVeyVistrelDlg::OnOpenFileMsg(const QByteArray &data)
{
    // The name ends at the first zero byte, and anything after it is ignored; without a zero byte
    // the whole array is the name. The result is 1 when the file was not opened and 0 when it was,
    // or when the name was empty.
    const qsizetype zero = data.indexOf('\0');
    const std::string name = (zero < 0 ? data : data.left(zero)).toStdString();
    DebugTrace("vtrace::OnOpenFileMsg %s\n", name.c_str());
    if (name.empty())
        return 0;
    if (!HasExtensionMp4Or264(name)) {
        ShowFileTypeFailure(name, false);
        return 1;
    }
    const OpenResult result = OpenSequence(name, true);
    if (result == OpenResult::CheckFailed)
        ShowFileCheckFailure();
    return result == OpenResult::Opened ? 0 : 1;
}

void CVeyVistrelDlg::ActivateFromOtherInstance()
{
    // Raising alone does not bring a minimized window back.
    if (isMinimized())
        showNormal();
    raise();
    // An open modal dialog, the window's last active pop-up, comes to the front after it: it stays
    // above the window and keeps the keyboard.
    QWidget *modal = QApplication::activeModalWidget();
    if (modal == nullptr || modal == this) {
        activateWindow();
        return;
    }
    modal->raise();
    modal->activateWindow();
}

void CVeyVistrelDlg::OnDropFiles(const QStringList &paths)
{
    if (paths.isEmpty())
        return;
    // Of several dropped files the first is taken and the others are ignored.
    const QString first = paths.first();
    const std::string name = first.toStdString();
    // A name longer than the drop buffer would be cut to another file's name: refused like a bad type.
    if (first.size() > kMaxDroppedName || !HasExtensionMp4Or264(name)) {
        // The length counts UTF-16 units: 520 is still taken, 521 is refused. The length test is
        // passed on so that the cause can tell a long name from a wrong type.
        ShowFileTypeFailure(name, first.size() > kMaxDroppedName);
        return;
    }
    const OpenResult result = OpenSequence(name, true);
    if (result == OpenResult::CheckFailed) {
        ShowFileCheckFailure();
        return;
    }
    activateWindow();
    setFocus();
}

void CVeyVistrelDlg::dragEnterEvent(QDragEnterEvent *event)
{
    // Without this acceptance Qt delivers no drop event.
    if (event->mimeData()->hasUrls())
        event->acceptProposedAction();
}

void CVeyVistrelDlg::dropEvent(QDropEvent *event)
{
    QStringList paths;
    for (const QUrl &url : event->mimeData()->urls()) {
        // Links that are not local files are left out. If nothing remains, OnDropFiles returns
        // without a message.
        if (url.isLocalFile())
            paths.push_back(url.toLocalFile());
    }
    event->acceptProposedAction();
    OnDropFiles(paths);
}

// ---- playing ----------------------------------------------------------------------------------------

std::string CVeyVistrelDlg::FormatPlayTime(DWORD milliseconds)
{
    // Fractions of a second are cut off: 3725999 gives "01:02:05". The hours are not limited to
    // two digits; the largest DWORD gives "1193:02:47", which still fits the buffer.
    char text[32];
    std::snprintf(text, sizeof text, "%02u:%02u:%02u", milliseconds / 3600000u, milliseconds % 3600000u / 60000u,
                  milliseconds % 60000u / 1000u);
    return text;
}

BOOL CVeyVistrelDlg::StartPlay()
{
    // A warning and not a stop: playing is tried all the same.
    if (!RendererHasDevice())
        ShowMessage(83);
    const HWND sourceWnd = GetPanePictureWnd(ViewPane::kSource);
    if (!m_pFecCtrl || sourceWnd == nullptr)
        return FALSE;
    CVidmoctlProxy *proxy = m_pFecCtrl->GetPlayProxy();
    // Lifted before Play, because a blanked present widget drops whatever is presented to it.
    m_pViews->SetPanesBlank(false);
    if (proxy == nullptr || !m_pFecCtrl->Play(sourceWnd))
        return FALSE;
    // From here on the library is playing and the timer runs. The FALSE returns further down do
    // not undo either; CloseStreamSrc does.
    if (!m_timers->SetTimer(kPlayTimerId, kPlayTimerMs))
        return FALSE;

    m_dwTotalTime = proxy->GetFileTime();
    m_strTotalTime = FormatPlayTime(m_dwTotalTime);
    CBitmapSlider *progress = Slider(IDC_SLIDER_PROGRESS);
    progress->m_nMin = 0;
    // The slider takes an int, so the DWORD is capped at 0x7FFFFFFF ms, about 24.8 days. The text
    // in m_strTotalTime keeps the uncapped time.
    progress->m_nMax = static_cast<int>(std::min<DWORD>(m_dwTotalTime, 0x7FFFFFFF));
    progress->setEnabled(true);

    // Playing, files and live streams alike: the play button offers the pause.
    SetTransportButtonState(kPauseImageSet, IDC_BTN_PLAY);
    Button(IDC_BTN_PLAY)->SetTooltipText(PlayerStrings().fGetString(47));
    if (m_pFecCtrl->GetSourceKind() == CFecViewController::kSourceFile) {
        SetTransportButtonState(kLookNormal, IDC_BTN_STEP);
        SetTransportButtonState(kLookNormal, IDC_BTN_STEP_BACK);
        SetSourceText(QString::fromStdString(m_strCurFilePath));
    } else {
        SetTransportButtonState(kLookDisabled, IDC_BTN_STEP);
        SetTransportButtonState(kLookDisabled, IDC_BTN_STEP_BACK);
        // The first arg call fills %1 to %3 in one go; each later one takes the lowest marker
        // left, so the port goes to %4, text 86 to %5 and the channel to %6.
        SetSourceText(QStringLiteral("%1:%2 %3:%4 %5:%6")
                          .arg(PlayerText(84), QString::fromStdString(m_strDeviceIP), PlayerText(85))
                          .arg(m_stLoginInfo.wPort)
                          .arg(PlayerText(86))
                          .arg(m_stLoginInfo.lChannel));
    }

    m_pFecCtrl->InitFECPorts();
    HWND ptz[CFecViewController::kPTZViews];
    // Relies on the PTZ panes following each other from kFirstPtz in the pane numbering.
    for (int i = 0; i < CFecViewController::kPTZViews; ++i)
        ptz[i] = GetPanePictureWnd(ViewPane::kFirstPtz + i);
    m_pFecCtrl->SetPaneWindows(GetPanePictureWnd(ViewPane::k180), GetPanePictureWnd(ViewPane::k360), ptz);

    SelectViewModeEntry();
    SetPlaceButtonsState();
    if (!m_pFecCtrl->SetFECStat(m_nPlacingType, m_nViewMode))
        return FALSE;

    // Read before the static is emptied below, as the source pane takes its place with one pixel
    // left free on each side: 793 x 663 at 231, 31 becomes 791 x 661 at 232, 32.
    const QRect picture = Title(IDC_STATIC_PICTURE)->geometry();
    if (CChildViewDlg *source = m_pViewPanes[ViewPane::kSource])
        source->setGeometry(picture.adjusted(1, 1, -1, -1));
    Title(IDC_STATIC_PICTURE)->setGeometry(QRect());
    if (!AdjustViewPanePos())
        return FALSE;

    EnableMenuCommand(ID_MENU_CONFIGURE, true);
    Combo(IDC_COMBO_VIEWMODE)->setEnabled(true);

    // The library is given a bare pointer to the views module, so m_pViews must outlive the
    // controller's source; the destructor keeps that order.
    if (!proxy->RegisterDrawFun(&CViewPanes::PTZMarkerDrawCallBack, m_pViews.get()))
        return FALSE;
    if (!SetPTZDrawCallBack())
        return FALSE;
    // A source without sound still counts as started: the method returns TRUE and the volume
    // slider stays disabled.
    if (!proxy->PlaySound()) {
        DebugTrace("vtrace::SetPlaySound Fail\n");
        return TRUE;
    }
    CBitmapSlider *volume = Slider(IDC_SLIDER_VOLUME);
    volume->m_nMin = 0;
    volume->m_nMax = kVolumeMax;
    volume->SetPos(kVolumeStart);
    volume->setEnabled(true);
    if (!m_pFecCtrl->SetVolume(kVolumeStart))
        DebugTrace("vtrace::SetVolume Fail\n");
    return TRUE;
}

void CVeyVistrelDlg::SelectViewModeEntry()
{
    CBitComboBox *combo = Combo(IDC_COMBO_VIEWMODE);
    const QString entry180 = PlayerText(67);
    // findText gives -1 when the entry is missing, so repeated calls neither remove nor insert it
    // twice.
    const int index180 = combo->findText(entry180);
    if (m_nPlacingType == CFecViewController::kPlaceWall) {
        if (index180 >= 0)
            combo->removeItem(index180);
        // With the entry at index 2 gone, the modes behind it move up by one: mode 3 selects index
        // 2, while modes 0 and 1 keep their own.
        combo->setCurrentIndex(m_nViewMode > 1 ? m_nViewMode - 1 : m_nViewMode);
        return;
    }
    // A wall source before may have taken the 180-degree entry away; the selection index needs it back.
    if (index180 < 0 && combo->count() >= 2)
        combo->insertItem(2, entry180);
    combo->setCurrentIndex(m_nViewMode);
}

void CVeyVistrelDlg::SetSourceText(const QString &text)
{
    CStaticTitle *source = Title(IDC_STATIC_SOURCE);
    source->SetTitleText(text.toUtf8().constData());
    source->update();
}

void CVeyVistrelDlg::CloseStreamSrc()
{
    // Before the first open there is no controller and so nothing to close, which lets the open
    // methods and OnClose call this without a test.
    if (!m_pFecCtrl)
        return;
    CVidmoctlProxy *proxy = m_pFecCtrl->GetPlayProxy();
    if (proxy != nullptr && proxy->Stop())
        m_pFecCtrl->SetPlayState(CFecViewController::kPlayStopped);
    // The play timer ends before the source is closed, so no tick draws the time of a closed
    // source.
    m_timers->KillTimer(kPlayTimerId);
    m_pFecCtrl->StopPTZAutoCruise();
    // The modes are saved after a Close that succeeded; when it fails, the play state and the
    // saved settings stay as they were.
    if (proxy != nullptr && proxy->Close()) {
        m_pFecCtrl->SetPlayState(CFecViewController::kPlayClosed);
        SaveViewMode();
        SavePlacingType();
        DebugTrace("vtrace::CloseStreamSrc Succ\n");
    }
}

void CVeyVistrelDlg::OnClose()
{
    // The source is closed while the window and its panes still exist; EndDialog comes last, since
    // it lets DoModal return.
    CloseStreamSrc();
    DeleteTrayIcon();
    FreeLogoImages();
    EndDialog(IDCANCEL);
}

void CVeyVistrelDlg::closeEvent(QCloseEvent *event)
{
    // Closing the window by the system takes the same way as the close button.
    event->ignore();
    if (!m_bEnded)
        OnClose();
}

void CVeyVistrelDlg::OnTimer(UINT id)
{
    if (id == kPlayTimerId)
        DrawPlayTime();
}

bool CVeyVistrelDlg::IsPlayTimerRunning() const { return m_timers->IsRunning(kPlayTimerId); }

bool CVeyVistrelDlg::event(QEvent *event)
{
    // Window messages arrive as Qt events. From gives null for other events, which go on to
    // QWidget; a message without a case here is dropped but still counts as handled.
    if (const VvMessageEvent *m = VvMessageEvent::From(event)) {
        switch (m->Msg()) {
        case WM_DRAW_LOGO:
            OnDrawLogo();
            break;
        case WM_DRAW_BACKGROUND:
            DrawDlgBG();
            break;
        case WM_REDRAW_TITLE:
            OnRedrawTitle();
            break;
        case WM_TRAY_NOTIFY:
            OnTrayNotify(m->WParam(), m->LParam());
            break;
        case WM_SLIDER_MOVING:
            OnSliderMoving(m->WParam(), m->LParam());
            break;
        case WM_SLIDER_RELEASED:
            // The release of the volume slider needs no action here.
            if (m->WParam() == static_cast<WPARAM>(IDC_SLIDER_PROGRESS)) {
                // The message carries where the thumb was released; a play-timer tick since then may
                // have moved the thumb back to the played time, and the seek must not follow that.
                CBitmapSlider *progress = Slider(IDC_SLIDER_PROGRESS);
                // A disabled progress slider has no source to seek in, so its thumb is not moved.
                if (progress->isEnabled())
                    progress->SetPos(static_cast<int>(m->LParam()));
                OnProgressScroll();
            }
            break;
        default:
            break;
        }
        return true;
    }
    return QWidget::event(event);
}
