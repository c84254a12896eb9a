// The search engine: modules 2 (record-file searches, sessions
// CNetSearchFile) and 3 (log searches, sessions CNetSearchLog) of the engine
// framework in one engine object. Every operation takes the kind that picks
// the module: 0 record files, 1 logs.
//
// A session opens a command link, sends one request with the command's
// condition and then receives the device's packets on that link: searching,
// batches of records, done. The receive side stores the device records in an
// array allocated once at the command's capacity; find-next converts them one
// at a time into the caller's record (SearchFormats.h) and otherwise reports
// searching, nothing found, no more records or failure.
//
// Errors go to the calling thread's last error.
#ifndef NET_SEARCH_ENGINE_H
#define NET_SEARCH_ENGINE_H

#include <stdint.h>

#include <atomic>
#include <memory>

#include "QprSocket.h"
#include "QprWait.h"
#include "base/baseengine/BaseEngine.h"
#include "module/search/SearchFormats.h"

// What a start export hands to StartSearch.
struct SearchStartParam {
    uint32_t kind;             // 0 record files, 1 logs
    uint32_t command;          // device command of the search
    uint32_t flag;             // first byte: the smart-log flag (not used by the engine)
    const void *condition;     // the condition record
    uint32_t conditionLength;  // its length
};

class CNetSearchBase : public CBaseSession<CNetSearchBase> {
public:
    ~CNetSearchBase() override;
    int32_t GetUserID() override { return m_user; }
    // Closes the link, frees the record array and lowers the user's link count.
    int32_t Stop() override;
    // Destroys the signals, frees the record array and forgets the link.
    int32_t Fini() override;

    // Signals and the record array of the command; 41 for an unknown command.
    virtual int32_t Init();
    // The next record or the search's state (search::FindNextStatus) into *status.
    virtual int32_t FindNext(void *buffer, uint32_t size, int32_t *status);
    // Stores user, handle and command and copies the condition; 17 on failure.
    virtual int32_t SetSearchParam(int32_t user, int32_t handle, uint32_t command, const void *condition,
                                   uint32_t length);
    // Writes the request content into `buffer` (room for `size` bytes) and its length into the send length.
    virtual int32_t BuildRequest(uint8_t *buffer, uint32_t size);
    // Takes `count` records from a packet's record area of `bytes` bytes.
    virtual int32_t SaveRecords(const uint8_t *records, uint32_t count, int64_t total, uint32_t bytes);

    // Opens the search link and sends the request (or attaches the socket a
    // device connected back with); 0 or -1.
    int32_t OpenSearchLink();
    // Push-mode login: sends the request with the session's handle over the device's own link.
    int32_t SendPushRequest();
    // A device of a push-mode login connected back with `socket`: the link
    // on it replaces any earlier one, which is closed. 0 or -1.
    int32_t AttachPushLink(QPR_SOCK_T socket);
    void CloseLink();

    static int32_t SearchRecvCallBack(void *user, void *data, uint32_t length, int32_t status);

    // Link count of the user's module raised by this session.
    void SetLinkCounted() { m_linkCounted = true; }

protected:
    explicit CNetSearchBase(int32_t kind);

private:
    int32_t ModuleId() const { return m_kind == search::kSearchKindFile ? 2 : 3; }
    bool IsLog() const { return m_kind == search::kSearchKindLog; }
    void FreeRecords();
    int32_t OnPacket(const uint8_t *data, uint32_t length, int32_t status);
    // The search has been silent for its whole limit (a link whose receives
    // have no time limit reports no silent periods).
    bool SilentTooLong() const;
    void NetworkFailed();
    // 1004, or 1002 while stored records remain.
    int32_t Failed() const;
    int32_t ConvertNext(uint8_t *buffer, uint32_t size);
    int32_t ShiftMatrixNumbers(uint8_t *api);

    const int32_t m_kind;
    const search::SearchCommandInfo *m_info = nullptr;
    std::atomic<int64_t> m_total{0};
    QPR_SEM_T m_searching = nullptr;
    QPR_SEM_T m_done = nullptr;
    std::atomic<int32_t> m_link{-1};  // set before delivery starts; read by find-next
    int32_t m_handle = -1;
    int32_t m_user = -1;
    uint32_t m_command = 0;
    uint32_t m_sendLength = 0;
    std::atomic<int32_t> m_silentPeriods{0};
    int32_t m_silentLimit = 1;
    uint32_t m_linkTimeOutMs = 5000;
    std::atomic<int32_t> m_linkHealthy{1};
    std::atomic<uint64_t> m_lastActivityUs{0};
    std::atomic<int32_t> m_doneSeen{0};
    QPR_SOCK_T m_pushSocket = (QPR_SOCK_T)-1;
    bool m_linkCounted = false;

    std::unique_ptr<uint8_t[]> m_condition;
    std::unique_ptr<uint8_t[]> m_records;  // capacity x record size
    std::unique_ptr<uint8_t[]> m_scratch;  // one application record
    std::atomic<uint32_t> m_written{0};    // records stored (receive side)
    uint32_t m_read = 0;                   // records handed out (find-next)
};

class CNetSearchFile : public CNetSearchBase {
public:
    CNetSearchFile() : CNetSearchBase(search::kSearchKindFile) {}
};

class CNetSearchLog : public CNetSearchBase {
public:
    CNetSearchLog() : CNetSearchBase(search::kSearchKindLog) {}
};

class CNetSearchEngine {
public:
    static constexpr int32_t kMaxSessions = 512;
    typedef CBaseModule<CNetSearchBase, 2, CNetSearchFile, kMaxSessions> FileModule;
    typedef CBaseModule<CNetSearchBase, 3, CNetSearchLog, kMaxSessions> LogModule;

    virtual ~CNetSearchEngine() {}
    // 0 after raising the kind's use count; -1 for another kind.
    virtual int32_t Init(int32_t kind);
    // 0 for kind 0 or 1, -1 otherwise.
    virtual int32_t Fini(int32_t kind);
    virtual int32_t StartSearch(int32_t user, int32_t kind, int32_t *handle, const SearchStartParam *param);
    virtual int32_t CloseSearch(int32_t handle, int32_t kind);
    virtual int32_t SearchNext(int32_t handle, int32_t kind, void *buffer, uint32_t size, int32_t *status);
    // A device of a push-mode login connected back for the search `handle`.
    virtual int32_t Start3GSearch(int32_t user, int32_t handle, int32_t kind, QPR_SOCK_T socket);

    // Test hooks.
    static int32_t UseCount(int32_t kind);
    static int32_t SessionCount(int32_t kind);

private:
    FileModule m_file;
    LogModule m_log;
};

CNetSearchEngine *GetNetSearchEngine();

#endif  // NET_SEARCH_ENGINE_H
