/*
 * Menus, tray icon, user manual, About box and the settings of the main window.
 */
#include "mainwnd/VeyVistrelDlg.h"

#include "app/SettingsStore.h"
#include "app/VeyVistrelApp.h"
#include "controls/ButtonST.h"
#include "controls/CustomMenu.h"
#include "dialogs/CfgDlg.h"
#include "dialogs/FecCfgDlgController.h"
#include "mainwnd/AboutDlg.h"
#include "playlayer/DebugTrace.h"
#include "playlayer/FecViewController.h"
#include "skin/SkinResources.h"

#include <QAction>
#include <QCoreApplication>
#include <QFileInfo>
#include <QMenu>
#include <QProcess>
#include <QSystemTrayIcon>

namespace {

/* The menu's items by position: popups with their items, plain items. Id 0 is a popup. */
struct MenuItemDef {
    // Handed to OnMenuCommand and looked up by FindMenuCommand, so each plain item needs a number
    // of its own other than 0.
    UINT command;
    // A string number that PlayerText resolves while the menu is being built, not the text itself.
    DWORD text;
    std::vector<MenuItemDef> items;
};

// The table is built on the first call and shared by reference afterwards. Its order is the
// display order, since InitMainMenu adds the entries as it walks them.
const std::vector<MenuItemDef> &MainMenuDefinition()
{
    static const std::vector<MenuItemDef> menu = {
        {0, 24, {{ID_MENU_REAL_STREAM, 44, {}}, {ID_MENU_LOCAL_FILE, 45, {}}}},
        {ID_MENU_CONFIGURE, 64, {}},
        {0, 46, {{ID_MENU_USER_MANUAL, 65, {}}, {ID_MENU_ABOUT, 66, {}}}},
        {ID_MENU_EXIT, 3, {}},
    };
    return menu;
}

constexpr const char *kManualFileName = "User Manual of Vistrel.pdf";
/* How long the association query may take. */
constexpr int kMimeQueryMs = 5000;

/* Whether the desktop has a program for PDF files. */
bool HasPdfViewer()
{
    // This blocks the caller for at most kMimeQueryMs. A missing xdg-mime needs no test of its
    // own: a process that did not start makes waitForFinished return false, which counts as no
    // viewer.
    QProcess query;
    query.start(QStringLiteral("xdg-mime"), {QStringLiteral("query"), QStringLiteral("default"),
                                             QStringLiteral("application/pdf")});
    if (!query.waitForFinished(kMimeQueryMs) || query.exitStatus() != QProcess::NormalExit || query.exitCode() != 0)
        return false;
    // The query can succeed and still name no program, so the output decides; trimming makes a
    // lone newline count as empty.
    return !query.readAllStandardOutput().trimmed().isEmpty();
}

} // namespace

BOOL CVeyVistrelDlg::InitMainMenu()
{
    // On a repeated call this drops the old popups, actions and their connections together,
    // because the menu owns them.
    delete m_pMainMenu;
    m_pMainMenu = new QMenu(this);
    // A std::function rather than auto, because the lambda has to call itself by name for the
    // nested popups.
    std::function<void(QMenu *, const std::vector<MenuItemDef> &)> build = [&](QMenu *menu,
                                                                              const std::vector<MenuItemDef> &items) {
        for (const MenuItemDef &def : items) {
            if (def.command == 0) {
                QMenu *sub = menu->addMenu(PlayerText(def.text));
                build(sub, def.items);
                continue;
            }
            QAction *action = menu->addAction(PlayerText(def.text));
            // The id travels in the action's data, which is the only thing FindMenuCommand
            // compares; an action added without it could not be enabled or disabled by command.
            action->setData(static_cast<int>(def.command));
            const UINT command = def.command;
            connect(action, &QAction::triggered, this, [this, command] { OnMenuCommand(command); });
        }
    };
    build(m_pMainMenu, MainMenuDefinition());
    if (!m_pCustomMenu->AttachOwnerDrawMenu(m_pMainMenu, 16, 15))
        return FALSE;
    m_pCustomMenu->m_bmpItemBg = LoadPngBitmap(365, kSkinBackground);
    m_pCustomMenu->m_bmpItemSelBg = LoadPngBitmap(367, kSkinBackground);
    m_pCustomMenu->m_bmpPopupBg = LoadPngBitmap(365, kSkinBackground);
    m_pCustomMenu->m_bmpPopupSelBg = LoadPngBitmap(367, kSkinBackground);
    // There is nothing to configure before playback, so the item starts disabled. It must follow
    // build(), as the lookup needs the finished actions. StopPlay disables it again.
    EnableMenuCommand(ID_MENU_CONFIGURE, false);
    return TRUE;
}

