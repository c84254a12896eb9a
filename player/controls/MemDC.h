/*
 * Memory device contexts: a painter draws into an off-screen bitmap, which
 * the destructor copies to the target in one step.
 */
#ifndef VV_CONTROLS_MEMDC_H
#define VV_CONTROLS_MEMDC_H

#include "gdi/VvGdi.h"

namespace vv_detail {
/* Holds the off-screen bitmap so that it exists before the DC drawing on it. */
struct MemBitmapHolder {
    explicit MemBitmapHolder(QImage bmp) : m_bitmap(std::move(bmp)) {}
    QImage m_bitmap;
};
} // namespace vv_detail

/*
 * Draws in the target's logical coordinates over `area` (the target's clip box
 * when null). Starts as a copy of the target's pixels (copyBackground) or
 * filled with the target's background colour. On a printing target it draws
 * straight onto the target.
 */
class CMemDC_ForSlider : private vv_detail::MemBitmapHolder, public VvDC {
public:
    CMemDC_ForSlider(VvDC &target, const RECT *area, bool copyBackground);
    ~CMemDC_ForSlider();
    CMemDC_ForSlider(const CMemDC_ForSlider &) = delete;
    CMemDC_ForSlider &operator=(const CMemDC_ForSlider &) = delete;

private:
    VvDC &m_target;
    RECT m_area;
    bool m_memory;
};

/*
 * Draws relative to `area`: (0, 0) is the area's top-left. Starts black (the
 * area on the target is filled black and copied in); the destructor copies the
 * whole bitmap to the area's top-left on the target.
 */
class CMemDCEX : private vv_detail::MemBitmapHolder, public VvDC {
public:
    CMemDCEX(VvDC &target, const RECT &area);
    ~CMemDCEX();
    CMemDCEX(const CMemDCEX &) = delete;
    CMemDCEX &operator=(const CMemDCEX &) = delete;

private:
    VvDC &m_target;
    RECT m_area;
};

/* Draws in the target's logical coordinates over `area`; starts as a fresh bitmap; copies back like CMemDC_ForSlider. */
class BCMenuMemDC : private vv_detail::MemBitmapHolder, public VvDC {
public:
    BCMenuMemDC(VvDC &target, const RECT &area);
    ~BCMenuMemDC();
    BCMenuMemDC(const BCMenuMemDC &) = delete;
    BCMenuMemDC &operator=(const BCMenuMemDC &) = delete;

private:
    VvDC &m_target;
    RECT m_area;
};

#endif /* VV_CONTROLS_MEMDC_H */
