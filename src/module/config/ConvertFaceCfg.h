// Face-database, black-list and snapshot records: the blocks shared by the
// face records, the records with their own size words, the request-only
// conditions and the replies that carry pictures behind their device record.
//
// Application records that hold picture pointers keep their field order with
// natural 64-bit layout (the public structs of Brevant.h); a reply's pictures stay in the
// reply buffer and the pointers point into it, bounded by the bytes received.
#ifndef CONVERT_FACE_CFG_H
#define CONVERT_FACE_CFG_H

#include <stddef.h>
#include <stdint.h>

#include "Brevant.h"
#include "module/config/RecordEngine.h"

namespace cfg {

// Blocks converted in place in both directions, without checks.
extern const RecordKind kPersonInfoKind;        // ConvertFaceDBRecordInfo, 88 / 88
extern const RecordKind kFaceDBMatchInfoKind;   // ConvertFaceDBRecordCond, 98 / 98
extern const RecordKind kBlackListInfoKind;     // 176 / 176
extern const RecordKind kPictureModelInfoKind;  // 16 / 24

// Records with their own size words.
extern const RecordKind kBlackListKind;            // 504 / NET_VIG_BLACKLIST
extern const RecordKind kFastAddBlackListKind;     // 312 / 312
extern const RecordKind kDetectImageKind;          // 144 / 204
extern const RecordKind kFaceMatchPicCondKind;     // 36 / 36, set only
extern const RecordKind kFaceDBRecordKind;         // 280 / 288
extern const RecordKind kFastAddFaceDBRecordKind;  // 292 / 296
extern const RecordKind kDeleteDataBaseKind;       // 76 / 76
extern const RecordKind kDataBaseInfoKind;         // 128 / 128

// Request-only records (application to device).
extern const RecordKind kBlackListCondKind;             // 100 / 100
extern const RecordKind kSnapPictureCondKind;           // 52 / 52
extern const RecordKind kAdvanceSnapPictureCondKind;    // 96 / 104
extern const RecordKind kDeleteFaceDBRecordKind;        // 102 / 102
extern const RecordKind kSnapDBRecordCondKind;          // 152 / 152
extern const RecordKind kDeleteSnapDBRecordKind;        // 156 / 156
extern const RecordKind kFindMatchPictureCondKind;      // 80 / 80

// Replies with pictures behind the device record: the record converted from
// the first bytes of `reply` (`replyLen` received), then the picture
// pointers set into the reply. 0, or -1 with the last error (6 for a wrong
// device size or a picture reaching past the bytes received, 17 for a short
// caller record); direction 0 answers -1 without an error.
int32_t ConvertBlackListPictureNetToHost(const uint8_t *reply, size_t replyLen, NET_VIG_BLACKLIST_PICTURE *api);
int32_t ConvertDetectImageResultNetToHost(const uint8_t *reply, size_t replyLen, NET_VIG_DETECT_IMAGE_RESULT *api);
int32_t ConvertFaceMatchPicResultNetToHost(const uint8_t *reply, size_t replyLen,
                                           NET_VIG_FACE_MATCH_PIC_RESULT *api);
int32_t ConvertPictureModelResultNetToHost(const uint8_t *reply, size_t replyLen, NET_VIG_PICTURE_MODEL_RESULT *api);
int32_t ConvertFindMatchPictureResultNetToHost(const uint8_t *reply, size_t replyLen,
                                               NET_VIG_FIND_MATCH_PICTURE_RESULT *api);

// One snapshot-picture search record: nine u32, then the picture inline at
// 52 whose length is the u32 at 4; at most 6144 bytes, and no more than the
// record received holds. `api` holds 52 + 6144 bytes. 0, or -1 (17) for a
// record shorter than 52 bytes.
constexpr size_t kSnapPictureMax = 6144;
constexpr size_t kSnapPictureRecordSize = 52 + kSnapPictureMax;
int32_t ConvertSnapPictureRecordNetToHost(const uint8_t *dev, size_t devLen, uint8_t *api, size_t apiLen);

// From a converted black-list picture reply into the caller's 388-byte
// record: the size 388, the u32 at 4 and the two lengths of each item.
constexpr size_t kBlackListPictureCopySize = 388;
void CopyBlackListPictureResult(const NET_VIG_BLACKLIST_PICTURE &from, uint8_t *to);

// Every kind of the family (validation and fuzzing).
const RecordKind *const *FaceFamilyKinds(size_t *count);

}  // namespace cfg

#endif  // CONVERT_FACE_CFG_H
