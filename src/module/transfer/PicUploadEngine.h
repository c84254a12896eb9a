// Picture upload and picture preview (module 21).
//
// Two kinds of session against one logged-in device:
//   - a picture upload: a local picture goes to the device over one command
//     link, in packets of at most 1024 picture bytes behind a 4-byte length,
//     the next packet only after the device acknowledged the previous one
//     (status 24); the application polls state and progress;
//   - a picture-preview link: the device sends pictures on a lasting link and
//     the session hands each to the application's data callback. A link that
//     the client opened is re-established by a reconnect thread when it
//     breaks (exceptions 0x8019 reconnecting, 0x8020 reconnected, 0x8021 when
//     reconnection is off); a link that the device opened is not.
//
// Received preview packets reach the callback only once the start has handed
// the session's handle out, so that the application knows the handle that
// the callback names.
#ifndef PIC_UPLOAD_ENGINE_H
#define PIC_UPLOAD_ENGINE_H

#include <stdint.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "QprFile.h"
#include "base/baseengine/BaseEngine.h"
#include "module/transfer/TaskEngine.h"
#include "module/transfer/TaskLink.h"

enum : uint32_t {
    CMD_PIC_UPLOAD = 0x11131A,
    CMD_PICVIEW = 0x1119D0,
    CMD_PICVIEW_OLD = 0x1119B0,
};

constexpr uint32_t kPicUploadBodyLen = 80;
constexpr uint32_t kPicPreviewBodyLen = 56;
constexpr uint32_t kPicUploadPacketData = 1024;  // picture bytes per upload packet
// Devices from this version word on take the 56-byte preview request.
constexpr uint32_t kPicViewNewVersion = 0x040028C1;
// Link counts of the login: uploads and preview links are counted apart.
constexpr int32_t kPicUploadLinkModule = 21;
constexpr int32_t kPicPreviewLinkModule = 22;

// Upload states.
enum : int32_t {
    PIC_UPLOAD_FINISHED = 1,
    PIC_UPLOAD_RUNNING = 2,
    PIC_UPLOAD_FAILED = 3,
    PIC_UPLOAD_LINK_LOST = 4,
};

// Session handle, data type (2 picture, 0 and 3 the device's other kinds), payload, its length, user data.
typedef void (*PicViewDataCallBack)(int32_t handle, uint32_t dataType, uint8_t *buffer, uint32_t length, void *user);

class CPicUploadSession : public CBaseSession<CPicUploadSession> {
public:
    CPicUploadSession() = default;
    ~CPicUploadSession() override;
    int32_t GetUserID() override { return m_userId; }
    int32_t Stop() override;
    int32_t Fini() override { return 0; }

    int32_t StartUpload(int32_t handle, int32_t userId, const char *path, const uint8_t body[kPicUploadBodyLen]);
    int32_t StartPreview(int32_t handle, int32_t userId, const uint8_t body[kPicPreviewBodyLen],
                         PicViewDataCallBack callback, void *user);
    // A preview on the socket that the device opened; the data callback stays
    // empty until the application sets one.
    int32_t StartPassivePreview(int32_t handle, int32_t userId, int32_t socket);
    // Lets received preview packets reach the callback (after the start returned the handle).
    void ResumeDeliveries();

    void SetDataCallBack(PicViewDataCallBack callback, void *user);
    int32_t GetState() const { return m_state.load(); }
    int32_t GetProgress() const { return m_progress.load(); }
    uint32_t Command() const { return m_command.load(); }

    // Test hook: the links' receive time-out (ms; 0 restores the network environment's).
    static void SetRecvTimeOutForTest(uint32_t ms);

private:
    // ---- upload
    int32_t UploadLink();
    void UploadLoop();
    void EndUpload(int32_t state);
    static int32_t UploadRecvCallBack(void *user, void *data, uint32_t length, int32_t status);
    int32_t OnUploadReceive(const uint8_t *data, uint32_t length, int32_t status);
    // ---- preview
    int32_t PreviewStart();
    int32_t PreviewLink();
    int32_t RelinkToDevice();
    void PicPreviewReconnectThread();
    void PostPicException(uint32_t type);
    static int32_t PreviewRecvCallBack(void *user, void *data, uint32_t length, int32_t status);
    int32_t OnPreviewReceive(const uint8_t *data, uint32_t length, int32_t status);
    // ---- shared
    void ApplyRecvTimeOut();
    void CloseFile();

