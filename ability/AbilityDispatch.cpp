// The ability dispatcher: the ability type alone chooses the builder; each
// row passes the request's fields the way its builder takes them.
#include <stddef.h>

#include "ability/AbilityAnalyze.h"
#include "ability/AbilityBuild.h"

namespace {

using Builder = int32_t (*)(const DeviceConfigRecord &record, const AbilityQueryParam &param);

struct DispatchRow {
    uint32_t type;
    // Types answered from the template alone build only for reason 23 and
    // succeed without writing anything otherwise.
    bool onlyWhenNotSupported;
    Builder build;  // null: no builder in this library yet
};

int32_t SoftHardware(const DeviceConfigRecord &record, const AbilityQueryParam &p) {
    return BuildSoftHardwareAbility(record, p.nReason, p.pDeviceAnswer, p.pOutput, p.dwOutputSize);
}

constexpr DispatchRow kDispatch[] = {
    {1, false, SoftHardware},
    {2, false, nullptr},    // network setting
    {3, false, nullptr},    // whole encoding capability, first form
    {4, false, nullptr},    // current encoding
    {5, false, nullptr},    // front-end parameters, first form
    {7, false, nullptr},    // RAID
    {8, false, nullptr},    // whole encoding capability, second form
    {9, false, nullptr},    // front-end parameters, second form
    {12, true, nullptr},    // user management
    {13, true, nullptr},    // network setting from the condition
    {14, true, nullptr},    // video picture
    {15, true, nullptr},    // JPEG capture
    {16, true, nullptr},    // serial ports
    {609, true, nullptr},   // decoder
};

}  // namespace

int32_t AbilityAnalyze_GetAbility(const DeviceConfigRecord &record, const AbilityQueryParam &param) {
    for (const DispatchRow &row : kDispatch) {
        if (row.type != param.dwAbilityType) continue;
        if (row.onlyWhenNotSupported && param.nReason != kAbilityNotSupported) return kAbilityOk;
        if (!row.build) break;
        return row.build(record, param);
    }
    AbilityLog(1, "ability type [%u] not supported", param.dwAbilityType);
    return kAbilityUnknownType;
}
