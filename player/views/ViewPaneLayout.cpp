#include "views/ViewPaneLayout.h"

namespace {

using namespace ViewPane;

/* One cell of a grid: which pane, in which column and row. */
struct GridCell {
    int pane;
    int column;
    int row;
};

/*
 * Columns of a grid of n cells across, each cell A / n wide: the first column
 * is a full cell wide, the others one pixel less; in the three-column grid the
 * last column starts one pixel to the left.
 */
struct GridColumn {
    int cells;       /* offset from the area's left edge in cell widths */
    int xAdjust;     /* plus this many pixels */
    int widthAdjust; /* cell width plus this */
};

constexpr GridColumn kTwoColumns[] = {{0, 0, 0}, {1, 0, -1}};
constexpr GridColumn kThreeColumns[] = {{0, 0, 0}, {1, 0, -1}, {2, -1, -1}};

/* Four panes: the source picture top left, PTZ views 1 to 3 clockwise from top right. */
constexpr GridCell kFourPanes[] = {{kSource, 0, 0}, {2, 1, 0}, {4, 0, 1}, {3, 1, 1}};
/* Nine panes: the source picture in the centre, PTZ views 1 to 8 clockwise from the top middle. */
constexpr GridCell kNinePanes[] = {{9, 0, 0}, {2, 1, 0}, {3, 2, 0}, {8, 0, 1}, {kSource, 1, 1},
                                   {4, 2, 1}, {7, 0, 2}, {6, 1, 2}, {5, 2, 2}};

constexpr LONG kTop = 31;

PanePlacement At(LONG x, LONG y, LONG w, LONG h, bool repaint = false) { return PanePlacement{true, x, y, w, h, repaint}; }
PanePlacement Hidden() { return PanePlacement{true, 0, 0, 0, 0, false}; }

void HideCorrectionPanes(ViewPanePlan &plan)
{
    for (int p = k360; p <= kLastPtz; ++p) plan.panes[p] = Hidden();
}

template <size_t NCells, size_t NColumns>
void PlaceGrid(ViewPanePlan &plan, const GridCell (&cells)[NCells], const GridColumn (&columns)[NColumns], LONG left,
               LONG areaWidth, LONG areaHeight)
{
    const LONG cellW = areaWidth / static_cast<LONG>(NColumns);
    const LONG cellH = areaHeight / static_cast<LONG>(NColumns);
    for (const GridCell &c : cells) {
        const GridColumn &col = columns[c.column];
        plan.panes[c.pane] = At(left + col.cells * cellW + col.xAdjust, kTop + c.row * cellH, cellW + col.widthAdjust,
                                cellH, c.pane == kSource);
    }
}

} // namespace

ViewPanePlan PlanViewPanes(const ViewPaneLayoutInput &in)
{
    using namespace ViewPane;
    ViewPanePlan plan;
    const LONG L = in.sidebarWidth + 12;
    const LONG A = in.clientWidth - in.sidebarWidth - 12;
    const LONG B = in.clientHeight - 105;

    switch (in.viewMode) {
    case 0:
        HideCorrectionPanes(plan);
        plan.panes[kSource] = At(L, kTop, A - 1, B);
        break;
    case 1:
        HideCorrectionPanes(plan);
        plan.panes[kSource] = Hidden();
        if (in.placing == kPlaceWall) {
            plan.panes[k360] = At(L, kTop, A - 1, B);
        } else {
            plan.invalidateOwner = true;
            plan.panes[k360] = At(L, B / 4 + kTop, A - 1, B / 2);
        }
        break;
    case 2:
        HideCorrectionPanes(plan);
        plan.panes[kSource] = Hidden();
        plan.panes[k180] = At(L, kTop, A - 1, B);
        break;
    case 3:
    case 4:
        HideCorrectionPanes(plan);
        if (in.single && in.singlePane >= 0 && in.singlePane < kCount) {
            plan.panes[kSource] = Hidden();
            plan.panes[in.singlePane] = At(L, kTop, A - 1, B);
        } else if (in.viewMode == 3) {
            PlaceGrid(plan, kFourPanes, kTwoColumns, L, A, B);
        } else {
            PlaceGrid(plan, kNinePanes, kThreeColumns, L, A, B);
        }
        break;
    default:
        break;
    }
    return plan;
}
