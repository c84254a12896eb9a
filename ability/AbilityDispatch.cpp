// The ability dispatcher: the ability type alone chooses the builder; each
// row passes the request's fields the way its builder takes them.
#include <stddef.h>

#include "ability/AbilityAnalyze.h"
#include "ability/AbilityBuild.h"
#include "ability/AbilityBuilders.h"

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

// The device's answer and the request's reason.
template <int32_t (*Build)(const DeviceConfigRecord &, int32_t, const char *, char *, uint32_t)>
int32_t FromDevice(const DeviceConfigRecord &record, const AbilityQueryParam &p) {
    return Build(record, p.nReason, p.pDeviceAnswer, p.pOutput, p.dwOutputSize);
}

// Answered from the template alone: reason 23 and the caller's condition.
template <int32_t (*Build)(const DeviceConfigRecord &, int32_t, const char *, char *, uint32_t)>
int32_t FromTemplate(const DeviceConfigRecord &record, const AbilityQueryParam &p) {
    return Build(record, kAbilityNotSupported, p.pCondition, p.pOutput, p.dwOutputSize);
}

int32_t EncodeAllV10(const DeviceConfigRecord &record, const AbilityQueryParam &p) {
    return BuildEncodeAllV10Ability(record, p.nReason, p.pDeviceAnswer, p.pOutput, p.dwOutputSize, p.pCondition);
}

int32_t EncodeAllV20(const DeviceConfigRecord &record, const AbilityQueryParam &p) {
    return BuildEncodeAllV20Ability(record, p.nReason, p.pDeviceAnswer, p.pOutput, p.dwOutputSize, p.pCondition,
                                    p.byStructFormat != 0, p.dwDeviceAnswerLen);
}

constexpr DispatchRow kDispatch[] = {
    {1, false, SoftHardware},
    {2, false, FromDevice<BuildNetworkAbility>},          // network setting
    {3, false, EncodeAllV10},                             // whole encoding capability, first form
    {4, false, FromDevice<BuildCurrentEncodingAbility>},  // current encoding
    {5, false, FromDevice<BuildFrontParamV10Ability>},    // front-end parameters, first form
    {7, false, FromDevice<BuildRaidAbility>},             // RAID
    {8, false, EncodeAllV20},                             // whole encoding capability, second form
    {9, false, FromDevice<BuildFrontParamV20Ability>},    // front-end parameters, second form
    {12, true, FromTemplate<BuildUserAbility>},           // user management
    {13, true, FromTemplate<BuildNetworkAbility>},        // network setting from the condition
    {14, true, FromTemplate<BuildVideoPicAbility>},       // video picture
    {15, true, FromTemplate<BuildJpegCaptureAbility>},    // JPEG capture
    {16, true, FromTemplate<BuildSerialAbility>},         // serial ports
    {609, true, FromTemplate<BuildDecoderAbility>},       // decoder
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
