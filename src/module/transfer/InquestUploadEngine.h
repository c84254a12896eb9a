// File upload (module 14): sends a local file to a device - a file for an
// interrogation-room recorder (two start forms) or a file of an upload type
// with its 44-byte parameter record. One start command announces the file
// (its name and size); a send thread then streams the file over the same
// link in packets of a big-endian 32-bit length and that many bytes, paced
// by a fixed pause or released early by the device's "uploading" reports,
// while the receive callback turns the device's statuses into the state
// that the application polls with a percentage.
#ifndef INQUEST_UPLOAD_ENGINE_H
#define INQUEST_UPLOAD_ENGINE_H

#include <stdint.h>

#include "base/baseengine/BaseEngine.h"
#include "module/transfer/TaskEngine.h"
#include "module/transfer/TaskUpload.h"

enum : uint32_t {
    INQUEST_UPLOAD_CMD_FILE = 0x30D09,      // file record
    INQUEST_UPLOAD_CMD_ROOM_FILE = 0x30D20,  // room record, then file record
    INQUEST_UPLOAD_CMD_TYPED = 0x113014,    // 44-byte parameter, then file record
};

// Upload states: -1 not started, 1 finished, 2 uploading, 3 failed, 4 link
// lost or timed out, 5 waiting, 6 to 10 the device's errors 501 to 505.
enum : int32_t {
    INQUEST_UPLOAD_FINISHED = 1,
    INQUEST_UPLOAD_UPLOADING = 2,
    INQUEST_UPLOAD_FAILED = 3,
    INQUEST_UPLOAD_LINK_LOST = 4,
    INQUEST_UPLOAD_WAITING = 5,
};

constexpr uint32_t kInquestUploadParamSize = 44;
constexpr uint32_t kInquestFileRecordSize = 40;
constexpr uint32_t kInquestRoomRecordSize = 24;
constexpr uint32_t kInquestUploadPathMax = 128;
// Packet size and pause on a local and on a wide-area network.
constexpr uint32_t kInquestLocalPacket = 36864;
constexpr uint32_t kInquestWidePacket = 1452;

// The file name that the device receives: the text after the last separator
// ('/' or '\') of at most 31 characters, or a path without separator of at
// most 32. False when the name is too long or the path longer than 128.
bool InquestUploadFileName(const char *path, char name[33]);

class CInquestUploadSession : public CBaseSession<CInquestUploadSession>, public CTaskUpload {
public:
    ~CInquestUploadSession() override;
    int32_t GetUserID() override { return m_userId; }
    int32_t Stop() override;
    int32_t Fini() override;

    int32_t Init(int32_t handle) { return InitUpload(handle); }
    int32_t Start(int32_t userId, const char *path, uint8_t room, uint32_t command, const void *param,
                  uint32_t paramLength);

    // Test hooks: the link's receive time-out (ms) and the pause between
    // packets (ms); 0 restores the network environment's.
    static void SetRecvTimeOutForTest(uint32_t ms);
    static void SetPauseForTest(uint32_t ms);

private:
    int32_t LinkStart();
    void SendLoop() override;
    static int32_t RecvCallBack(void *user, void *data, uint32_t length, int32_t status);
    int32_t OnReceive(const uint8_t *data, uint32_t length, int32_t status);
    void End(int32_t state);
    void ShowProgressState(int32_t state);
    // Also wakes a sender that waits out its pause.
    void Finish(int32_t state) override;

    int32_t m_userId = -1;
    uint32_t m_command = 0;
    uint32_t m_fileSize = 0;
    char m_name[260] = {};
    uint8_t m_body[kInquestUploadParamSize + kInquestFileRecordSize] = {};
    uint32_t m_bodyLength = 0;
};

class CInquestUplaodInterface {
public:
    virtual ~CInquestUplaodInterface() {}
    virtual int32_t Init() = 0;
    virtual int32_t Fini() = 0;
    virtual int32_t Start(int32_t userId, const char *filePath, int32_t *handle, uint8_t room, uint32_t command,
                          const void *param, uint32_t paramLength) = 0;
    virtual int32_t DestroySession(int32_t handle) = 0;
    virtual int32_t GetState(int32_t handle, int32_t *state) = 0;
    virtual int32_t GetProgress(int32_t handle, int32_t *progress) = 0;
};

class CInquestUploadEngine : public CTaskModule<CInquestUplaodInterface, CInquestUploadSession, 14> {
public:
    // A null path: 17.
    int32_t Start(int32_t userId, const char *filePath, int32_t *handle, uint8_t room, uint32_t command,
                  const void *param, uint32_t paramLength) override;
    int32_t Stop(int32_t handle) { return DestroySession(handle); }
    int32_t GetState(int32_t handle, int32_t *state) override;
    int32_t GetProgress(int32_t handle, int32_t *progress) override;
};

CInquestUploadEngine *GetInquestUploadEngine();

#endif  // INQUEST_UPLOAD_ENGINE_H
