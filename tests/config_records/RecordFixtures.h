// Literal record fixtures for the converter steps: a device record and its
// application record written byte by byte at the offsets of the layouts,
// converted by conversion id in one direction or both.
#ifndef RECORD_FIXTURES_H
#define RECORD_FIXTURES_H

#include <gtest/gtest.h>
#include <string.h>

#include <string>

#include "base/globalcontrol/GlobalCtrl.h"
#include "config/ConfigTestUtil.h"
#include "module/config/ConvertBaseParam.h"

namespace recordtest {

using configtest::Bytes;
using configtest::FirstDifference;
using configtest::Hex;
using configtest::LastError;
using configtest::Put;
using configtest::PutText;
using cfg::ConvertStep;

constexpr uint32_t kV30 = 0x0300209C;

// One conversion through the step of `step`: 0 or -1 (last error set).
inline int32_t Convert(ConvertStep step, uint32_t id, Bytes &wire, Bytes &api, int32_t direction,
                       uint32_t version = kV30) {
    if (step == ConvertStep::Ipc)
        return cfg::ConvertIpcCfgParam(id, wire.data(), (uint32_t)wire.size(), api.data(), (uint32_t)api.size(),
                                       direction, version);
    return cfg::ConvertBaseCfgParam(id, wire.data(), (uint32_t)wire.size(), api.data(), (uint32_t)api.size(),
                                    direction, version);
}

// The converter step of `step` at `version` for conversion id `id`.
inline configtest::ConvertFn Step(uint32_t id, uint32_t version, ConvertStep step) {
    return [=](Bytes &wire, Bytes &api, int32_t direction) { return Convert(step, id, wire, api, direction, version); };
}

// Device record -> application record.
inline void ExpectGet(uint32_t id, const Bytes &wire, const Bytes &api, uint32_t version = kV30,
                      ConvertStep step = ConvertStep::Base) {
    configtest::ExpectGet(Step(id, version, step), wire, api);
}

// Application record -> device record.
inline void ExpectSet(uint32_t id, const Bytes &api, const Bytes &wire, uint32_t version = kV30,
                      ConvertStep step = ConvertStep::Base) {
    configtest::ExpectSet(Step(id, version, step), api, wire);
}

inline void ExpectBothWays(uint32_t id, const Bytes &wire, const Bytes &api, uint32_t version = kV30,
                           ConvertStep step = ConvertStep::Base) {
    configtest::ExpectBothWays(Step(id, version, step), wire, api);
}

// A refused conversion: -1, the error, and the target untouched.
inline void ExpectRefused(uint32_t id, Bytes wire, Bytes api, int32_t direction, SdkErrorCode error,
                          uint32_t version = kV30, ConvertStep step = ConvertStep::Base) {
    const Bytes before = direction == 1 ? api : wire;
    SetSdkLastError(0);
    EXPECT_EQ(Convert(step, id, wire, api, direction, version), -1);
    EXPECT_EQ(LastError(), error);
    EXPECT_EQ(direction == 1 ? api : wire, before) << "the target is untouched";
}

// The texts an empty address reads as.
inline void PutEmptyPair(Bytes &api, size_t at) {
    PutText(api, at, "0.0.0.0");
    PutText(api, at + 16, "::");
}

// A little-endian host word as the application record holds it.
inline std::string HostWord(uint32_t v) {
    char text[9];
    snprintf(text, sizeof(text), "%02X%02X%02X%02X", v & 0xFF, (v >> 8) & 0xFF, (v >> 16) & 0xFF, v >> 24);
    return text;
}

}  // namespace recordtest

#endif  // RECORD_FIXTURES_H
