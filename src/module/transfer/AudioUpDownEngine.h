// Audio upload and download (module 23): audio files that a device keeps
// under an audio index.
//
// Upload: the start command (0x111249) announces the audio with a 36-byte
// body built from the head of its WAVE data; the whole file (or memory block)
// then follows in packets of a 4-byte big-endian count (data + 4) and at most
// 1024 data bytes, one packet per device acknowledgement (status 3). Status 5
// ends the upload, 4 refuses it.
//
// Download: the start command (0x11124A) names the index; its 32-byte reply
// announces the length. The data arrive as status-20 packets on the link's
// receive thread, status 5 ends them. A download to a file writes a
// temporary file beside the target and renames it onto the target once the
// device has reported the end and exactly the announced bytes arrived; a
// failed or stopped download removes the temporary file and leaves the target
// untouched.
//
// State: -1 not started, 1 finished, 2 running, 3 failed.
#ifndef AUDIO_UP_DOWN_ENGINE_H
#define AUDIO_UP_DOWN_ENGINE_H

#include <stdint.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>

#include "Brevant.h"
#include "QprFile.h"
#include "base/baseengine/BaseEngine.h"
#include "module/transfer/TaskEngine.h"
#include "module/transfer/TaskLink.h"

constexpr uint32_t CMD_AUDIO_UPLOAD = 0x111249;
constexpr uint32_t CMD_AUDIO_DOWNLOAD = 0x11124A;
constexpr uint32_t kAudioUploadBodyLen = 36;
constexpr uint32_t kAudioWaveHeadLen = 44;      // the canonical WAVE header read from a file
constexpr uint32_t kAudioMemoryHeadLen = 36;    // the head read from a memory block
constexpr uint32_t kAudioPacketData = 1024;     // data bytes per upload packet

enum : int32_t {
    AUDIO_STATE_IDLE = -1,
    AUDIO_STATE_FINISHED = 1,
    AUDIO_STATE_RUNNING = 2,
    AUDIO_STATE_FAILED = 3,
};

// The 36-byte upload start body from the head of the WAVE data (`headLength`
// bytes, shorter heads read as zero-padded): index, the type's low byte, the
// sample width code (1 for 8 bits, 2 for 16, else 0), the channel count, the
// sample rate, 20 zero bytes and the total length, all big-endian.
void BuildAudioUploadBody(const uint8_t *head, uint32_t headLength, uint32_t audioIndex, uint32_t audioType,
                          uint32_t totalLength, uint8_t body[kAudioUploadBodyLen]);

// Percent of `total` moved when `remaining` bytes are left (64-bit
// arithmetic, so that files above 42 MB count right); 0 for a total of 0.
int32_t AudioTransferProgress(uint32_t total, uint32_t remaining);

class CAudioUploadDownloadSession : public CBaseSession<CAudioUploadDownloadSession> {
public:
    ~CAudioUploadDownloadSession() override;
    int32_t GetUserID() override { return m_userId; }
    int32_t Stop() override;
    int32_t Fini() override { return 0; }

    void Init(int32_t handle) { m_handle = handle; }
    int32_t StartUploadAudio(int32_t userId, uint32_t audioIndex, uint32_t audioType, const char *path);
    int32_t StartUploadFile(int32_t userId, const AudioUploadFileParam &param);
    int32_t StartDownloadAudio(int32_t userId, uint32_t audioIndex, const char *path);
    int32_t StartDownloadFile(int32_t userId, const AudioDownloadFileParam &param);

    int32_t GetState() const { return m_state.load(); }
    // Percent of the total moved: 0 when the total is 0.
    int32_t GetProgress() const;

