/*
 * Transport bar: open, play/pause, stop, step back, step, full screen, the
 * progress slider with the play-time text and the volume slider.
 */
#include "mainwnd/VeyVistrelDlg.h"

#include "app/VeyVistrelApp.h"
#include "controls/BitComboBox.h"
#include "controls/BitmapSlider.h"
#include "controls/ButtonST.h"
#include "mainwnd/MainLayout.h"
#include "playlayer/DebugTrace.h"
#include "playlayer/FecViewController.h"
#include "playlayer/VidmoctlProxy.h"

#include <algorithm>
#include <exception>

void CVeyVistrelDlg::OnOpenSource(UINT command)
{
    try {
        if (command == ID_MENU_REAL_STREAM) {
            // A source that did not open ends the command without a message from here; message 82
            // is kept for a source that opened but would not play.
            if (!OpenRealStreamSrc())
                return;
            if (!StartPlay())
                ShowMessage(82);
            return;
        }
        if (!OpenLocalFile()) {
            DebugTrace("vtrace::OpenLocalFile Fail\n");
            return;
        }
        if (!StartPlay()) {
            DebugTrace("vtrace::StartPlay Fail\n");
            ShowMessage(82);
        }
    } catch (const std::exception &) {
        // An open that throws leaves the window as it was.
    }
}

void CVeyVistrelDlg::OnTransportButton(int id)
{
    if (!m_pFecCtrl)
        return;
    // The proxy can be null even with a controller, so the step cases test it before use and log
    // that as an ordinary failure.
    CVidmoctlProxy *proxy = m_pFecCtrl->GetPlayProxy();
    switch (id) {
    case IDC_BTN_PLAY:
        if (!PlayPause())
            DebugTrace("vtrace::PlayPause Fail\n");
        break;
    case IDC_BTN_STOP:
        if (!StopPlay())
            DebugTrace("vtrace::StopPlay Fail\n");
        break;
    case IDC_BTN_STEP_BACK:
        // The state changes only after the proxy accepted the step. PlayPause depends on it to
        // tell stepping from a normal pause.
        if (proxy != nullptr && proxy->OneByOneBack())
            m_pFecCtrl->SetPlayState(CFecViewController::kPlayStepping);
        else
            DebugTrace("vtrace::OneByOneBackPlay Fail\n");
        break;
    case IDC_BTN_STEP:
        if (proxy != nullptr && proxy->OneByOne())
            m_pFecCtrl->SetPlayState(CFecViewController::kPlayStepping);
        else
            DebugTrace("vtrace::OneByOnePlay Fail\n");
        break;
    case IDC_BTN_FULLSCREEN:
        FullScreen();
        break;
    default: /* tile and flip change nothing */
        break;
    }
    // Runs after every case, because stopping and stepping also change what the play button has to
    // show.
    UpdatePlayButton();
}

BOOL CVeyVistrelDlg::PlayPause()
{
    // Play() draws into the source pane, so nothing is attempted without that window; the lookup
    // returns null when there are no views.
    const HWND sourceWnd = GetPanePictureWnd(ViewPane::kSource);
    if (!m_pFecCtrl || sourceWnd == nullptr)
        return FALSE;
    CVidmoctlProxy *proxy = m_pFecCtrl->GetPlayProxy();
    // The switch works on this copy of the state, taken before any case changes it.
    m_nLastPlayState = m_pFecCtrl->GetPlayState();
    switch (m_nLastPlayState) {
    case CFecViewController::kPlayPlaying:
        // Pause takes 1 to halt and 0 to go on. The state is written only after it succeeds, so a
        // refusal leaves state and button as they were.
        if (proxy == nullptr || !proxy->Pause(1))
            return FALSE;
        m_pFecCtrl->SetPlayState(CFecViewController::kPlayPaused);
        break;
    case CFecViewController::kPlayPaused: {
        if (proxy == nullptr || !proxy->Pause(0))
            return FALSE;
        m_pFecCtrl->SetPlayState(CFecViewController::kPlayPlaying);
        const bool played = m_pFecCtrl->Play(sourceWnd);
        // Kept as a separate statement on purpose: written as "played && UpdatePlayButton()", the
        // button would not be refreshed after a failed Play.
        const bool updated = UpdatePlayButton();
        return played && updated ? TRUE : FALSE;
    }
    case CFecViewController::kPlayStopped: {
        const BOOL started = StartPlay();
        UpdatePlayButton();
        return started;
    }
    case CFecViewController::kPlayStepping: {
        const bool played = m_pFecCtrl->Play(sourceWnd);
        UpdatePlayButton();
        return played ? TRUE : FALSE;
    }
    default:
        break;
    }
    // States without a case of their own only get the button refreshed.
    return UpdatePlayButton();
}

