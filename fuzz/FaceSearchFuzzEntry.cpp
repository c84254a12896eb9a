// One input for the face and snapshot database queries: the input read as a
// result record of each query kind (as it came and with the kind's size word
// put in front, so that the fields behind the size check are reached), and
// as the caller's condition of each kind. A converted record and its picture
// lie inside the input; a request keeps the bytes behind its last field zero.
#include "FuzzCheck.h"

#include <string.h>

#include <memory>
#include <vector>

#include "module/config/ConvertFaceSearch.h"

namespace {

uint32_t BE32(const uint8_t *p) { return (uint32_t)p[0] << 24 | (uint32_t)p[1] << 16 | (uint32_t)p[2] << 8 | p[3]; }

struct Layout {
    size_t apiSize;
    size_t lengthOffset;
    size_t pointerOffset;
};

Layout LayoutOf(int32_t kind) {
    switch (kind) {
        case 1:
            return {sizeof(NET_VIG_FACEDB_INQUIRE_RESULT), offsetof(NET_VIG_FACEDB_INQUIRE_RESULT, dwPicLen),
                    offsetof(NET_VIG_FACEDB_INQUIRE_RESULT, pPicture)};
        case 2:
            return {sizeof(NET_VIG_FACEDB_SEARCH_RESULT), offsetof(NET_VIG_FACEDB_SEARCH_RESULT, dwPicLen),
                    offsetof(NET_VIG_FACEDB_SEARCH_RESULT, pPicture)};
        case 3:
            return {sizeof(NET_VIG_SNAPDB_INQUIRE_RESULT), offsetof(NET_VIG_SNAPDB_INQUIRE_RESULT, dwPicLen),
                    offsetof(NET_VIG_SNAPDB_INQUIRE_RESULT, pPicture)};
        default:
            return {sizeof(NET_VIG_SNAPDB_SEARCH_RESULT), offsetof(NET_VIG_SNAPDB_SEARCH_RESULT, dwPicLen),
                    offsetof(NET_VIG_SNAPDB_SEARCH_RESULT, pPicture)};
    }
}

void CheckRecord(int32_t kind, const uint8_t *data, size_t size) {
    cfg::FaceSearchKindInfo info;
    FUZZ_CHECK(cfg::GetFaceSearchKindInfo(kind, &info));
    const Layout layout = LayoutOf(kind);
    FUZZ_CHECK(layout.apiSize == info.apiRecord);
    alignas(8) uint8_t api[512];
    cfg::FaceSearchPicture picture{};
    const int32_t r = cfg::ConvertFaceSearchRecord(kind, data, size, api, sizeof(api), &picture);
    if (r != 0) {
        FUZZ_CHECK(r == 6);
        FUZZ_CHECK(picture.data == nullptr && picture.length == 0);
        return;
    }
    FUZZ_CHECK(size >= info.devRecord);
    FUZZ_CHECK(BE32(data) == info.devRecord);
    uint32_t apiSize, length;
    const uint8_t *pointer;
    memcpy(&apiSize, api, 4);
    memcpy(&length, api + layout.lengthOffset, 4);
    memcpy(&pointer, api + layout.pointerOffset, sizeof(pointer));
    FUZZ_CHECK(apiSize == info.apiRecord);
    FUZZ_CHECK(picture.length == length);
    FUZZ_CHECK(pointer == picture.data);
    if (length == 0) {
        FUZZ_CHECK(picture.data == nullptr);
    } else {
        FUZZ_CHECK(picture.data == data + info.devRecord);
        FUZZ_CHECK((uint64_t)info.devRecord + length <= size);
    }
    // The bytes between the picture length and the picture pointer stay zero.
    for (size_t i = layout.lengthOffset + 4; i < layout.pointerOffset; ++i) FUZZ_CHECK(api[i] == 0);
}

// The last byte each request kind converts: what follows must be zero.
size_t RequestEnd(int32_t kind) {
    switch (kind) {
        case 1: return 102;
        case 2: return 250;
        case 3: return 156;
        default: return 270;
    }
}

void CheckRequest(int32_t kind, const uint8_t *data, size_t size) {
    cfg::FaceSearchKindInfo info;
    cfg::GetFaceSearchKindInfo(kind, &info);
    std::vector<uint8_t> condition(info.conditionLength, 0);
    memcpy(condition.data(), data, size < condition.size() ? size : condition.size());
    std::vector<uint8_t> body(info.bodyLength + 16, 0xA5);
    uint32_t length = 0;
    const int32_t r =
        cfg::BuildFaceSearchRequest(kind, condition.data(), condition.size(), body.data(), info.bodyLength, &length);
    uint32_t mode = 0;
    if (kind == 2) memcpy(&mode, condition.data() + 124, 4);
    if (kind == 4) memcpy(&mode, condition.data() + 144, 4);
    if (mode > 1) {
        FUZZ_CHECK(r == 17);
        return;
    }
    FUZZ_CHECK(r == 0);
    FUZZ_CHECK(length == info.bodyLength);
    for (size_t i = RequestEnd(kind); i < length; ++i) FUZZ_CHECK(body[i] == 0);
    for (size_t i = length; i < body.size(); ++i) FUZZ_CHECK(body[i] == 0xA5);
}

}  // namespace

int FaceSearchFuzzOne(const uint8_t *data, size_t size) {
    for (int32_t kind = 1; kind <= 4; ++kind) {
        // As received, in a buffer of its own size (never null, even when empty).
        std::unique_ptr<uint8_t[]> exact(new uint8_t[size]);
        if (size) memcpy(exact.get(), data, size);
        CheckRecord(kind, exact.get(), size);
        // With the kind's size word in front.
        cfg::FaceSearchKindInfo info;
        cfg::GetFaceSearchKindInfo(kind, &info);
        if (size >= 4) {
            exact[0] = (uint8_t)(info.devRecord >> 24);
            exact[1] = (uint8_t)(info.devRecord >> 16);
            exact[2] = (uint8_t)(info.devRecord >> 8);
            exact[3] = (uint8_t)info.devRecord;
            CheckRecord(kind, exact.get(), size);
        }
        CheckRequest(kind, data, size);
    }
    return 0;
}
