// One live view of one device channel: links to the device over TCP, UDP or
// multicast, feeds the player, the recording file and the application's
// callbacks with what arrives, keeps the link alive on the exchange proxy's
// ticks and reconnects (or reports the loss) when the device falls silent.
#ifndef NET_PREVIEW_SESSION_H
#define NET_PREVIEW_SESSION_H

#include <stdint.h>

#include <atomic>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

#include "module/preview/NetPreviewSessionIface.h"
#include "module/preview/NetPreviewSessionTcpFrames.h"

class IPlayerInterface;
class CStreamConvert;
struct PreviewDrawAccess;

class CNetPreviewSession : public INetPreviewSession {
public:
    CNetPreviewSession();
    ~CNetPreviewSession() override;
    CNetPreviewSession(const CNetPreviewSession &) = delete;
    CNetPreviewSession &operator=(const CNetPreviewSession &) = delete;

    int32_t GetUserID() override { return m_param.userId; }
    int32_t Stop() override;
    int32_t Fini() override { return 0; }

    int32_t PreviewStart(int32_t handle, const PreviewStartParam *param) override;
    int32_t Preview3GStart(int32_t handle, const PassivePreviewParam *param, CommandDataCallBack sharedRecv,
                           int32_t sharing) override;
    int32_t GetChannel() override { return m_param.channel; }
    int32_t GetMainLink() override { return m_mainLink; }
    int32_t IsRtsp() override { return m_rtsp; }

    int32_t SaveRealDataBlock(const uint8_t *buffer, uint32_t length) override;
    int32_t Dispatch(uint32_t type, uint8_t *buffer, uint32_t length) override;

    int32_t SetRealDataCallBack(PreviewDataCallBack callBack, void *user) override;
    int32_t SetStandardDataCallBack(PreviewDataCallBack callBack, void *user) override;
    int32_t SaveRealData(const char *fileName, int32_t fileType) override;
    int32_t StopSaveRealData() override;
    int32_t CapturePicture(const char *fileName) override;
    int32_t CapturePictureBlock(const char *fileName, intptr_t value) override;

    int32_t GetPlayerSpecialData(uint32_t *word) override;
    int32_t RealPlayPause() override;
    int32_t RealPlayRestart(const PreviewDisplayParam *display) override;
    int32_t SetPlayerBufNumber(uint32_t count) override;
    int32_t ThrowBFrame(uint32_t count) override;
    int32_t PlaySound() override;
    int32_t PlaySoundShare() override;
    int32_t StopSound() override;
    int32_t StopSoundShare() override;
    int32_t SetVolume(uint16_t volume) override;
    int32_t GetPlayerPort(int32_t *port) override;
    int32_t RigisterDrawFun(PreviewDrawCallBack callBack, void *user) override;
    int32_t ResetParaCard(const PreviewDisplayParam *display) override;
    int32_t CapturePictureCard(const char *fileName) override;
    int32_t GetChanHandleCard(intptr_t *value) override;
    int32_t AudioPreviewCard(int32_t on) override;

    // The link's receive callback and the proxy's tick.
    static int32_t PreviewRecvCallBack(void *user, void *data, uint32_t length, int32_t status);
    static int32_t TimeoutCallBack(void *user, void *buffer, uint32_t length, int32_t status);

    // Test accessors.
    int32_t GetSecondLink() const { return m_secLink; }
    int32_t GetSilentLimit() const { return m_silentLimit; }
    bool HasPlayer();

private:
    friend struct PreviewDrawAccess;
    void StdDispatch(uint32_t type, uint8_t *buffer, uint32_t length);
    void StandardDispatch(uint32_t type, uint8_t *buffer, uint32_t length, bool rtsp);
    int32_t MainPreview();
    int32_t LinkToDvr();
    int32_t SecLinkToDvr();
    // Hands the stream header to the callbacks and lets the links deliver:
    // kPrepared, kStoppedInside when the application stopped the live view
    // from the header's callback (the session is then gone), or -1.
    static constexpr int32_t kPrepared = 0;
    static constexpr int32_t kStoppedInside = 1;
    int32_t PrepareToRecv();
    int32_t ParseStartReply(const uint8_t *content, uint32_t length);
    void DestroyLinks();
    void CloseLinks();
    int32_t AttachPlayer();
    void DetachPlayer();
    int32_t InputDataToPlayer(const uint8_t *buffer, uint32_t length);
    // Hands a block to the data callbacks; false when the live view was
    // stopped from inside one of them (the session is then gone).
    bool CallDataCallBacks(uint32_t type, uint8_t *buffer, uint32_t length);
    int32_t OpenRecording();
    // Appends to the open recording file (nothing when none is open); the locked form
    // expects the save lock held.
    int32_t WriteSaveFile(const uint8_t *buffer, uint32_t length);
    int32_t WriteSaveFileLocked(const uint8_t *buffer, uint32_t length);
    void RegisterWithProxy();
    // After a refused start: true when the device had lost the login (status
    // 30) and a relogin, one of at most kCommandMaxRelogons per link, renewed
    // it, so the start is made again; false leaves the start's error in place.
    bool RelogonForStart(uint32_t status, int32_t *relogons);
    uint32_t StartCommand() const;
    bool Stopping() const { return m_stop.load() != 0; }
    void PostException(uint32_t type);
    // Waits until the live view stops or data arrive, at most `ms`.
    void WaitForDataOrStop(uint32_t ms);
    // Waits on the exit signal; true when it was posted.
    bool WaitExit(uint32_t ms);
    void NonBlockThread();
    void ReConnectThread();
    static void OnTcpFrame(void *user, uint8_t *payload, uint32_t length);