// Searches depth first and returns null when the menu is not built yet or no item has the id.
// Popup entries are descended into and never returned themselves.
QAction *CVeyVistrelDlg::FindMenuCommand(UINT command) const
{
    if (m_pMainMenu == nullptr)
        return nullptr;
    std::function<QAction *(QMenu *)> find = [&](QMenu *menu) -> QAction * {
        for (QAction *action : menu->actions()) {
            if (action->menu() != nullptr) {
                if (QAction *found = find(action->menu()))
                    return found;
            } else if (action->data().toUInt() == command) {
                return action;
            }
        }
        return nullptr;
    };
    return find(m_pMainMenu);
}

void CVeyVistrelDlg::EnableMenuCommand(UINT command, bool enable)
{
    // An unknown id or a menu not yet built is ignored, so callers such as StopPlay need no check
    // of their own.
    if (QAction *action = FindMenuCommand(command))
        action->setEnabled(enable);
}

void CVeyVistrelDlg::OnMenuButton()
{
    if (m_pMainMenu == nullptr)
        return;
    CButtonST *button = Button(IDC_BTN_MENU);
    const QRect r = button->geometry();
    // The menu opens 4 pixels in from the button's left edge and below its bottom by half of what
    // the button lacks to a height of 31. A button 21 high at top 5 gives 5 + 21 + 5 = 31.
    const QPoint at = mapToGlobal(QPoint(r.left() + 4, r.top() + r.height() + (31 - r.height()) / 2));
    // popup() returns at once; the choice arrives later through the triggered connection, in
    // OnMenuCommand.
    m_pMainMenu->popup(at);
}

void CVeyVistrelDlg::OnMenuCommand(UINT command)
{
    switch (command) {
    case ID_MENU_REAL_STREAM:
    case ID_MENU_LOCAL_FILE:
        OnOpenSource(command);
        break;
    case ID_MENU_USER_MANUAL:
        OpenUserManual();
        break;
    case ID_MENU_EXIT:
        OnClose();
        break;
    case ID_MENU_CONFIGURE:
        if (m_pFecCtrl) {
            // The opener keeps a pointer to this stack object, so it is declared before the dialog
            // and outlives it; DoModal has to finish inside this block.
            CFecCfgDlgController controller(*m_pFecCtrl);
            CfgDlgOpener opener;
            opener.controller = &controller;
            opener.filePath = m_strCurFilePath;
            opener.deviceIP = m_strDeviceIP;
            opener.login = m_stLoginInfo;
            CCfgDlg dialog(this, PlayerStrings(), opener);
            dialog.DoModal();
        }
        break;
    case ID_MENU_ABOUT: {
        CAboutDlg about(this, m_icon);
        about.DoModal();
        break;
    }
    default:
        break;
    }
}

void CVeyVistrelDlg::OnSysCommand(UINT id)
{
    // These are the ids that equal 16 once their low four bits are masked off: 16 and 31 open the
    // About box, 15 and 32 do not.
    if (id >= 16 && id <= 31) {
        CAboutDlg about(this, m_icon);
        about.DoModal();
    }
}

// ---- tray icon ----------------------------------------------------------------------------------

