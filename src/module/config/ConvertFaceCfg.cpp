// Face-database, black-list and snapshot records as record kinds, and the
// replies whose pictures follow their device record.
#include "module/config/ConvertFaceCfg.h"

#include <string.h>

#include "module/config/ConfigBaseFun.h"
#include "module/config/ConvertVcaCfg.h"
#include "module/config/RecordRowsVca.h"

namespace cfg {

using namespace rows;

namespace {

// Get checks the device size (6), set the application size (17); the target is cleared.
template <size_t N>
constexpr RecordKind Checked(const char *name, uint32_t dev, uint32_t app, const Field (&fields)[N]) {
    return Sized(name, dev, app, fields);
}
// A record that only travels to the device: a get answers -1 without an error.
template <size_t N>
constexpr RecordKind Request(const char *name, uint32_t dev, uint32_t app, const Field (&fields)[N]) {
    return KindE(name, dev, app, SizeWord::None, SizeWord::None, kErrDeviceSize, kErrParameter, true, TO_DEV, fields,
                 kNoError);
}
// A reply record: the device size checked (6), the application record
// cleared and given its size; a set answers -1 without an error.
template <size_t N>
constexpr RecordKind Reply(const char *name, uint32_t dev, uint32_t app, const Field (&fields)[N],
                           SizeWord devWord = SizeWord::U32BE, SizeWord appWord = SizeWord::U32Host) {
    // The default size words suit replies that begin with their size; a reply that begins with
    // data passes None for both.
    return KindE(name, dev, app, devWord, appWord, kErrDeviceSize, kErrParameter, true, TO_APP, fields, kNoError);
}

constexpr Field kRectFields[] = {RectsF(0, 0)};
// A rectangle takes 8 device bytes but 16 API bytes, so whatever follows one inside a record lies
// 8 bytes further on in the API form.
constexpr RecordKind kRect = Loose("picture rectangle", 8, 16, kRectFields);

}  // namespace

// PersonInfo: the person fields of a face-database record.
constexpr Field kPersonInfoFields[] = {Copy(0, 0, 12), Copy(12, 12, 32), U16(44, 44, 4), Copy(56, 56, 32)};
// Carries no size word, so it can be embedded at any offset. The four 16-bit values end at 52, and
// no field covers bytes 52 to 55.
constexpr RecordKind kPersonInfoKind = Loose("ConvertFaceDBRecordInfo", 88, 88, kPersonInfoFields);

// FaceDBMatchInfo: the person fields of a face-database search condition.
constexpr Field kFaceDBMatchInfoFields[] = {Copy(0, 0, 22), Copy(22, 22, 32), U16(54, 54, 4), Copy(66, 66, 32)};
// The same arrangement as PersonInfo with a first part 10 bytes longer, so each later offset is 10
// higher: 12 becomes 22, 44 becomes 54 and 56 becomes 66.
constexpr RecordKind kFaceDBMatchInfoKind = Loose("ConvertFaceDBRecordCond", 98, 98, kFaceDBMatchInfoFields);

// BlackListInfo: two words, two bytes and a PersonInfo.
constexpr Field kBlackListInfoFields[] = {U32(4, 4, 2), Copy(12, 12, 2), Sub(kPersonInfoKind, 16, 16),
                                          Copy(124, 124, 32)};
// The embedded person ends at 16 + 88 = 104; bytes 104 to 123 and those from 156 on have no field.
constexpr RecordKind kBlackListInfoKind = Loose("ConvertBlackListInfo", 176, 176, kBlackListInfoFields);

// PictureModelInfo: two words and a rectangle.
// A rectangle out of range on a set is recorded (17); the record converts.
constexpr Field kPictureModelInfoFields[] = {U32(0, 0, 2), SubSoft(kRect, 8, 8)};
constexpr RecordKind kPictureModelInfoKind = Loose("ConvertPictureModelInfo", 16, 24, kPictureModelInfoFields);

namespace {

// The API item holds pointers, so its size depends on the platform and is taken with sizeof, while
// the device item is always 28 bytes.
constexpr uint32_t kItemSize = sizeof(NET_VIG_PICTURE_ITEM);
constexpr Field kPictureLengthFields[] = {U32(0, 0, 2)};
// Only the two lengths are converted, to API offsets 0 and 4, so they must stay the first members
// of the item. For replies, the pointers are set later by LayOutPictures.
constexpr RecordKind kPictureLengths = Loose("PictureItem", 28, kItemSize, kPictureLengthFields);

constexpr Field kDetectItemFields[] = {U32(0, 0, 2), RectsF(8, 8)};
constexpr RecordKind kDetectItem = Loose("detect-image result item", 36, sizeof(NET_VIG_DETECT_RESULT_ITEM),
                                         kDetectItemFields);

}  // namespace

// The black-list entry fills bytes 4 to 179. Ten device items of 28 bytes then run from 184 to
// 464; on the API side offsetof finds the array, whose place can vary with pointer alignment.
constexpr Field kBlackListFields[] = {Sub(kBlackListInfoKind, 4, 4), U32(180, 180),
                                      Sub(kPictureLengths, 184, offsetof(NET_VIG_BLACKLIST, struPicture), 10)};
constexpr RecordKind kBlackListKind = Checked("ConvertBlackList", 504, sizeof(NET_VIG_BLACKLIST), kBlackListFields);

constexpr Field kFastAddBlackListFields[] = {Sub(kBlackListInfoKind, 4, 4), U32(180, 180)};
constexpr RecordKind kFastAddBlackListKind = Checked("ConvertFastAddBlackList", 312, 312, kFastAddBlackListFields);

// The two forms drift apart as nested parts grow: after the filter 48 becomes 64, and after the
// polygon 92 becomes 148. SubSoft lets the record convert even when the filter is refused.
constexpr Field kDetectImageFields[] = {Copy(4, 4, 2), SubSoft(kVcaFilterKind, 28, 28), Sub(kVcaPolygonKind, 48, 64),
                                        U32(92, 148, 3)};
constexpr RecordKind kDetectImageKind = Checked("ConvertDetectImage", 144, 204, kDetectImageFields);

constexpr Field kFaceMatchPicCondFields[] = {U32(4, 4, 3)};
// Request cannot build this kind because it declares no size words. Here both sides have one, yet
// the record still travels only to the device.
constexpr RecordKind kFaceMatchPicCondKind =
    KindE("ConvertFaceMatchPicCondHostToNet", 36, 36, SizeWord::U32BE, SizeWord::U32Host, kErrDeviceSize,
          kErrParameter, true, TO_DEV, kFaceMatchPicCondFields, kNoError);

// The rectangle inside the picture model causes the shift after it: 152 becomes 160, 184 becomes
// 192, and the totals are 280 and 288.
constexpr Field kFaceDBRecordFields[] = {U32(4, 4), Sub(kPersonInfoKind, 8, 8), Sub(kPictureModelInfoKind, 116, 116),
                                         Copy(152, 160, 32), Copy(184, 192, 64)};
constexpr RecordKind kFaceDBRecordKind = Checked("ConvertFaceDBRecord", 280, 288, kFaceDBRecordFields);

constexpr Field kFastAddFaceDBRecordFields[] = {Sub(kPersonInfoKind, 4, 4), Copy(112, 112, 32), Copy(144, 144, 64),
                                                U32(208, 208)};
// The totals differ by 4 although each field has the same offset on both sides; the difference
// lies beyond the last field, which ends at 212.
constexpr RecordKind kFastAddFaceDBRecordKind =
    Checked("ConvertFastAddFaceDBRecord", 292, 296, kFastAddFaceDBRecordFields);

constexpr Field kDeleteDataBaseFields[] = {U32(4, 4, 2)};
constexpr RecordKind kDeleteDataBaseKind = Checked("ConvertDeleteDataBase", 76, 76, kDeleteDataBaseFields);

constexpr Field kDataBaseInfoFields[] = {U32(4, 4, 2), Copy(12, 12, 32), Copy(44, 44, 64)};
constexpr RecordKind kDataBaseInfoKind = Checked("ConvertDataBaseInfo", 128, 128, kDataBaseInfoFields);

// ---- request-only records ----

constexpr Field kBlackListCondFields[] = {U32(0, 0, 2), Copy(8, 8, 2), Sub(kPersonInfoKind, 12, 12)};
// The person at 12 ends at 100, exactly the record size, so PersonInfo cannot grow without
// changing this size too.
constexpr RecordKind kBlackListCondKind = Request("ConvertBlackListCondHostToNet", 100, 100, kBlackListCondFields);

constexpr Field kSnapPictureCondFields[] = {U32(0, 0, 13)};
// Thirteen words of 4 bytes make up the whole 52-byte record.
constexpr RecordKind kSnapPictureCondKind = Request("ConvertSnapPictureCondHostToNet", 52, 52, kSnapPictureCondFields);

namespace {

constexpr Field kModeWordFields[] = {U32(0, 0)};
constexpr RecordKind kModeWord = Loose("one word", 4, 4, kModeWordFields);
// Mode 0 converts a picture model, mode 1 a single word. Both members must fit the 16 device and
// 24 API bytes that the union below reserves.
constexpr UnionMember kAdvanceModes[] = {{0, &kPictureModelInfoKind}, {1, &kModeWord}};
// The mode is the 4-byte word at offset 76 of the enclosing record, outside the union itself,
// which is placed at 80. The final 2 is the number of members and must follow the array.
constexpr UnionDesc kAdvanceUnion = {"advanced snapshot condition by mode", 16, 24, 76, 76, 4, kAdvanceModes, 2};

constexpr Field kDeleteMode0Fields[] = {U32(0, 0)};
// Uses one word but declares 98 bytes, the size of the search condition that shares the union.
constexpr RecordKind kDeleteMode0 = Loose("delete by number", 98, 98, kDeleteMode0Fields);
constexpr UnionMember kDeleteFaceModes[] = {{0, &kDeleteMode0}, {1, &kFaceDBMatchInfoKind}};
// Here the mode is the first word of the enclosing record, hence the zero offsets.
constexpr UnionDesc kDeleteFaceUnion = {"face records to delete by mode", 98, 98, 0, 0, 4, kDeleteFaceModes, 2};

}  // namespace

constexpr Field kAdvanceSnapPictureCondFields[] = {U32(0, 0, 13), Copy(52, 52, 1), U32(76, 76),
                                                   UnionOf(kAdvanceUnion, 80, 80)};
// The union at 80 adds 16 device bytes or 24 API bytes, which gives the totals 96 and 104.
constexpr RecordKind kAdvanceSnapPictureCondKind =
    Request("ConvertAdvanceSnapPictureCondHostToNet", 96, 104, kAdvanceSnapPictureCondFields);

constexpr Field kDeleteFaceDBRecordFields[] = {U32(0, 0), UnionOf(kDeleteFaceUnion, 4, 4)};
// The mode word and the 98-byte union make 102 bytes.
constexpr RecordKind kDeleteFaceDBRecordKind =
    Request("ConvertDeleteFaceDBRecordHostToNet", 102, 102, kDeleteFaceDBRecordFields);

constexpr Field kSnapDBRecordCondFields[] = {U32(0, 0, 13), Copy(52, 52, 1), Copy(56, 56, 20), Copy(76, 76, 32),
                                             Copy(108, 108, 32)};
// Also serves as the mode 1 member of the snapshot deletion below, so a change to its fields or
// its size of 152 affects that request too.
constexpr RecordKind kSnapDBRecordCondKind =
    Request("ConvertSnapDBRecordCondHostToNet", 152, 152, kSnapDBRecordCondFields);

namespace {

constexpr Field kDeleteSnapMode0Fields[] = {U32(0, 0)};
constexpr RecordKind kDeleteSnapMode0 = Loose("delete by number", 152, 152, kDeleteSnapMode0Fields);
// A search condition that travels only to the device can be a member because the enclosing request
// has the same single direction.
constexpr UnionMember kDeleteSnapModes[] = {{0, &kDeleteSnapMode0}, {1, &kSnapDBRecordCondKind}};
constexpr UnionDesc kDeleteSnapUnion = {"snapshot records to delete by mode", 152, 152, 0, 0, 4, kDeleteSnapModes, 2};

}  // namespace

constexpr Field kDeleteSnapDBRecordFields[] = {U32(0, 0), UnionOf(kDeleteSnapUnion, 4, 4)};
// The 4-byte mode word and the 152-byte union make 156.
constexpr RecordKind kDeleteSnapDBRecordKind =
    Request("ConvertDeleteSnapDBRecordHostToNet", 156, 156, kDeleteSnapDBRecordFields);

// The size word stays 0.
constexpr Field kFindMatchPictureCondFields[] = {U32(4, 4, 3)};
constexpr RecordKind kFindMatchPictureCondKind =
    Request("ConvertFindMatchPictureCondHostToNet", 80, 80, kFindMatchPictureCondFields);

// ---- replies with pictures ----

namespace {

constexpr Field kBlackListPictureFields[] = {
    U32(4, 4), Sub(kPictureLengths, 28, offsetof(NET_VIG_BLACKLIST_PICTURE, struPicture), 10)};
// Ten items of 28 bytes from 28 end at 308, the device size. Picture bytes come after that point
// in the reply.
constexpr RecordKind kBlackListPictureReply =
    Reply("ConvertBlackListPictureNetToHost", 308, sizeof(NET_VIG_BLACKLIST_PICTURE), kBlackListPictureFields);

constexpr Field kDetectResultFields[] = {U32(4, 4), U32(28, offsetof(NET_VIG_DETECT_IMAGE_RESULT, dwValue2)),
                                         Sub(kDetectItem, 32, offsetof(NET_VIG_DETECT_IMAGE_RESULT, struItem), 30)};
// Thirty items of 36 bytes from 32 end at 1112, so the record has no spare tail.
constexpr RecordKind kDetectResultReply =
    Reply("ConvertDetectImageResultNetToHost", 1112, sizeof(NET_VIG_DETECT_IMAGE_RESULT), kDetectResultFields);

constexpr Field kFaceMatchPicFields[] = {U32(4, 4, 2)};
constexpr RecordKind kFaceMatchPicReply =
    Reply("ConvertFaceMatchPicResultNetToHost", 32, sizeof(NET_VIG_FACE_MATCH_PIC_RESULT), kFaceMatchPicFields);

constexpr Field kPictureModelFields[] = {U32(0, 0, 2)};
// The two lengths start at byte 0, where other replies keep their size, so both size words are
// switched off.
constexpr RecordKind kPictureModelReply = Reply("ConvertPictureModelResultNetToHost", 28,
                                                sizeof(NET_VIG_PICTURE_MODEL_RESULT), kPictureModelFields,
                                                SizeWord::None, SizeWord::None);

constexpr Field kFindMatchFields[] = {U32(4, 4, 3), U32(16, 16)};
constexpr RecordKind kFindMatchReply = Reply("ConvertFindMatchPictureResultNetToHost", 84,
                                             sizeof(NET_VIG_FIND_MATCH_PICTURE_RESULT), kFindMatchFields);

// Converts the reply's record, then lays out its pictures.
int32_t PictureReply(const RecordKind &kind, const uint8_t *reply, size_t replyLen, void *api,
                     const PictureSlot *slots, size_t slotCount) {
    // On success the API structure holds the lengths, and LayOutPictures has dealt with the
    // picture slots. On failure the result is -1, and the structure may already be partly written.
    if (!reply || !api) {
        SetConfigLastError(kErrParameter);
        return -1;
    }
    // A reply may be longer than its record because the pictures follow it. A shorter one is
    // refused before anything is read or the API structure is cleared.
    if (replyLen < kind.devSize) {
        SetConfigLastError(kErrDeviceSize);
        return -1;
    }
    // The interpreter takes a writable device span; a get leaves it as it is.
    uint8_t *dev = const_cast<uint8_t *>(reply);
    uint8_t *app = static_cast<uint8_t *>(api);
    ConvertContext context;
    int32_t r = ConvertRecord(kind, dev, kind.devSize, app, kind.appSize, kDirGet, context);
    // This must follow the conversion: the slots name length members of the API record, which hold
    // values only now, and the clearing done by the conversion would wipe pointers set earlier.
    if (r == 0) r = LayOutPictures(slots, slotCount, reply, replyLen, kind.devSize, app, kind.appSize);
    if (r != 0) {
        // A negative result carries no code, so the last error stays as it was.
        if (r > 0) SetConfigLastError(r);
        return -1;
    }
    return 0;
}

// Slots hold byte offsets instead of pointers, so one layout routine can serve each reply
// structure through plain bytes.
#define SLOT(type, length, pointer) \
    PictureSlot { (uint32_t)offsetof(type, length), (uint32_t)offsetof(type, pointer) }

}  // namespace

int32_t ConvertBlackListPictureNetToHost(const uint8_t *reply, size_t replyLen, NET_VIG_BLACKLIST_PICTURE *api) {
    // Ten items with two pictures each need 20 slots; the item count must match the 10 in
    // kBlackListPictureFields.
    PictureSlot slots[20];
    for (uint32_t i = 0; i < 10; ++i) {
        const uint32_t item = (uint32_t)offsetof(NET_VIG_BLACKLIST_PICTURE, struPicture) + i * kItemSize;
        // Slots go item by item, first picture before second: item 3 fills slots 6 and 7.
        slots[2 * i] = {item + (uint32_t)offsetof(NET_VIG_PICTURE_ITEM, dwLength1),
                        item + (uint32_t)offsetof(NET_VIG_PICTURE_ITEM, pPicture1)};
        slots[2 * i + 1] = {item + (uint32_t)offsetof(NET_VIG_PICTURE_ITEM, dwLength2),
                            item + (uint32_t)offsetof(NET_VIG_PICTURE_ITEM, pPicture2)};
    }
    return PictureReply(kBlackListPictureReply, reply, replyLen, api, slots, 20);
}

int32_t ConvertDetectImageResultNetToHost(const uint8_t *reply, size_t replyLen, NET_VIG_DETECT_IMAGE_RESULT *api) {
    // One picture per item, so the count matches the 30 items of kDetectResultFields.
    PictureSlot slots[30];
    for (uint32_t i = 0; i < 30; ++i) {
        const uint32_t item = (uint32_t)offsetof(NET_VIG_DETECT_IMAGE_RESULT, struItem) +
                              i * (uint32_t)sizeof(NET_VIG_DETECT_RESULT_ITEM);
        slots[i] = {item + (uint32_t)offsetof(NET_VIG_DETECT_RESULT_ITEM, dwLength),
                    item + (uint32_t)offsetof(NET_VIG_DETECT_RESULT_ITEM, pPicture)};
    }
    return PictureReply(kDetectResultReply, reply, replyLen, api, slots, 30);
}

int32_t ConvertFaceMatchPicResultNetToHost(const uint8_t *reply, size_t replyLen,
                                           NET_VIG_FACE_MATCH_PIC_RESULT *api) {
    const PictureSlot slots[] = {SLOT(NET_VIG_FACE_MATCH_PIC_RESULT, dwLength1, pPicture1),
                                 SLOT(NET_VIG_FACE_MATCH_PIC_RESULT, dwLength2, pPicture2)};
    return PictureReply(kFaceMatchPicReply, reply, replyLen, api, slots, 2);
}

int32_t ConvertPictureModelResultNetToHost(const uint8_t *reply, size_t replyLen,
                                           NET_VIG_PICTURE_MODEL_RESULT *api) {
    const PictureSlot slots[] = {SLOT(NET_VIG_PICTURE_MODEL_RESULT, dwLength1, pPicture1),
                                 SLOT(NET_VIG_PICTURE_MODEL_RESULT, dwLength2, pPicture2)};
    return PictureReply(kPictureModelReply, reply, replyLen, api, slots, 2);
}

int32_t ConvertFindMatchPictureResultNetToHost(const uint8_t *reply, size_t replyLen,
                                               NET_VIG_FIND_MATCH_PICTURE_RESULT *api) {
    const PictureSlot slots[] = {SLOT(NET_VIG_FIND_MATCH_PICTURE_RESULT, dwLength, pPicture)};
    return PictureReply(kFindMatchReply, reply, replyLen, api, slots, 1);
}

int32_t ConvertSnapPictureRecordNetToHost(const uint8_t *dev, size_t devLen, uint8_t *api, size_t apiLen) {
    // Bytes 0 to 51 are the head and the picture starts at 52, so 52 is the least a device record
    // may have. The API buffer must have room for the full record, however short the picture is.
    if (!dev || !api || devLen < 52 || apiLen < kSnapPictureRecordSize) {
        SetConfigLastError(kErrParameter);
        return -1;
    }
    // Bytes 36 to 51 and everything after the picture are never written below, so they stay zero
    // from this clearing.
    memset(api, 0, kSnapPictureRecordSize);
    // Nine big-endian words, bytes 0 to 35, are stored in host order at the same offsets.
    for (size_t i = 0; i < 9; ++i) {
        const uint32_t v = CfgLoadBE32(dev + 4 * i);
        memcpy(api + 4 * i, &v, 4);
    }
    // The picture length is the second word of the head. It comes from the device, so it is cut
    // first to the maximum and then to the bytes received.
    size_t length = CfgLoadBE32(dev + 4);
    if (length > kSnapPictureMax) length = kSnapPictureMax;
    // The check at the top guarantees at least 52 bytes, so this subtraction cannot wrap. A
    // 1052-byte input leaves at most 1000 picture bytes to copy.
    if (length > devLen - 52) length = devLen - 52;
    memcpy(api + 52, dev + 52, length);
    return 0;
}

// Flattens the result to a layout that does not depend on pointer width. The picture pointers are
// left out, and the target must hold kBlackListPictureCopySize bytes.
void CopyBlackListPictureResult(const NET_VIG_BLACKLIST_PICTURE &from, uint8_t *to) {
    memset(to, 0, kBlackListPictureCopySize);
    const uint32_t size = kBlackListPictureCopySize;
    // The size goes first in host order, as in an API record, with the value right after it.
    memcpy(to, &size, 4);
    memcpy(to + 4, &from.dwValue, 4);
    // The 388-byte record: items of 36 bytes from offset 28, each two lengths first.
    for (size_t i = 0; i < 10; ++i) {
        // Item 9 starts at 28 + 324 = 352 and ends at 388. The 28 bytes after the two lengths of
        // each item stay zero.
        memcpy(to + 28 + 36 * i, &from.struPicture[i].dwLength1, 4);
        memcpy(to + 28 + 36 * i + 4, &from.struPicture[i].dwLength2, 4);
    }
}

namespace {

// Lists the kinds that stand for whole records or shared parts, the replies included. Small
// building blocks such as the rectangle, the picture lengths and the one-word union members are
// left out.
constexpr const RecordKind *kKinds[] = {
    &kPersonInfoKind,       &kFaceDBMatchInfoKind,      &kBlackListInfoKind,         &kPictureModelInfoKind,
    &kBlackListKind,        &kFastAddBlackListKind,     &kDetectImageKind,           &kFaceMatchPicCondKind,
    &kFaceDBRecordKind,     &kFastAddFaceDBRecordKind,  &kDeleteDataBaseKind,        &kDataBaseInfoKind,
    &kBlackListCondKind,    &kSnapPictureCondKind,      &kAdvanceSnapPictureCondKind, &kDeleteFaceDBRecordKind,
    &kSnapDBRecordCondKind, &kDeleteSnapDBRecordKind,   &kFindMatchPictureCondKind,  &kBlackListPictureReply,
    &kDetectResultReply,    &kFaceMatchPicReply,        &kPictureModelReply,         &kFindMatchReply,
};

}  // namespace

// The returned table is static and must not be freed. The count is written without a check, so the
// pointer must be valid; it follows the table when entries are added.
const RecordKind *const *FaceFamilyKinds(size_t *count) {
    *count = sizeof(kKinds) / sizeof(kKinds[0]);
    return kKinds;
}

}  // namespace cfg
