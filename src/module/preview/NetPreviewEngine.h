// The live-view engine: module 0 of the engine framework, 512
// sessions, the passive-preview table and the engine-side operations.
//
// Sessions: the table type is INetPreviewSession (NetPreviewSessionIface.h).
// The concrete CNetPreviewSession is made through the maker given to
// SetSessionMaker (size and a constructor into a pool block); until one is
// set every start fails with error 41 (no session object), like a pool that
// is exhausted.
#ifndef NET_PREVIEW_ENGINE_H
#define NET_PREVIEW_ENGINE_H

#include <stdint.h>

#include "base/baseengine/BaseEngine.h"
#include "module/preview/NetPreviewInterface.h"
#include "module/preview/NetPreviewSessionIface.h"

struct PassivePreviewEntry {
    int32_t handle;      // -1 when free
    uint32_t streamTag;  // 0 when free
};

class CNetPreviewEngine : public CNetPreviewInterface,
                          public CBaseModule<INetPreviewSession, 0, INetPreviewSession, PREVIEW_MAX_SESSIONS> {
public:
    typedef CBaseModule<INetPreviewSession, 0, INetPreviewSession, PREVIEW_MAX_SESSIONS> Module;

    CNetPreviewEngine();
    ~CNetPreviewEngine() override;

    int32_t Init() override { return Module::Init(); }
    int32_t Fini() override { return Module::Fini(); }
    int32_t PreviewStart(const PreviewStartParam *param, int32_t *handle) override;
    int32_t PassivePreviewStart(const PassivePreviewParam *param, int32_t *handle) override;
    int32_t PreviewStop(int32_t handle) override;
    int32_t GetVideoEffect(int32_t handle, uint32_t *brightness, uint32_t *contrast, uint32_t *saturation,
                           uint32_t *hue) override;
    int32_t SetVideoEffect(int32_t handle, uint32_t brightness, uint32_t contrast, uint32_t saturation,
                           uint32_t hue) override;
    int32_t SetRealDataCallBack(int32_t handle, PreviewDataCallBack callBack, void *user) override;
    int32_t GetUserAndChannel(int32_t handle, int32_t *userId, int32_t *channel) override;
    int32_t SendPTZCommand(int32_t handle, uint32_t command, const void *body, uint32_t length) override;
    int32_t SaveRealData(int32_t handle, const char *fileName, int32_t fileType) override;
    int32_t StopSaveRealData(int32_t handle) override;
    int32_t GetRealPlayOsdTime(int32_t handle, PreviewOsdTime *time) override;
    int32_t RealPlayPause(int32_t handle) override;
    int32_t RealPlayRestart(int32_t handle, const PreviewDisplayParam *display) override;
    int32_t SetPlayerBufNumber(int32_t handle, uint32_t count) override;
    int32_t ThrowBFrame(int32_t handle, uint32_t count) override;
    int32_t OpenSound(int32_t handle) override;
    int32_t OpenSoundShare(int32_t handle) override;
    int32_t CloseSound(int32_t handle) override;
    int32_t CloseSoundShare(int32_t handle) override;
    int32_t SetVolume(int32_t handle, uint16_t volume) override;
    int32_t GetPlayerIndex(int32_t handle, int32_t *index) override;
    int32_t SetStandardDataCallBack(int32_t handle, PreviewDataCallBack callBack, void *user) override;
    int32_t RigisterDrawFun(int32_t handle, PreviewDrawCallBack callBack, void *user) override;
    int32_t CapturePicture(int32_t handle, const char *fileName) override;
    int32_t CapturePictureBlock(int32_t handle, const char *fileName, intptr_t value) override;
    int32_t ResetParaCard(int32_t handle, const PreviewDisplayParam *display) override;
    int32_t CapturePictureCard(int32_t handle, const char *fileName) override;
    int32_t GetChanHandleCard(int32_t handle, intptr_t *value) override;
    int32_t AudioPreviewCard(int32_t handle, int32_t on) override;

    // The shared receive function of device-initiated UDP live views
    // (a CommandDataCallBack; the user value is not used).
    static int32_t SharedRecvCallBack(void *user, void *data, uint32_t length, int32_t status);

    // Test hooks and accessors.
    PassivePreviewEntry GetPassiveEntry(int32_t handle) const;
    int32_t GetSharePending() const { return __atomic_load_n(&m_sharePending, __ATOMIC_SEQ_CST); }

private:
    // The player operations' tail: -2 from the session sets 12.
    static int32_t PlayerResult(int32_t result);

    PassivePreviewEntry m_passive[PREVIEW_MAX_SESSIONS];  // the PassivePreviewTable
    int32_t m_sharePending = 0;
};

CNetPreviewEngine *GetNetPreviewEngine();

#endif  // NET_PREVIEW_ENGINE_H
