// The listen engine: the listen servers on which devices open connections to
// the application (alarm datagrams, push logons, device-initiated links).
//
// A stop takes the listener out of its table entry under the engine lock and
// stops its server after the lock is given back; a stop from inside one of
// the listener's own callbacks (its server's workers run them) hands the stop
// of the server, which waits for those workers, and the free to a thread of
// their own and returns at once.
//
// Ten servers live in a table (handles 0..9), started as V30 listeners (TCP,
// the caller's own message callback) or as servers (TCP or UDP, big-endian
// length words); one more, the older listener, has no handle. Each is a
// CListenSession bound to one listen server of the protocol layer; what
// arrives is handled by ListenSession.cpp on the server's worker threads.
#ifndef LISTEN_ENGINE_H
#define LISTEN_ENGINE_H

#include <stdint.h>

#include <atomic>

#include "QprBase.h"
#include "QprSocket.h"

// One listen server.
class CListenSession {
public:
    static constexpr size_t kAddressLen = 128;

    char address[kAddressLen] = {0};  // "0.0.0.0" when the caller gave none
    int32_t port = 0;                 // compared as 16 bits
    void *messageCallback = nullptr;  // the V30 caller's own callback, else null
    void *user = nullptr;
    int32_t transport = 0;            // 0 TCP, 1 UDP
    int32_t serverIndex = -1;         // listen server of the protocol layer; -1: not running
    int32_t startForm = 0;            // 1: older listener or server, 0: V30 listener
    int32_t lengthBigEndian = 0;
    // Set when the listener is being stopped: its workers deliver nothing
    // more to the application.
    std::atomic<bool> stopping{false};

    // Starts the protocol layer's listen server. 0, or -1 with 17 (bad
    // address text or port) or 75 (the server could not start).
    int32_t StartServer();
    // 0, or -1 with 12 (not running) or the protocol layer's error.
    int32_t StopServer();
};

class CListenInterface {
public:
    virtual ~CListenInterface() = default;
    virtual int32_t Init() = 0;
    virtual int32_t Fini() = 0;
    virtual int32_t StartListen(const char *address, uint16_t port, void *callback, void *user, int32_t *handle,
                                int32_t transport) = 0;
    virtual int32_t StopListen(int32_t handle) = 0;
    virtual int32_t StartListenLegacy(const char *address, uint16_t port) = 0;
    virtual int32_t StopListenLegacy() = 0;
    virtual int32_t StartServer(const char *address, uint16_t port, uint8_t transport, int32_t *handle,
                                int32_t lengthBigEndian) = 0;
};

class CListenEngine : public CListenInterface {
public:
    static constexpr int32_t kMaxServers = 10;

    CListenEngine();
    ~CListenEngine() override;
    CListenEngine(const CListenEngine &) = delete;
    CListenEngine &operator=(const CListenEngine &) = delete;

    int32_t Init() override;  // use count + 1; 0
    int32_t Fini() override;  // use count - 1 (not below 0); 0
    // V30 listener (TCP, the caller's callback, length words as they come).
    // 0 with the handle 0..9, or -1 with 12 (engine idle), 17 (address and
    // port in use, bad address, no handle output), 46 (ten servers), 41, 75.
    int32_t StartListen(const char *address, uint16_t port, void *callback, void *user, int32_t *handle,
                        int32_t transport) override;
    // 0, or -1 with 12 (idle or empty slot) or 17 (outside 0..9).
    int32_t StopListen(int32_t handle) override;
    // The older listener: -1 with 12 when it already runs, else as above.
    int32_t StartListenLegacy(const char *address, uint16_t port) override;
    int32_t StopListenLegacy() override;  // -1 with 12 when it does not run
    // Server (the caller's transport, big-endian length words); as StartListen.
    int32_t StartServer(const char *address, uint16_t port, uint8_t transport, int32_t *handle,
                        int32_t lengthBigEndian) override;

    // Library cleanup: stops the older listener and every table entry.
    int32_t StopAll();

    // Test hook: the local address the server of a running entry (handle
    // 0..9, or -1 for the older listener) is bound to. 0, or -1.
    int32_t GetBoundAddress(int32_t handle, QPR_ADDR_T *address);

private:
    int32_t Start(const char *address, uint16_t port, void *callback, void *user, int32_t transport,
                  int32_t startForm, int32_t lengthBigEndian, int32_t *handle);
    // True when the older listener or a table entry uses the address and port
    // (caller holds m_lock).
    bool AddressInUse(const char *address, uint16_t port) const;
    // Empties a table entry and returns its listener (caller holds m_lock).
    CListenSession *TakeEntry(int32_t index);

    volatile int32_t m_useCount = 0;
    CQprMutex m_lock;
    CListenSession *m_sessions[kMaxServers] = {};
    int32_t m_last = -1;
    int32_t m_count = 0;
    CListenSession *m_legacy = nullptr;
};

CListenEngine *GetListenEngine();

#endif  // LISTEN_ENGINE_H
