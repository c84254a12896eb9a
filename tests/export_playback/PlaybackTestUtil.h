// Shared pieces of the playback tests: a logged-in simulated device with a
// catalogue of recordings, a collector of the data callbacks and of the
// exceptions, and waits on the session's permanent states.
#ifndef PLAYBACK_TEST_UTIL_H
#define PLAYBACK_TEST_UTIL_H

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <fstream>
#include <iterator>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "Brevant.h"
#include "DevSimPlayback.h"
#include "LoginTestUtil.h"

namespace playbacktest {

using logintest::Bytes;
using logintest::Hex;
using logintest::LastError;

// The catalogue: two recordings on channel 1 (03:00:00, 3 s; 03:00:10, 1 s)
// and one on channel 2.
constexpr const char *kFirst = "ch01_20260102030000.ps";
constexpr const char *kSecond = "ch01_20260102030010.ps";
constexpr const char *kOther = "ch02_20260102030000.ps";

inline NET_VIG_TIME Time(DWORD hour, DWORD minute, DWORD second) { return {2026, 1, 2, hour, minute, second}; }

inline Bytes ReadFile(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// What the data callbacks delivered.
struct Collector {
    std::mutex lock;
    std::condition_variable cv;
    Bytes header;
    Bytes data;
    std::vector<DWORD> types;

    static void OnData(LONG, DWORD type, BYTE *buffer, DWORD length, void *user) {
        Collector *c = static_cast<Collector *>(user);
        std::lock_guard<std::mutex> guard(c->lock);
        c->types.push_back(type);
        if (type == 1) c->header.assign(buffer, buffer + length);
        if (type == 2) c->data.insert(c->data.end(), buffer, buffer + length);
        c->cv.notify_all();
    }
    bool WaitForData(size_t bytes, uint32_t timeoutMs) {
        std::unique_lock<std::mutex> guard(lock);
        return cv.wait_for(guard, std::chrono::milliseconds(timeoutMs), [&] { return data.size() >= bytes; });
    }
    bool WaitForType(DWORD type, uint32_t timeoutMs) {
        std::unique_lock<std::mutex> guard(lock);
        return cv.wait_for(guard, std::chrono::milliseconds(timeoutMs), [&] {
            for (DWORD t : types)
                if (t == type) return true;
            return false;
        });
    }
    size_t Count(DWORD type) {
        std::lock_guard<std::mutex> guard(lock);
        size_t n = 0;
        for (DWORD t : types) n += t == type ? 1 : 0;
        return n;
    }
};

// Exceptions posted to the application.
struct Exceptions {
    std::mutex lock;
    std::condition_variable cv;
    std::vector<std::pair<DWORD, LONG>> seen;  // type, handle

    static void OnException(DWORD type, LONG, LONG handle, void *user) {
        Exceptions *e = static_cast<Exceptions *>(user);
        std::lock_guard<std::mutex> guard(e->lock);
        e->seen.emplace_back(type, handle);
        e->cv.notify_all();
    }
    bool WaitFor(DWORD type, LONG handle, uint32_t timeoutMs) {
        std::unique_lock<std::mutex> guard(lock);
        return cv.wait_for(guard, std::chrono::milliseconds(timeoutMs), [&] {
            for (auto &s : seen)
                if (s.first == type && s.second == handle) return true;
            return false;
        });
    }
};

class PlaybackTest : public logintest::LoginTest {
protected:
    // A device of `version` with the catalogue, paced `speed` times faster than real time.
    // `infoByte56`: the device-information byte 56 (bit 1: names are sent length-prefixed).
    // `halted`: the device sends nothing after a start until the client's start
    // command (code 1), so that a callback set after the start sees everything.
    LONG LoginToPlaybackDevice(uint32_t version = 0x040028C1, uint32_t speed = 4, uint8_t infoByte56 = 0,
                               bool halted = false) {
        devsim::LoginConfig login;
        login.deviceVersion = version;
        login.content[62] = infoByte56;  // where the login reply carries byte 56
        StartDevice(login);
        devsim::PlaybackConfig config;
        config.speed = speed;
        config.startHalted = halted;
        m_playback = devsim::PlaybackDevice::Create(config);
        struct Row {
            const char *name;
            int32_t channel;
            uint32_t second;
            const char *file;
        };
        const Row rows[] = {{kFirst, 1, 0, "ceiling_512.ps"}, {kSecond, 1, 10, "floor_512.ps"},
                            {kOther, 2, 0, "wall_512_audio.ps"}};
        for (const Row &r : rows) {
            devsim::PlaybackRecording rec;
            rec.name = r.name;
            rec.channel = r.channel;
            rec.start = {2026, 1, 2, 3, 0, r.second};
            rec.file = std::string(VV_BINARY_DIR "/media/") + r.file;
            std::string error;
            EXPECT_TRUE(m_playback->AddRecording(rec, &error)) << error;
        }
        m_playback->Install(*m_sim);
        const LONG u = NET_VIG_Login_V30("127.0.0.1", Port(), "admin", "12345", nullptr);
        EXPECT_GE(u, 0) << LastError();
        return u;
    }
    void TearDown() override {
        if (m_playback) m_playback->Stop();
        logintest::LoginTest::TearDown();
    }

    // The recording's data (without its header) as the device keeps it.
    Bytes Data(const char *name) const {
        Bytes all = m_playback->RecordingBytes(name);
        return all.size() > 40 ? Bytes(all.begin() + 40, all.end()) : Bytes();
    }
    Bytes HeaderBytes() const {
        const auto h = m_playback->Header();
        return Bytes(h.begin(), h.end());
    }
    std::vector<devsim::PlaybackEvent> Sent(uint32_t command) const {
        std::vector<devsim::PlaybackEvent> out;
        for (const auto &e : m_playback->Events())
            if (e.command == command) out.push_back(e);
        return out;
    }
    // Waits until the position query gives `value` (a state the session keeps
    // once reached: the end of the playback), at most `timeoutMs`.
    static bool WaitForPosition(LONG handle, int value, uint32_t timeoutMs) {
        const auto giveUp = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
        while (NET_VIG_GetPlayBackPos(handle) != value) {
            if (std::chrono::steady_clock::now() > giveUp) return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return true;
    }

    std::shared_ptr<devsim::PlaybackDevice> m_playback;
};

}  // namespace playbacktest

#endif  // PLAYBACK_TEST_UTIL_H
