/*
 * Lets the user fit a circle over a running preview and hands it to a controller as fractions.
 * Create and DoModal both open through OnInitDialog, which sets up the look, the current circle
 * and the preview in that order. From then on the mouse handlers change the circle while the
 * preview's draw callback reads it, so both sides use the locked accessors. OK, Cancel, the close
 * button and a failed opening all pass through done(), which releases the preview before the
 * dialog ends.
 */
#include "dialogs/CfgDlg.h"

#include "msg/VvMessage.h"
#include "playlayer/DebugTrace.h"
#include "playlayer/FileVidmoctl.h"
#include "playlayer/StreamVidmoctl.h"
#include "playlayer/VidmoctlProxy.h"

#include "VeyStrSrc.h"

#include <QGuiApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>

namespace {

// String numbers.
constexpr DWORD kTextOK = 42;
constexpr DWORD kTextCancel = 43;
constexpr DWORD kTextInitFailure = 80;
constexpr DWORD kTextPreviewFailed = 82;
constexpr DWORD kTextTitle = 87;
constexpr DWORD kTextApply = 88;
constexpr DWORD kTextHint = 128;

constexpr int kSourceFile = 0;
constexpr int kSourceStream = 1;

std::string CopyText(const char *text) { return text ? std::string(text) : std::string(); }

} // namespace

CCfgDlg::CCfgDlg(QWidget *parent, CVeyStrSrc &strings, const CfgDlgOpener &opener,
                 std::shared_ptr<const CVidmoctlLib> lib)
    : QDialog(parent, Qt::Dialog | Qt::FramelessWindowHint), m_strings(strings), m_pController(opener.controller),
      m_lib(std::move(lib)), m_nPlayState(opener.controller ? opener.controller->GetPlayState() : 0),
      m_nSourceKind(opener.controller ? opener.controller->GetSourceKind() : -1), m_strFilePath(opener.filePath),
      m_strDeviceIP(opener.deviceIP), m_strUserName(CopyText(opener.login.sUserName)),
      m_strPassword(CopyText(opener.login.sPassword)), m_stTop(this), m_stBottom(this), m_lbHint(this),
      m_video(this), m_btnClose(this), m_btnOK(this), m_btnCancel(this), m_btnApply(this)
{
    // The login record holds plain character pointers, so they are aimed at the dialog's own
    // copies. Those strings must stay unchanged for as long as the record is in use.
    m_stLoginInfo.sUserName = m_strUserName.c_str();
    m_stLoginInfo.sPassword = m_strPassword.c_str();
    m_stLoginInfo.wPort = opener.login.wPort;
    m_stLoginInfo.lChannel = opener.login.lChannel;

    connect(&m_btnApply, &QPushButton::clicked, this, [this] { OnApply(); });
    connect(&m_btnOK, &QPushButton::clicked, this, [this] { OnOK(); });
    connect(&m_btnCancel, &QPushButton::clicked, this, [this] { reject(); });
    connect(&m_btnClose, &QPushButton::clicked, this, [this] { reject(); });
}

// Runs before any member is destroyed, so the video area and the mutex still exist while the
// preview stops.
CCfgDlg::~CCfgDlg() { ReleasePreview(); }

bool CCfgDlg::Create()
{
    if (!OnInitDialog())
        return false;
    show();
    return true;
}

int CCfgDlg::DoModal()
{
    if (!OnInitDialog())
        return QDialog::Rejected;
    return exec();
}

QWidget *CCfgDlg::GetDlgItem(int id) const
{
    switch (id) {
    case kIdHint: return const_cast<QLabel *>(&m_lbHint);
    case kIdVideo: return const_cast<CVideoAreaWnd *>(&m_video);
    case kIdTopStrip: return const_cast<CStaticTitle *>(&m_stTop);
    case kIdBottomStrip: return const_cast<CStaticTitle *>(&m_stBottom);
    default: return Button(id);
    }
}

CButtonST *CCfgDlg::Button(int id) const
{
    switch (id) {
    case kIdOK: return const_cast<CButtonST *>(&m_btnOK);
    case kIdCancel: return const_cast<CButtonST *>(&m_btnCancel);
    case kIdClose: return const_cast<CButtonST *>(&m_btnClose);
    case kIdApply: return const_cast<CButtonST *>(&m_btnApply);
    default: return nullptr;
    }
}

BOOL CCfgDlg::OnInitDialog()
{
    if (m_bInitDone)
        return TRUE;
    m_bInitDone = true;
    if (!InitLook()) {
        ShowText(kTextInitFailure);
        done(QDialog::Rejected);
        return FALSE;
    }
    // The circle is read before the preview starts, so the first picture can already show it. A
    // failed read does not stop the opening; the rectangle then stays at zero.
    ReadCircle();
    if (!InitSourceVideoDisplay()) {
        ShowText(kTextPreviewFailed);
        done(QDialog::Rejected);
        return FALSE;
    }
    return TRUE;
}

