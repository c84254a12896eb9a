/*
 * The About box.
 */
#include "mainwnd/AboutDlg.h"

#include "app/VeyVistrelApp.h"

#include <QGridLayout>
#include <QIcon>
#include <QLabel>
#include <QPushButton>

// Builds the widgets and grid of a small modal box without any text; DoModal calls OnInitDialog to
// fetch the texts from the player's string table just before it runs the box, so every DoModal
// sets them anew.
CAboutDlg::CAboutDlg(QWidget *parent, const QIcon &icon)
    : QDialog(parent), m_icon(new QLabel(this)), m_version(new QLabel(this)), m_copyright(new QLabel(this)),
      m_ok(new QPushButton(this))
{
    setModal(true);
    m_icon->setPixmap(icon.pixmap(32, 32));
    auto *layout = new QGridLayout(this);
    layout->addWidget(m_icon, 0, 0, 2, 1, Qt::AlignTop);
    layout->addWidget(m_version, 0, 1);
    layout->addWidget(m_copyright, 1, 1);
    layout->addWidget(m_ok, 0, 2);
    m_ok->setDefault(true);
    // Accepting ends the exec in DoModal, which returns QDialog::Accepted to the caller.
    connect(m_ok, &QPushButton::clicked, this, &QDialog::accept);
}

CAboutDlg::~CAboutDlg() = default;

int CAboutDlg::OnInitDialog()
{
    setWindowTitle(PlayerText(62));
    m_ok->setText(PlayerText(42));
    m_version->setText(PlayerText(63));
    m_copyright->setText(PlayerText(120));
    return 1;
}

int CAboutDlg::DoModal()
{
    OnInitDialog();
    return exec();
}
