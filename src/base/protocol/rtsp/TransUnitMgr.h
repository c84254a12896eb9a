// Binder of the stream-transport library: loaded once, at the first RTSP
// link, and unloaded only by the library's last clean-up.
#ifndef TRANS_UNIT_MGR_H
#define TRANS_UNIT_MGR_H

#include <stdint.h>

#include "QprBase.h"

class CTransUnitMgr {
public:
    // Loads the library (once) and starts it; 0, or -1 with the last error set.
    int32_t Load();
    // Stops and unloads the library when it is loaded.
    void Unload();
    bool IsLoaded();
    // Hands the selected local address to the library: a 16-character IPv4
    // text with family 2, or 16 IPv6 bytes with family 23; -1 when the library
    // is not loaded or refuses.
    int32_t SetLocalIP(const void *address, int32_t family);
    // Looks an entry point up by name; null when not loaded or missing.
    void *Symbol(const char *name);

private:
    CQprMutex m_lock;
    QPR_HANDLE m_module = nullptr;
    int32_t m_iInitCount = 0;
};

CTransUnitMgr *GetTransUnitMgr();

#endif  // TRANS_UNIT_MGR_H
