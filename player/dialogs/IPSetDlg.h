/*
 * CIPSetDlg: the device login dialog. It asks for the device address, port,
 * user name, password and channel of a live stream, remembers the last
 * address in the settings, pre-fills the other fields with defaults and ends
 * with OK only when the fields pass their checks (LoginFieldRules.h).
 */
#ifndef VV_PLAYER_IP_SET_DLG_H
#define VV_PLAYER_IP_SET_DLG_H

#include "controls/ButtonST.h"
#include "controls/StaticTitle.h"
#include "dialogs/DialogLook.h"
#include "dialogs/LoginDlgSettings.h"
#include "playlayer/StreamLoginInfo.h"

#include <QDialog>
#include <QLabel>
#include <QLineEdit>

#include <string>

class CVeyStrSrc;

class CIPSetDlg : public QDialog {
public:
    /* Control ids. */
    static constexpr int kIdOK = 1047;
    static constexpr int kIdBottomStrip = 1048;
    static constexpr int kIdCancel = 1049;
    static constexpr int kIdClose = 1050;
    static constexpr int kIdAddress = 1051;
    static constexpr int kIdUserName = 1052;
    static constexpr int kIdPassword = 1053;
    static constexpr int kIdPort = 1054;
    static constexpr int kIdTopStrip = 1055;
    static constexpr int kIdAddressLabel = 1056;
    static constexpr int kIdUserNameLabel = 1057;
    static constexpr int kIdPasswordLabel = 1058;
    static constexpr int kIdPortLabel = 1059;
    static constexpr int kIdChannelLabel = 1077;
    static constexpr int kIdChannel = 1078;
    /* Messages the strips post after they paint. */
    static constexpr UINT kMsgTopStripPainted = 1628;
    static constexpr UINT kMsgBottomStripPainted = 1629;
    static constexpr int kClientWidth = 460;
    static constexpr int kClientHeight = 340;

    CIPSetDlg(QWidget *parent, CVeyStrSrc &strings, ILoginDlgSettings &settings);
    ~CIPSetDlg() override;

    /* Replaces the message box that shows the check failures. */
    void SetMessageBox(DlgMessageBox messageBox) { m_messageBox = std::move(messageBox); }

    /* Builds and shows the dialog (not modal); false when it could not be built. */
    bool Create();
    /* Builds the dialog and runs it modally; QDialog::Accepted after a valid OK, else Rejected. */
    int DoModal();

    /* The values read by the last OK (address, user name and password trimmed). */
    const std::string &GetDeviceIP() const { return m_strDeviceIP; }
    const std::string &GetUserName() const { return m_strUserName; }
    const std::string &GetPassword() const { return m_strPassword; }
    LONG GetPort() const { return m_nPort; }
    LONG GetChannel() const { return m_nChannel; }
    /* The login record of those values; its texts point into this dialog. */
    StreamLoginInfo GetStreamLoginInfo() const;

    QWidget *GetDlgItem(int id) const;
    CButtonST *Button(int id) const;
    QLineEdit *Edit(int id) const;

    /* The OK button's action: save the address, read and check the fields, end with OK when they pass. */
    void OnOK();

protected:
    bool event(QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    struct Row {
        QLabel *label;
        QLineEdit *edit;
        int y;
    };

    BOOL OnInitDialog();
    bool InitLook();
    void FillFields();
    void ShowText(DWORD number);

    CVeyStrSrc &m_strings;
    ILoginDlgSettings &m_settings;
    DlgMessageBox m_messageBox = &ShowDlgMessageBox;

    std::string m_strDeviceIP;
    std::string m_strUserName;
    std::string m_strPassword;
    LONG m_nPort = 0;
    LONG m_nChannel = -1;

    CStaticTitle m_stTop;
    CStaticTitle m_stBottom;
    CButtonST m_btnOK;
    CButtonST m_btnCancel;
    CButtonST m_btnClose;
    QLabel m_lbAddress;
    QLabel m_lbPort;
    QLabel m_lbUserName;
    QLabel m_lbPassword;
    QLabel m_lbChannel;
    QLineEdit m_edAddress;
    QLineEdit m_edPort;
    QLineEdit m_edUserName;
    QLineEdit m_edPassword;
    QLineEdit m_edChannel;
    QImage m_editFrame;
    bool m_bInitDone = false;
    bool m_bInitOK = false;
};

#endif
