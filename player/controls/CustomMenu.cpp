/*
 * Gives a QMenu and its submenus an owner-drawn look by replacing both their item sizes and their
 * painting. AttachOwnerDrawMenu walks the menu tree and stores one record per action, with an id
 * that tells the kind of item and a padded text. When Qt lays a menu out, the style passes each
 * item to MeasureItem; when a menu is painted, the event filter has RenderMenu draw the recorded
 * items through DrawItem. The records are a snapshot, so actions added or renamed later need a new
 * attach.
 */
#include "controls/CustomMenu.h"

#include "controls/ButtonST.h"
#include "controls/MemDC.h"

#include <QAction>
#include <QEvent>
#include <QFontMetrics>
#include <QLoggingCategory>
#include <QMenu>
#include <QPainter>
#include <QProxyStyle>
#include <QStyleOptionMenuItem>

// The QtInfoMsg threshold keeps the debug line that DrawItem writes for each item silent unless
// logging rules enable it.
Q_LOGGING_CATEGORY(lcCustomMenu, "veyvistrel.controls.menu", QtInfoMsg)

namespace {

constexpr COLORREF kFrameLight = RGB(255, 255, 255);
constexpr COLORREF kFrameDark = RGB(64, 0, 128);
constexpr COLORREF kGrayText = RGB(128, 128, 128);
constexpr COLORREF kTopSubmenuFill = RGB(255, 43, 46);
constexpr COLORREF kSelectedFill = RGB(137, 41, 42);
const QString kCheckMark = QString(QChar(0x221A));

int MenuTextWidth(const QString &text)
{
    return QFontMetrics(ToQFont(GetMenuFont())).horizontalAdvance(text);
}

} // namespace

/* Sizes the owner-drawn items through the menu's MeasureItem and removes the menu's own frame and margins. */
class CCustomMenuStyle : public QProxyStyle {
public:
    explicit CCustomMenuStyle(CCustomMenu *owner) : m_owner(owner) {}

    QSize sizeFromContents(ContentsType type, const QStyleOption *option, const QSize &size,
                           const QWidget *widget) const override
    {
        // Qt hands over a style option but no action, so the action is looked up again by kind and
        // text. Separators match on kind alone, and the first match with a record wins.
        const auto *item = qstyleoption_cast<const QStyleOptionMenuItem *>(option);
        if (type != CT_MenuItem || item == nullptr)
            return QProxyStyle::sizeFromContents(type, option, size, widget);
        const MenuItemRecord *record = nullptr;
        if (const auto *menu = qobject_cast<const QMenu *>(widget)) {
            for (const QAction *a : menu->actions()) {
                const bool sameKind = a->isSeparator() == (item->menuItemType == QStyleOptionMenuItem::Separator);
                if (sameKind && (a->isSeparator() || a->text() == item->text)) {
                    record = m_owner->RecordOf(a);
                    if (record != nullptr)
                        break;
                }
            }
        }
        MenuItemRecord probe;
        // Without a match a temporary record is built from the option. MeasureItem singles out
        // only the ids 0 and -2, so 1 can stand for an ordinary item.
        if (record == nullptr) {
            probe.text = item->text;
            probe.id = item->menuItemType == QStyleOptionMenuItem::Separator ? 0
                       : item->menuItemType == QStyleOptionMenuItem::SubMenu ? (widget == m_owner->GetMenu() ? -2 : -1)
                                                                              : 1;
            record = &probe;
        }
        MEASUREITEMSTRUCT mis;
        mis.itemData = record;
        m_owner->MeasureItem(mis);
        return QSize(static_cast<int>(mis.itemWidth), static_cast<int>(mis.itemHeight));
    }

    int pixelMetric(PixelMetric metric, const QStyleOption *option, const QWidget *widget) const override
    {
        switch (metric) {
        // With frame and margins at zero, the items reach the edges of the menu.
        case PM_MenuPanelWidth:
        case PM_MenuHMargin:
        case PM_MenuVMargin:
            return 0;
        default:
            return QProxyStyle::pixelMetric(metric, option, widget);
        }
    }

private:
    CCustomMenu *m_owner;
};

