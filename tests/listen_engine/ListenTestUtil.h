// Shared pieces of the listen tests: the library started for each test, the
// address of a running listen server, and a recorder of alarm deliveries with
// waits on their count.
#ifndef LISTEN_TEST_UTIL_H
#define LISTEN_TEST_UTIL_H

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <string.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <vector>

#include "Brevant.h"
#include "DevSimPushDevice.h"
#include "module/monitor/ListenEngine.h"

namespace listentest {

using Bytes = std::vector<uint8_t>;
constexpr int kGuardMs = 20000;

inline DWORD LastError() { return NET_VIG_GetLastError(); }

struct Delivery {
    LONG command;
    NET_VIG_ALARMER alarmer;
    Bytes record;
};

// Collects alarm deliveries from any thread.
class Recorder {
public:
    void Add(LONG command, const NET_VIG_ALARMER *alarmer, const char *buffer, DWORD length) {
        Delivery d{command, {}, Bytes(buffer, buffer + length)};
        if (alarmer) d.alarmer = *alarmer;
        std::lock_guard<std::mutex> guard(m_lock);
        m_items.push_back(d);
        m_cond.notify_all();
    }
    // Waits until at least `count` deliveries arrived; the list then.
    std::vector<Delivery> WaitFor(size_t count) {
        std::unique_lock<std::mutex> lock(m_lock);
        m_cond.wait_for(lock, std::chrono::milliseconds(kGuardMs), [&] { return m_items.size() >= count; });
        return m_items;
    }
    std::vector<Delivery> Items() {
        std::lock_guard<std::mutex> guard(m_lock);
        return m_items;
    }
    void Clear() {
        std::lock_guard<std::mutex> guard(m_lock);
        m_items.clear();
    }

    static BOOL CALLBACK OnMessage(LONG command, NET_VIG_ALARMER *alarmer, char *buffer, DWORD length, void *user) {
        static_cast<Recorder *>(user)->Add(command, alarmer, buffer, length);
        return TRUE;
    }

private:
    std::mutex m_lock;
    std::condition_variable m_cond;
    std::vector<Delivery> m_items;
};

// The library started for one test and cleaned up after it (which also stops
// the listeners the test left running).
class LibraryTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(NET_VIG_Init()); }
    void TearDown() override { NET_VIG_Cleanup(); }
};

// The socket address a running listener is bound to (-1: the older one).
inline bool ServerAddress(int32_t handle, sockaddr_storage *out, socklen_t *length) {
    QPR_ADDR_T bound{};
    if (GetListenEngine()->GetBoundAddress(handle, &bound) != 0) return false;
    memset(out, 0, sizeof(*out));
    sockaddr_in *in = reinterpret_cast<sockaddr_in *>(out);
    in->sin_family = AF_INET;
    in->sin_port = bound.port;
    in->sin_addr.s_addr = bound.addr4;
    *length = sizeof(sockaddr_in);
    return bound.family == 2;
}

inline uint32_t U32At(const Bytes &b, size_t at) {
    uint32_t v = 0;
    memcpy(&v, b.data() + at, 4);
    return v;
}

inline void PutLE32(Bytes &b, size_t at, uint32_t v) { memcpy(b.data() + at, &v, 4); }

inline void PutBE32(Bytes &b, size_t at, uint32_t v) {
    b[at] = (uint8_t)(v >> 24);
    b[at + 1] = (uint8_t)(v >> 16);
    b[at + 2] = (uint8_t)(v >> 8);
    b[at + 3] = (uint8_t)v;
}

inline void PutBE16(Bytes &b, size_t at, uint16_t v) {
    b[at] = (uint8_t)(v >> 8);
    b[at + 1] = (uint8_t)v;
}

}  // namespace listentest

#endif  // LISTEN_TEST_UTIL_H
