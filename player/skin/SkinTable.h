/*
 * The skin images built into the program: generated at build time by the
 * skin generator (tools/skingen) as encoded image files, one per number and kind.
 */
#ifndef VV_PLAYER_SKIN_TABLE_H
#define VV_PLAYER_SKIN_TABLE_H

#include <cstddef>

enum class SkinKind {
    Png,    /* PNG resources, loaded through LoadPngBitmap or LoadPngImage */
    Bitmap, /* plain bitmap resources (BMP files), loaded through LoadSkinBitmap */
};

struct SkinBlob {
    SkinKind kind;
    int number;
    const unsigned char *data;
    size_t size;
};

/* Defined by the generated source. */
extern const SkinBlob kSkinBlobs[];
extern const size_t kSkinBlobCount;

#endif /* VV_PLAYER_SKIN_TABLE_H */
