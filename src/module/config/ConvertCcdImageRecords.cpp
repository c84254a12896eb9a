// The CCD-parameter record of a snap camera built from the image-parameter
// record, the snap-camera ability record and the VTP record, and split back
// into them (older cameras keep these fields there).
#include <string.h>

#include "module/config/ConvertHostCfg.h"

namespace cfg {

namespace {

constexpr uint32_t kImageSize = 152, kCcdSize = 320;
constexpr uint32_t kAbilityFormAt = 10;

// Image-record bytes and the CCD-record bytes they travel to.
struct Span {
    uint16_t image;
    uint16_t ccd;
    uint16_t count;
};
constexpr Span kMap[] = {{4, 4, 72},    {76, 78, 1},   {77, 79, 1},   {78, 76, 1},   {84, 84, 32},
                         {116, 228, 3}, {119, 142, 1}, {120, 231, 5}, {129, 220, 2}, {131, 239, 1}};
// Ability form 0: one byte and one word of the image record.
constexpr Span kForm0[] = {{13, 161, 1}, {36, 164, 4}};
// Ability form 1: four bytes and two words.
constexpr Span kForm1[] = {{132, 160, 1}, {134, 161, 1}, {135, 162, 1}, {133, 163, 1}, {136, 164, 4}, {140, 168, 4}};
// Nine words of the VTP record and where the CCD record keeps them.
constexpr uint32_t kVtpWordsAt = 68, kCcdWordsAt = 176, kWords = 9;

template <size_t N>
void Move(const Span (&spans)[N], uint8_t *image, uint8_t *ccd, int32_t direction) {
    for (const Span &s : spans) {
        if (direction == kDirGet)
            memcpy(ccd + s.ccd, image + s.image, s.count);
        else
            memcpy(image + s.image, ccd + s.ccd, s.count);
    }
}

}  // namespace

int32_t ConvertCcdFromImageRecords(uint8_t *image, uint8_t *ccd, const uint8_t *ability, uint8_t *vtp,
                                   int32_t direction) {
    if (!image || !ccd || !ability || !vtp) return kErrParameter;
    const bool get = direction == kDirGet;
    uint32_t size;
    memcpy(&size, get ? image : ccd, 4);
    if (size != (get ? kImageSize : kCcdSize)) return kErrParameter;
    uint8_t *target = get ? ccd : image;
    const uint32_t targetSize = get ? kCcdSize : kImageSize;
    memset(target, 0, targetSize);
    memcpy(target, &targetSize, 4);
    Move(kMap, image, ccd, direction);
    switch (ability[kAbilityFormAt]) {
        case 0:
            if (get) ccd[160] = 255;
            Move(kForm0, image, ccd, direction);
            break;
        case 1: Move(kForm1, image, ccd, direction); break;
        default: break;
    }
    if (get)
        memcpy(ccd + kCcdWordsAt, vtp + kVtpWordsAt, 4 * kWords);
    else
        memcpy(vtp + kVtpWordsAt, ccd + kCcdWordsAt, 4 * kWords);
    return 0;
}

}  // namespace cfg
