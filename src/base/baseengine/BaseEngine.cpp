#include "base/baseengine/BaseEngine.h"

#include "base/globalcontrol/GlobalCtrl.h"

namespace {
// Module ids 0..25. Ids 9 and 22 have no module.
const BaseEngineModuleInfo kModules[MODULE_ID_COUNT] = {
    {"CNetPreviewSession", 512, 16, 512},           // 0 live view
    {"CNetVODSession", 512, 4, 512},                // 1 playback and download
    {"CNetSearchFile", 512, 0, 0},                  // 2 record-file search (no pool)
    {"CNetSearchLog", 512, 0, 0},                   // 3 log search (no pool)
    {"CNetSerialSession", 512, 32, 512},            // 4 serial transparent channel
    {"CNetUpgradeSession", 512, 4, 512},            // 5 upgrade
    {"CNetFormatSession", 512, 8, 512},             // 6 disk format
    {"CAlarmSession", 1024, 8, 1024},               // 7 alarm channel
    {"CVoiceTalkSession", 512, 4, 512},             // 8 voice talk
    {"CBaseSession", 512, 8, 512},                  // 9 (link-count id only)
    {"CVoiceCastSession", 100, 4, 512},             // 10 voice broadcast
    {"CPassiveDecodeSession", 512, 32, 512},        // 11 passive decode
    {"CEmailTestSession", 512, 8, 512},             // 12 e-mail test
    {"CBackupSession", 512, 8, 512},                // 13 backup
    {"CInquestUploadSession", 512, 4, 512},         // 14 inquest and file upload
    {"CExpandSession", 512, 8, 512},                // 15 disk expansion
    {"CFastConfigSession", 512, 8, 512},            // 16 fast configuration
    {"CNetworkFlowSession", 512, 8, 512},           // 17 network-flow test
    {"CCmsSession", 2048, 8, 2048},                 // 18 push-mode heart link
    {"CLongCfgSession", 512, 4, 512},               // 19 long configuration
    {"CAlarmUpgradeSession", 512, 4, 512},          // 20 alarm-host upgrade
    {"CPicUploadSession", 512, 4, 512},             // 21 picture upload and preview
    {"CBaseSession", 512, 8, 512},                  // 22 (link-count id only)
    {"CAudioUploadDownloadSession", 512, 4, 512},   // 23 audio upload and download
    {"CFaceSearchSession", 512, 8, 512},            // 24 face search
    {"CDVCSUpgradeSession", 512, 8, 512},           // 25 device-side upgrade
};
}  // namespace

const BaseEngineModuleInfo *GetBaseEngineModuleInfo(int32_t moduleId) {
    if (moduleId < 0 || moduleId >= MODULE_ID_COUNT) return nullptr;
    return &kModules[moduleId];
}

void BaseEngineSetLastError(int32_t code) { SetSdkLastError(code); }