bool CCfgDlg::InitLook()
{
    const int w = kClientWidth;
    const int h = kClientHeight;
    setFixedSize(w, h);

    m_lbHint.setFont(ToQFont(DialogFont()));
    ApplyDialogShape(*this);

    m_lbHint.setGeometry(10, 33, w - 20, 33);
    // Gives 640 x 480, the size VideoWidth() and VideoHeight() return. The circle conversions use
    // those two, so the geometry and the functions must be changed together.
    m_video.setGeometry(kVideoLeft, kVideoTop, w - 20, h - 125);

    if (!SkinDialogStrips(*this, m_stTop, kMsgTopStripPainted, m_stBottom, kMsgBottomStripPainted))
        return false;
    m_stTop.SetTitleText(m_strings.fGetString(kTextTitle));

    QPalette hintPalette = m_lbHint.palette();
    hintPalette.setColor(QPalette::WindowText, Qt::white);
    m_lbHint.setPalette(hintPalette);
    m_lbHint.setText(QString::fromUtf8(m_strings.fGetString(kTextHint)));

    if (!SkinDialogButton(m_btnOK, m_strings.fGetString(kTextOK)) ||
        !SkinDialogButton(m_btnCancel, m_strings.fGetString(kTextCancel)) ||
        !SkinDialogButton(m_btnApply, m_strings.fGetString(kTextApply)) || !SkinDialogCloseButton(m_btnClose))
        return false;

    // The close button at the right of the title strip; Apply, OK and Cancel at the right of the bottom strip.
    m_btnClose.move(w - m_btnClose.width() - 8, (kDlgTopStripHeight - m_btnClose.height()) / 2);
    const int buttonY = h - kDlgBottomStripHeight + (kDlgBottomStripHeight - m_btnOK.height()) / 2;
    // Places the buttons from right to left with 12-pixel gaps: if each is 70 wide, Cancel gets x
    // 570, OK 488 and Apply 406.
    int x = w - 20;
    for (CButtonST *button : {&m_btnCancel, &m_btnOK, &m_btnApply}) {
        x -= button->width();
        button->move(x, buttonY);
        x -= 12;
    }

    // Centred over the opener, or on the screen without one.
    const QRect over = parentWidget() ? parentWidget()->window()->frameGeometry()
                                      : (QGuiApplication::primaryScreen() ? QGuiApplication::primaryScreen()->geometry()
                                                                          : QRect(0, 0, w, h));
    move(over.center() - QPoint(w / 2, h / 2));
    return true;
}

void CCfgDlg::ReadCircle()
{
    float circle[4] = {0.0f, 0.0f, 0.0f, 0.0f};
    if (!m_pController || !m_pController->GetCircleParam(circle)) {
        DebugTrace("vtrace::GetCircleParam Fail\n");
        return;
    }
    const CircleFractions f{circle[0], circle[1], circle[2], circle[3]};
    SetCircleRect(CircleRectFromFractions(f, VideoWidth(), VideoHeight()));
}

// Opens the kind of source the controller reported when the dialog was made. Without a controller
// the recorded play state is 0, so this fails at once.
bool CCfgDlg::InitSourceVideoDisplay()
{
    if (m_nPlayState <= 0)
        return false;
    std::unique_ptr<CPlayControl> source;
    const char *what = nullptr;
    const StreamLoginInfo *login = nullptr;
    if (m_nSourceKind == kSourceFile) {
        source = std::make_unique<CFileVidmoctl>(m_lib);
        what = m_strFilePath.c_str();
    } else if (m_nSourceKind == kSourceStream) {
        source = std::make_unique<CStreamVidmoctl>(m_lib);
        what = m_strDeviceIP.c_str();
        login = &m_stLoginInfo;
    } else {
        return false;
    }
    m_pPreview = std::make_unique<CVidmoctlProxy>(std::move(source));
    // Each step runs only if the one before it succeeded. On failure the proxy stays in
    // m_pPreview, and the done() call in OnInitDialog stops and closes it.
    return m_pPreview->Open(what, login) && m_video.GetHwnd() && m_pPreview->Play(m_video.GetHwnd()) &&
           m_pPreview->RegisterDrawFun(&CCfgDlg::DrawFun, this);
}

void CCfgDlg::ReleasePreview()
{
    // Both done() and the destructor come here; the null check makes the second call do nothing.
    if (!m_pPreview)
        return;
    m_pPreview->Stop();
    m_pPreview->Close();
    m_pPreview.reset();
}

// QDialog routes accept() and reject() through this method, so the override stops the preview
// whichever way the user leaves, and before the base class hides the dialog.
void CCfgDlg::done(int result)
{
    ReleasePreview();
    QDialog::done(result);
}

void CALLBACK CCfgDlg::DrawFun(LONG, HDC dc, void *user)
{
    auto *self = static_cast<CCfgDlg *>(user);
    // The picture is read as 4 bytes a pixel, so a 640-pixel row needs a pitch of at least 2560.
    // With a smaller pitch the drawing would run past the end of the buffer.
    if (!self || !dc || !dc->pixels || dc->width <= 0 || dc->height <= 0 || dc->pitch < dc->width * 4)
        return;
    // Takes one copy under the lock and draws without holding it, so a mouse move does not have to
    // wait for the drawing.
    const RECT circle = self->GetCircleRect();
    // Wraps the callback's memory without copying it, so the overlay goes straight into the
    // delivered picture.
    QImage picture(dc->pixels, dc->width, dc->height, dc->pitch, QImage::Format_RGB32);
    VvDC painter(picture);
    DrawCircleOverlay(painter, circle, self->VideoWidth(), self->VideoHeight());
}

