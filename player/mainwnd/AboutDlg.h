/*
 * CAboutDlg: the About box: the program icon, the version text (control
 * 1067), the copyright line and the OK button.
 */
#ifndef VV_PLAYER_ABOUT_DLG_H
#define VV_PLAYER_ABOUT_DLG_H

#include <QDialog>

class QLabel;
class QPushButton;

class CAboutDlg : public QDialog {
    Q_OBJECT
public:
    static constexpr int kIdVersion = 1067;

    explicit CAboutDlg(QWidget *parent, const QIcon &icon);
    ~CAboutDlg() override;

    /* Sets the texts; TRUE. */
    int OnInitDialog();
    /* Runs the box modally. */
    int DoModal();

    QLabel *VersionLabel() const { return m_version; }
    QLabel *CopyrightLabel() const { return m_copyright; }
    QPushButton *OkButton() const { return m_ok; }

private:
    QLabel *m_icon;
    QLabel *m_version;
    QLabel *m_copyright;
    QPushButton *m_ok;
};

#endif /* VV_PLAYER_ABOUT_DLG_H */
