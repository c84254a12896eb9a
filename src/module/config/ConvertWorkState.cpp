#include "module/config/ConvertWorkState.h"

#include <string.h>

#include "module/config/ConfigBaseFun.h"
#include "module/config/RecordRows.h"
#include "module/config/RecordRowsMore.h"

namespace cfg {

using namespace rows;

namespace {

// A kind that converts device to application only; a set fails without an error.
template <size_t N>
constexpr RecordKind GetKind(const char *name, uint32_t devSize, uint32_t appSize, SizeWord devWord,
                             SizeWord appWord, const Field (&fields)[N]) {
    return KindE(name, devSize, appSize, devWord, appWord, kErrDeviceSize, kErrParameter, true, TO_APP, fields,
                 kNoError);
}

// Second-table entry of the first-generation record: four bytes, two words and
// the six linked clients' IPv4 words (kept as host-order words).
constexpr Field kEntryFields[] = {Copy(0, 0, 4), U32(4, 4, 8)};
constexpr RecordKind kEntryKind = Plain("ConvertWorkStateEntry", 36, 36, kEntryFields);

// The 700-byte record of the oldest devices: eight first-table entries, the
// rest one after the other; application entries 8..15 stay zero.
constexpr Field kOldFields[] = {U32(0, 0), U32(4, 4, 8 * 3), Sub(kEntryKind, 100, 196, 16),
                                Copy(676, 772, 16), Copy(692, 788, 4), U32(696, 792)};

constexpr Field kFields[] = {U32(0, 0), U32(4, 4, 16 * 3), Sub(kEntryKind, 196, 196, 16),
                             Copy(772, 772, 16), Copy(788, 788, 4), U32(792, 792)};

// V30 second-table entry: the linked clients as address pairs (IPv4 word in
// reversed-octet order, IPv6 bytes as text).
constexpr Field kV30EntryFields[] = {Copy(0, 0, 4), U32(4, 4, 2), PairRev(12, 12, 6, 24, 144), U32(156, 876),
                                     Copy(160, 880, 1)};
constexpr RecordKind kV30EntryKind = Plain("ConvertWorkStateV30Entry", 172, 892, kV30EntryFields);

constexpr Field kV30Fields[] = {U32(0, 0),
                                U32(4, 4, 33 * 3),
                                SubS(kV30EntryKind, 400, 400, 64, 172, 892),
                                Copy(11408, 57488, 256),
                                U32(11664, 57744),
                                BitsLsb(11668, 57748, 2)};

// A host-order client word of the first-generation application record as the
// V30 IPv4 text: back in the device's byte order, then printed as the device's
// reversed-octet word.
int32_t HostWordToIpv4Text(uint8_t *older, uint8_t *v30, int32_t direction, const ConvertContext &) {
    if (direction != kDirGet) return 0;
    uint32_t host;
    memcpy(&host, older, 4);
    uint8_t wire[4];
    CfgStoreBE32(wire, host);
    ConvertIPv4Text(wire, reinterpret_cast<char *>(v30), kDirGet, kIpv4ReversedOrder);
    return 0;
}
constexpr HookDesc kHostWordToIpv4Text = {"HostWordToIpv4Text", 4, kIpv4TextLen, &HostWordToIpv4Text};

// First-generation entry (36) into the V30 entry (892): IPv6 texts and the word at 876 stay zero.
constexpr Field kToV30EntryFields[] = {Copy(0, 0, 12),
                                       {Op::Hook, 12, 12, 6, 4, 144, 0, BOTH, &kHostWordToIpv4Text}};
constexpr RecordKind kToV30EntryKind = Plain("ConvertWorkStateEntryToV30", 36, 892, kToV30EntryFields);

constexpr Field kToV30Fields[] = {Copy(0, 0, 4),
                                  Copy(4, 4, 16 * 12),
                                  SubS(kToV30EntryKind, 196, 400, 16, 36, 892),
                                  Copy(772, 57488, 16),
                                  Copy(788, 57648, 4),
                                  Copy(792, 57744, 4),
                                  Const8(0, 57748, 0xFF, TO_APP),
                                  Const8(0, 57749, 0xFF, TO_APP)};

// One channel of the video-analysis device.
constexpr Field kVcaChanFields[] = {Copy(0, 0, 1), PairNet(4, 4), U16(28, 148, 2), Copy(32, 152, 1)};
constexpr RecordKind kVcaChanKind = Plain("ConvertVcaChanWorkState", 52, 172, kVcaChanFields);

constexpr Field kVcaFields[] = {Copy(4, 4, 2), SubS(kVcaChanKind, 8, 6, 16, 52, 172)};

int32_t Finish(int32_t result) {
    if (result == 0) return 0;
    if (result > 0) SetConfigLastError(result);
    return -1;
}

}  // namespace

constexpr RecordKind kWorkStateOldKind =
    GetKind("ConvertWorkStateOld", kWorkStateOldDevSize, kWorkStateApiSize, SizeWord::None, SizeWord::None, kOldFields);
constexpr RecordKind kWorkStateKind =
    GetKind("ConvertWorkState", kWorkStateDevSize, kWorkStateApiSize, SizeWord::None, SizeWord::None, kFields);
constexpr RecordKind kWorkStateV30Kind = GetKind("ConvertWorkStateV30", kWorkStateV30DevSize, kWorkStateV30ApiSize,
                                                 SizeWord::None, SizeWord::None, kV30Fields);
constexpr RecordKind kWorkStateToV30Kind = GetKind("ConvertWorkStateToV30", kWorkStateApiSize, kWorkStateV30ApiSize,
                                                   SizeWord::None, SizeWord::None, kToV30Fields);
constexpr RecordKind kVcaDevWorkStateKind = GetKind("ConvertVcaDevWorkState", kVcaWorkStateDevSize,
                                                    kVcaWorkStateApiSize, SizeWord::U32BE, SizeWord::U32Host,
                                                    kVcaFields);

int32_t ConvertWorkStateOld(uint8_t *wire, size_t wireLen, uint8_t *api, size_t apiLen, int32_t direction) {
    return Finish(ConvertRecord(kWorkStateOldKind, wire, wireLen, api, apiLen, direction));
}
int32_t ConvertWorkState(uint8_t *wire, size_t wireLen, uint8_t *api, size_t apiLen, int32_t direction) {
    return Finish(ConvertRecord(kWorkStateKind, wire, wireLen, api, apiLen, direction));
}
int32_t ConvertWorkStateV30(uint8_t *wire, size_t wireLen, uint8_t *api, size_t apiLen, int32_t direction) {
    return Finish(ConvertRecord(kWorkStateV30Kind, wire, wireLen, api, apiLen, direction));
}
int32_t ConvertWorkStateToV30(uint8_t *older, size_t olderLen, uint8_t *v30, size_t v30Len, int32_t direction) {
    return Finish(ConvertRecord(kWorkStateToV30Kind, older, olderLen, v30, v30Len, direction));
}
int32_t ConvertVcaDevWorkState(uint8_t *wire, size_t wireLen, uint8_t *api, size_t apiLen, int32_t direction) {
    return Finish(ConvertRecord(kVcaDevWorkStateKind, wire, wireLen, api, apiLen, direction));
}

const RecordKind *const *WorkStateKinds(size_t *count) {
    static const RecordKind *const kKinds[] = {&kWorkStateOldKind, &kWorkStateKind, &kWorkStateV30Kind,
                                               &kWorkStateToV30Kind, &kVcaDevWorkStateKind};
    *count = sizeof(kKinds) / sizeof(kKinds[0]);
    return kKinds;
}

bool ValidateWorkStateKinds(std::string *why) {
    size_t count = 0;
    const RecordKind *const *kinds = WorkStateKinds(&count);
    for (size_t i = 0; i < count; ++i)
        if (!ValidateRecordKind(*kinds[i], why)) return false;
    return true;
}

}  // namespace cfg
