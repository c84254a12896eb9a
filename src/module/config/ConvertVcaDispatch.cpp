// The converter step of the analysis and traffic conversion ids, the step of
// the 1145 group and the family's list of kinds.
#include <string.h>

#include <vector>

#include "module/config/ConfigBaseFun.h"
#include "module/config/ConvertBaseFamily.h"
#include "module/config/ConvertVcaCfg.h"

namespace cfg {

namespace {

// The record of 0x2013 is a stream-source block of form 1.
constexpr const RecordKind &ConvertInterComm2013 = kStreamSourceForm1Kind;

// Conversion ids whose converter lives in this file's family besides the
// region and traffic tables.
constexpr VcaIdRow kOwnRows[] = {
    {0x2001, &kVcaRuleCfgKind}, {0x2030, &kVcaRuleCfgV2Kind}, {0x2018, &kVcaFilterKind},
    {0x2013, &ConvertInterComm2013},
};

const RecordKind *FindIn(const VcaIdRow *rows, size_t count, uint32_t id) {
    for (size_t i = 0; i < count; ++i)
        if (rows[i].id == id) return rows[i].kind;
    return nullptr;
}

// Runs one kind: 0, or -1 with the last error (none for a refusal without one).
int32_t Run(const RecordKind &kind, uint8_t *wire, uint32_t wireLen, uint8_t *api, uint32_t apiLen,
            int32_t direction) {
    ConvertContext context;
    const int32_t r = ConvertRecord(kind, wire, wireLen, api, apiLen, direction, context);
    if (r > 0) SetConfigLastError(r);
    if (r != 0) return -1;
    // A filter or calibration rectangle refused inside the record.
    if (context.softError > 0) SetConfigLastError(context.softError);
    return 0;
}

}  // namespace

const RecordKind *FindVcaConverter(uint32_t interComm) {
    size_t n = 0;
    if (const RecordKind *k = FindIn(kOwnRows, sizeof(kOwnRows) / sizeof(kOwnRows[0]), interComm)) return k;
    const VcaIdRow *region = VcaRegionRows(&n);
    if (const RecordKind *k = FindIn(region, n, interComm)) return k;
    const VcaIdRow *its = ItsRows(&n);
    return FindIn(its, n, interComm);
}

const RecordKind *FindCfg1145Converter(uint32_t interComm) {
    size_t n = 0;
    const VcaIdRow *rows = Cfg1145Rows(&n);
    return FindIn(rows, n, interComm);
}

int32_t ConvertVcaCfgParam(uint32_t interComm, uint8_t *wire, uint32_t wireLen, uint8_t *api, uint32_t apiLen,
                           int32_t direction) {
    const RecordKind *kind = FindVcaConverter(interComm);
    if (!kind) return -1;
    return Run(*kind, wire, wireLen, api, apiLen, direction);
}

int32_t ConvertCfgParam1145(uint32_t interComm, uint8_t *wire, uint32_t wireLen, uint8_t *api, uint32_t apiLen,
                            int32_t direction) {
    const RecordKind *kind = FindCfg1145Converter(interComm);
    if (!kind) return -2;
    return Run(*kind, wire, wireLen, api, apiLen, direction);
}

namespace {

std::vector<const RecordKind *> AllKinds() {
    std::vector<const RecordKind *> out;
    for (const VcaIdRow &r : kOwnRows) out.push_back(r.kind);
    for (const VcaIdRow *(*rows)(size_t *) : {VcaRegionRows, ItsRows, Cfg1145Rows}) {
        size_t n = 0;
        const VcaIdRow *list = rows(&n);
        for (size_t i = 0; i < n; ++i) out.push_back(list[i].kind);
    }
    for (const RecordKind *k :
         {&kVcaRuleCfgToV2Kind, &kPtzPositionInfoKind, &kPositionRuleKind, &kPositionRuleV41Kind,
          &kPositionRuleToV41Kind, &kPatrolTrackKind, &kLimitAngleKind, &kTrackModeKind, &kVcaDrawModeKind,
          &kVcaVersionKind, &kCalibPointKind, &kItsOverlapKind, &kIpAddrWithPortKind, &kAbilityType0110Kind,
          &kAbilityType0110Mode7Kind, &kAbilityType0100Kind})
        out.push_back(k);
    return out;
}

}  // namespace

const RecordKind *const *VcaFamilyKinds(size_t *count) {
    static const std::vector<const RecordKind *> kinds = AllKinds();
    *count = kinds.size();
    return kinds.data();
}

bool ValidateVcaFamily(std::string *why) {
    size_t n = 0;
    const RecordKind *const *kinds = VcaFamilyKinds(&n);
    for (size_t i = 0; i < n; ++i)
        if (!ValidateRecordKind(*kinds[i], why)) return false;
    return true;
}

}  // namespace cfg