    int32_t m_handle = -1;
    int32_t m_userId = -1;
    std::atomic<uint32_t> m_command{CMD_PIC_UPLOAD};
    char m_path[QPR_MAX_PATH] = {};
    QPR_FILE_T m_file = QPR_INVALID_FILE;
    std::atomic<int32_t> m_state{PIC_UPLOAD_RUNNING};
    std::atomic<int32_t> m_progress{0};
    uint32_t m_fileLength = 0;
    std::atomic<uint32_t> m_remaining{0};
    uint8_t m_uploadBody[kPicUploadBodyLen] = {};
    uint8_t m_previewBody[kPicPreviewBodyLen] = {};
    CTaskLink m_link;

    // Between the upload thread, the reconnect thread, the receive callbacks and the stop.
    std::mutex m_lock;
    std::condition_variable m_wake;
    bool m_paceReady = false;   // the device acknowledged: the next packet may go
    bool m_stopRequest = false;  // ends the upload thread and the reconnect thread's waits
    std::atomic<bool> m_stopping{false};
    bool m_reconnecting = false;  // a reconnect thread runs
    bool m_relinkPending = false;  // the link it opened broke before it ended

    std::mutex m_threadLock;  // the thread objects below
    std::thread m_uploadThread;
    std::thread m_reconnectThread;

    std::mutex m_callbackLock;  // the callback and its user data change together
    PicViewDataCallBack m_callback = nullptr;
    void *m_callbackUser = nullptr;
};

class CPicUploadInterface {
public:
    virtual ~CPicUploadInterface() {}
    virtual int32_t Init() = 0;
    virtual int32_t Fini() = 0;
    virtual int32_t StartUpload(int32_t userId, const char *fileName, const void *body80, int32_t *handle) = 0;
    virtual int32_t DestroySession(int32_t handle) = 0;
    virtual int32_t GetProgress(int32_t handle, int32_t *progress) = 0;
    virtual int32_t GetState(int32_t handle, int32_t *state) = 0;
    virtual int32_t StartPicPreview(int32_t userId, const void *body56, PicViewDataCallBack callback, void *user,
                                    int32_t *handle) = 0;
    virtual int32_t StopPicPreview(int32_t handle) = 0;
    virtual int32_t SetPicViewDataCallBack(int32_t handle, PicViewDataCallBack callback, void *user) = 0;
    virtual int32_t StartPassivePreview(int32_t userId, int32_t *handle, int32_t socket) = 0;
};

class CPicUploadEngine : public CTaskModule<CPicUploadInterface, CPicUploadSession, 21> {
public:
    // A null file name: 17; then an idle engine: 12; a missing file: 35.
    int32_t StartUpload(int32_t userId, const char *fileName, const void *body80, int32_t *handle) override;
    int32_t GetProgress(int32_t handle, int32_t *progress) override;
    int32_t GetState(int32_t handle, int32_t *state) override;
    int32_t StartPicPreview(int32_t userId, const void *body56, PicViewDataCallBack callback, void *user,
                            int32_t *handle) override;
    int32_t StopPicPreview(int32_t handle) override { return DestroySession(handle); }
    int32_t SetPicViewDataCallBack(int32_t handle, PicViewDataCallBack callback, void *user) override;
    // The entry of the listen server for a picture-view link that the device
    // opened on `socket`: a preview session on that socket (the caller
    // destroys it with DestroySession when the application refuses it).
    int32_t StartPassivePreview(int32_t userId, int32_t *handle, int32_t socket) override;

private:
    // Resumes the new session's deliveries when its slot still holds it.
    void Release(int32_t handle);
};

CPicUploadEngine *GetPicUploadEngine();

#endif  // PIC_UPLOAD_ENGINE_H