    // Replaces the receive time-out of the link (5000 ms local, 15000 ms wide
    // area) for tests; 0 restores it. The time-out limit stays the library's.
    static void SetRecvTimeOutForTest(uint32_t ms);

private:
    // Upload.
    int32_t OpenUploadFile(const char *path);
    int32_t UploadStart();
    int32_t UploadLinkToDVR();
    void AudioUploadThread();
    bool ReadChunk(uint8_t *into, uint32_t n);
    static int32_t AudioUploadRecvCallBack(void *user, void *data, uint32_t length, int32_t status);
    int32_t OnUploadReceive(const uint8_t *data, uint32_t length, int32_t status);
    // Download.
    int32_t OpenDownloadFile(const char *path);
    int32_t DownloadStart();
    int32_t DownloadLinkToDVR();
    static int32_t AudioDownloadRecvCallBack(void *user, void *data, uint32_t length, int32_t status);
    int32_t OnDownloadReceive(const uint8_t *data, uint32_t length, int32_t status);
    // Renames the temporary file onto the target: true when it took the name.
    bool CompleteDownloadFile();
    void DiscardDownloadFile();

    void ApplyRecvTimeOut();
    // Ends the link's deliveries and the upload thread's waits with `state` (0: unchanged).
    void End(int32_t state);
    void CloseFile();

    int32_t m_handle = -1;
    int32_t m_userId = -1;
    uint32_t m_command = 0;
    std::string m_path;      // the caller's file
    std::string m_tempPath;  // download: the file being written
    QPR_FILE_T m_file = QPR_INVALID_FILE;
    std::thread m_uploadThread;
    std::atomic<int32_t> m_state{AUDIO_STATE_IDLE};
    // The device's acknowledgements and the stop request, for the upload thread.
    std::mutex m_lock;
    std::condition_variable m_wake;
    uint32_t m_acks = 0;
    bool m_stopRequest = false;
    uint32_t m_audioIndex = 0;
    uint32_t m_audioType = 0;
    std::atomic<uint32_t> m_total{0};
    std::atomic<uint32_t> m_remaining{0};
    std::atomic<uint32_t> m_packets{0};
    uint8_t m_fileType = 0;
    uint8_t m_source = 1;  // 1 file, 2 memory
    const uint8_t *m_memory = nullptr;
    const uint8_t *m_memoryRead = nullptr;
    AudioDownloadDataCallBack m_dataCallBack = nullptr;
    void *m_dataUser = nullptr;
    CTaskLink m_link;
};

class CAudioUpDownInterface {
public:
    virtual ~CAudioUpDownInterface() {}
    virtual int32_t Init() = 0;
    virtual int32_t Fini() = 0;
    virtual int32_t StartUploadAudio(int32_t userId, uint32_t audioIndex, uint32_t audioType, const char *path,
                                     int32_t *handle) = 0;
    virtual int32_t StartUploadFile(int32_t userId, const void *uploadRecord, int32_t *handle) = 0;
    virtual int32_t StartDownloadAudio(int32_t userId, uint32_t audioIndex, const char *path, int32_t *handle) = 0;
    virtual int32_t StartDownloadFile(int32_t userId, const void *downloadRecord, int32_t *handle) = 0;
    virtual int32_t DestroySession(int32_t handle) = 0;
    virtual int32_t GetProgress(int32_t handle, int32_t *value) = 0;
    virtual int32_t GetState(int32_t handle, int32_t *value) = 0;
};

class CAudioUploadDownloadEngine
    : public CTaskModule<CAudioUpDownInterface, CAudioUploadDownloadSession, 23> {
public:
    int32_t StartUploadAudio(int32_t userId, uint32_t audioIndex, uint32_t audioType, const char *path,
                             int32_t *handle) override;
    int32_t StartUploadFile(int32_t userId, const void *uploadRecord, int32_t *handle) override;
    int32_t StartDownloadAudio(int32_t userId, uint32_t audioIndex, const char *path, int32_t *handle) override;
    int32_t StartDownloadFile(int32_t userId, const void *downloadRecord, int32_t *handle) override;
    // The stop of the exports: the session's slot is stopped and freed.
    int32_t StopSession(int32_t handle) { return DestroySession(handle); }
    int32_t GetProgress(int32_t handle, int32_t *value) override;
    int32_t GetState(int32_t handle, int32_t *value) override;

private:
    // A null path or record (17) before the use count (12), then the slot.
    template <class TStart>
    int32_t Start(bool argumentOk, int32_t *handle, TStart &&start);
};

CAudioUploadDownloadEngine *GetAudioUploadDownloadEngine();

#endif  // AUDIO_UP_DOWN_ENGINE_H