CCustomMenu::CCustomMenu() : m_style(std::make_unique<CCustomMenuStyle>(this)) {}

// The attached menu is deleted together with this object, so nobody else may delete it afterwards.
CCustomMenu::~CCustomMenu()
{
    ClearItems();
    // Menus already destroyed show up as null and are skipped. The others must drop the style
    // first, because setStyle does not take ownership and m_style goes away with this object.
    for (const QPointer<QMenu> &m : m_menus) {
        if (m) {
            m->removeEventFilter(this);
            m->setStyle(nullptr);
        }
    }
    m_menus.clear();
    delete m_menu.data();
}

// Both containers are emptied together, since m_byAction holds plain pointers to records that
// m_records owns.
void CCustomMenu::ClearItems()
{
    m_byAction.clear();
    m_records.clear();
}

// Records of an earlier menu are dropped first. A null menu leaves the object without records, and
// the result is TRUE in that case too.
BOOL CCustomMenu::AttachOwnerDrawMenu(QMenu *menu, int iconWidth, int iconHeight)
{
    ClearItems();
    m_menu = menu;
    if (menu != nullptr)
        MakeItemsOwnerDrawn(menu, true);
    m_iconWidth = iconWidth;
    m_iconHeight = iconHeight;
    return TRUE;
}

// Measures the part before the tab plus one space, so that even the widest label keeps a gap
// before its shortcut text. A menu without actions gives -1.
int CCustomMenu::MaxMenuTextWidth(const QMenu *menu)
{
    int widest = -1;
    for (const QAction *a : menu->actions()) {
        const QString text = a->text();
        const qsizetype tab = text.indexOf(QLatin1Char('\t'));
        widest = std::max(widest, MenuTextWidth((tab < 0 ? text : text.left(tab)) + QLatin1Char(' ')));
    }
    return widest;
}

QString CCustomMenu::PadMenuText(const QString &text, int width)
{
    const qsizetype tab = text.indexOf(QLatin1Char('\t'));
    if (tab < 0)
        return text;
    QString head = text.left(tab);
    // Spaces are added until the label reaches the common width: a label of 40 pixels, a width of
    // 52 and a space of 4 take three spaces. Text without a tab has no second column and stays as
    // it is.
    while (MenuTextWidth(head) < width)
        head += QLatin1Char(' ');
    return head + text.mid(tab);
}

void CCustomMenu::MakeItemsOwnerDrawn(QMenu *menu, bool topLevel)
{
    const int width = MaxMenuTextWidth(menu);
    // The menu gets the same font that MenuTextWidth measures with, so sizes and drawing agree.
    menu->setFont(ToQFont(GetMenuFont()));
    // Otherwise Qt would merge neighbouring separators and hide those at the ends.
    menu->setSeparatorsCollapsible(false);
    menu->setStyle(m_style.get());
    menu->installEventFilter(this);
    m_menus.emplace_back(menu);
    for (QAction *a : menu->actions()) {
        auto record = std::make_unique<MenuItemRecord>();
        // Submenus get -2 in the attached menu and -1 deeper down, separators 0. Ordinary items
        // take the number in their action data, which has to differ from these: missing data gives
        // 0, and the item is then measured and drawn as a separator.
        if (a->menu() != nullptr)
            record->id = topLevel ? -2 : -1;
        else
            record->id = a->isSeparator() ? 0 : a->data().toInt();
        record->text = PadMenuText(a->text().left(1024), width);
        // The pointer has to be stored before the move below empties the local one. It stays valid
        // as the vector grows, because the record itself does not move.
        m_byAction[a] = record.get();
        m_records.push_back(std::move(record));
        if (QMenu *sub = a->menu())
            MakeItemsOwnerDrawn(sub, false);
    }
}

const MenuItemRecord *CCustomMenu::RecordOf(const QAction *action) const
{
    auto it = m_byAction.find(action);
    return it == m_byAction.end() ? nullptr : it->second;
}

