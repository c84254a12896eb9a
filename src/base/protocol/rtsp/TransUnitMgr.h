// Binder of the stream-transport library (libferrocast.so): loaded once, at
// the first RTSP link, through the outside-library loader (index 3), and
// unloaded only by the library's last clean-up. Each wrapper looks its entry
// point up by name at every call and passes its arguments on unchanged; a
// wrapper called while the library is not loaded logs "<wrapper> dll(Ferrocast.dll)
// Not Load" and returns -1, and a missing entry point makes it return -1.
// Wrappers hold no lock while the library works (a start blocks for seconds).
#ifndef TRANS_UNIT_MGR_H
#define TRANS_UNIT_MGR_H

#include <stdint.h>

#include <atomic>

#include "Ferrocast.h"
#include "QprBase.h"

// User agent of every RTSP session.
#define TRANS_UNIT_USER_AGENT "Ravplayer-1.00.00.081112"

class CTransUnitMgr {
public:
    // Loads and starts the library when it is not loaded: true; false with
    // error 84 when it cannot be loaded or started.
    bool LoadTransUnitLib();
    // Stops and frees a loaded library. Always true.
    bool UnloadTransUnitLib();
    bool IsLoaded() const { return m_module.load() != nullptr; }

    // Hands the log hook over, starts the library and, when sockets are bound
    // to the selected local address, passes that address on; 0 or -1.
    int32_t InitLib();
    int32_t FiniLib();
    int32_t CreateSession(FerrocastMessageCallback onMessage, FerrocastDataCallback onData, void *reserved);
    int32_t DestroySession(int32_t session);
    int32_t Start(int32_t session, const char *url, const char *userAgent, int32_t transportKind,
                  const char *base64Credentials);
    int32_t Stop(int32_t session);
    // address: 16-character IPv4 text (family 2) or 16 IPv6 bytes (family 23).
    int32_t SetLocalIP(const void *address, int32_t family);
    // The calling thread's last error of the library, translated to the
    // library's error code (0, 403, 402, 401..446, else 7); -1 when not loaded.
    int32_t Ferrocast_GetLastError();
    int32_t SetUDPReTrans(int32_t session, int32_t enable);
    int32_t Pause(int32_t session);
    int32_t Resume(int32_t session);
    int32_t RandomPlay(int32_t session, int32_t startSeconds, int32_t endSeconds);
    int32_t ChangeRate(int32_t session, int32_t rate);
    int32_t PrivateTrans(int32_t session, int32_t value1, int32_t value2, int32_t value3, void *value4,
                         int32_t value5);
    int32_t ResetDataCallback(int32_t session, FerrocastDataCallback onData);
    int32_t SetTcpPortRange(int32_t low, int32_t high);
    int32_t SetUdpPortRange(int32_t low, int32_t high);

private:
    // The entry point `name` of the loaded library; null (after logging the
    // wrapper's not-loaded line) when the library is not loaded.
    void *Entry(const char *wrapper, const char *name);

    CQprMutex m_lock;  // serialises load and unload
    std::atomic<QPR_HANDLE> m_module{nullptr};
    int32_t m_iInitCount = 0;
};

// The library's error code for an error number of the transport library.
int32_t TranslateFerrocastError(int32_t error);

CTransUnitMgr *GetTransUnitMgr();

#endif  // TRANS_UNIT_MGR_H
