// Devices without the second-generation rule commands: SDK commands 5011 and
// 5012 travel as the first-generation commands 153 and 152, and the caller's
// second-generation record is laid out from (or into) the first-generation one.
#include <vector>

#include "Brevant.h"
#include "module/config/ConfigBaseFun.h"
#include "module/config/ConvertVcaCfg.h"

namespace cfg {

namespace {

constexpr uint32_t kRuleCfgApiSize = 3148;
constexpr uint32_t kRuleCfgV2ApiSize = 5004;
constexpr uint32_t kSdkRuleCfgGet = 153;
constexpr uint32_t kSdkRuleCfgSet = 152;
constexpr uint32_t kSdkRuleCfgV2Get = 5011;
constexpr uint32_t kSdkRuleCfgV2Set = 5012;
constexpr uint32_t kRuleCfgV2Id = 0x2030;
constexpr uint32_t kRuleCfgV2Ability = 0x08;

}  // namespace

int32_t LookupVcaRuleCfgV2Fallback(CFG_PARAM *p) {
    if (!p || p->dwInterComm != kRuleCfgV2Id || (p->dwAbility1 & kRuleCfgV2Ability) != 0) return -1;
    std::vector<uint8_t> older(kRuleCfgApiSize, 0);
    if (p->dwCommand == kSdkRuleCfgV2Get) {
        // The caller's buffer must hold the whole second-generation record.
        if (!p->struOutBuf.pBuf || p->struOutBuf.dwBufSize < kRuleCfgV2ApiSize) {
            SetConfigLastError(kErrParameter);
            return -1;
        }
        DWORD returned = 0;
        if (NET_VIG_GetDVRConfig(p->lUserID, kSdkRuleCfgGet, p->lChannel, older.data(), (DWORD)older.size(),
                                 &returned) != TRUE)
            return -1;
        ConvertRecord(kVcaRuleCfgToV2Kind, older.data(), older.size(), static_cast<uint8_t *>(p->struOutBuf.pBuf),
                      kRuleCfgV2ApiSize, kDirGet);
        return 1;
    }
    if (p->dwCommand == kSdkRuleCfgV2Set) {
        if (!p->struSdkBuf.pBuf || p->struSdkBuf.dwBufSize < kRuleCfgV2ApiSize) {
            SetConfigLastError(kErrParameter);
            return -1;
        }
        ConvertRecord(kVcaRuleCfgToV2Kind, older.data(), older.size(), static_cast<uint8_t *>(p->struSdkBuf.pBuf),
                      kRuleCfgV2ApiSize, kDirSet);
        if (NET_VIG_SetDVRConfig(p->lUserID, kSdkRuleCfgSet, p->lChannel, older.data(), (DWORD)older.size()) != TRUE)
            return -1;
        return 1;
    }
    return -1;
}

}  // namespace cfg