// Returns TRUE in every case. Only the first block depends on the controller and on Stop()
// succeeding; the window's controls are reset regardless.
BOOL CVeyVistrelDlg::StopPlay()
{
    if (m_pFecCtrl) {
        CVidmoctlProxy *proxy = m_pFecCtrl->GetPlayProxy();
        if (proxy != nullptr && proxy->Stop()) {
            m_pFecCtrl->SetPlayState(CFecViewController::kPlayStopped);
            // Stopped shows as empty panes, not as a frozen last frame.
            m_pViews->SetPanesBlank(true);
        }
    }
    // False means the timer was not set, which is normal when nothing was playing, so it is logged
    // and the reset goes on.
    if (!m_timers->KillTimer(1))
        DebugTrace("vtrace::KillTimer Fail\n");
    m_nLastPlayState = CFecViewController::kPlayStopped;
    EnableMenuCommand(ID_MENU_CONFIGURE, false);
    ResetSliders();
    // Needs the stopped state set above: PaintPlayTime then shows zero for both times instead of
    // asking the proxy's position.
    DrawPlayTime();
    m_nSelectedPane = ViewPane::kSource;
    SetPTZCtrlStatusByPlayMode();
    Combo(IDC_COMBO_VIEWMODE)->setEnabled(false);
    InvalidatePanes();
    return TRUE;
}

BOOL CVeyVistrelDlg::UpdatePlayButton()
{
    if (!m_pFecCtrl)
        return FALSE;
    // The look follows the play state for a live stream too, so the button shows whether it plays.
    CButtonST *play = Button(IDC_BTN_PLAY);
    if (m_pFecCtrl->GetPlayState() == CFecViewController::kPlayPlaying) {
        if (!SetTransportButtonState(kPauseImageSet, IDC_BTN_PLAY))
            return FALSE;
        play->SetTooltipText(PlayerStrings().fGetString(47));
    } else {
        if (!SetTransportButtonState(kLookNormal, IDC_BTN_PLAY))
            return FALSE;
        play->SetTooltipText(PlayerStrings().fGetString(25));
    }
    return TRUE;
}

void CVeyVistrelDlg::OnProgressScroll()
{
    if (!m_pFecCtrl)
        return;
    const int state = m_pFecCtrl->GetPlayState();
    // There is no position to seek to in these states, so moving the thumb has no effect on the
    // source.
    if (state == CFecViewController::kPlayClosed || state == CFecViewController::kPlayStopped)
        return;
    // The lower bound comes before the cast, since -1 as a DWORD would become 4294967295.
    m_pFecCtrl->SetPlayPos(static_cast<DWORD>(std::max(0, Slider(IDC_SLIDER_PROGRESS)->GetPos())));
}

LRESULT CVeyVistrelDlg::OnSliderMoving(WPARAM wParam, LPARAM lParam)
{
    // Only the newest position counts: positions queued behind this one are dropped.
    VvRemovePostedMessages(this, WM_SLIDER_MOVING);
    if (wParam != static_cast<WPARAM>(IDC_SLIDER_VOLUME) || !m_pFecCtrl)
        return 0;
    CVidmoctlProxy *proxy = m_pFecCtrl->GetPlayProxy();
    if (proxy == nullptr)
        return 0;
    // Limiting first keeps an oversized value at the maximum: 70000 becomes 65535, where a bare
    // cast to WORD would wrap it to 4464.
    if (!proxy->SetVolume(static_cast<WORD>(std::clamp<LPARAM>(lParam, 0, 0xFFFF))))
        DebugTrace("vtrace::SetVolume Fail\n");
    DebugTrace("vtrace::SetVolume %d\n", static_cast<int>(lParam));
    return 0;
}

// Redraws the band and its text together: DrawSkinArea fills the band and then calls
// PaintPlayTime, so the old digits are covered first.
void CVeyVistrelDlg::DrawPlayTime() { DrawSkinArea(339, true, PlayTimeArea(width(), height())); }

void CVeyVistrelDlg::PaintPlayTime(VvDC &dc)
{
    CVidmoctlProxy *proxy = m_pFecCtrl ? m_pFecCtrl->GetPlayProxy() : nullptr;
    DWORD played = proxy != nullptr ? proxy->GetPlayedTimeEx() : 0;
    // When stopped, the proxy's time is overridden and the total is cleared, so the old clip's
    // times do not linger.
    if (m_pFecCtrl && m_pFecCtrl->GetPlayState() == CFecViewController::kPlayStopped) {
        m_strTotalTime = "00:00:00";
        played = 0;
    }
    // While the user holds the thumb it stays under the mouse; the seek follows its release.
    CBitmapSlider *progress = Slider(IDC_SLIDER_PROGRESS);
    // The cap keeps the cast in range; a larger DWORD would turn into a negative slider position.
    if (!progress->IsDragging())
        progress->SetPos(static_cast<int>(std::min<DWORD>(played, 0x7FFFFFFF)));

    m_strPlayTimeText = QString::fromStdString(FormatPlayTime(played) + " | " + m_strTotalTime);
    dc.SelectFont(MakePointFont(80, FW_NORMAL, m_bYaHei ? QStringLiteral("微软雅黑") : QStringLiteral("Times New Roman")));
    dc.SetTextColor(RGB(255, 255, 255));
    dc.SetBkMode(TRANSPARENT);
    // Measured from the corner of the play-time band, not of the window. DT_NOCLIP lets a longer
    // text run past the right edge.
    RECT r{0, 2, 100, 19};
    dc.DrawText(m_strPlayTimeText, r, DT_LEFT | DT_SINGLELINE | DT_NOPREFIX | DT_NOCLIP);
}
