// Face-database and snapshot-database queries (module 24): one command link
// per query. The library sends the query's condition; the device reports its
// progress (status 2), a value the application gets with every record
// (status 160), the result records one per packet (status 20) and the end of
// the query (status 1). Each record is converted to the application's layout
// and handed, with a copy of its picture, to the application's callback on
// the link's receive thread.
//
// The receive callback never destroys its own link: at the end of the query
// or when the link fails it wakes the session's closing thread, which does.
// The session with its last progress stays until it is stopped.
#ifndef FACE_SEARCH_ENGINE_H
#define FACE_SEARCH_ENGINE_H

#include <stdint.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "base/baseengine/BaseEngine.h"
#include "module/transfer/TaskEngine.h"
#include "module/transfer/TaskLink.h"

// Query kinds.
enum : int32_t {
    FACE_SEARCH_INQUIRE_FACEDB = 1,
    FACE_SEARCH_SEARCH_FACEDB = 2,
    FACE_SEARCH_INQUIRE_SNAPDB = 3,
    FACE_SEARCH_SEARCH_SNAPDB = 4,
};

// The library's progress of a lost or silent link.
constexpr int32_t kFaceSearchLinkLost = 400;

// (session handle, 0, status-160 value, converted record followed by its picture, length of both, user data)
typedef void (*FaceSearchResultCallBack)(int32_t handle, uint32_t reserved, uint32_t statusValue, char *record,
                                         uint32_t length, void *user);

class CFaceSearchSession : public CBaseSession<CFaceSearchSession> {
public:
    CFaceSearchSession() = default;
    ~CFaceSearchSession() override;
    int32_t GetUserID() override { return m_userId; }
    int32_t Stop() override;
    int32_t Fini() override { return 0; }

    // `block`: the 32-bit user id followed by the kind's condition.
    int32_t Start(int32_t handle, const uint8_t *block, uint32_t blockLength, int32_t kind,
                  FaceSearchResultCallBack callBack, void *user);
    int32_t GetProgress() const { return m_progress.load(); }

    // Test hook: the link's receive time-out (ms; 0 restores the network environment's).
    static void SetRecvTimeOutForTest(uint32_t ms);

private:
    void CloseThread();
    void PostClose();
    void StopCloseThread();
    void Fail();
    static int32_t FaceSearchRecvCallBack(void *user, void *data, uint32_t length, int32_t status);
    int32_t OnReceive(const uint8_t *data, uint32_t length, int32_t status);
    // Both: true when the result callback stopped the session (nothing of it may be touched then).
    bool Process(uint32_t status, const uint8_t *payload, uint32_t length);
    bool Deliver(const uint8_t *payload, uint32_t length);

    int32_t m_handle = -1;
    int32_t m_userId = -1;
    int32_t m_kind = 0;
    uint32_t m_command = 0;
    FaceSearchResultCallBack m_callBack = nullptr;
    void *m_user = nullptr;
    std::atomic<int32_t> m_progress{0};
    std::atomic<uint32_t> m_statusValue{0};
    std::atomic<bool> m_ended{false};  // complete or failed: nothing more is taken from the link
    CTaskLink m_link;

    // The closing thread and what wakes it.
    std::thread m_closer;
    std::mutex m_closeLock;
    std::condition_variable m_closeWake;
    bool m_closeRequested = false;

    uint32_t m_requestLength = 0;
    uint8_t m_request[10240] = {};
};

class CFaceSearchInterface {
public:
    virtual ~CFaceSearchInterface() {}
    virtual int32_t Init() = 0;
    virtual int32_t Fini() = 0;
    virtual int32_t Start(const void *block, uint32_t blockLength, int32_t kind, FaceSearchResultCallBack callBack,
                          void *user, int32_t *handle) = 0;
    virtual int32_t DestroySession(int32_t handle) = 0;
    virtual int32_t GetProgress(int32_t handle, int32_t *progress) = 0;
};

class CFaceSearchEngine : public CTaskModule<CFaceSearchInterface, CFaceSearchSession, 24> {
public:
    // A null handle output: 17; the engine idle: 12; a kind outside 1..4, a
    // missing block or one shorter than the user id and the kind's condition,
    // or a picture-model mode other than 0 or 1: 17; else the link's error.
    int32_t Start(const void *block, uint32_t blockLength, int32_t kind, FaceSearchResultCallBack callBack,
                  void *user, int32_t *handle) override;
    // A null output: 17.
    int32_t GetProgress(int32_t handle, int32_t *progress) override;
    // The stop of the exports: DestroySession.
    int32_t Stop(int32_t handle) { return DestroySession(handle); }
};

CFaceSearchEngine *GetFaceSearchEngine();

#endif  // FACE_SEARCH_ENGINE_H
