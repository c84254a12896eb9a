/*
 * Builds the login form, fills it from the settings and defaults, and turns a press of OK into
 * checked values. Create and DoModal both go through OnInitDialog, which builds the form once and
 * remembers whether that worked. OnOK reads the edit fields, lets ValidateLoginFields trim and
 * check them, and copies them into the value members even when a check fails. Callers should
 * therefore use the getters and GetStreamLoginInfo only after the dialog was accepted.
 */
#include "dialogs/IPSetDlg.h"

#include "dialogs/LoginFieldRules.h"
#include "msg/VvMessage.h"
#include "playlayer/DebugTrace.h"
#include "skin/SkinResources.h"

#include "VeyStrSrc.h"

#include <QGuiApplication>
#include <QKeyEvent>
#include <QPainter>
#include <QScreen>

namespace {

// String numbers.
constexpr DWORD kTextTitle = 37;
constexpr DWORD kTextAddress = 38;
constexpr DWORD kTextUserName = 39;
constexpr DWORD kTextPassword = 40;
constexpr DWORD kTextOK = 42;
constexpr DWORD kTextCancel = 43;
constexpr DWORD kTextPort = 85;

// Rows: label at x 60 (80 by 18), edit field at x 150 (252 by 18).
constexpr int kLabelX = 60;
constexpr int kLabelWidth = 80;
constexpr int kEditX = 150;
constexpr int kEditWidth = 252;
constexpr int kRowHeight = 18;

// Edit fields: white text over this colour; their frame image grows them by 4 and 7 pixels.
constexpr COLORREF kEditBackground = RGB(0x31, 0x31, 0x31);
constexpr int kFrameGrowX = 4;
constexpr int kFrameGrowY = 7;

std::string FieldText(const QLineEdit &edit) { return edit.text().toStdString(); }

} // namespace

// Only creates and connects the controls; their texts, images and positions wait for OnInitDialog,
// so a dialog that was never built has nothing useful to show.
CIPSetDlg::CIPSetDlg(QWidget *parent, CVeyStrSrc &strings, ILoginDlgSettings &settings)
    : QDialog(parent, Qt::Dialog | Qt::FramelessWindowHint), m_strings(strings), m_settings(settings),
      m_stTop(this), m_stBottom(this), m_btnOK(this), m_btnCancel(this), m_btnClose(this), m_lbAddress(this),
      m_lbPort(this), m_lbUserName(this), m_lbPassword(this), m_lbChannel(this), m_edAddress(this), m_edPort(this),
      m_edUserName(this), m_edPassword(this), m_edChannel(this)
{
    m_edPassword.setEchoMode(QLineEdit::Password);
    connect(&m_btnOK, &QPushButton::clicked, this, [this] { OnOK(); });
    connect(&m_btnCancel, &QPushButton::clicked, this, [this] { reject(); });
    connect(&m_btnClose, &QPushButton::clicked, this, [this] { reject(); });
}

// The controls are members and also Qt children of this dialog. They are destroyed before the
// QDialog base and leave its child list as they go, so Qt does not delete them a second time.
CIPSetDlg::~CIPSetDlg() = default;

bool CIPSetDlg::Create()
{
    if (!OnInitDialog())
        return false;
    show();
    m_edAddress.setFocus();
    return true;
}

int CIPSetDlg::DoModal()
{
    if (!OnInitDialog())
        return QDialog::Rejected;
    // Focus is set before exec, since exec returns only when the dialog has ended.
    m_edAddress.setFocus();
    return exec();
}

StreamLoginInfo CIPSetDlg::GetStreamLoginInfo() const
{
    StreamLoginInfo info;
    // These pointers refer to the member strings, so they hold until the next OnOK assigns new
    // values or the dialog is destroyed; the dialog must outlive any use of the record.
    info.sUserName = m_strUserName.c_str();
    info.sPassword = m_strPassword.c_str();
    // A port that passed the checks lies in 1 to 65535 and fits a WORD unchanged.
    info.wPort = static_cast<WORD>(m_nPort);
    info.lChannel = m_nChannel;
    return info;
}

QWidget *CIPSetDlg::GetDlgItem(int id) const
{
    switch (id) {
    case kIdTopStrip: return const_cast<CStaticTitle *>(&m_stTop);
    case kIdBottomStrip: return const_cast<CStaticTitle *>(&m_stBottom);
    case kIdAddressLabel: return const_cast<QLabel *>(&m_lbAddress);
    case kIdPortLabel: return const_cast<QLabel *>(&m_lbPort);
    case kIdUserNameLabel: return const_cast<QLabel *>(&m_lbUserName);
    case kIdPasswordLabel: return const_cast<QLabel *>(&m_lbPassword);
    case kIdChannelLabel: return const_cast<QLabel *>(&m_lbChannel);
    default: break;
    }
    // Ids that are neither strip nor label are tried as an edit field, then as a button; an
    // unknown id ends as null.
    if (QLineEdit *edit = Edit(id))
        return edit;
    return Button(id);
}