RECT CCfgDlg::GetCircleRect() const
{
    std::lock_guard<std::mutex> guard(m_circleLock);
    return m_rcCircle;
}

void CCfgDlg::SetCircleRect(const RECT &circle)
{
    std::lock_guard<std::mutex> guard(m_circleLock);
    m_rcCircle = circle;
}

bool CCfgDlg::WriteCircle()
{
    const CircleFractions f = CircleFractionsFromRect(GetCircleRect(), VideoWidth(), VideoHeight());
    // The controller's array runs left, right, top, bottom, unlike a RECT, which has top before
    // right.
    const float circle[4] = {f.left, f.right, f.top, f.bottom};
    if (!m_pController || !m_pController->SetCircleParam(circle)) {
        DebugTrace("vtrace SetCircelFail\n");
        return false;
    }
    return true;
}

void CCfgDlg::OnApply() { WriteCircle(); }

// Closes with Accepted whether or not the controller took the circle; a refusal leaves only a
// trace line.
void CCfgDlg::OnOK()
{
    WriteCircle();
    accept();
}

void CCfgDlg::ShowText(DWORD number)
{
    if (m_messageBox)
        m_messageBox(this, QString::fromUtf8(m_strings.fGetString(number)));
}

bool CCfgDlg::event(QEvent *event)
{
    // A strip has painted: the buttons over it (close over the top one; OK, Cancel and Apply over the
    // bottom one) must show on top. Child widgets are painted after the strip beneath them in the same
    // pass, so they already are; asking for another paint here would paint the strip again, and so on.
    if (const VvMessageEvent *message = VvMessageEvent::From(event)) {
        if (message->Msg() == kMsgTopStripPainted || message->Msg() == kMsgBottomStripPainted)
            return true;
    }
    return QDialog::event(event);
}

void CCfgDlg::paintEvent(QPaintEvent *)
{
    QImage surface = CreateBitmap(width(), height());
    if (surface.isNull())
        return;
    VvDC dc(surface);
    dc.FillSolidRect(RECT{0, 0, width(), height()}, kDlgBackground);
    PaintDialogSideBorders(dc, width(), height());
    QPainter painter(this);
    painter.drawImage(0, 0, surface);
}

// QDialog turns Enter into a click on its default button, so the key is accepted here and not
// passed on. Escape still reaches the base class, which rejects the dialog.
void CCfgDlg::keyPressEvent(QKeyEvent *event)
{
    // Enter never closes the dialog.
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}

// Client (110, 160) becomes (100, 100) in the video area. The result is not limited to the area
// and is negative to the left of it or above it.
POINT CCfgDlg::ToVideo(const QPoint &client) const
{
    return POINT{client.x() - kVideoLeft, client.y() - kVideoTop};
}

void CCfgDlg::mousePressEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton) {
        QDialog::mousePressEvent(event);
        return;
    }
    const POINT point = ToVideo(event->position().toPoint());
    const RECT circle = GetCircleRect();
    // Handles are tested before the rectangle, so a press on a handle that lies inside it resizes
    // the circle and does not move it.
    const int handle = CircleHandleAt(circle, point);
    if (handle != kHandleNone) {
        m_nActiveHandle = handle;
        m_rcStart = circle;
    } else if (PtInRect(circle, point)) {
        m_rcStart = circle;
        m_ptStart = point;
        m_bMoving = true;
    }
    event->accept();
}

void CCfgDlg::mouseMoveEvent(QMouseEvent *event)
{
    const POINT point = ToVideo(event->position().toPoint());
    if (m_nActiveHandle != kHandleNone) {
        setCursor(m_nActiveHandle == kHandleTop || m_nActiveHandle == kHandleBottom ? Qt::SizeVerCursor
                                                                                     : Qt::SizeHorCursor);
        SetCircleRect(ResizeCircle(m_rcStart, m_nActiveHandle, point, VideoWidth(), VideoHeight()));
    } else if (m_bMoving) {
        setCursor(Qt::SizeAllCursor);
        // The offset counts from the press, not from the previous move event: pressed at (100,
        // 100) and now at (130, 90), the start rectangle is moved by (30, -10). Rounding or
        // limiting in one event therefore does not add up over the drag.
        SetCircleRect(MoveCircle(m_rcStart, point.x - m_ptStart.x, point.y - m_ptStart.y, VideoWidth(),
                                 VideoHeight()));
    }
    event->accept();
}

void CCfgDlg::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton) {
        QDialog::mouseReleaseEvent(event);
        return;
    }
    // Clears both drag modes, since the press may have started either; later moves then leave the
    // circle alone.
    m_nActiveHandle = kHandleNone;
    m_bMoving = false;
    setCursor(Qt::ArrowCursor);
    event->accept();
}
