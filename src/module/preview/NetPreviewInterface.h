// The live-view module's abstract interface: 32 operations in
// slot order, all pure. CNetPreviewEngine implements it.
#ifndef NET_PREVIEW_INTERFACE_H
#define NET_PREVIEW_INTERFACE_H

#include <stdint.h>

#include "module/preview/PreviewTypes.h"

// Lets callers drive live views through integer handles without knowing the session or engine
// types. The trailing numbers follow the order of declaration, so an operation inserted in the
// middle shifts those after it, and code built against the old order would call the wrong one.
class CNetPreviewInterface {
public:
    // Virtual, so that deleting an implementation through this type runs its own destructor.
    virtual ~CNetPreviewInterface() {}                                                        // 0
    virtual int32_t Init() = 0;                                                               // 1
    virtual int32_t Fini() = 0;                                                               // 2
    // The handle written on success is the key for the calls below; PreviewStop ends its use.
    virtual int32_t PreviewStart(const PreviewStartParam *param, int32_t *handle) = 0;        // 3
    // The handle is read as well as written when the parameters ask for a restart, so it must then
    // hold a running view's handle.
    virtual int32_t PassivePreviewStart(const PassivePreviewParam *param, int32_t *handle) = 0;  // 4
    virtual int32_t PreviewStop(int32_t handle) = 0;                                          // 5
    // In CNetPreviewEngine the levels come back as 1 to 10, and a null pointer skips that value.
    virtual int32_t GetVideoEffect(int32_t handle, uint32_t *brightness, uint32_t *contrast, uint32_t *saturation,
                                   uint32_t *hue) = 0;                                        // 6
    // CNetPreviewEngine treats a level above 10 as 10.
    virtual int32_t SetVideoEffect(int32_t handle, uint32_t brightness, uint32_t contrast, uint32_t saturation,
                                   uint32_t hue) = 0;                                         // 7
    virtual int32_t SetRealDataCallBack(int32_t handle, PreviewDataCallBack callBack, void *user) = 0;  // 8
    virtual int32_t GetUserAndChannel(int32_t handle, int32_t *userId, int32_t *channel) = 0;  // 9
    virtual int32_t SendPTZCommand(int32_t handle, uint32_t command, const void *body, uint32_t length) = 0;  // 10
    virtual int32_t SaveRealData(int32_t handle, const char *fileName, int32_t fileType) = 0;  // 11
    virtual int32_t StopSaveRealData(int32_t handle) = 0;                                     // 12
    // In CNetPreviewEngine a null time is refused, and the structure is written only on success.
    virtual int32_t GetRealPlayOsdTime(int32_t handle, PreviewOsdTime *time) = 0;             // 13
    virtual int32_t RealPlayPause(int32_t handle) = 0;                                        // 14
    virtual int32_t RealPlayRestart(int32_t handle, const PreviewDisplayParam *display) = 0;  // 15
    virtual int32_t SetPlayerBufNumber(int32_t handle, uint32_t count) = 0;                   // 16
    // CNetPreviewEngine accepts counts from 0 to 2.
    virtual int32_t ThrowBFrame(int32_t handle, uint32_t count) = 0;                          // 17
    // Pairs with CloseSound, as OpenSoundShare does with CloseSoundShare; in CNetPreviewEngine the
    // global audio mode decides which pair is accepted.
    virtual int32_t OpenSound(int32_t handle) = 0;                                            // 18
    virtual int32_t OpenSoundShare(int32_t handle) = 0;                                       // 19
    virtual int32_t CloseSound(int32_t handle) = 0;                                           // 20
    virtual int32_t CloseSoundShare(int32_t handle) = 0;                                      // 21
    virtual int32_t SetVolume(int32_t handle, uint16_t volume) = 0;                           // 22
    // CNetPreviewEngine refuses a null index with the parameter error.
    virtual int32_t GetPlayerIndex(int32_t handle, int32_t *index) = 0;                       // 23
    virtual int32_t SetStandardDataCallBack(int32_t handle, PreviewDataCallBack callBack, void *user) = 0;  // 24
    virtual int32_t RigisterDrawFun(int32_t handle, PreviewDrawCallBack callBack, void *user) = 0;  // 25
    virtual int32_t CapturePicture(int32_t handle, const char *fileName) = 0;                 // 26
    virtual int32_t CapturePictureBlock(int32_t handle, const char *fileName, intptr_t value) = 0;  // 27
    virtual int32_t ResetParaCard(int32_t handle, const PreviewDisplayParam *display) = 0;    // 28
    virtual int32_t CapturePictureCard(int32_t handle, const char *fileName) = 0;             // 29
    virtual int32_t GetChanHandleCard(int32_t handle, intptr_t *value) = 0;                   // 30
    virtual int32_t AudioPreviewCard(int32_t handle, int32_t on) = 0;                         // 31
};

#endif  // NET_PREVIEW_INTERFACE_H
