/*
 * Finds images in a built-in table by kind and number and decodes them into QImage objects. PNG
 * data is either flattened over a background colour or kept with its alpha channel, while plain
 * bitmaps take a separate path through ToBitmap. A failed lookup or decode comes back as a null
 * image, so callers test isNull().
 */
#include "skin/SkinResources.h"

#include <QPainter>

#include <limits>

namespace {

QImage Decode(const unsigned char *data, size_t size, const char *format)
{
    // The length is passed to loadFromData as an int, so a larger size is refused before the cast
    // could change it.
    if (data == nullptr || size == 0 || size > static_cast<size_t>(std::numeric_limits<int>::max()))
        return QImage();
    QImage img;
    if (!img.loadFromData(data, static_cast<int>(size), format))
        return QImage();
    return img;
}

} // namespace

const SkinBlob *FindSkinResource(SkinKind kind, int number)
{
    for (size_t i = 0; i < kSkinBlobCount; ++i) {
        // Both fields must match; with duplicates the first entry wins.
        if (kSkinBlobs[i].kind == kind && kSkinBlobs[i].number == number)
            return &kSkinBlobs[i];
    }
    return nullptr;
}

QImage DecodePngOver(const unsigned char *data, size_t size, COLORREF background)
{
    const QImage png = Decode(data, size, "PNG");
    if (png.isNull())
        return QImage();
    QImage bmp(png.size(), QImage::Format_RGB32);
    if (bmp.isNull())
        return QImage();
    // The background goes in first because the PNG is then blended over it.
    bmp.fill(ToQRgb(background));
    QPainter p(&bmp);
    p.drawImage(0, 0, png);
    p.end();
    return bmp;
}

QImage LoadPngBitmap(int number, COLORREF background)
{
    const SkinBlob *blob = FindSkinResource(SkinKind::Png, number);
    if (blob == nullptr)
        return QImage();
    return DecodePngOver(blob->data, blob->size, background);
}

QImage LoadPngImage(int number)
{
    const SkinBlob *blob = FindSkinResource(SkinKind::Png, number);
    if (blob == nullptr)
        return QImage();
    const QImage img = Decode(blob->data, blob->size, "PNG");
    return img.isNull() ? img : img.convertToFormat(QImage::Format_ARGB32);
}

QImage LoadSkinBitmap(int number)
{
    const SkinBlob *blob = FindSkinResource(SkinKind::Bitmap, number);
    if (blob == nullptr)
        return QImage();
    return ToBitmap(Decode(blob->data, blob->size, "BMP"));
}
