#include "ConfigFuzzEntry.h"

#include "FuzzCheck.h"

#include <string.h>

#include <algorithm>
#include <memory>
#include <vector>

#include "module/config/ConfigBaseFun.h"
#include "module/config/ConvertBaseFamily.h"
#include "export/source/ConfigCommandTable.h"
#include "module/config/ConvertBaseParam.h"
#include "module/config/ConvertBatchCfg.h"
#include "module/config/ConvertCfgRecords.h"
#include "module/config/ConvertDecoder.h"
#include "module/config/ConvertDecoderAbility.h"
#include "module/config/ConvertExportRecords.h"
#include "module/config/ConvertFaceCfg.h"
#include "module/config/ConvertInquestRecords.h"
#include "module/config/ConvertHostCfg.h"
#include "module/config/ConvertIpcAlarm.h"
#include "module/config/ConvertMatrix.h"
#include "module/config/ConvertMatrixScene.h"
#include "module/config/ConvertRaidRecords.h"
#include "module/config/ConvertRemoteCtrlCfg.h"
#include "module/config/ConvertVcaCfg.h"
#include "module/config/ConvertVideoWall.h"
#include "module/config/ConvertWorkState.h"
#include "module/config/RecordEngine.h"

namespace {

using namespace cfg;

struct Target {
    const RecordKind *kind;
    const BatchListKind *batch;
    const CondRecordRow *cond = nullptr;
    const VideoWallRow *wall = nullptr;  // a video-wall conversion id with its item count
};

std::vector<Target> Targets() {
    std::vector<Target> out;
    size_t count = 0;
    const ConverterRow *rows = ConverterRows(&count);
    for (size_t i = 0; i < count; ++i) {
        if (rows[i].kind) out.push_back({rows[i].kind, nullptr});
        if (rows[i].batch) out.push_back({nullptr, rows[i].batch});
    }
    const RecordKind *const *apiKinds = ApiToApiKinds(&count);
    for (size_t i = 0; i < count; ++i) out.push_back({apiKinds[i], nullptr});
    out.push_back({&kIpcDevInfoKind, nullptr});
    out.push_back({&kIpcChanInfoKind, nullptr});
    const RecordKind *const *more = UnreachedCfgRecordKinds(&count);
    for (size_t i = 0; i < count; ++i) out.push_back({more[i], nullptr});
    // The auxiliary-alarm record, the 0x3000 group and the remote-control records.
    out.push_back({&kIpcAuxAlarmKind, nullptr});
    const Cfg305Row *group = Cfg305Rows(&count);
    for (size_t i = 0; i < count; ++i) out.push_back({group[i].kind, nullptr});
    const CtrlRow *ctrl = CtrlRows(&count);
    for (size_t i = 0; i < count; ++i)
        if (ctrl[i].kind) out.push_back({ctrl[i].kind, nullptr});
    // The records the one-command exports convert their replies into.
    size_t tableCount = 0;
    const cfgcmd::RowTable *tables = cfgcmd::RowTables(&tableCount);
    for (size_t t = 0; t < tableCount; ++t) {
        const cfgcmd::Row *commands = tables[t](&count);
        for (size_t i = 0; i < count; ++i)
            if (commands[i].replyKind) out.push_back({commands[i].replyKind, nullptr});
    }
    // The work-state, remote-control, video-wall and scene records.
    for (const RecordKind *const *(*list)(size_t *) : {WorkStateKinds, RemoteCtrlKinds, VideoWallKinds,
                                                        MatrixSceneKinds}) {
        const RecordKind *const *kinds = list(&count);
        for (size_t i = 0; i < count; ++i) out.push_back({kinds[i], nullptr});
    }
    const VideoWallRow *wall = VideoWallRows(&count);
    for (size_t i = 0; i < count; ++i)
        if (wall[i].kind) out.push_back({nullptr, nullptr, nullptr, &wall[i]});
    // The storage-array records and the records exports convert from device bytes.
    for (const RecordKind *k : {&kRaidCfgKind, &kPDInfoKind, &kArrayInfoKind, &kVDInfoKind, &kArraySpaceAllocKind,
                                &kArrayParamKind, &kVDParamKind, &kRecordLabelKind, &kCorrectDeadPixelKind,
                                &kLockFileByTimeResultKind, &kVehicleGpsInfoKind, &kAbilityType0271Kind,
                                &kInquestUploadParamKind, &kControlRecord76Kind, &kMirnInfoKind})
        out.push_back({k, nullptr});
    // The interrogation-room recorder's records.
    for (const RecordKind *k : {&kInquestCDRWSchemeKind, &kInquestFileListKind, &kInquestCDWStateKind,
                                &kInquestPIPStatusKind, &kDateTimeKind, &kInquestSecretKeyKind, &kInquestSystemInfoKind})
        out.push_back({k, nullptr});
    // The condition lists of the batch commands (application to device).
    const CondRecordRow *conds = CondRecordRows(&count);
    for (size_t i = 0; i < count; ++i) out.push_back({nullptr, nullptr, &conds[i]});
    return out;
}

// A converter that needs a setting (the user records' XOR word) may also
// fail with the settings file's errors.
bool ValidResult(int32_t r) {
    return r == 0 || r == kErrDeviceSize || r == kErrParameter || r == kNoError || r == 35 || r == 39;
}

// One record of `kind` from the device bytes: exactly the bytes received,
// in a buffer of that size, so that ASan sees any read past them.
void ConvertOne(const RecordKind &kind, const uint8_t *data, size_t size) {
    std::unique_ptr<uint8_t[]> wire(new uint8_t[size ? size : 1]);
    if (size) memcpy(wire.get(), data, size);
    std::vector<uint8_t> api(kind.appSize, 0xA5);
    const int32_t r = ConvertRecord(kind, wire.get(), size, api.data(), api.size(), kDirGet);
    FUZZ_CHECK(ValidResult(r));
    if (size < kind.devSize) FUZZ_CHECK(r == kErrParameter);
    FUZZ_CHECK(memcmp(wire.get(), data, size) == 0);  // a get never writes the device record
    // A record refused for its size word leaves the target as it was (a count
    // refused inside the record may come after the target was cleared).
    if (r == kErrDeviceSize && kind.devWord == SizeWord::U32BE && CfgLoadBE32(wire.get()) != kind.devSize) {
        for (uint8_t b : api) FUZZ_CHECK(b == 0xA5);
    }
    if (r == 0 && kind.appWord == SizeWord::U32Host) {
        uint32_t word;
        memcpy(&word, api.data(), 4);
        FUZZ_CHECK(word == kind.appSize);
    }
    if (r != 0) return;
    // What came from the device goes back out: the application record is
    // complete, and a set of it fits the device record exactly.
    std::unique_ptr<uint8_t[]> back(new uint8_t[kind.devSize ? kind.devSize : 1]);
    const int32_t s = ConvertRecord(kind, back.get(), kind.devSize, api.data(), api.size(), kDirSet);
    FUZZ_CHECK(ValidResult(s));
    if (s == 0 && kind.devWord == SizeWord::U32BE) FUZZ_CHECK(CfgLoadBE32(back.get()) == kind.devSize);
}

void ConvertList(const BatchListKind &list, uint32_t count, const uint8_t *data, size_t size) {
    std::unique_ptr<uint8_t[]> wire(new uint8_t[size ? size : 1]);
    if (size) memcpy(wire.get(), data, size);
    // The application list as the export sizes it for this count.
    const size_t n = count == 0 ? 1 : count;
    std::vector<uint8_t> api(n * list.kind->appSize, 0);
    const int32_t r = ConvertBatchList(list, count, wire.get(), size, api.data(), api.size(), kDirGet);
    FUZZ_CHECK(ValidResult(r));
    FUZZ_CHECK(memcmp(wire.get(), data, size) == 0);
}

// Conditions as a caller gives them: the count from the first two bytes, the
// rest the condition list, in a buffer of exactly that size; the send buffer
// as the lookup sizes it for the count (at most 256 items).
void ConvertConditions(const CondRecordRow &row, const uint8_t *data, size_t size) {
    if (size < 2) return;
    const uint32_t count = (uint32_t)data[0] << 8 | data[1];
    data += 2;
    size -= 2;
    std::unique_ptr<uint8_t[]> cond(new uint8_t[size ? size : 1]);
    if (size) memcpy(cond.get(), data, size);
    const uint64_t n = row.single || count == 0 ? 1 : (count > 256 ? 256 : count);
    const size_t sendLen = (size_t)((row.prefix ? 4 : 0) + n * row.kind->devSize);
    std::unique_ptr<uint8_t[]> send(new uint8_t[sendLen]);
    memset(send.get(), 0, sendLen);
    const int32_t r = ConvertRecordCondHostToNet(row.first, count, send.get(), (uint32_t)sendLen, cond.get(),
                                                 (uint32_t)size);
    FUZZ_CHECK(r == 0 || r == -1);
    FUZZ_CHECK(memcmp(cond.get(), data, size) == 0);  // the caller's conditions are only read
    if (r != 0) return;
    // Every converted condition came from whole caller records, and the prefix is the count.
    FUZZ_CHECK((uint64_t)n * row.kind->appSize <= size);
    if (row.prefix) FUZZ_CHECK(CfgLoadBE32(send.get()) == count);
}

// A video-wall record or batch from the device: the item count from the
// first byte, the device records exactly the bytes received, the
// application records as many as the count names.
void ConvertWall(const VideoWallRow &row, const uint8_t *data, size_t size) {
    if (size < 1) return;
    const uint32_t count = data[0];
    data += 1;
    size -= 1;
    std::unique_ptr<uint8_t[]> wire(new uint8_t[size ? size : 1]);
    if (size) memcpy(wire.get(), data, size);
    const size_t n = count == 0 ? 1 : count;
    std::vector<uint8_t> api(n * row.kind->appSize, 0);
    const int32_t r = ConvertVideoWallCfgParam(row.id, count, wire.get(), (uint32_t)size, api.data(),
                                               (uint32_t)api.size(), kDirGet);
    FUZZ_CHECK(r == 0 || r == -1);
    // Every record converted came from whole device records.
    if (r == 0 && row.form == WallForm::Batch) FUZZ_CHECK((uint64_t)n * row.kind->devSize <= size);
    // Only the word records write the device side whatever the direction.
    if (row.form != WallForm::ToDev) FUZZ_CHECK(memcmp(wire.get(), data, size) == 0);
}

// ---- decoder, matrix and ability records ----

std::vector<const RecordKind *> DecoderKinds() {
    std::vector<const RecordKind *> out;
    size_t count = 0;
    const RecordKind *const *kinds = DecoderRecordKinds(&count);
    out.insert(out.end(), kinds, kinds + count);
    kinds = MatrixRecordKinds(&count);
    out.insert(out.end(), kinds, kinds + count);
    return out;
}

constexpr uint32_t kAbilityTypes[] = {0x200, 0x210, 0x211, 0x220, 0x230, 0x240, 0x260, 0x270, 0x600, 0x610};
constexpr size_t kGuard = 16;

// An ability reply of any length for `type`, from an old or a new device,
// into the largest application record with guard bytes behind it.
void ConvertAbility(uint32_t type, const uint8_t *data, size_t size) {
    if (size < 1) return;
    const uint32_t version = (data[0] & 1) ? 0x04000000 : 0x04012E05;
    // The caller's buffer: the whole record, or (second bit) one byte short of 608.
    const size_t outLen = (data[0] & 2) ? 607 : 25624;
    ++data, --size;
    std::unique_ptr<uint8_t[]> reply(new uint8_t[size ? size : 1]);
    if (size) memcpy(reply.get(), data, size);
    std::vector<uint8_t> out(outLen + kGuard, 0x5A);
    const int32_t r = ConvertDecoderAbility(type, version, reply.get(), size, out.data(), outLen);
    FUZZ_CHECK(r == 0 || r == kErrDeviceSize || r == kErrParameter || r == kNoError);
    FUZZ_CHECK(memcmp(reply.get(), data, size) == 0);
    for (size_t i = outLen; i < out.size(); ++i) FUZZ_CHECK(out[i] == 0x5A);
}

// The V40 and V41 display records (both from the input, zero-padded) in the direction of the first byte.
void ConvertDisplayLift(const uint8_t *data, size_t size) {
    if (size < 1) return;
    const int32_t direction = data[0] & 1;
    const uint32_t tableType = (data[0] >> 1) % 6;
    std::vector<uint8_t> v40(312 + kGuard, 0x5A), v41(296 + kGuard, 0x5A);
    memcpy(v40.data(), data + 1, std::min<size_t>(size - 1, 312));
    if (size > 313) memcpy(v41.data(), data + 313, std::min<size_t>(size - 313, 296));
    const int32_t r = ConvertMatrixDisplayCfgV40ToV41(v40.data(), 312, v41.data(), 296, direction, tableType);
    FUZZ_CHECK(r == 0 || r == kNoError);
    for (size_t i = 0; i < kGuard; ++i) FUZZ_CHECK(v40[312 + i] == 0x5A && v41[296 + i] == 0x5A);
}

// The 0x260 record from any 276-byte 0x200 record: name entries and lists stay inside it.
void ConvertNames0260(const uint8_t *data, size_t size) {
    std::vector<uint8_t> old(276, 0), out(1184 + kGuard, 0x5A);
    memcpy(old.data(), data, std::min<size_t>(size, 276));
    const int32_t r = ConvertAbilityType0260FromOld(old.data(), old.size(), out.data(), 1184);
    FUZZ_CHECK(r == 0 || r == kNoError);
    for (size_t i = 1184; i < out.size(); ++i) FUZZ_CHECK(out[i] == 0x5A);
    // Name entries: a kind of 0-3, a number from 1, two zero bytes, a name of at most 12 characters.
    for (size_t e = 0; e < 32 && r == 0; ++e) {
        const uint8_t *entry = out.data() + 540 + 16 * e;
        FUZZ_CHECK(entry[0] <= 3 && entry[2] == 0 && entry[3] == 0);
    }
}

// The second byte picks a decoder or matrix record, an ability type or one of the lifts.
void DecoderFuzzOne(const uint8_t *data, size_t size) {
    static const std::vector<const RecordKind *> kinds = DecoderKinds();
    if (size < 1) return;
    const size_t abilities = sizeof(kAbilityTypes) / sizeof(kAbilityTypes[0]);
    const size_t pick = data[0] % (kinds.size() + abilities + 2);
    ++data, --size;
    if (pick < kinds.size()) {
        ConvertOne(*kinds[pick], data, size);
    } else if (pick < kinds.size() + abilities) {
        ConvertAbility(kAbilityTypes[pick - kinds.size()], data, size);
    } else if (pick == kinds.size() + abilities) {
        ConvertDisplayLift(data, size);
    } else {
        ConvertNames0260(data, size);
    }
}

// The analysis and 1145-group steps by conversion id: the device bytes as
// received; a refused record sets an error and leaves the device bytes.
void ConvertVcaIds(uint8_t pick, const uint8_t *data, size_t size) {
    static const uint32_t kIds[] = {0x2001, 0x2030, 0x2006, 0x2007, 0x200E, 0x2010, 0x2021, 0x2025,
                                    0x2029, 0x5065, 0x5069, 0x400B, 0x400C, 0x5001, 0x5008, 0x2012};
    const uint32_t id = kIds[pick % (sizeof(kIds) / sizeof(kIds[0]))];
    std::unique_ptr<uint8_t[]> wire(new uint8_t[size ? size : 1]);
    if (size) memcpy(wire.get(), data, size);
    std::vector<uint8_t> api(64 * 1024, 0);
    const bool group = id >= 0x4000 && id < 0x5000 ? true : (id == 0x5001 || id == 0x5008);
    const int32_t r = group ? ConvertCfgParam1145(id, wire.get(), (uint32_t)size, api.data(), (uint32_t)api.size(), 1)
                            : ConvertVcaCfgParam(id, wire.get(), (uint32_t)size, api.data(), (uint32_t)api.size(), 1);
    FUZZ_CHECK(r == 0 || r == -1);
    const RecordKind *kind = group ? FindCfg1145Converter(id) : FindVcaConverter(id);
    if (!kind || size < kind->devSize) FUZZ_CHECK(r == -1);
    FUZZ_CHECK(memcmp(wire.get(), data, size) == 0);
}

// A face record kind, or a reply whose pictures follow its record: every
// picture pointer lies inside the reply received.
void ConvertFaceReply(uint8_t pick, const uint8_t *data, size_t size) {
    size_t count = 0;
    const RecordKind *const *kinds = FaceFamilyKinds(&count);
    std::unique_ptr<uint8_t[]> reply(new uint8_t[size ? size : 1]);
    if (size) memcpy(reply.get(), data, size);
    const uint8_t *begin = reply.get(), *end = reply.get() + size;
    auto inside = [&](const uint8_t *p, uint32_t length) {
        return p == nullptr || (p >= begin && length <= (size_t)(end - p));
    };
    switch (pick % 8) {
        case 0: {
            NET_VIG_BLACKLIST_PICTURE api;
            if (ConvertBlackListPictureNetToHost(reply.get(), size, &api) == 0)
                for (const NET_VIG_PICTURE_ITEM &item : api.struPicture) {
                    FUZZ_CHECK(inside(item.pPicture1, item.dwLength1));
                    FUZZ_CHECK(inside(item.pPicture2, item.dwLength2));
                }
            break;
        }
        case 1: {
            NET_VIG_DETECT_IMAGE_RESULT api;
            if (ConvertDetectImageResultNetToHost(reply.get(), size, &api) == 0)
                for (const NET_VIG_DETECT_RESULT_ITEM &item : api.struItem)
                    FUZZ_CHECK(inside(item.pPicture, item.dwLength));
            break;
        }
        case 2: {
            NET_VIG_FACE_MATCH_PIC_RESULT api;
            if (ConvertFaceMatchPicResultNetToHost(reply.get(), size, &api) == 0) {
                FUZZ_CHECK(inside(api.pPicture1, api.dwLength1));
                FUZZ_CHECK(inside(api.pPicture2, api.dwLength2));
            }
            break;
        }
        case 3: {
            NET_VIG_PICTURE_MODEL_RESULT api;
            if (ConvertPictureModelResultNetToHost(reply.get(), size, &api) == 0) {
                FUZZ_CHECK(inside(api.pPicture1, api.dwLength1));
                FUZZ_CHECK(inside(api.pPicture2, api.dwLength2));
            }
            break;
        }
        case 4: {
            NET_VIG_FIND_MATCH_PICTURE_RESULT api;
            if (ConvertFindMatchPictureResultNetToHost(reply.get(), size, &api) == 0)
                FUZZ_CHECK(inside(api.pPicture, api.dwLength));
            break;
        }
        case 5: {
            std::vector<uint8_t> api(kSnapPictureRecordSize, 0);
            const int32_t r = ConvertSnapPictureRecordNetToHost(reply.get(), size, api.data(), api.size());
            FUZZ_CHECK(r == (size < 52 ? -1 : 0));
            break;
        }
        default:
            if (count) ConvertOne(*kinds[(size_t)(pick / 8) % count], data, size);
            break;
    }
    FUZZ_CHECK(memcmp(reply.get(), data, size) == 0);
}

// ---- matrix, alarm-host, snap-camera and trigger-mode records ----

// A record of one of the three steps by conversion id, from the device bytes
// exactly as received.
void ConvertHostId(uint8_t pick, const uint8_t *data, size_t size) {
    size_t matrix = 0, snap = 0, host = 0;
    const HostIdRow *m = MatrixIdRows(&matrix);
    const HostIdRow *s = SnapIdRows(&snap);
    const HostIdRow *a = AlarmHostIdRows(&host);
    const size_t which = pick % (matrix + snap + host);
    const HostIdRow &row = which < matrix ? m[which] : which < matrix + snap ? s[which - matrix]
                                                                            : a[which - matrix - snap];
    std::unique_ptr<uint8_t[]> wire(new uint8_t[size ? size : 1]);
    if (size) memcpy(wire.get(), data, size);
    const uint32_t apiSize = row.kind ? row.kind->appSize : 8192;
    std::vector<uint8_t> api(apiSize + kGuard, 0x5A);
    const int32_t r = which < matrix ? ConvertMatrixCfgParam(row.id, wire.get(), (uint32_t)size, api.data(), apiSize, 1)
                      : which < matrix + snap
                          ? ConvertSnapCfgParam(row.id, wire.get(), (uint32_t)size, api.data(), apiSize, 1)
                          : ConvertAlarmHostCfgParam(row.id, wire.get(), (uint32_t)size, api.data(), apiSize, 1);
    FUZZ_CHECK(r == 0 || r == -1);
    if (row.kind && size < row.kind->devSize) FUZZ_CHECK(r == -1);
    FUZZ_CHECK(memcmp(wire.get(), data, size) == 0);
    for (size_t i = apiSize; i < api.size(); ++i) FUZZ_CHECK(api[i] == 0x5A);
}

// Video-trigger items: the count from the first byte, the items exactly the
// bytes received; the application list as the count sizes it.
void ConvertVideoTriggers(const uint8_t *data, size_t size) {
    if (size < 1) return;
    const uint32_t count = data[0] % 4;
    ++data, --size;
    std::unique_ptr<uint8_t[]> wire(new uint8_t[size ? size : 1]);
    if (size) memcpy(wire.get(), data, size);
    const size_t n = count == 0 ? 1 : count;
    std::vector<uint8_t> api(n * kVideoTriggerItemKind.appSize + kGuard, 0x5A);
    const int32_t r =
        ConvertVideoTriggerParam(count, wire.get(), size, api.data(), n * kVideoTriggerItemKind.appSize, kDirGet);
    FUZZ_CHECK(r == 0 || r == kErrDeviceSize || r == kErrParameter || r == kNoError);
    if (size < n * kVideoTriggerItemKind.devSize) FUZZ_CHECK(r == kErrDeviceSize);
    FUZZ_CHECK(memcmp(wire.get(), data, size) == 0);
    for (size_t i = n * kVideoTriggerItemKind.appSize; i < api.size(); ++i) FUZZ_CHECK(api[i] == 0x5A);
}

// The CCD record from an image record, an ability record and a VTP record
// taken from the input (zero-padded), and back.
void ConvertCcdRecords(const uint8_t *data, size_t size) {
    std::vector<uint8_t> image(152 + kGuard, 0x5A), ccd(320 + kGuard, 0x5A), ability(40, 0), vtp(204 + kGuard, 0x5A);
    memcpy(image.data(), data, std::min<size_t>(size, 152));
    if (size > 152) memcpy(ability.data(), data + 152, std::min<size_t>(size - 152, 40));
    if (size > 192) memcpy(vtp.data(), data + 192, std::min<size_t>(size - 192, 204));
    const int32_t r = ConvertCcdFromImageRecords(image.data(), ccd.data(), ability.data(), vtp.data(), kDirGet);
    FUZZ_CHECK(r == 0 || r == kErrParameter);
    if (r == 0) {
        uint32_t word;
        memcpy(&word, ccd.data(), 4);
        FUZZ_CHECK(word == 320);
        FUZZ_CHECK(ConvertCcdFromImageRecords(image.data(), ccd.data(), ability.data(), vtp.data(), kDirSet) == 0);
        memcpy(&word, image.data(), 4);
        FUZZ_CHECK(word == 152);
    }
    for (size_t i = 0; i < kGuard; ++i)
        FUZZ_CHECK(image[152 + i] == 0x5A && ccd[320 + i] == 0x5A && vtp[204 + i] == 0x5A);
}

// The second byte picks a record kind of the four families, a conversion id
// of their steps, the video-trigger list or the CCD records.
void HostFuzzOne(const uint8_t *data, size_t size) {
    size_t count = 0;
    const RecordKind *const *kinds = HostFamilyKinds(&count);
    if (size < 1 || count == 0) return;
    const uint8_t pick = data[0];
    ++data, --size;
    switch (pick % 4) {
        case 0: ConvertOne(*kinds[(size_t)(pick / 4) % count], data, size); break;
        case 1: ConvertHostId(pick / 4, data, size); break;
        case 2: ConvertVideoTriggers(data, size); break;
        default: ConvertCcdRecords(data, size); break;
    }
}

// Converts the bytes behind the first one as target `t`.
void ConvertTarget(const Target &t, const uint8_t *data, size_t size) {
    if (t.wall) {
        ConvertWall(*t.wall, data + 1, size - 1);
    } else if (t.cond) {
        ConvertConditions(*t.cond, data + 1, size - 1);
    } else if (t.kind) {
        ConvertOne(*t.kind, data + 1, size - 1);
        // The field helpers on the bytes as they are, whatever the kind.
        if (size >= 21) {
            char pair[144];
            uint8_t copy[20];
            memcpy(copy, data + 1, 20);
            ConvertIpAddress(copy, pair, 1, data[0] & 1);
            FUZZ_CHECK(memchr(pair, 0, 16) != nullptr);
            FUZZ_CHECK(memchr(pair + 16, 0, 128) != nullptr);
        }
    } else {
        // The count: the second byte (0..255), or 0xFFFFFFFF-style counts from the device word.
        const uint32_t count = size >= 2 ? data[1] : 0;
        ConvertList(*t.batch, count, data + 2 > data + size ? data + size : data + 2, size >= 2 ? size - 2 : 0);
    }
}

}  // namespace

