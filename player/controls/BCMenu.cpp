/*
 * Keeps a QMenu and a parallel list of item records, and answers typed characters with the
 * position of the matching item. The first append creates the menu and enters it in a registry
 * shared by all objects of the class; destroying the menu takes it out again. A lookup first asks
 * that registry whether the menu is known, rebuilds the records if their number differs from the
 * menu's actions, and then searches the record texts. The two colour functions stand apart and use
 * no menu state.
 */
#include "controls/BCMenu.h"

#include <QAction>
#include <QMenu>

#include <algorithm>

namespace {

/* Every menu handle some BCMenu owns; searched by the lookups. */
std::vector<const QMenu *> &Registry()
{
    static std::vector<const QMenu *> registry;
    return registry;
}

void Unregister(const QMenu *menu)
{
    auto &reg = Registry();
    reg.erase(std::remove(reg.begin(), reg.end(), menu), reg.end());
}

int Channel(double x) { return static_cast<int>(x); }

} // namespace

BCMenu::BCMenu() = default;

BCMenu::~BCMenu()
{
    DestroyMenu();
}

bool BCMenu::AppendODMenu(const QString &text, UINT flags, UINT id)
{
    if (!m_menu) {
        m_menu = new QMenu();
        Registry().push_back(m_menu);
    }
    auto data = std::make_unique<BCMenuData>();
    data->text = text;
    data->id = id;
    if (id == 0) {
        // For a separator, MF_BYPOSITION is the only caller flag that survives.
        data->flags = MF_SEPARATOR | MF_OWNERDRAW | (flags & MF_BYPOSITION);
        m_menu->addSeparator();
    } else {
        data->flags = flags | MF_OWNERDRAW;
        QAction *a = m_menu->addAction(text);
        // The id travels with the action so that SynchroniseRecords can pair it with its record
        // again.
        a->setData(static_cast<int>(id));
    }
    m_items.push_back(std::move(data));
    return true;
}

void BCMenu::DestroyMenu()
{
    m_items.clear();
    if (m_menu) {
        // Taken out before the delete, so the registry does not keep the address of a destroyed
        // menu.
        Unregister(m_menu);
        delete m_menu.data();
    }
    m_menu = nullptr;
}

bool BCMenu::IsMenu(const QMenu *menu)
{
    const auto &reg = Registry();
    return menu != nullptr && std::find(reg.begin(), reg.end(), menu) != reg.end();
}

bool BCMenu::IsMenu(const BCMenu *menu)
{
    // Reads a member of the object, so the pointer must be null or point to a live BCMenu; only
    // the inner handle is looked up.
    return menu != nullptr && IsMenu(menu->m_menu.data());
}

void BCMenu::SynchroniseRecords()
{
    if (!m_menu)
        return;
    /* Rebuild the records from the live menu, keeping those whose command id still occurs. */
    std::vector<std::unique_ptr<BCMenuData>> rebuilt;
    for (QAction *a : m_menu->actions()) {
        const UINT id = a->isSeparator() ? 0 : static_cast<UINT>(a->data().toInt());
        // Records already moved to the new list leave null pointers behind, hence the test of d.
        // It also lets repeated ids pair up in order: the second separator, id 0 as well, gets the
        // second separator record.
        auto it = std::find_if(m_items.begin(), m_items.end(),
                               [&](const std::unique_ptr<BCMenuData> &d) { return d && d->id == id; });
        if (it != m_items.end()) {
            rebuilt.push_back(std::move(*it));
        } else {
            auto d = std::make_unique<BCMenuData>();
            d->text = a->text();
            d->id = id;
            d->flags = MF_OWNERDRAW | (a->menu() != nullptr ? MF_POPUP : 0);
            rebuilt.push_back(std::move(d));
        }
    }
    m_items = std::move(rebuilt);
}

LRESULT BCMenu::FindKeyboardShortcut(UINT ch, UINT flags, BCMenu *menu)
{
    if (!IsMenu(menu) || !(flags & MF_POPUP))
        return 0;
    // Equal counts are taken to mean that the records are in step.
    if (static_cast<int>(menu->m_items.size()) != menu->m_menu->actions().size())
        menu->SynchroniseRecords();
    const QString key = QStringLiteral("&") + QChar(static_cast<char16_t>(ch)).toLower();
    for (size_t i = 0; i < menu->m_items.size(); ++i) {
        // The first match wins. 'F' becomes "&f" and finds "&File"; at position 3 the answer is 3
        // + 0x20000 = 131075.
        if (menu->m_items[i]->text.toLower().contains(key))
            return static_cast<LRESULT>(i) + (MNC_EXECUTE << 16);
    }
    return 0;
}

COLORREF BCMenu::LightenColor(COLORREF c, double f)
{
    // Written as a negated range so that a NaN factor also returns the colour unchanged.
    if (!(f > 0.0 && f <= 1.0))
        return c;
    // With f = 0.5, a channel of 100 gives 0.5 * 155 + 100 = 177.5, cut to 177; f = 1 gives 255.
    auto up = [f](int x) { return Channel(f * (255 - x) + x); };
    return RGB(up(GetRValue(c)), up(GetGValue(c)), up(GetBValue(c)));
}

COLORREF BCMenu::DarkenColor(COLORREF c, double f)
{
    if (!(f > 0.0 && f <= 1.0))
        return c;
    auto down = [f](int x) { return Channel(x - f * x); };
    return RGB(down(GetRValue(c)), down(GetGValue(c)), down(GetBValue(c)));
}