    // RTSP live views (NetPreviewSessionRtsp.cpp).
    // True when the device streams this stream type over RTSP (its protocol value).
    bool DeviceStreamsRtsp() const;
    // The RTSP port for the URL: the device's answer to the port query, or the default.
    uint16_t QueryRtspPort();
    void BuildRtspUrl(char *url, size_t size);
    void ParseRtspReply(const uint8_t *content, uint32_t length);
    // Sends the RTSP start on the main link: 0 started, -1 failed, 1 the
    // device had lost the login and it was made again (link again);
    // `relogons` counts the relogins of this link (RelogonForStart).
    int32_t RtspStart(uint32_t command, int32_t *relogons);
    void RtspDispatch(uint32_t type, uint8_t *buffer, uint32_t length);
    // Feeds a block to the stream converter (under the converter lock).
    void ConvertBlock(const uint8_t *buffer, uint32_t length);
    int32_t CreateStreamConvert();
    void DeleteStreamConvert();
    // Stopped from inside one of its own callbacks on this thread, which may
    // be inside the converter: takes the converter out of the session and
    // gives back what stops and destroys it (and lets its library go), to be
    // run once this thread has left it; none without a converter.
    std::function<void()> TakeStreamConvert();
    // The callback scope that marks the thread feeding the stream converter
    // (holding the converter lock while the converter's output calls the
    // application).
    const void *ConvertingKey() const { return &m_streamConvert; }
    // The RTSP save converter; the open is called with the save lock held.
    int32_t OpenRtspRecording();
    // Stops and frees a save converter already taken out of the session.
    static void StopRtspRecording(CStreamConvert *convert);
    static void ConvxDataCallBack(void *output, void *user);
    static void DisplayCallBack(char *buffer, int32_t size, int32_t width, int32_t height, int32_t stamp,
                                int32_t type, void *user);

    // The link indices are written by the thread that links (the start's
    // worker or the reconnect thread) and read by a stop and the proxy's tick.
    std::atomic<int32_t> m_mainLink{-1};
    int32_t m_handle = -1;
    PreviewStartParam m_param;
    int32_t m_rtsp = 0;
    std::atomic<int32_t> m_secLink{-1};
    uint32_t m_portOffset = 0;
    std::thread m_reconnectThread;
    int m_saveFile = -1;
    char m_savePath[260] = {};
    std::atomic<int32_t> m_saveReopen{0};
    int32_t m_saveType = 0;
    std::atomic<int32_t> m_silentCount{0};
    std::atomic<int32_t> m_silentLimit{6};  // set on each (re)link, read by the link's and the proxy's threads
    std::atomic<int32_t> m_fatal{0};
    std::atomic<int32_t> m_stop{0};
    uint8_t m_header[100] = {};
    uint32_t m_headerLen = 0;
    uint8_t m_stdHeader[100] = {};  // the 40-byte header of an RTSP stream
    uint32_t m_stdHeaderLen = 0;
    CStreamConvert *m_saveConvert = nullptr;    // RTSP recording; guarded by m_saveLock
    CStreamConvert *m_streamConvert = nullptr;  // RTSP data callbacks; guarded by m_convertLock
    std::mutex m_convertLock;
    std::atomic<int32_t> m_reconnecting{0};
    uint8_t m_deviceInitiated = 0;
    std::atomic<int32_t> m_capturePending{0};
    char m_capturePath[260] = {};
    IPlayerInterface *m_player = nullptr;
    uint32_t m_displayBuf = 15;
    PreviewDrawCallBack m_drawCallBack = nullptr;
    void *m_drawUser = nullptr;
    std::recursive_mutex m_playerLock;
    std::mutex m_saveLock;
    std::mutex m_callBackLock;
    int32_t m_attachedConnection = -1;
    uint16_t m_passiveUdpPort = 0;
    uint32_t m_streamTag = 0;
    CommandDataCallBack m_sharedRecv = nullptr;
    int32_t m_sharing = 0;
    CNetPreviewTcpFrames m_tcpFrames;
    uint16_t m_streamKind = 0;
    uint32_t m_pendingBDrop = 0;
    std::thread m_workerThread;
    std::atomic<int32_t> m_exceptionPosted{0};
    std::atomic<int32_t> m_dataSeen{0};
    std::atomic<int32_t> m_registered{0};  // set by the start's worker, cleared by the stop
    int32_t m_reattachPlayer = 0;  // a failed reconnect attempt detached the player
    int32_t m_linkCounted = 0;

    // Wakes the reconnect and worker threads: data seen, stop, exit posted.
    std::mutex m_waitLock;
    std::condition_variable m_waitCond;
    int32_t m_exitPosted = 0;
};

// Makes the live-view engine create CNetPreviewSession objects; 0, or -1
// while live views exist.
int32_t InstallNetPreviewSession();

#endif  // NET_PREVIEW_SESSION_H
