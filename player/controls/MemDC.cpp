/*
 * Buffers drawing by object lifetime: outside printing, a constructor makes a bitmap of the area's
 * size and becomes the DC that draws on it, and the destructor blits the result to the target. The
 * finished pixels therefore reach the target when the object leaves its scope. The target must
 * outlive the object, because only a reference to it is kept.
 */
#include "controls/MemDC.h"

namespace {

QImage AreaBitmap(const RECT &r) { return CreateBitmap(RectWidth(r), RectHeight(r)); }

} // namespace

CMemDC_ForSlider::CMemDC_ForSlider(VvDC &target, const RECT *area, bool copyBackground)
    : MemBitmapHolder(target.IsPrinting() ? QImage() : AreaBitmap(area != nullptr ? *area : target.GetClipBox())),
      VvDC(target.IsPrinting() ? target.Surface() : m_bitmap),
      m_target(target),
      m_area(area != nullptr ? *area : target.GetClipBox()),
      m_memory(!target.IsPrinting())
{
    if (m_memory) {
        // Maps the area's corner to bitmap pixel (0, 0): with an area starting at (30, 10),
        // logical (35, 12) lands on pixel (5, 2).
        SetWindowOrg(m_area.left, m_area.top);
    } else {
        /* Borrow the target: same surface, same logical coordinates. */
        const POINT org = target.GetWindowOrg();
        SetWindowOrg(org.x, org.y);
        SetPrinting(true);
    }
    if (copyBackground)
        BitBlt(m_area.left, m_area.top, RectWidth(m_area), RectHeight(m_area), target, m_area.left, m_area.top, SRCCOPY);
    else
        FillSolidRect(m_area, target.GetBkColor());
}

CMemDC_ForSlider::~CMemDC_ForSlider()
{
    if (m_memory)
        m_target.BitBlt(m_area.left, m_area.top, RectWidth(m_area), RectHeight(m_area), *this, m_area.left, m_area.top,
                        SRCCOPY);
}

CMemDCEX::CMemDCEX(VvDC &target, const RECT &area)
    : MemBitmapHolder(AreaBitmap(area)), VvDC(m_bitmap), m_target(target), m_area(area)
{
    target.FillSolidRect(area, RGB(0, 0, 0));
    BitBlt(0, 0, RectWidth(area), RectHeight(area), target, area.left, area.top, SRCCOPY);
}

CMemDCEX::~CMemDCEX()
{
    // Reads the bitmap itself from (0, 0), so no window origin enters into the source position.
    m_target.BitBlt(m_area.left, m_area.top, RectWidth(m_area), RectHeight(m_area), m_bitmap, 0, 0, SRCCOPY);
}

BCMenuMemDC::BCMenuMemDC(VvDC &target, const RECT &area)
    : MemBitmapHolder(AreaBitmap(area)), VvDC(m_bitmap), m_target(target), m_area(area)
{
    SetWindowOrg(area.left, area.top);
}

BCMenuMemDC::~BCMenuMemDC()
{
    m_target.BitBlt(m_area.left, m_area.top, RectWidth(m_area), RectHeight(m_area), *this, m_area.left, m_area.top,
                    SRCCOPY);
}
