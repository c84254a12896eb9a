/*
 * Loading of the skin images by number (the program's image resources).
 */
#ifndef VV_PLAYER_SKIN_RESOURCES_H
#define VV_PLAYER_SKIN_RESOURCES_H

#include "gdi/VvGdi.h"
#include "skin/SkinTable.h"

#include <QImage>

/* The built-in resource of that kind and number, or null. */
const SkinBlob *FindSkinResource(SkinKind kind, int number);

/*
 * PNG resource `number` as an opaque bitmap: transparent and translucent
 * pixels are composed over `background`. Null when the resource is missing,
 * empty or cannot be decoded. The caller owns the result.
 */
QImage LoadPngBitmap(int number, COLORREF background);
/* PNG resource `number` with its alpha channel (ARGB32), or null. */
QImage LoadPngImage(int number);
/* Plain bitmap resource `number` as an opaque bitmap, or null. */
QImage LoadSkinBitmap(int number);

/* Decodes encoded PNG bytes and composes them over `background`; null when they do not decode. */
QImage DecodePngOver(const unsigned char *data, size_t size, COLORREF background);

#endif /* VV_PLAYER_SKIN_RESOURCES_H */
