// Pass-through receive-side QoS: every added packet goes unchanged to the
// client's raw-data callback. See Qualtide.h.
#include "Qualtide.h"

#include <mutex>

#define VEY_QOS_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

// One slot of the client table. A default-constructed Client is a free slot, so assigning Client()
// both clears the counters and callback and releases the slot.
struct Client {
    bool used = false;
    int32_t mode = VEY_QOS_MODE_OFF;
    VEY_QOS_CLIENT_PARAM param = {};
    VEY_QOS_RAW_DATA_CALLBACK callback = nullptr;
    void *user = nullptr;
    uint32_t packetsIn = 0;
    uint32_t packetsOut = 0;
    uint32_t bytesIn = 0;
};

// One lock guards the client table. A packet is handed on outside the lock,
// so a raw-data callback may call back into the library.
struct Library {
    std::mutex lock;
    int32_t initCount = 0;
    Client clients[VEY_QOS_MAX_CLIENTS];
};

// The table is built on the first call, and C++ makes that construction thread-safe, so no
// start-up order is needed.
Library &Lib() {
    static Library library;
    return library;
}

// The caller must hold the lock and use the pointer only while it does, since another thread could
// free or reuse the slot afterwards. The range is tested before the slot is read.
Client *FindLocked(Library &lib, int32_t index) {
    if (index < 0 || index >= VEY_QOS_MAX_CLIENTS || !lib.clients[index].used) return nullptr;
    return &lib.clients[index];
}

}  // namespace

// Calls nest: each one needs a matching vey_qos_lib_fini before the clients are dropped.
VEY_QOS_EXPORT int32_t vey_qos_lib_init(void) {
    Library &lib = Lib();
    std::lock_guard<std::mutex> guard(lib.lock);
    lib.initCount++;
    return VEY_QOS_OK;
}

VEY_QOS_EXPORT int32_t vey_qos_lib_fini(void) {
    Library &lib = Lib();
    std::lock_guard<std::mutex> guard(lib.lock);
    if (lib.initCount == 0) return VEY_QOS_E_NOT_INIT;
    // After two inits the first fini brings the count to 1 and leaves the clients alone; the
    // second brings it to 0 and frees every slot, so the old indexes are no longer known.
    if (--lib.initCount == 0) {
        for (Client &client : lib.clients) client = Client();
    }
    return VEY_QOS_OK;
}

VEY_QOS_EXPORT int32_t vey_qos_client_create(const VEY_QOS_CLIENT_PARAM *param) {
    Library &lib = Lib();
    std::lock_guard<std::mutex> guard(lib.lock);
    // A success returns a slot index from 0 up, so failures, a full table included, are reported
    // as -1 and not as one of the error codes.
    if (lib.initCount == 0 || !param) return -1;
    // The lowest free slot is taken, so the index of a destroyed client is soon handed out again
    // and must not be used after the destroy.
    for (int32_t index = 0; index < VEY_QOS_MAX_CLIENTS; ++index) {
        Client &client = lib.clients[index];
        if (client.used) continue;
        client = Client();
        client.used = true;
        client.param = *param;
        return index;
    }
    return -1;
}

// A vey_qos_client_add_pacekt already under way on another thread may still run the callback after
// this returns, so the user data has to outlive such calls.
VEY_QOS_EXPORT int32_t vey_qos_client_destroy(int32_t index) {
    Library &lib = Lib();
    std::lock_guard<std::mutex> guard(lib.lock);
    if (lib.initCount == 0) return VEY_QOS_E_NOT_INIT;
    Client *client = FindLocked(lib, index);
    if (!client) return VEY_QOS_E_NO_CLIENT;
    *client = Client();
    return VEY_QOS_OK;
}

