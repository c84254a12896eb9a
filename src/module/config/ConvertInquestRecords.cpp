/*
 * Describes each record as a table of fields and leaves the conversion to the shared record
 * engine. The public functions only pair a kind with its two buffers and go through Run, which
 * refuses null pointers and turns engine errors into the last error and -1. Lists are built from
 * entry kinds nested in the outer record, so a change to an entry's size moves everything behind
 * it. No state is kept between calls except the last error.
 */
#include "module/config/ConvertInquestRecords.h"

#include "module/config/ConfigBaseFun.h"
#include "module/config/RecordRows.h"
#include "module/config/RecordRowsMore.h"

namespace cfg {

using namespace rows;

namespace {

// The 64 words at 8 end at 263, directly before the word at 264. Bytes 268-291 are not carried;
// three words at 292 and 64 plain bytes at 304 then fill the record to 368.
constexpr Field kCDRWSchemeFields[] = {ApiSize<368>(), DevSize<368>(), U32(4, 4),       U32(8, 8, 64),
                                       U32(264, 264),  U32(292, 292, 3), Copy(304, 304, 64)};
constexpr Field kFileInfoFields[] = {Copy(0, 0, 36), U32(36, 36)};
// Four values of one burning-state entry; the 8 bytes behind them are not carried.
constexpr Field kCDWEntryFields[] = {U32(0, 0, 4)};
constexpr RecordKind kCDWEntry = Plain("inquest burning state entry", 24, 24, kCDWEntryFields);
// One picture-in-picture entry: a byte, then two 16-bit values behind 3 unused bytes.
constexpr Field kPIPEntryFields[] = {Copy(0, 0, 1), U16(4, 4, 2)};
constexpr RecordKind kPIPEntry = Plain("inquest picture-in-picture entry", 8, 8, kPIPEntryFields);
constexpr Field kDateTimeFields[] = {U32(0, 0, 6)};
constexpr Field kSecretKeyFields[] = {Copy(0, 0, 16)};
// The two 16-bit rows step by 32 bytes, so they interleave: the first covers offsets 12 and 44,
// the second 14 and 46. Nothing else between 12 and 75 is carried, nor is anything after the word
// at 76.
constexpr Field kSystemInfoFields[] = {U32(0, 0, 3), U16(12, 12, 2, 32, 32), U16(14, 14, 2, 32, 32), U32(76, 76)};

// No lengths are passed in: the engine is told that the buffers have exactly the sizes of the
// kind. The caller must supply at least that much on both sides, for example 812 bytes each for a
// file list.
int32_t Run(const RecordKind &kind, void *wire, void *api, int32_t direction) {
    if (!wire || !api) {
        SetConfigLastError(kErrParameter);
        return -1;
    }
    const int32_t r = ConvertRecord(kind, static_cast<uint8_t *>(wire), kind.devSize, static_cast<uint8_t *>(api),
                                    kind.appSize, direction);
    if (r == 0) return 0;
    // A negative result is reported as -1 without touching the last error.
    if (r > 0) SetConfigLastError(r);
    return -1;
}

}  // namespace

// The extern declarations in the header give these constexpr objects external linkage. Without
// that include they would be private to this source file.
constexpr RecordKind kInquestCDRWSchemeKind = Plain("ConvertInquestCDRWScheme", 368, 368, kCDRWSchemeFields);
constexpr RecordKind kInquestFileInfoKind = Plain("ConvertInquestFileInfo", 40, 40, kFileInfoFields);
// Twenty entries of 40 bytes starting at 4 end at 804, where the two closing words begin, giving
// 812 in total.
constexpr Field kFileListFields[] = {U32(0, 0), Sub(kInquestFileInfoKind, 4, 4, 20, 40, 40), U32(804, 804, 2)};
constexpr RecordKind kInquestFileListKind = Plain("ConvertInquestFileList", 812, 812, kFileListFields);
// Four entries of 24 bytes starting at 4 end at 100, so the last 24 of the 124 bytes are not
// carried.
constexpr Field kCDWStateFields[] = {U32(0, 0), Sub(kCDWEntry, 4, 4, 4, 24, 24)};
constexpr RecordKind kInquestCDWStateKind = Plain("ConvertInquestCDWState", 124, 124, kCDWStateFields);
// Byte 3 is padding before the entries; three of 8 bytes from offset 4 end exactly at 28.
constexpr Field kPIPStatusFields[] = {Copy(0, 0, 3), Sub(kPIPEntry, 4, 4, 3, 8, 8)};
constexpr RecordKind kInquestPIPStatusKind = Plain("ConvertInquestPIPStatus", 28, 28, kPIPStatusFields);
constexpr RecordKind kDateTimeKind = Plain("ConvertDateTime", 24, 24, kDateTimeFields);
constexpr RecordKind kInquestSecretKeyKind = Plain("ConvertInquestSecretKey", 80, 80, kSecretKeyFields);
constexpr RecordKind kInquestSystemInfoKind = Plain("ConvertInquestSystemInfo", 320, 320, kSystemInfoFields);

int32_t ConvertInquestCDRWScheme(void *wire, void *api, int32_t direction) {
    return Run(kInquestCDRWSchemeKind, wire, api, direction);
}
int32_t ConvertInquestFileInfo(void *wire, void *api, int32_t direction) {
    return Run(kInquestFileInfoKind, wire, api, direction);
}
int32_t ConvertInquestFileList(void *wire, void *api, int32_t direction) {
    return Run(kInquestFileListKind, wire, api, direction);
}
int32_t ConvertInquestCDWState(void *wire, void *api, int32_t direction) {
    return Run(kInquestCDWStateKind, wire, api, direction);
}
int32_t ConvertInquestPIPStatus(void *wire, void *api, int32_t direction) {
    return Run(kInquestPIPStatusKind, wire, api, direction);
}
int32_t ConvertDateTime(void *wire, void *api, int32_t direction) { return Run(kDateTimeKind, wire, api, direction); }
int32_t ConvertInquestSecretKey(void *wire, void *api, int32_t direction) {
    return Run(kInquestSecretKeyKind, wire, api, direction);
}
int32_t ConvertInquestSystemInfo(void *wire, void *api, int32_t direction) {
    return Run(kInquestSystemInfoKind, wire, api, direction);
}

}  // namespace cfg
