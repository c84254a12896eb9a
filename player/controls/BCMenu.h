/*
 * BCMenu: owner-drawn menu with item records. In the player its only
 * instances are the (empty) popup menus of the skinned buttons; what runs is
 * construction, destruction, the class-wide registry of owned menus and the
 * keyboard lookup the buttons answer menu characters with.
 */
#ifndef VV_CONTROLS_BCMENU_H
#define VV_CONTROLS_BCMENU_H

#include "gdi/VvGdi.h"

#include <QMenu>
#include <QPointer>
#include <QString>

#include <memory>
#include <vector>


constexpr UINT MF_POPUP = 0x0010;
constexpr UINT MF_SEPARATOR = 0x0800;
constexpr UINT MF_OWNERDRAW = 0x0100;
constexpr UINT MF_BYPOSITION = 0x0400;
constexpr LRESULT MNC_EXECUTE = 2;

struct BCMenuData {
    QString text;          /* the item text */
    int imageIndex = -1;   /* in its own image list; -1 none */
    int globalIndex = -1;  /* in the class-wide image list; -1 none */
    int selector = -1;
    UINT flags = 0;
    UINT id = 0;
    int syncMark = 0;
};

class BCMenu {
public:
    BCMenu();
    virtual ~BCMenu();
    BCMenu(const BCMenu &) = delete;
    BCMenu &operator=(const BCMenu &) = delete;

    /* The menu handle; null until an item is appended. */
    QMenu *GetMenu() const { return m_menu; }

    /* Appends an owner-drawn item; id 0 makes a separator. Creates and registers the menu on first use. */
    bool AppendODMenu(const QString &text, UINT flags, UINT id);
    /* Unregisters the menu, deletes the records and destroys the menu. */
    virtual void DestroyMenu();
    int GetRecordCount() const { return static_cast<int>(m_items.size()); }

    /* Class-wide registry of the menus that some BCMenu owns. */
    static bool IsMenu(const QMenu *menu);
    static bool IsMenu(const BCMenu *menu);
    /*
     * Answer to a menu character: for a registered popup (flags with MF_POPUP),
     * the position i of the first item whose text holds "&" and the character
     * (case-insensitive) as i + 0x20000; 0 otherwise.
     */
    static LRESULT FindKeyboardShortcut(UINT ch, UINT flags, BCMenu *menu);

    /* Each channel x becomes trunc(f (255 - x) + x) for 0 < f <= 1; otherwise c unchanged. */
    static COLORREF LightenColor(COLORREF c, double f);
    /* Each channel x becomes trunc(x - f x) for 0 < f <= 1; otherwise c unchanged. */
    static COLORREF DarkenColor(COLORREF c, double f);

private:
    void SynchroniseRecords();

    QPointer<QMenu> m_menu;
    std::vector<std::unique_ptr<BCMenuData>> m_items;
    COLORREF m_transparent = RGB(192, 192, 192);
};

#endif /* VV_CONTROLS_BCMENU_H */
