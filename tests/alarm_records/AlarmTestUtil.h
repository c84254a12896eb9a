// A dispatcher with a captured message callback: each delivery is recorded
// (command, user id, a copy of the bytes) and checked while the buffer is
// alive against the pointer checks of the fixture being run.
#ifndef ALARM_TEST_UTIL_H
#define ALARM_TEST_UTIL_H

#include <gtest/gtest.h>
#include <string.h>

#include <string>
#include <vector>

#include "alarm/AlarmFixtures.h"
#include "base/globalcontrol/GlobalCtrl.h"
#include "module/alarm/AlarmDispatch.h"
#include "module/messcallback/MsgCallBack.h"

namespace alarmtest {

struct Delivery {
    uint32_t command;
    int32_t userId;
    std::vector<uint8_t> bytes;
    std::vector<std::string> pointerFaults;  // pointer checks that failed
};

inline std::vector<Delivery> g_deliveries;
// Null means no checks. The list belongs to the fixture being run, so whoever sets it must reset
// it before that fixture goes.
inline const std::vector<alarmfix::PointerCheck> *g_pointerChecks = nullptr;

// Pointer faults are collected as text instead of being reported here, so that ExpectRecord can
// report them with the rest of the record.
inline BOOL CaptureMessage(LONG command, LONG userId, char *buffer, DWORD length) {
    Delivery d{(uint32_t)command, (int32_t)userId, std::vector<uint8_t>(buffer, buffer + length), {}};
    if (g_pointerChecks) {
        for (const alarmfix::PointerCheck &c : *g_pointerChecks) {
            const std::string where = "pointer at " + std::to_string(c.at);
            // The whole pointer has to fit: at offset 252 of a 256-byte record an 8-byte pointer
            // would end at 260.
            if (c.at + sizeof(void *) > length) {
                d.pointerFaults.push_back(where + " outside the record");
                continue;
            }
            const uint8_t *p;
            // Copied with memcpy because an offset in the record need not be aligned for a
            // pointer.
            memcpy(&p, buffer + c.at, sizeof(p));
            if (c.target == alarmfix::kNull) {
                if (p) d.pointerFaults.push_back(where + " not null");
            } else if (c.target == alarmfix::kOutside) {
                // The address of such a list is not known in advance, so its content is compared
                // instead.
                const std::vector<uint8_t> want = alarmfix::Decode(c.outsideHex);
                if (!p || memcmp(p, want.data(), want.size()) != 0)
                    d.pointerFaults.push_back(where + " does not address the expected list");
            } else if (p != reinterpret_cast<uint8_t *>(buffer) + c.target) {
                d.pointerFaults.push_back(where + " does not address offset " + std::to_string(c.target));
            }
        }
    }
    g_deliveries.push_back(std::move(d));
    return TRUE;
}

inline SdkErrorCode LastError() {
    SdkErrorCode code = -1;
    GetGlobalCtrl()->GetLastError(&code);
    return code;
}

inline void SetLastError(SdkErrorCode code) { GetGlobalCtrl()->SetLastError(code); }

class AlarmTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(GetGlobalCtrl()->Init(), 0);
        ASSERT_NE(GetMsgCallBackInstance(), nullptr);
        GetMsgCallBackInstance()->SetMessCallBackEx(CaptureMessage);
        g_deliveries.clear();
        g_pointerChecks = nullptr;
    }
    void TearDown() override {
        // The loop that follows undoes each Init still counted, including any a test added, so the
        // next test starts from a count of 0.
        g_pointerChecks = nullptr;
        while (GetGlobalCtrl()->GetInitCount() > 0) GetGlobalCtrl()->Fini();
    }
    // The encoded bytes end with this call, so whatever a dispatcher needs for a later message,
    // such as the data of a clip chunk, it must have copied by then.
    static void Send(CAlarmDispatcher &d, const alarmfix::Message &m) {
        const std::vector<uint8_t> bytes = alarmfix::Encode(m);
        d.ProcessAlarmMessage(bytes.data(), bytes.size());
    }
    static void Send(CAlarmDispatcher &d, const std::vector<uint8_t> &bytes) {
        d.ProcessAlarmMessage(bytes.data(), bytes.size());
    }
};

// Compares a delivered record with the fixture's expected bytes; the pointer
// fields are left out (checked in the callback).
inline void ExpectRecord(const alarmfix::Fixture &f, const Delivery &d) {
    EXPECT_EQ(d.command, f.command);
    // Ends the function on a wrong length, since the loops below index d.bytes up to f.length.
    ASSERT_EQ(d.bytes.size(), f.length);
    std::vector<uint8_t> want(f.length, 0);
    alarmfix::PutAll(want, f.api);
    // An exact fixture compares all its bytes outside the pointers; otherwise only the bytes
    // listed in f.api count.
    std::vector<bool> compared(f.length, f.exact);
    if (!f.exact)
        for (const alarmfix::Bytes &b : f.api) {
            // Each repetition is marked: 2 bytes at 4 with repeat 3 and stride 8 mark 4-5, 12-13
            // and 20-21.
            const size_t n = alarmfix::Decode(b.hex).size();
            for (uint32_t r = 0; r < b.repeat; ++r)
                for (size_t i = 0; i < n; ++i)
                    if (b.at + r * b.stride + i < f.length) compared[b.at + r * b.stride + i] = true;
        }
    // Has to follow the marking above, which could otherwise switch pointer bytes back on; their
    // values depend on where the buffer lies.
    for (const alarmfix::PointerCheck &c : f.pointers)
        for (size_t i = 0; i < sizeof(void *) && c.at + i < f.length; ++i) compared[c.at + i] = false;
    for (size_t i = 0; i < f.length; ++i) {
        if (compared[i] && d.bytes[i] != want[i]) {
            ADD_FAILURE() << "byte " << i << ": got " << (int)d.bytes[i] << ", want " << (int)want[i];
            return;
        }
    }
    for (const std::string &fault : d.pointerFaults) ADD_FAILURE() << fault;
}

}  // namespace alarmtest

#endif  // ALARM_TEST_UTIL_H
