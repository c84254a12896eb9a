// What the live-view engine needs of a live-view session (Parts 4.102-4.104).
// `CNetPreviewSession` (a later colleague's files) derives from
// INetPreviewSession and implements these operations; the engine makes its
// sessions through the maker given to CNetPreviewEngine::SetSessionMaker
// (see NetPreviewEngine.h).
//
// Results: 0 success, -1 failure with the reason in the thread's last error;
// -2 "no player" (the engine then sets error 12 and returns -2).
#ifndef NET_PREVIEW_SESSION_IFACE_H
#define NET_PREVIEW_SESSION_IFACE_H

#include <stdint.h>

#include "base/baseengine/BaseEngine.h"
#include "base/protocol/ICommandInterface.h"
#include "module/preview/PreviewTypes.h"

class INetPreviewSession : public CBaseSession<INetPreviewSession> {
public:
    ~INetPreviewSession() override {}

    // Linking to the device.
    virtual int32_t PreviewStart(int32_t handle, const PreviewStartParam *param) = 0;
    virtual int32_t Preview3GStart(int32_t handle, const PassivePreviewParam *param, CommandDataCallBack sharedRecv,
                                   int32_t sharing) = 0;
    virtual int32_t GetChannel() = 0;
    virtual int32_t GetMainLink() = 0;  // command-link id, -1 when none
    virtual int32_t IsRtsp() = 0;       // 1 while the live view runs over RTSP

    // Delivery used by the engine's shared receive function.
    virtual int32_t SaveRealDataBlock(const uint8_t *buffer, uint32_t length) = 0;
    virtual int32_t Dispatch(uint32_t type, uint8_t *buffer, uint32_t length) = 0;

    // Engine slots 8, 11, 12, 24 and the recording / capture operations.
    virtual int32_t SetRealDataCallBack(PreviewDataCallBack callBack, void *user) = 0;
    virtual int32_t SetStandardDataCallBack(PreviewDataCallBack callBack, void *user) = 0;
    virtual int32_t SaveRealData(const char *fileName, int32_t fileType) = 0;
    virtual int32_t StopSaveRealData() = 0;
    virtual int32_t CapturePicture(const char *fileName) = 0;
    virtual int32_t CapturePictureBlock(const char *fileName, intptr_t value) = 0;

    // Player operations (slots 13-31); -2 when there is no player
    // (or, for the card operations, no card player).
    virtual int32_t GetPlayerSpecialData(uint32_t *word) = 0;  // packed OSD time word; -1 failed
    virtual int32_t RealPlayPause() = 0;
    virtual int32_t RealPlayRestart(const PreviewDisplayParam *display) = 0;
    virtual int32_t SetPlayerBufNumber(uint32_t count) = 0;
    virtual int32_t ThrowBFrame(uint32_t count) = 0;  // count already checked (0..2)
    virtual int32_t PlaySound() = 0;
    virtual int32_t PlaySoundShare() = 0;
    virtual int32_t StopSound() = 0;
    virtual int32_t StopSoundShare() = 0;
    virtual int32_t SetVolume(uint16_t volume) = 0;
    virtual int32_t GetPlayerPort(int32_t *port) = 0;
    virtual int32_t RigisterDrawFun(PreviewDrawCallBack callBack, void *user) = 0;
    virtual int32_t ResetParaCard(const PreviewDisplayParam *display) = 0;
    virtual int32_t CapturePictureCard(const char *fileName) = 0;
    virtual int32_t GetChanHandleCard(intptr_t *value) = 0;
    virtual int32_t AudioPreviewCard(int32_t on) = 0;
};

#endif  // NET_PREVIEW_SESSION_IFACE_H
