// Face-database and snapshot-database query records as record kinds: four
// request bodies (application to device) and four result records (device to
// application, each followed by its picture).
#include "module/config/ConvertFaceSearch.h"

#include <string.h>

#include "module/config/ConfigBaseFun.h"
#include "module/config/ConvertFaceCfg.h"
#include "module/config/RecordRowsVca.h"

namespace cfg {

using namespace rows;

// The field tables below address these structs by literal offsets, so a shifted member has to stop
// the build. The total of 312 is the pointer offset 304 plus 8 bytes, which ties the record to
// 64-bit pointers.
static_assert(sizeof(NET_VIG_FACEDB_INQUIRE_RESULT) == 312 &&
                  offsetof(NET_VIG_FACEDB_INQUIRE_RESULT, dwPicLen) == 220 &&
                  offsetof(NET_VIG_FACEDB_INQUIRE_RESULT, pPicture) == 304,
              "face inquiry result layout");
// byRes2 has to end at 308, the device record size given to kSearchFaceResult.
static_assert(offsetof(NET_VIG_FACEDB_SEARCH_RESULT, fSimilarity) == 216 &&
                  offsetof(NET_VIG_FACEDB_SEARCH_RESULT, dwPicLen) == 224 &&
                  offsetof(NET_VIG_FACEDB_SEARCH_RESULT, byRes2) + 80 == 308,
              "face search result layout");
// The length at 128, its 4 bytes and 80 reserved bytes give 212, the device record size of this
// kind.
static_assert(offsetof(NET_VIG_SNAPDB_INQUIRE_RESULT, byValue) == 36 &&
                  offsetof(NET_VIG_SNAPDB_INQUIRE_RESULT, byText1) == 40 &&
                  offsetof(NET_VIG_SNAPDB_INQUIRE_RESULT, dwPicLen) == 128 &&
                  offsetof(NET_VIG_SNAPDB_INQUIRE_RESULT, byRes1) + 80 == 212,
              "snapshot inquiry result layout");
static_assert(offsetof(NET_VIG_SNAPDB_SEARCH_RESULT, fSimilarity) == 124 &&
                  offsetof(NET_VIG_SNAPDB_SEARCH_RESULT, dwPicLen) == 132 &&
                  offsetof(NET_VIG_SNAPDB_SEARCH_RESULT, pPicture) == 216,
              "snapshot search result layout");

namespace {

// ---- request bodies ----

// Request-only: the body is cleared first, a get answers -1 without an error.
template <size_t N>
constexpr RecordKind Request(const char *name, uint32_t size, const Field (&fields)[N]) {
    // Both sides get the same size and no size word, so a request table may start at offset 0,
    // where the result tables start at 4.
    return KindE(name, size, size, SizeWord::None, SizeWord::None, kErrDeviceSize, kErrParameter, true, TO_DEV, fields,
                 kNoError);
}

// The picture-model part of a search by picture: mode 0 the picture-model
// block, mode 1 three words.
constexpr Field kModeWordsFields[] = {U32(0, 0, 3)};
// Three words take 12 bytes, less than the picture-model block, so the unions below are sized 16
// and 24 after that larger member.
constexpr RecordKind kModeWords = Loose("picture-model words", 12, 12, kModeWordsFields);
constexpr UnionMember kModelModes[] = {{0, &kPictureModelInfoKind}, {1, &kModeWords}};
// The selector offsets 124 and 144 are the mode words that the two search tables convert, and they
// appear again as modeOffset in kRows. The three places have to change together.
constexpr UnionDesc kFaceModelUnion = {"face search picture model by mode", 16, 24, 124, 124, 4, kModelModes, 2};
constexpr UnionDesc kSnapModelUnion = {"snapshot search picture model by mode", 16, 24, 144, 144, 4, kModelModes, 2};

// The word and the 98-byte match block end at 102. The rest of the 204-byte body is not taken from
// the condition and stays zero from the initial clear.
constexpr Field kInquireFaceFields[] = {U32(0, 0), Sub(kFaceDBMatchInfoKind, 4, 4)};
constexpr RecordKind kInquireFaceRequest = Request("face database inquiry", 204, kInquireFaceFields);

// The union starts at 128 and needs 16 bytes on the device and 24 in the application, ending at
// 152 at most. The next field is at 244 on both sides, so the size difference moves nothing behind
// it.
constexpr Field kSearchFaceFields[] = {U32(0, 0),   Sub(kFaceDBMatchInfoKind, 4, 4), U32(124, 124),
                                       UnionOf(kFaceModelUnion, 128, 128), U32(244, 244), U16(248, 248)};
constexpr RecordKind kSearchFaceRequest = Request("face database search", 328, kSearchFaceFields);

// The 152-byte condition block at 4 ends at 156, so this table fills the whole body.
constexpr Field kInquireSnapFields[] = {U32(0, 0), Sub(kSnapDBRecordCondKind, 4, 4)};
constexpr RecordKind kInquireSnapRequest = Request("snapshot database inquiry", 156, kInquireSnapFields);

// Fourteen words cover 0 to 56. Bytes 57 to 59 are not carried over, and the four copies then run
// without a gap from 60 to the mode word at 144.
constexpr Field kSearchSnapFields[] = {U32(0, 0, 14),   Copy(56, 56, 1),  Copy(60, 60, 10),
                                       Copy(70, 70, 10), Copy(80, 80, 32), Copy(112, 112, 32),
                                       U32(144, 144),   UnionOf(kSnapModelUnion, 148, 148), U32(264, 264),
                                       U16(268, 268)};
constexpr RecordKind kSearchSnapRequest = Request("snapshot database search", 348, kSearchSnapFields);

// ---- result records ----

// Get-only: the device size word is checked (6), the application record is
// cleared and given its own size.
template <size_t N>
constexpr RecordKind Result(const char *name, uint32_t dev, uint32_t app, const Field (&fields)[N]) {
    return KindE(name, dev, app, SizeWord::U32BE, SizeWord::U32Host, kErrDeviceSize, kErrParameter, true, TO_APP,
                 fields, kNoError);
}

// Bytes 0 to 3 are the size word, which the kind handles itself. The 88-byte person block at 12
// ends at 100, so application bytes 100 to 119 keep the zero of the clear.
constexpr Field kInquireFaceResultFields[] = {U32(4, 4, 2),      Sub(kPersonInfoKind, 12, 12), Copy(120, 120, 32),
                                              Copy(152, 152, 64), U32(216, 216),               U32(220, 220)};
constexpr RecordKind kInquireFaceResult =
    Result("face database inquiry result", 304, sizeof(NET_VIG_FACEDB_INQUIRE_RESULT), kInquireFaceResultFields);

// Same start as the inquiry result, but 216 holds fSimilarity and goes through Milli16 rather than
// a plain word. That extra field moves the picture length from 220 to 224.
constexpr Field kSearchFaceResultFields[] = {U32(4, 4, 2),       Sub(kPersonInfoKind, 12, 12), Copy(120, 120, 32),
                                             Copy(152, 152, 64), Milli16(216, 216),            U32(220, 220),
                                             U32(224, 224)};
constexpr RecordKind kSearchFaceResult =
    Result("face database search result", 308, sizeof(NET_VIG_FACEDB_SEARCH_RESULT), kSearchFaceResultFields);

// Six words from 12 end at 36, where a single byte is copied. The texts start at 40 and run
// without a gap to 124, and the last word at 128 is the picture length.
constexpr Field kInquireSnapResultFields[] = {U32(4, 4, 2),    U32(12, 12, 6),   Copy(36, 36, 1),
                                              Copy(40, 40, 10), Copy(50, 50, 10), Copy(60, 60, 32),
                                              Copy(92, 92, 32), U32(124, 124),   U32(128, 128)};
constexpr RecordKind kInquireSnapResult =
    Result("snapshot database inquiry result", 212, sizeof(NET_VIG_SNAPDB_INQUIRE_RESULT), kInquireSnapResultFields);

// Differs from the inquiry result only from 124 on: fSimilarity is inserted there, so the picture
// length lies at 132.
constexpr Field kSearchSnapResultFields[] = {U32(4, 4, 2),     U32(12, 12, 6),   Copy(36, 36, 1),
                                             Copy(40, 40, 10), Copy(50, 50, 10), Copy(60, 60, 32),
                                             Copy(92, 92, 32), Milli16(124, 124), U32(128, 128),
                                             U32(132, 132)};
constexpr RecordKind kSearchSnapResult =
    Result("snapshot database search result", 220, sizeof(NET_VIG_SNAPDB_SEARCH_RESULT), kSearchSnapResultFields);

// Ties the sizes, both record kinds and the picture position of one query type together, so the
// functions below need no switch on the type. Zero can mean "no mode" because offset 0 holds
// another field in all four conditions.
struct KindRow {
    FaceSearchKindInfo info;
    const RecordKind *request;
    const RecordKind *result;
    uint32_t modeOffset;   // the picture-model mode in the condition; 0: none
    PictureSlot picture;   // picture length and pointer in the application record
};

// Takes the offsets from the struct itself, so the slot follows the application layout and not the
// device layout.
#define PICTURE(type) \
    PictureSlot { (uint32_t)offsetof(type, dwPicLen), (uint32_t)offsetof(type, pPicture) }

// Device commands of the four search types.
enum : uint32_t {
    CMD_INQUIRE_FACEDB = 0x115018,
    CMD_SEARCH_FACEDB = 0x11501B,
    CMD_INQUIRE_SNAPDB = 0x115022,
    CMD_SEARCH_SNAPDB = 0x115024,
};

// One row per FaceSearchType (1 to 4).
const KindRow kRows[] = {
    {{CMD_INQUIRE_FACEDB, 204, 204, 304, sizeof(NET_VIG_FACEDB_INQUIRE_RESULT)}, &kInquireFaceRequest,
     &kInquireFaceResult, 0, PICTURE(NET_VIG_FACEDB_INQUIRE_RESULT)},
    {{CMD_SEARCH_FACEDB, 328, 328, 308, sizeof(NET_VIG_FACEDB_SEARCH_RESULT)}, &kSearchFaceRequest,
     &kSearchFaceResult, 124, PICTURE(NET_VIG_FACEDB_SEARCH_RESULT)},
    {{CMD_INQUIRE_SNAPDB, 156, 156, 212, sizeof(NET_VIG_SNAPDB_INQUIRE_RESULT)}, &kInquireSnapRequest,
     &kInquireSnapResult, 0, PICTURE(NET_VIG_SNAPDB_INQUIRE_RESULT)},
    {{CMD_SEARCH_SNAPDB, 348, 348, 220, sizeof(NET_VIG_SNAPDB_SEARCH_RESULT)}, &kSearchSnapRequest,
     &kSearchSnapResult, 144, PICTURE(NET_VIG_SNAPDB_SEARCH_RESULT)},
};

// The range test comes before the subtraction: 1 gives the first row and 4 the last, while 0,
// negative values and 5 give null. The rows must therefore stay in type order.
const KindRow *RowOf(int32_t kind) { return kind >= 1 && kind <= 4 ? &kRows[kind - 1] : nullptr; }

// Requests first, then results; the position here is not a query type.
constexpr const RecordKind *kKinds[] = {&kInquireFaceRequest, &kSearchFaceRequest, &kInquireSnapRequest,
                                        &kSearchSnapRequest,  &kInquireFaceResult, &kSearchFaceResult,
                                        &kInquireSnapResult,  &kSearchSnapResult};

}  // namespace

bool GetFaceSearchKindInfo(int32_t kind, FaceSearchKindInfo *info) {
    const KindRow *row = RowOf(kind);
    // A null `info` is accepted, so a caller can merely test whether a kind exists.
    if (!row) return false;
    if (info) *info = row->info;
    return true;
}

int32_t BuildFaceSearchRequest(int32_t kind, const uint8_t *condition, size_t conditionLength, uint8_t *body,
                               size_t bodyCapacity, uint32_t *bodyLength) {
    const KindRow *row = RowOf(kind);
    // A longer condition or buffer is accepted, but only the lengths of the row are passed on to
    // the conversion.
    if (!row || !condition || !body || !bodyLength || conditionLength < row->info.conditionLength ||
        bodyCapacity < row->info.bodyLength)
        return kErrParameter;
    // The unions have members for modes 0 and 1 only, so another mode is refused before the body
    // is touched: kind 2 with the value 2 at offset 124 returns 17. The word is copied out because
    // a byte buffer promises no alignment.
    if (row->modeOffset) {
        uint32_t mode;
        memcpy(&mode, condition + row->modeOffset, 4);
        if (mode > 1) return kErrParameter;
    }
    // The interpreter takes writable spans; a set only reads the application side.
    uint8_t *app = const_cast<uint8_t *>(condition);
    const int32_t r = ConvertRecord(*row->request, body, row->info.bodyLength, app, row->info.conditionLength, kDirSet);
    // The engine can answer a negative value without an error code. It is turned into 17 here, so
    // the caller sees 0 or a positive code, and `bodyLength` is written on success only.
    if (r != 0) return r > 0 ? r : kErrParameter;
    *bodyLength = row->info.bodyLength;
    return 0;
}

int32_t ConvertFaceSearchRecord(int32_t kind, const uint8_t *payload, size_t payloadLength, uint8_t *api,
                                size_t apiCapacity, FaceSearchPicture *picture) {
    const KindRow *row = RowOf(kind);
    if (!row || !payload || !api || !picture || apiCapacity < row->info.apiRecord) return kErrParameter;
    // Cleared before the payload is looked at, so a record refused from here on leaves no picture
    // of an earlier call behind.
    picture->data = nullptr;
    picture->length = 0;
    // A record cut short cannot hold its own size word: the same mismatch as a wrong one.
    if (payloadLength < row->info.devRecord) return kErrDeviceSize;
    uint8_t *dev = const_cast<uint8_t *>(payload);
    int32_t r = ConvertRecord(*row->result, dev, row->info.devRecord, api, row->info.apiRecord, kDirGet);
    // Has to follow the conversion, because it needs the picture length in application form. With
    // kind 1, a length of 1000 needs a payload of at least 1304 bytes, the 304-byte record
    // included.
    if (r == 0) r = LayOutPictures(&row->picture, 1, payload, payloadLength, row->info.devRecord, api,
                                   row->info.apiRecord);
    if (r != 0) return r > 0 ? r : kErrDeviceSize;
    // The picture starts right behind the device record, for example at payload + 304 for kind 1.
    // Nothing is copied, so the payload must outlive the use of the pointer; with length 0 the
    // pointer stays null.
    memcpy(&picture->length, api + row->picture.appLength, 4);
    if (picture->length) picture->data = payload + row->info.devRecord;
    return 0;
}

const RecordKind *const *FaceSearchKinds(size_t *count) {
    *count = sizeof(kKinds) / sizeof(kKinds[0]);
    return kKinds;
}

}  // namespace cfg