int ConfigConvertFuzzOne(const uint8_t *data, size_t size) {
    static const std::vector<Target> targets = Targets();
    if (size < 1 || targets.empty()) return 0;
    // A first byte of 0xC0 or more picks a kind of the picture, user,
    // IP-channel and list records (the kinds their converters use).
    size_t familyCount = 0;
    const RecordKind *const *family = FamilyKinds(&familyCount);
    if (data[0] >= 0xC0 && familyCount) {
        ConvertOne(*family[(data[0] - 0xC0) % familyCount], data + 1, size - 1);
        return 0;
    }
    // A first byte of 0xBF: the decoder, matrix and ability records.
    if (data[0] == 0xBF) {
        DecoderFuzzOne(data + 1, size - 1);
        return 0;
    }
    // A first byte of 0xA0 to 0xBE: the second byte picks a kind of the
    // analysis, traffic and 1145-group records; the step that dispatches
    // them by conversion id runs on the same bytes.
    size_t vcaCount = 0;
    const RecordKind *const *vca = VcaFamilyKinds(&vcaCount);
    // 0xBE: the matrix, alarm-host, snap-camera and trigger-mode records.
    if (data[0] == 0xBE) {
        HostFuzzOne(data + 1, size - 1);
        return 0;
    }
    // 0xB8 to 0xBD: the face and snapshot records and the replies with pictures.
    if (data[0] >= 0xB8 && size >= 2) {
        ConvertFaceReply(data[1], data + 2, size - 2);
        return 0;
    }
    if (data[0] >= 0xA0 && data[0] < 0xC0 && size >= 2 && vcaCount) {
        ConvertOne(*vca[data[1] % vcaCount], data + 2, size - 2);
        ConvertVcaIds(data[1], data + 2, size - 2);
        return 0;
    }
    // A first byte below 0xA0 picks target data[0] and every 0xA0-th one
    // after it, so that the whole list is reached with one byte.
    for (size_t at = data[0] % targets.size(); at < targets.size(); at += 0xA0) ConvertTarget(targets[at], data, size);
    return 0;
}