// A null record leaves the sizes untouched. A separator has a fixed width of 50, and an item
// without text takes the default item width.
void CCustomMenu::MeasureItem(MEASUREITEMSTRUCT &mis)
{
    const MenuItemRecord *rec = mis.itemData;
    if (rec == nullptr)
        return;
    if (rec->id == 0) {
        mis.itemWidth = 50;
        mis.itemHeight = static_cast<UINT>(m_separatorHeight);
        return;
    }
    mis.itemHeight = static_cast<UINT>(m_itemHeight);
    if (rec->text.isEmpty()) {
        mis.itemWidth = static_cast<UINT>(m_itemWidth);
        return;
    }
    const int cx = MenuTextWidth(rec->text);
    // Submenus of the attached menu are as wide as their text. Others add the icon and four
    // margins: icon 16, margin 3 and text 80 give 16 + 12 + 80 = 108. DrawItem starts the text
    // after three margins and the icon, which leaves the fourth margin on the right.
    mis.itemWidth = static_cast<UINT>(rec->id == -2 ? cx : m_iconWidth + 4 * m_margin + cx);
}

// Draws the label up to the first tab on the left and whatever follows the last tab on the right,
// 16 pixels in from the edge. Anything between two tabs is not shown.
void CCustomMenu::PaintMenuText(VvDC &dc, const QString &text, RECT r)
{
    r.left -= 2;
    r.right -= 2;
    r.top -= 1;
    r.bottom -= 1;
    const qsizetype firstTab = text.indexOf(QLatin1Char('\t'));
    RECT head = r;
    dc.DrawText(firstTab < 0 ? text : text.left(firstTab), head, DT_SINGLELINE | DT_VCENTER);
    if (firstTab >= 0) {
        const qsizetype lastTab = text.lastIndexOf(QLatin1Char('\t'));
        RECT tail = r;
        tail.right -= 16;
        dc.DrawText(text.mid(lastTab + 1), tail, DT_SINGLELINE | DT_VCENTER | DT_RIGHT);
    }
}

