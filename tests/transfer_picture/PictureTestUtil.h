// Shared pieces of the picture tests: a simulated device with the picture
// sink and preview source, temporary picture files, the picture exceptions
// and a wait for a final state.
#ifndef PICTURE_TEST_UTIL_H
#define PICTURE_TEST_UTIL_H

#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <fstream>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "Brevant.h"
#include "DevSimPicture.h"
#include "LoginTestUtil.h"

namespace picturetest {

using Bytes = std::vector<uint8_t>;
using logintest::LastError;

// An upper limit and not an expected time: the waits return as soon as their condition holds, so a
// large value costs time only in a failing test.
constexpr uint32_t kGuardMs = 20000;

// The same length and seed give the same bytes, so a test can build its expected data again. The
// unsigned arithmetic wraps by rule, and bits 16 to 23 are used because the low bits of such a
// generator repeat after short cycles.
inline Bytes Pattern(size_t n, uint32_t seed) {
    Bytes b(n);
    uint32_t x = seed * 2654435761u + 7;
    for (size_t i = 0; i < n; ++i) {
        x = x * 1103515245u + 12345u;
        b[i] = (uint8_t)(x >> 16);
    }
    return b;
}

inline Bytes BE32(uint32_t v) { return {(uint8_t)(v >> 24), (uint8_t)(v >> 16), (uint8_t)(v >> 8), (uint8_t)v}; }

// A file with the given bytes, removed at the end of the scope.
class TempFile {
public:
    explicit TempFile(const Bytes &bytes) {
        static int counter = 0;
        // The process id separates test programs running at the same time, the counter the files
        // within one.
        m_path = "/tmp/vv_picture_" + std::to_string(getpid()) + "_" + std::to_string(counter++) + ".jpg";
        Append(bytes);
    }
    ~TempFile() { unlink(m_path.c_str()); }
    void Append(const Bytes &bytes) const {
        // Appending creates the file if it is missing, also for no bytes at all. The stream closes
        // on return, so a reader can see the new bytes from then on.
        std::ofstream out(m_path, std::ios::binary | std::ios::app);
        out.write(reinterpret_cast<const char *>(bytes.data()), (std::streamsize)bytes.size());
    }
    // Valid only while the object lives, after which the file is gone as well.
    char *Path() { return &m_path[0]; }

private:
    std::string m_path;
};

// Waits until `done` holds (a final state that stays), within a generous guard.
inline bool WaitUntil(const std::function<bool()> &done, uint32_t guardMs = kGuardMs) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(guardMs);
    while (!done()) {
        // The condition is tested before the clock, so one that already holds succeeds at once.
        if (std::chrono::steady_clock::now() > end) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

// The picture-preview exceptions (0x8019, 0x8020, 0x8021), in order.
class Exceptions {
public:
    // One shared record, because the callback is registered with a null user pointer and has to
    // find its object by itself.
    static Exceptions &Instance() {
        static Exceptions e;
        return e;
    }
    static void CALLBACK OnException(DWORD type, LONG, LONG handle, void *) {
        if (type != 0x8019 && type != 0x8020 && type != 0x8021) return;
        Exceptions &e = Instance();
        std::lock_guard<std::mutex> guard(e.m_lock);
        e.m_items.emplace_back(type, handle);
        e.m_changed.notify_all();
    }
    void Clear() {
        std::lock_guard<std::mutex> guard(m_lock);
        m_items.clear();
    }
    // Looks through what is already recorded and removes nothing, so an old entry of the type
    // satisfies it too; call Clear() between cases.
    bool WaitFor(DWORD type) {
        std::unique_lock<std::mutex> lock(m_lock);
        return m_changed.wait_for(lock, std::chrono::milliseconds(kGuardMs), [&] {
            for (const auto &e : m_items)
                if (e.first == type) return true;
            return false;
        });
    }
    std::vector<std::pair<DWORD, LONG>> Items() {
        std::lock_guard<std::mutex> guard(m_lock);
        return m_items;
    }

private:
    std::mutex m_lock;
    std::condition_variable m_changed;
    std::vector<std::pair<DWORD, LONG>> m_items;
};

class PictureTest : public logintest::LoginTest {
protected:
    void SetUp() override {
        logintest::LoginTest::SetUp();
        Exceptions::Instance().Clear();
        ASSERT_TRUE(NET_VIG_SetExceptionCallBack_V30(0, nullptr, &Exceptions::OnException, nullptr));
    }
    void TearDown() override {
        // The device ends first, while the base fixture is still in place.
        EndDevice();
        logintest::LoginTest::TearDown();
    }
    // A device of `version` with the picture handlers; the user id.
    LONG StartPictureDevice(const devsim::PictureSinkConfig &sink, const devsim::PicturePreviewConfig &preview,
                            uint32_t version = 0x0300209C) {
        devsim::LoginConfig login;
        login.deviceVersion = version;
        StartDevice(login);
        m_sink = devsim::PictureSink::Create(sink);
        // The handlers are installed before the login, so they are ready for the first request
        // that the returned user makes.
        m_sink->Install(*m_sim);
        m_preview = devsim::PicturePreviewSource::Create(preview);
        m_preview->Install(*m_sim);
        m_user = LoginAdmin();
        return m_user;
    }
    void EndDevice() {
        // The logout comes before the stop, while the device can still answer it. Setting the id
        // to -1 lets a test call this itself and the tear-down call it again.
        if (m_user >= 0) NET_VIG_Logout_V30(m_user);
        m_user = -1;
        if (m_sim) m_sim->Stop();
    }

    std::shared_ptr<devsim::PictureSink> m_sink;
    std::shared_ptr<devsim::PicturePreviewSource> m_preview;
    LONG m_user = -1;
};

}  // namespace picturetest

#endif  // PICTURE_TEST_UTIL_H