// Looks up the client, counts the packet and copies the callback under the lock, then delivers
// after the lock is released.
VEY_QOS_EXPORT int32_t vey_qos_client_add_pacekt(int32_t index, const uint8_t *packet, uint32_t length) {
    if (!packet || length == 0) return VEY_QOS_E_PARAM;
    Library &lib = Lib();
    VEY_QOS_RAW_DATA_CALLBACK callback;
    void *user;
    {
        std::lock_guard<std::mutex> guard(lib.lock);
        if (lib.initCount == 0) return VEY_QOS_E_NOT_INIT;
        Client *client = FindLocked(lib, index);
        if (!client) return VEY_QOS_E_NO_CLIENT;
        client->packetsIn++;
        // The counters are 32 bits wide and wrap to 0 after 4294967295.
        client->bytesIn += length;
        callback = client->callback;
        user = client->user;
        // Counts only packets that have a receiver: if the callback is set after two of five
        // packets, packetsIn is 5 and packetsOut is 3.
        if (callback) client->packetsOut++;
    }
    // Runs on the caller's thread with the caller's own buffer, before this function returns.
    if (callback) callback(packet, length, user);
    return VEY_QOS_OK;
}

VEY_QOS_EXPORT int32_t vey_qos_client_set_cb_for_raw_data(int32_t index, VEY_QOS_RAW_DATA_CALLBACK callback,
                                                          void *user) {
    Library &lib = Lib();
    std::lock_guard<std::mutex> guard(lib.lock);
    if (lib.initCount == 0) return VEY_QOS_E_NOT_INIT;
    Client *client = FindLocked(lib, index);
    if (!client) return VEY_QOS_E_NO_CLIENT;
    // Callback and user change under one lock, so a packet cannot meet the new callback with the
    // old user. A null callback stops delivery while packets are still counted.
    client->callback = callback;
    client->user = user;
    return VEY_QOS_OK;
}

VEY_QOS_EXPORT int32_t vey_qos_client_set_mode(int32_t index, int32_t mode) {
    // Tested before the library state, so a bad mode gives the parameter error even without an
    // init. The mode is stored and reported back but does not alter delivery.
    if (mode != VEY_QOS_MODE_OFF && mode != VEY_QOS_MODE_SMOOTH) return VEY_QOS_E_PARAM;
    Library &lib = Lib();
    std::lock_guard<std::mutex> guard(lib.lock);
    if (lib.initCount == 0) return VEY_QOS_E_NOT_INIT;
    Client *client = FindLocked(lib, index);
    if (!client) return VEY_QOS_E_NO_CLIENT;
    client->mode = mode;
    return VEY_QOS_OK;
}

VEY_QOS_EXPORT int32_t vey_qos_get_qos_info(int32_t index, VEY_QOS_INFO *info) {
    if (!info) return VEY_QOS_E_PARAM;
    Library &lib = Lib();
    std::lock_guard<std::mutex> guard(lib.lock);
    if (lib.initCount == 0) return VEY_QOS_E_NOT_INIT;
    Client *client = FindLocked(lib, index);
    if (!client) return VEY_QOS_E_NO_CLIENT;
    // The values are copied under one lock and so belong to the same moment. On an error above,
    // info stays unwritten.
    info->iMode = client->mode;
    info->iReorderPackets = client->param.iReorderPackets;
    info->iFeedbackInterval = client->param.iFeedbackInterval;
    info->dwPacketsIn = client->packetsIn;
    info->dwPacketsOut = client->packetsOut;
    info->dwBytesIn = client->bytesIn;
    return VEY_QOS_OK;
}

// The texts are string literals, so the caller must not free them. No init is needed.
VEY_QOS_EXPORT const char *vey_qos_get_err_string(int32_t code) {
    switch (code) {
    case VEY_QOS_OK: return "no error";
    case VEY_QOS_E_NOT_INIT: return "library not initialised";
    case VEY_QOS_E_PARAM: return "parameter error";
    case VEY_QOS_E_NO_CLIENT: return "no such client";
    case VEY_QOS_E_NO_MEMORY: return "no memory";
    default: return "unknown error";
    }
}

VEY_QOS_EXPORT const char *vey_qos_lib_get_version(void) { return "qualtide pass-through 1.0"; }
