/*
 * CCustomMenu: takes over an existing popup menu, makes every item of it and
 * of its sub-menus owner-drawn, and paints the items on skin bitmaps with
 * white text, check marks and separators.
 *
 * Items are QActions; an item's command id is its data() as an integer. An
 * item whose command id is 0 is a separator, as in a menu resource.
 */
#ifndef VV_CONTROLS_CUSTOMMENU_H
#define VV_CONTROLS_CUSTOMMENU_H

#include "gdi/VvGdi.h"

#include <QImage>
#include <QObject>
#include <QMenu>
#include <QPointer>

#include <map>
#include <memory>
#include <vector>

class QAction;
class QStyle;

struct MenuItemRecord {
    QString text; /* the item text, padded by PadMenuText */
    int id = 0;   /* command id; -2 top-level sub-menu, -1 deeper sub-menu, 0 separator */
};

struct MEASUREITEMSTRUCT {
    const MenuItemRecord *itemData = nullptr;
    UINT itemWidth = 0;
    UINT itemHeight = 0;
};

struct DRAWITEMSTRUCT {
    VvDC *dc = nullptr;
    RECT rcItem{0, 0, 0, 0};
    UINT itemState = 0; /* ODS_SELECTED, ODS_GRAYED, ODS_CHECKED */
    const MenuItemRecord *itemData = nullptr;
};

class CCustomMenu : public QObject {
    Q_OBJECT
public:
    CCustomMenu();
    ~CCustomMenu() override;

    /* Item backgrounds, set by the owner; the owner keeps them. */
    QImage m_bmpItemBg;
    QImage m_bmpItemSelBg;
    QImage m_bmpPopupBg;
    QImage m_bmpPopupSelBg;

    /* Takes the menu over (and ends it with this object); icon size of the icon column. */
    BOOL AttachOwnerDrawMenu(QMenu *menu, int iconWidth, int iconHeight);
    QMenu *GetMenu() const { return m_menu; }
    void ClearItems();

    virtual void MeasureItem(MEASUREITEMSTRUCT &mis);
    virtual void DrawItem(const DRAWITEMSTRUCT &dis);

    /* The record of an item, or null. */
    const MenuItemRecord *RecordOf(const QAction *action) const;
    /* Widest text before the first tab, with one blank added, in the menu font; -1 for a menu without items. */
    static int MaxMenuTextWidth(const QMenu *menu);
    /* Text with the part before its first tab padded with blanks to `width`; unchanged without a tab. */
    static QString PadMenuText(const QString &text, int width);

    /* Paints one menu window as it shows now into an image of its size. */
    QImage RenderMenu(const QMenu *menu);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void MakeItemsOwnerDrawn(QMenu *menu, bool topLevel);
    void PaintMenuText(VvDC &dc, const QString &text, RECT r);

    QPointer<QMenu> m_menu;
    std::vector<std::unique_ptr<MenuItemRecord>> m_records;
    std::map<const QAction *, MenuItemRecord *> m_byAction;
    std::vector<QPointer<QMenu>> m_menus;
    std::unique_ptr<QStyle> m_style;
    int m_itemHeight = 18;
    int m_itemWidth = 100;
    int m_separatorHeight = 5;
    int m_margin = 1;
    int m_iconWidth = 0;
    int m_iconHeight = 0;
    COLORREF m_frameColor = RGB(145, 143, 144);
    COLORREF m_textColorA = RGB(255, 255, 255);
    COLORREF m_textColorB = RGB(255, 255, 255);

    friend class CCustomMenuStyle;
};

#endif /* VV_CONTROLS_CUSTOMMENU_H */