BOOL CVeyVistrelDlg::AddTrayIcon()
{
    // Without a notification area the player runs without its icon; Hide then minimises.
    if (!QSystemTrayIcon::isSystemTrayAvailable())
        return TRUE;
    // The window is the parent, so the icon goes with it even if DeleteTrayIcon is not called
    // first.
    m_pTrayIcon = new QSystemTrayIcon(m_icon, this);
    m_pTrayIcon->setToolTip(PlayerText(60));
    connect(m_pTrayIcon, &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason reason) {
        // Turns Qt's activation reason into the lParam form OnTrayNotify tests. Reasons other than
        // a double click are passed as 0.
        OnTrayNotify(0, reason == QSystemTrayIcon::DoubleClick ? WM_LBUTTONDBLCLK_CODE : 0);
    });
    m_pTrayIcon->show();
    return TRUE;
}

void CVeyVistrelDlg::DeleteTrayIcon()
{
    delete m_pTrayIcon;
    // OnHideButton tests this pointer, so once it is null the button minimises the window instead
    // of hiding it.
    m_pTrayIcon = nullptr;
}

void CVeyVistrelDlg::OnHideButton()
{
    // A hidden window has no taskbar entry, so hiding is chosen only while the tray icon is there
    // to bring it back.
    if (m_pTrayIcon != nullptr)
        hide();
    else
        showMinimized();
}

LRESULT CVeyVistrelDlg::OnTrayNotify(WPARAM, LPARAM lParam)
{
    if ((lParam & 0xFFFF) == WM_LBUTTONDBLCLK_CODE)
        show();
    return 0;
}

// ---- user manual ----------------------------------------------------------------------------------

void CVeyVistrelDlg::OpenUserManual()
{
    // The stored folder wins, and the executable's own folder serves when it is empty. The same
    // folder becomes the working directory of the opener.
    const QString folder = m_strProgramFolder.isEmpty() ? QCoreApplication::applicationDirPath() : m_strProgramFolder;
    const QString path = folder + QLatin1Char('/') + QLatin1String(kManualFileName);
    if (!QFileInfo(path).isFile()) {
        ShowMessage(58);
        return;
    }
    // The manual goes to the desktop's opener as one argument, never through a shell.
    if (!HasPdfViewer() || !QProcess::startDetached(QStringLiteral("xdg-open"), {path}, folder)) {
        // Reached when no PDF program is registered, the query times out, or xdg-open cannot be
        // started. The opener runs detached, so an error it meets later is not seen here.
        ShowMessage(59);
        return;
    }
}

// ---- settings ---------------------------------------------------------------------------------------

void CVeyVistrelDlg::SaveViewMode()
{
    CSettingsStore store;
    store.WriteDword(kSettingCurViewMode, static_cast<DWORD>(m_nViewMode));
}

void CVeyVistrelDlg::SavePlacingType()
{
    CSettingsStore store;
    store.WriteDword(kSettingCurPlacingType, static_cast<DWORD>(m_nPlacingType));
}

void CVeyVistrelDlg::LoadViewMode()
{
    CSettingsStore store;
    store.OpenOrCreate();
    // Only a buffer for the read: when the value is missing or refused, m_nViewMode keeps what it
    // had.
    DWORD value = 0;
    // A value out of the view modes' range is ignored like a value of the wrong type.
    if (store.ReadDword(kSettingCurViewMode, &value) && value <= 4)
        m_nViewMode = static_cast<int>(value);
}

void CVeyVistrelDlg::LoadPlacingType()
{
    CSettingsStore store;
    store.OpenOrCreate();
    DWORD value = 0;
    // Unlike the view mode, 0 is refused here, since the placing types run from 1 to 3. A stored 4
    // would pass LoadViewMode but leaves m_nPlacingType unchanged.
    if (store.ReadDword(kSettingCurPlacingType, &value) && value >= 1 && value <= 3)
        m_nPlacingType = static_cast<int>(value);
}
