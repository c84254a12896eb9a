// The CCD-parameter record for snap cameras that do not know it (older than
// version 2.2 build 2011-05-18): a get builds it from the image-parameter
// record, the snap-camera ability and the VTP record; a set splits it back
// into the image and VTP records and sends those.
#include <string.h>

#include <vector>

#include "Brevant.h"
#include "base/sdklog/SdkLog.h"
#include "module/config/ConfigBaseFun.h"
#include "module/config/ConvertHostCfg.h"

namespace cfg {

namespace {

constexpr uint32_t kCcdId = 0x3023;
constexpr uint32_t kLastOldVersion = 0x02022D51;
constexpr uint32_t kNotSupported = 23;
constexpr uint32_t kImageSize = 152, kCcdSize = 320, kAbilitySize = 40, kVtpSize = 204;
constexpr uint32_t kImageGet = 1067, kImageSet = 1068, kVtpGet = 1084, kVtpSet = 1085;
constexpr uint32_t kSnapAbility = 0x300;

using Bytes = std::vector<uint8_t>;

uint32_t LastError() { return NET_VIG_GetLastError(); }

// The records the answer needs besides the image record: 0, or -1 (the
// failed call's error stays); a call the device does not support leaves its
// record zero.
int32_t ReadAbilityAndVtp(const CFG_PARAM &p, Bytes &ability, Bytes &vtp) {
    if (NET_VIG_GetDeviceAbility(p.lUserID, kSnapAbility, nullptr, 0, reinterpret_cast<char *>(ability.data()),
                                 (DWORD)ability.size()) != TRUE) {
        const uint32_t error = LastError();
        SDK_ERROR("GetDeviceAbility SNAPCAMERA_ABILITY err[%d]", (int)error);
        if (error != kNotSupported) return -1;
        memset(ability.data(), 0, ability.size());
    }
    DWORD returned = 0;
    if (NET_VIG_GetDVRConfig(p.lUserID, kVtpGet, p.lChannel, vtp.data(), (DWORD)vtp.size(), &returned) != TRUE) {
        const uint32_t error = LastError();
        SDK_ERROR("NET_VIG_GET_VTPPARAM err[%d]", (int)error);
        if (error != kNotSupported) return -1;
        memset(vtp.data(), 0, vtp.size());
    }
    return 0;
}

// The CCD record from the image record (get) or back (set), with the
// ability and VTP records read first: 0, -1 when a read fails, or the
// conversion's error.
int32_t ConvertCcdFromImageParam(const CFG_PARAM &p, Bytes &image, Bytes &ccd, Bytes &ability, Bytes &vtp,
                                 int32_t direction) {
    if (ReadAbilityAndVtp(p, ability, vtp) != 0) return -1;
    return ConvertCcdFromImageRecords(image.data(), ccd.data(), ability.data(), vtp.data(), direction);
}

int32_t Fail(int32_t code) {
    if (code > 0) SetConfigLastError(code);
    return -1;
}

}  // namespace

int32_t ConvertCcdFallback(CFG_PARAM *p) {
    if (!p || p->dwInterComm != kCcdId || p->dwDevVersion > kLastOldVersion) return -1;
    Bytes image(kImageSize, 0), ccd(kCcdSize, 0), ability(kAbilitySize, 0), vtp(kVtpSize, 0);
    DWORD returned = 0;
    if (p->dwDirection == kDirGet) {
        if (!p->struOutBuf.pBuf || p->struOutBuf.dwBufSize < kCcdSize) return Fail(kErrParameter);
        if (NET_VIG_GetDVRConfig(p->lUserID, kImageGet, p->lChannel, image.data(), kImageSize, &returned) != TRUE) {
            const uint32_t error = LastError();
            SDK_ERROR("NET_VIG_GET_CCDPARAMCFG err[%d]", (int)error);
            if (error != kNotSupported) return -1;
        }
        const int32_t r = ConvertCcdFromImageParam(*p, image, ccd, ability, vtp, kDirGet);
        if (r != 0) return Fail(r);
        memcpy(p->struOutBuf.pBuf, ccd.data(), kCcdSize);
        p->struSdkBuf.dwBufSize = kCcdSize;
        return 1;
    }
    if (!p->struSdkBuf.pBuf || p->struSdkBuf.dwBufSize < kCcdSize) return Fail(kErrParameter);
    memcpy(ccd.data(), p->struSdkBuf.pBuf, kCcdSize);
    const int32_t r = ConvertCcdFromImageParam(*p, image, ccd, ability, vtp, kDirSet);
    if (r != 0) return Fail(r);
    // The VTP record carries the nine words the image record has no room for.
    if (NET_VIG_SetDVRConfig(p->lUserID, kVtpSet, p->lChannel, vtp.data(), kVtpSize) != TRUE) {
        const uint32_t error = LastError();
        SDK_ERROR("NET_VIG_SET_VTPPARAM err[%d]", (int)error);
        if (error != kNotSupported) return -1;
    }
    if (NET_VIG_SetDVRConfig(p->lUserID, kImageSet, p->lChannel, image.data(), kImageSize) != TRUE) {
        const uint32_t error = LastError();
        SDK_ERROR("NET_VIG_SET_CCDPARAMCFG err[%d]", (int)error);
        return error == kNotSupported ? 1 : -1;
    }
    return 1;
}

}  // namespace cfg
