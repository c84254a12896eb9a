// The face black-list, face-database and snapshot-database exports as rows:
// a record (and the pictures behind it) to the device, or a reply that
// carries pictures, read into a buffer of the largest picture reply.
#include "export/source/ConfigCommandTable.h"

#include "module/config/ConvertFaceCfg.h"
#include "module/config/RecordRows.h"
#include "module/config/RecordRowsMore.h"

namespace cfgcmd {

namespace {

using namespace cfg;
using namespace cfg::rows;

// Every reply that carries pictures is read into one buffer of this size.
constexpr uint32_t kPictureReply = 2097152;

// A request record that holds a smaller converted block at its start; the rest is sent as zero bytes.
template <size_t N>
constexpr RecordKind Holder(const char *name, uint32_t dev, uint32_t app, const Field (&fields)[N]) {
    return KindE(name, dev, app, SizeWord::None, SizeWord::None, kErrDeviceSize, kErrParameter, true, TO_DEV, fields,
                 kNoError);
}

// The picture-model condition: the converted model block, then 20 zero bytes.
constexpr Field kModelCondFields[] = {Sub(kPictureModelInfoKind, 0, 0)};
constexpr RecordKind kModelCond = Holder("picture-model condition", 36, 24, kModelCondFields);

// The delete conditions of face and snapshot records in their full request lengths.
constexpr Field kDeleteFaceFields[] = {Sub(kDeleteFaceDBRecordKind, 0, 0)};
constexpr RecordKind kDeleteFace = Holder("face-record delete condition", 164, 164, kDeleteFaceFields);
constexpr Field kDeleteSnapFields[] = {Sub(kDeleteSnapDBRecordKind, 0, 0)};
constexpr RecordKind kDeleteSnap = Holder("snapshot-record delete condition", 196, 196, kDeleteSnapFields);

using Q = Request;
using P = Reply;

constexpr Row kRows[] = {
    // Pictures from the device.
    R("NET_VIG_FindBackgroundPic", 0x115009, Q::Channel, nullptr, kPictureReply, P::Unchecked, nullptr),
    R("NET_VIG_DetectImage", 0x115003, Q::WordsRecordCaller, &kDetectImageKind, kPictureReply, P::Unchecked,
      nullptr),
    R("NET_VIG_GetPictureModel", 0x11501C, Q::None, &kModelCond, kPictureReply, P::Unchecked, nullptr),
    R("NET_VIG_GetBlackListPicture", 0x115005, Q::Words, nullptr, kPictureReply, P::Unchecked, nullptr),
    R("NET_VIG_GetFaceMatchPic", 0x11500D, Q::None, &kFaceMatchPicCondKind, kPictureReply, P::Unchecked, nullptr),
    R("NET_VIG_FindMatchPicture", 0x115025, Q::None, &kFindMatchPictureCondKind, kPictureReply, P::Unchecked,
      nullptr),

    // Black lists: the value, the record, then the pictures.
    R("NET_VIG_AddBlackList", 0x115006, Q::WordsRecordCaller, &kBlackListKind, 0, P::None, nullptr),
    R("NET_VIG_UpdateBlackList", 0x115007, Q::WordsRecordCaller, &kBlackListKind, 0, P::None, nullptr),
    R("NET_VIG_FastAddBlackList", 0x115010, Q::WordsRecordCaller, &kFastAddBlackListKind, 0, P::None, nullptr),
    R("NET_VIG_DelBlackList", 0x115008, Q::Words, nullptr, 0, P::None, nullptr),

    // Face-database records and the databases themselves.
    R("NET_VIG_AddFaceDBRecord", 0x115016, Q::Words, &kFaceDBRecordKind, 0, P::None, nullptr),
    R("NET_VIG_UpdateFaceDBRecord", 0x115019, Q::Words, &kFaceDBRecordKind, 0, P::None, nullptr),
    R("NET_VIG_FastAddFaceDBRecord", 0x115017, Q::WordsRecordCaller, &kFastAddFaceDBRecordKind, 0, P::None, nullptr),
    R("NET_VIG_DeleteFaceDBRecord", 0x11501A, Q::Words, &kDeleteFace, 0, P::None, nullptr),
    R("NET_VIG_AddDataBase", 0x11501E, Q::None, &kDataBaseInfoKind, 0, P::None, nullptr),
    R("NET_VIG_UpdateDataBase", 0x115020, Q::None, &kDataBaseInfoKind, 0, P::None, nullptr),
    R("NET_VIG_DeleteDataBase", 0x115021, Q::None, &kDeleteDataBaseKind, 0, P::None, nullptr),

    // Snapshot-database records.
    R("NET_VIG_DeleteSnapDBRecord", 0x115023, Q::Words, &kDeleteSnap, 0, P::None, nullptr),
};

}  // namespace

const Row *FaceRows(size_t *count) {
    *count = sizeof(kRows) / sizeof(kRows[0]);
    return kRows;
}

}  // namespace cfgcmd