CButtonST *CIPSetDlg::Button(int id) const
{
    switch (id) {
    case kIdOK: return const_cast<CButtonST *>(&m_btnOK);
    case kIdCancel: return const_cast<CButtonST *>(&m_btnCancel);
    case kIdClose: return const_cast<CButtonST *>(&m_btnClose);
    default: return nullptr;
    }
}

QLineEdit *CIPSetDlg::Edit(int id) const
{
    switch (id) {
    case kIdAddress: return const_cast<QLineEdit *>(&m_edAddress);
    case kIdPort: return const_cast<QLineEdit *>(&m_edPort);
    case kIdUserName: return const_cast<QLineEdit *>(&m_edUserName);
    case kIdPassword: return const_cast<QLineEdit *>(&m_edPassword);
    case kIdChannel: return const_cast<QLineEdit *>(&m_edChannel);
    default: return nullptr;
    }
}

BOOL CIPSetDlg::OnInitDialog()
{
    // A second Create or DoModal keeps what the user typed, because the fields are not filled
    // again; a build that failed once is not retried.
    if (m_bInitDone)
        return m_bInitOK ? TRUE : FALSE;
    m_bInitDone = true;
    if (!InitLook()) {
        done(QDialog::Rejected);
        return FALSE;
    }
    FillFields();
    m_bInitOK = true;
    return TRUE;
}

bool CIPSetDlg::InitLook()
{
    const int w = kClientWidth;
    const int h = kClientHeight;
    // The size comes first because the shape and the strips below read it back from the dialog.
    setFixedSize(w, h);

    const QFont font = ToQFont(DialogFont());
    // Rows are 48 pixels apart. The last one ends at 240 + 18 = 258, and its frame at 265, above
    // the bottom strip that starts at 340 - 55 = 285.
    const Row rows[] = {
        {&m_lbAddress, &m_edAddress, 48}, {&m_lbPort, &m_edPort, 96},       {&m_lbUserName, &m_edUserName, 144},
        {&m_lbPassword, &m_edPassword, 192}, {&m_lbChannel, &m_edChannel, 240},
    };
    QPalette labelPalette = m_lbAddress.palette();
    labelPalette.setColor(QPalette::WindowText, Qt::white);
    QPalette editPalette = m_edAddress.palette();
    editPalette.setColor(QPalette::Base, QColor(ToQRgb(kEditBackground)));
    editPalette.setColor(QPalette::Text, Qt::white);
    for (const Row &row : rows) {
        row.label->setFont(font);
        row.label->setPalette(labelPalette);
        row.label->setGeometry(kLabelX, row.y, kLabelWidth, kRowHeight);
        row.edit->setFont(font);
        row.edit->setPalette(editPalette);
        // The built-in frame is switched off because paintEvent draws an image around each field
        // instead.
        row.edit->setFrame(false);
        row.edit->setGeometry(kEditX, row.y, kEditWidth, kRowHeight);
    }
    m_lbAddress.setText(QString::fromUtf8(m_strings.fGetString(kTextAddress)));
    m_lbUserName.setText(QString::fromUtf8(m_strings.fGetString(kTextUserName)));
    m_lbPassword.setText(QString::fromUtf8(m_strings.fGetString(kTextPassword)));
    m_lbPort.setText(QString::fromUtf8(m_strings.fGetString(kTextPort)));
    m_lbChannel.setText(QStringLiteral("Channel"));

    ApplyDialogShape(*this);
    if (!SkinDialogStrips(*this, m_stTop, kMsgTopStripPainted, m_stBottom, kMsgBottomStripPainted))
        return false;
    m_stTop.SetTitleText(m_strings.fGetString(kTextTitle));

    if (!SkinDialogButton(m_btnOK, m_strings.fGetString(kTextOK)) ||
        !SkinDialogButton(m_btnCancel, m_strings.fGetString(kTextCancel)) || !SkinDialogCloseButton(m_btnClose))
        return false;
    // A missing frame image does not fail the build; paintEvent then leaves the frames out.
    m_editFrame = LoadPngBitmap(386, kDlgStripBackground);

    // The close button at the right of the title strip; OK and Cancel centred in the bottom strip.
    m_btnClose.move(w - m_btnClose.width() - 8, (kDlgTopStripHeight - m_btnClose.height()) / 2);
    const int buttonY = h - kDlgBottomStripHeight + (kDlgBottomStripHeight - m_btnOK.height()) / 2;
    // With a width of 460, OK ends at 220 and Cancel starts at 240, a gap of 20 around the middle.
    // Both share the y computed from OK's height.
    m_btnOK.move(w / 2 - 10 - m_btnOK.width(), buttonY);
    m_btnCancel.move(w / 2 + 10, buttonY);

    // Tab follows the rows from top to bottom; each call links one pair, so a new row needs its
    // own link in the chain.
    setTabOrder(&m_edAddress, &m_edPort);
    setTabOrder(&m_edPort, &m_edUserName);
    setTabOrder(&m_edUserName, &m_edPassword);
    setTabOrder(&m_edPassword, &m_edChannel);

    // The dialog is centred over the parent's top-level window, or over the primary screen when it
    // has no parent; the plain rectangle covers the case of no screen at all.
    const QRect over = parentWidget() ? parentWidget()->window()->frameGeometry()
                                      : (QGuiApplication::primaryScreen() ? QGuiApplication::primaryScreen()->geometry()
                                                                          : QRect(0, 0, w, h));
    move(over.center() - QPoint(w / 2, h / 2));
    return true;
}