void CCustomMenu::DrawItem(const DRAWITEMSTRUCT &dis)
{
    const MenuItemRecord *rec = dis.itemData;
    if (rec == nullptr || dis.dc == nullptr)
        return;
    VvDC &dc = *dis.dc;
    const RECT &R = dis.rcItem;
    qCDebug(lcCustomMenu, "MenuItem text = %s ,left = %d,top = %d,right = %d,buttom = %d",
            qUtf8Printable(rec->text), R.left, R.top, R.right, R.bottom);
    const bool selected = (dis.itemState & ODS_SELECTED) != 0;
    const bool grayed = (dis.itemState & ODS_GRAYED) != 0;
    const bool checked = (dis.itemState & ODS_CHECKED) != 0;
    const bool topSubmenu = rec->id == -2;

    /* Background */
    if (!m_bmpItemBg.isNull() && !m_bmpItemSelBg.isNull() && !m_bmpPopupBg.isNull() && !m_bmpPopupSelBg.isNull()) {
        const QImage &tile = topSubmenu ? (selected ? m_bmpPopupSelBg : m_bmpPopupBg)
                                        : (selected ? m_bmpItemSelBg : m_bmpItemBg);
        CMemDCEX mem(dc, R);
        // The rectangle starts at 0, 0 because the memory context is filled relative to the item,
        // not to the menu.
        mem.FillRect(RECT{0, 0, RectWidth(R), RectHeight(R)}, VvBrush::MakePattern(tile));
    } else {
        const COLORREF fill = topSubmenu ? (selected ? m_frameColor : kTopSubmenuFill)
                                         : (selected ? kSelectedFill : m_frameColor);
        dc.FillSolidRect(RECT{R.left, R.top, R.right + 5, R.bottom}, fill);
        dc.SetBkColor(fill);
        dc.SetBkMode(TRANSPARENT);
        dc.SelectBrush(VvBrush::MakeNull());
    }

    /* Separator */
    if (rec->id == 0) {
        const int x = R.left + m_margin;
        // A box one pixel high acts as a line through the middle of the row, from one margin in up
        // to the right edge.
        dc.Draw3dRect(x, R.top + RectHeight(R) / 2, R.right - x, 1, kFrameDark, kFrameLight);
        return;
    }

    /* Check mark in the icon cell */
    const bool drawCheck = checked;
    if (drawCheck) {
        RECT cell{R.left + m_margin, R.top + (RectHeight(R) - m_iconHeight) / 2 + 1, 0, 0};
        cell.right = cell.left + m_iconWidth;
        cell.bottom = cell.top + m_iconHeight;
        dc.SetTextColor(m_textColorA);
        RECT mark = cell;
        // The mark is drawn twice, one pixel apart, which makes it look bolder.
        dc.DrawText(kCheckMark, mark, DT_CENTER | DT_VCENTER | DT_SINGLELINE | DT_EXPANDTABS);
        RECT shifted{cell.left + 1, cell.top + 1, cell.right + 1, cell.bottom + 1};
        dc.DrawText(kCheckMark, shifted, DT_CENTER | DT_VCENTER | DT_SINGLELINE | DT_EXPANDTABS);
        const int grow = m_margin / 2;
        const RECT framed{cell.left - grow, cell.top - grow, cell.right + grow, cell.bottom + grow};
        dc.Draw3dRect(framed, kFrameDark, kFrameLight);
    }

    /* Text */
    const RECT textRect{R.left + 3 * m_margin + m_iconWidth, R.top, R.right, R.bottom};
    if (grayed) {
        // The band covers the selection colour behind a grayed item. For a checked item it starts
        // right of the icon cell, so the mark drawn above survives: with margin 4 and icon 16 the
        // frame ends at 22 and the band starts at 24. Without a mark it moves left by 20 and
        // covers the cell too.
        RECT band{R.left + 2 * m_margin + m_iconWidth, R.top + m_margin / 2, R.right, R.bottom + 1 - m_margin / 2};
        if (!drawCheck) {
            band.left -= m_margin + m_iconWidth;
            band.right -= m_margin + m_iconWidth;
        }
        dc.FillSolidRect(band, m_frameColor);
        if (!rec->text.isEmpty()) {
            dc.SetTextColor(kGrayText);
            PaintMenuText(dc, rec->text, textRect);
        }
    } else {
        // The two text colours swap roles: the one for a selected top submenu is the one for an
        // unselected ordinary item.
        if (topSubmenu)
            dc.SetTextColor(selected ? m_textColorA : m_textColorB);
        else
            dc.SetTextColor(selected ? m_textColorB : m_textColorA);
        PaintMenuText(dc, rec->text, textRect);
    }
}

QImage CCustomMenu::RenderMenu(const QMenu *menu)
{
    QImage surface(menu->size(), QImage::Format_RGB32);
    if (surface.isNull())
        return surface;
    surface.fill(ToQRgb(m_frameColor));
    VvDC dc(surface);
    // DrawItem selects no font itself, so it is set here once for all items.
    dc.SelectFont(GetMenuFont());
    dc.SetBkMode(TRANSPARENT);
    for (QAction *a : menu->actions()) {
        const QRect g = menu->actionGeometry(a);
        const MenuItemRecord *rec = RecordOf(a);
        // Actions without a visible area or without a record are left as plain background.
        if (g.isEmpty() || rec == nullptr)
            continue;
        DRAWITEMSTRUCT dis;
        dis.dc = &dc;
        // RECT edges are exclusive, while QRect::right() is the last pixel inside: left 0 and
        // width 100 must give 100, not 99. Hence left plus width.
        dis.rcItem = RECT{g.left(), g.top(), g.left() + g.width(), g.top() + g.height()};
        dis.itemState = (menu->activeAction() == a ? ODS_SELECTED : 0) | (!a->isEnabled() ? ODS_GRAYED : 0) |
                        (a->isChecked() ? ODS_CHECKED : 0);
        dis.itemData = rec;
        DrawItem(dis);
    }
    return surface;
}

bool CCustomMenu::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::Paint) {
        if (auto *menu = qobject_cast<QMenu *>(watched)) {
            const QImage image = RenderMenu(menu);
            QPainter p(menu);
            p.drawImage(0, 0, image);
            // Returning true stops the event, so QMenu's own painting does not run over the image.
            return true;
        }
    }
    return QObject::eventFilter(watched, event);
}
