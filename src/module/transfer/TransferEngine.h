// Entry points of the transfer and device-task engines that the core calls
// (transfer, maintenance, long-configuration, inquest, RAID, face-database and
// passive-decode exports): one header for all of them.
#ifndef TRANSFER_ENGINE_H
#define TRANSFER_ENGINE_H

#include <stdint.h>

#include "module/transfer/AlarmUpgradeEngine.h"
#include "module/transfer/BackupEngine.h"
#include "module/transfer/DVCSUpgradeEngine.h"
#include "module/transfer/NetFormatEngine.h"
#include "module/transfer/NetUpgradeEngine.h"
// So do the polled device tasks (e-mail test, disk expansion, one-step RAID).
#include "module/transfer/PolledTaskEngine.h"
// And the long configuration (its state requests).
#include "module/longcfg/LongCfgEngine.h"
#include "module/transfer/NetworkFlowEngine.h"
// And the face and snapshot database queries.
#include "module/transfer/FaceSearchEngine.h"
// And the picture upload and preview.
#include "module/transfer/PicUploadEngine.h"
// And passive decoding and the inquest and file upload.
#include "module/matrix/PassiveDecodeEngine.h"
#include "module/transfer/InquestUploadEngine.h"
// And the audio upload and download.
#include "module/transfer/AudioUpDownEngine.h"

#endif  // TRANSFER_ENGINE_H