void CIPSetDlg::FillFields()
{
    // The stored text is cut to 259 characters after decoding, so the cut cannot split a UTF-8
    // sequence.
    m_edAddress.setText(QString::fromUtf8(m_settings.ReadDeviceIP()).left(static_cast<int>(kMaxStoredDeviceIP)));
    m_edPort.setText(QString::fromLatin1(kDefaultLoginPort));
    m_edUserName.setText(QString::fromLatin1(kDefaultLoginUserName));
    m_edPassword.setText(QString::fromUtf8(m_settings.DefaultLoginPassword()));
    m_edChannel.setText(QString::fromLatin1(kDefaultLoginChannel));
}

void CIPSetDlg::OnOK()
{
    // The address is remembered at once, whatever the checks say of it.
    const std::string address = FieldText(m_edAddress);
    m_settings.WriteDeviceIP(address);

    LoginFields fields;
    fields.address = address;
    fields.userName = FieldText(m_edUserName);
    fields.password = FieldText(m_edPassword);
    // Text that is not a whole number becomes 0, which the port and channel rules refuse, so no
    // separate parse error is needed.
    fields.port = ParseFieldInteger(FieldText(m_edPort));
    fields.channel = ParseFieldInteger(FieldText(m_edChannel));
    const DWORD failure = ValidateLoginFields(fields);

    // The copies are taken after validation to get the trimmed texts. Checking stops at the first
    // failure, so after a bad port, for example, the user name and password are stored as typed.
    m_strDeviceIP = fields.address;
    m_strUserName = fields.userName;
    m_strPassword = fields.password;
    m_nPort = fields.port;
    m_nChannel = fields.channel;
    // The failure value is itself the number of the string to show. The dialog stays open with its
    // fields untouched, so the user can correct them.
    if (failure != 0) {
        ShowText(failure);
        return;
    }
    accept();
}

void CIPSetDlg::ShowText(DWORD number)
{
    // An empty function set through SetMessageBox suppresses the message; calling it would throw.
    if (m_messageBox)
        m_messageBox(this, QString::fromUtf8(m_strings.fGetString(number)));
}

bool CIPSetDlg::event(QEvent *event)
{
    // A strip has painted: the buttons over it (close over the top one, OK and Cancel over the bottom
    // one) are painted after it in the same pass; another paint of them would paint the strip again.
    if (const VvMessageEvent *message = VvMessageEvent::From(event)) {
        if (message->Msg() == kMsgTopStripPainted || message->Msg() == kMsgBottomStripPainted)
            return true;
    }
    return QDialog::event(event);
}

void CIPSetDlg::paintEvent(QPaintEvent *)
{
    // Everything is composed in an off-screen image and copied to the window in one step at the
    // end; if the image cannot be created, nothing is drawn.
    QImage surface = CreateBitmap(width(), height());
    if (surface.isNull())
        return;
    VvDC dc(surface);
    dc.FillSolidRect(RECT{0, 0, width(), height()}, kDlgBackground);
    DebugTrace("vtrace::DrawIPSetDlg\n");
    PaintDialogSideBorders(dc, width(), height());
    if (!m_editFrame.isNull()) {
        for (const QLineEdit *edit : {&m_edAddress, &m_edPort, &m_edUserName, &m_edPassword, &m_edChannel}) {
            // The address field at 150, 48 with size 252 by 18 gets a frame at 146, 41 with size
            // 260 by 32. The field is a child widget and paints over the middle of it.
            const QRect r = edit->geometry().adjusted(-kFrameGrowX, -kFrameGrowY, kFrameGrowX, kFrameGrowY);
            dc.StretchBlt(r.x(), r.y(), r.width(), r.height(), m_editFrame, 0, 0, m_editFrame.width(),
                          m_editFrame.height(), SRCCOPY);
        }
    }
    QPainter painter(this);
    painter.drawImage(0, 0, surface);
}

void CIPSetDlg::keyPressEvent(QKeyEvent *event)
{
    // Enter never presses OK.
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        DebugTrace("vtrace::CIPSetDlg Enter\n");
        event->accept();
        return;
    }
    // Other keys keep their QDialog behaviour, so Escape still rejects the dialog.
    QDialog::keyPressEvent(event);
}
