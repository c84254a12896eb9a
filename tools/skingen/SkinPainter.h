#ifndef VV_SKINGEN_PAINTER_H
#define VV_SKINGEN_PAINTER_H

#include "SkinCatalog.h"

#include <QImage>

namespace skingen {

/* The image of one catalogue entry, ARGB32 with hard edges (alpha 0 or 255). */
QImage Paint(const Image &img);

} // namespace skingen

#endif
