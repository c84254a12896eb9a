// The storage-array one-command exports as rows: disk, array and
// virtual-disk lists, the array operations (create, migrate, rebuild,
// delete, size calculation), virtual disks (create, delete, repair), spare
// disks and an array's space allocation.
#include "export/source/ConfigCommandTable.h"
#include "module/config/ConvertRaidRecords.h"
#include "module/config/RecordRows.h"
#include "module/config/RecordRowsMore.h"

namespace cfgcmd {

namespace {

using namespace cfg;
using namespace cfg::rows;
using Q = Request;
using P = Reply;

// Deleting and repairing a virtual disk take up to 15 seconds.
constexpr uint32_t kVDTimeOutMs = 15000;

// A list: the device's count word and entries become the size word, the count
// word and the entries of the caller's record. The reply's length was checked
// against the count and the reply buffer holds at most `Max` entries, so every
// entry behind the count converts from zero bytes into zero bytes.
template <uint32_t Entry, uint32_t Max>
struct ListLayout {
    static constexpr uint32_t kDev = 4 + Entry * Max;
    static constexpr uint32_t kApp = 8 + Entry * Max;
};
using PDList = ListLayout<172, 16>;
using ArrayList = ListLayout<192, 8>;
using VDList = ListLayout<144, 128>;
static_assert(PDList::kApp == 2760 && ArrayList::kApp == 1544 && VDList::kApp == 18440, "list record sizes");

constexpr Field kPDListFields[] = {ApiSize<PDList::kApp>(), U32(0, 4), Sub(kPDInfoKind, 4, 8, 16)};
constexpr RecordKind kPDList = KindE("physical disk list", PDList::kDev, PDList::kApp, SizeWord::None,
                                     SizeWord::None, kErrDeviceSize, kErrParameter, true, TO_APP, kPDListFields);
constexpr Field kArrayListFields[] = {ApiSize<ArrayList::kApp>(), U32(0, 4), Sub(kArrayInfoKind, 4, 8, 8)};
constexpr RecordKind kArrayList = KindE("array list", ArrayList::kDev, ArrayList::kApp, SizeWord::None,
                                        SizeWord::None, kErrDeviceSize, kErrParameter, true, TO_APP,
                                        kArrayListFields);
constexpr Field kVDListFields[] = {ApiSize<VDList::kApp>(), U32(0, 4), Sub(kVDInfoKind, 4, 8, 128)};
constexpr RecordKind kVDList = KindE("virtual disk list", VDList::kDev, VDList::kApp, SizeWord::None,
                                     SizeWord::None, kErrDeviceSize, kErrParameter, true, TO_APP, kVDListFields);

// Space allocation: the count byte, then up to 128 entries of 16 bytes from byte 4 on both sides.
constexpr uint32_t kSpaceAllocBytes = 2052;
constexpr Field kSpaceAllocFields[] = {Copy(0, 0, 1), Sub(kArraySpaceAllocKind, 4, 4, 128)};
constexpr RecordKind kSpaceAlloc = KindE("array space allocation", kSpaceAllocBytes, kSpaceAllocBytes,
                                         SizeWord::None, SizeWord::None, kErrDeviceSize, kErrParameter, true, TO_APP,
                                         kSpaceAllocFields);

// An array's size: a big-endian 64-bit value into a host one.
constexpr Field kSizeFields[] = {{Op::Swap64, 0, 0, 1, 0, 0, 0, BOTH, nullptr}};
constexpr RecordKind kArraySize = KindE("array size", 8, 8, SizeWord::None, SizeWord::None, kErrDeviceSize,
                                        kErrParameter, true, TO_APP, kSizeFields);

constexpr Row Counted(const char *name, uint32_t command, uint32_t replyLen, uint32_t entry,
                      const RecordKind *kind, Reply reply = P::Counted) {
    Row r = R(name, command, Q::None, nullptr, replyLen, reply, kind);
    r.entrySize = entry;
    return r;
}

constexpr Row kRows[] = {
    // Lists.
    Counted("NET_VIG_GetPDList", 0x111123, PDList::kDev, 172, &kPDList),
    Counted("NET_VIG_GetArrayList", 0x111105, ArrayList::kDev, 192, &kArrayList),
    Counted("NET_VIG_GetVDList", 0x111114, VDList::kDev, 144, &kVDList),
    // Arrays.
    [] {
        Row r = Counted("NET_VIG_GetArraySpaceAlloc", 0x111116, kSpaceAllocBytes, 16, &kSpaceAlloc,
                        P::CountedByte);
        r.request = Q::Words;
        return r;
    }(),
    R("NET_VIG_DelArray", 0x111102, Q::Words, nullptr, 0, P::None, nullptr),
    R("NET_VIG_CreateArray", 0x111101, Q::None, &kArrayParamKind, 0, P::None, nullptr),
    R("NET_VIG_MigrateArray", 0x111104, Q::None, &kArrayParamKind, 0, P::None, nullptr),
    R("NET_VIG_RebuildArray", 0x111103, Q::None, &kArrayParamKind, 0, P::None, nullptr),
    R("NET_VIG_CalcArraySize", 0x111107, Q::None, &kArrayParamKind, 8, P::Unchecked, &kArraySize),
    // Virtual disks and spare disks.
    R("NET_VIG_CreateVD", 0x111111, Q::None, &kVDParamKind, 0, P::None, nullptr),
    WithTimeOut(R("NET_VIG_DelVD", 0x111112, Q::Words, nullptr, 0, P::None, nullptr), kVDTimeOutMs),
    WithTimeOut(R("NET_VIG_RepairVD", 0x111113, Q::Words, nullptr, 0, P::None, nullptr), kVDTimeOutMs),
    R("NET_VIG_SetSpareDisk", 0x111100, Q::None, &kSpareDiskKind, 0, P::None, nullptr),
};

}  // namespace

const Row *RaidRows(size_t *count) {
    *count = sizeof(kRows) / sizeof(kRows[0]);
    return kRows;
}

}  // namespace cfgcmd
