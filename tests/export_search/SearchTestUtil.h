// Shared pieces of the search export tests: a logged-in simulated device with
// search responders, literal record builders and a find-next loop that waits
// for the device (each find-next waits on the search's own signals; the loop
// only bounds the whole walk).
#ifndef SEARCH_TEST_UTIL_H
#define SEARCH_TEST_UTIL_H

#include <gtest/gtest.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>

#include <chrono>
#include <functional>
#include <string>
#include <vector>

#include "Brevant.h"
#include "DevSimSearch.h"
#include "LoginTestUtil.h"
#include "base/common/TimeScale.h"

namespace searchtest {

using logintest::Bytes;
using logintest::Hex;
using logintest::LastError;

inline void Put(Bytes &b, size_t offset, const std::string &hex) {
    const Bytes v = Hex(hex);
    ASSERT_LE(offset + v.size(), b.size());
    memcpy(b.data() + offset, v.data(), v.size());
}
inline void PutText(Bytes &b, size_t offset, const std::string &text) {
    memcpy(b.data() + offset, text.data(), text.size());
}
template <typename Record>
Bytes BytesOf(const Record &r) {
    const uint8_t *p = reinterpret_cast<const uint8_t *>(&r);
    return Bytes(p, p + sizeof r);
}
// Six host-order u32 of a date-time record, as bytes.
inline Bytes TimeBytes(uint32_t y, uint32_t mo, uint32_t d, uint32_t h, uint32_t mi, uint32_t s) {
    const uint32_t v[6] = {y, mo, d, h, mi, s};
    const uint8_t *p = reinterpret_cast<const uint8_t *>(v);
    return Bytes(p, p + sizeof v);
}
inline void PutBytes(Bytes &b, size_t offset, const Bytes &v) { memcpy(b.data() + offset, v.data(), v.size()); }
inline void PutU32(Bytes &b, size_t offset, uint32_t v) { memcpy(b.data() + offset, &v, 4); }
inline void PutU16(Bytes &b, size_t offset, uint16_t v) { memcpy(b.data() + offset, &v, 2); }

// The times of the tests are local times of a fixed zone (UTC+8, no daylight saving).
inline void PinTimeZone() {
    setenv("TZ", "CST-8", 1);
    tzset();
}

class SearchTest : public logintest::LoginTest {
protected:
    void SetUp() override {
        PinTimeZone();
        logintest::LoginTest::SetUp();
    }
    void TearDown() override {
        SetLongPeriodDivisorForTest(1);
        logintest::LoginTest::TearDown();
    }

    LONG Login(uint32_t version = 0x0300209C) {
        devsim::LoginConfig config;
        config.deviceVersion = version;
        StartDevice(config);
        const LONG u = NET_VIG_Login_V30("127.0.0.1", Port(), "admin", "12345", nullptr);
        EXPECT_GE(u, 0) << "login error " << LastError();
        return u;
    }
    std::shared_ptr<devsim::SearchResponder> Answer(uint32_t command, devsim::SearchScript script) {
        return devsim::InstallSearch(*m_sim, command, std::move(script));
    }
    // The content of the last request of `command`.
    Bytes SentContent(uint32_t command) const {
        Bytes out;
        for (const devsim::Request &r : Requests())
            if (r.command == command) out = r.content;
        return out;
    }

    // Calls `next` until it returns something other than "still searching";
    // every record it returns (status 1000) goes to `records`. Gives the final status.
    template <typename Record>
    LONG Walk(const std::function<LONG(Record *)> &next, std::vector<Record> *records, size_t limit = 5000) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        for (;;) {
            Record r;
            memset(&r, 0xEE, sizeof r);
            const LONG status = next(&r);
            if (status == NET_VIG_FILE_SUCCESS) {
                if (records->size() < limit) records->push_back(r);
                continue;
            }
            if (status != NET_VIG_ISFINDING || std::chrono::steady_clock::now() > deadline) return status;
        }
    }
};

}  // namespace searchtest

#endif  // SEARCH_TEST_UTIL_H
