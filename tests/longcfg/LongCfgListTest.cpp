// Long-configuration record streams: the stream-information list and the
// vehicle GPS records against the simulated device, through the exports -
// records converted for the application, the final statuses and events,
// GetNext over the 1 MiB result ring (empty, full, complete, failed),
// malformed packets, a device that never sends its final status, push-mode
// starts and the device-opened link - plus the ring and the packet reader.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <string.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <vector>

#include "Brevant.h"
#include "DevSimLongCfg.h"
#include "LoginTestUtil.h"
#include "common/LongPeriodScale.h"
#include "base/usercontrol/UserCtrl.h"
#include "module/longcfg/LongCfgEngine.h"
#include "module/longcfg/LongCfgPacket.h"
#include "module/longcfg/LongCfgRing.h"

namespace {

using Bytes = std::vector<uint8_t>;
using devsim::LongCfgConfig;
using devsim::LongCfgRecordPacket;
using logintest::LastError;

// Upper bound of the waits in milliseconds. A wait returns as soon as its condition holds, so a
// passing test does not spend this time.
constexpr uint32_t kGuardMs = 20000;

void PutBE32(uint8_t *p, uint32_t v) {
    p[0] = (uint8_t)(v >> 24);
    p[1] = (uint8_t)(v >> 16);
    p[2] = (uint8_t)(v >> 8);
    p[3] = (uint8_t)v;
}
// Reads a word in host order; memcpy is used because the position in the byte buffer need not be
// aligned for a 32-bit access.
uint32_t HostWord(const uint8_t *p) {
    uint32_t v;
    memcpy(&v, p, 4);
    return v;
}

// ---- the ring and the packet reader ------------------------------------------------------

TEST(LongCfgRing, QueuesInOrderWrapsAndRefusesWhenFull) {
    CLongCfgRing ring;
    uint8_t record[72] = {};
    EXPECT_FALSE(ring.Write(record, 72)) << "no buffer yet";
    EXPECT_FALSE(ring.Read(record, 72));
    ASSERT_TRUE(ring.Allocate());
    EXPECT_FALSE(ring.Read(record, 72)) << "empty";
    // One byte always stays free: (0x100000 - 1) / 72 = 14563 records fit.
    uint32_t written = 0;
    for (;;) {
        memset(record, 0, sizeof(record));
        PutBE32(record, written);
        if (!ring.Write(record, 72)) break;
        ++written;
        // Ends the loop if the ring never refuses a write; the limit lies well above the 14563
        // records that fit.
        ASSERT_LE(written, 20000u);
    }
    EXPECT_EQ(written, 14563u);
    EXPECT_EQ(ring.Queued(), 14563u * 72);
    // Reading one makes room for one more, which wraps past the end.
    uint8_t out[72];
    // The 14563 records take 1048536 bytes and leave 39 usable ones. Reading one raises that to
    // 111, enough for a single 72-byte record: its first 40 bytes go to the end of the buffer and
    // 32 to the start. The write after it finds 39 bytes again and is refused.
    ASSERT_TRUE(ring.Read(out, 72));
    EXPECT_EQ(out[3], 0);
    PutBE32(record, written);
    EXPECT_TRUE(ring.Write(record, 72));
    EXPECT_FALSE(ring.Write(record, 72));
    // Record 0 was read above, so the numbers run from 1 to the wrapped record, which carries
    // 14563, the value written still has.
    for (uint32_t i = 1; i <= written; ++i) {
        ASSERT_TRUE(ring.Read(out, 72)) << i;
        ASSERT_EQ((uint32_t)((out[0] << 24) | (out[1] << 16) | (out[2] << 8) | out[3]), i);
    }
    EXPECT_FALSE(ring.Read(out, 72)) << "empty again";
    // A read larger than what is queued takes nothing.
    EXPECT_TRUE(ring.Write(record, 72));
    uint8_t big[100];
    // The refused read must leave the 72 queued bytes in place, which the full read after it
    // shows. Reads are whole or nothing, so a record is never split.
    EXPECT_FALSE(ring.Read(big, 100));
    EXPECT_TRUE(ring.Read(out, 72));
}

TEST(LongCfgPacketReader, ChecksLengthWordAndRecordCount) {
    // Builds a packet of 8 + 4 * tail words + extra bytes. The length word is passed in and not
    // computed, so a case can make it disagree with the real size: 14 announced for 13 bytes, or 8
    // for 12. The 0xAB filler stands for record bytes, whose content the reader does not check.
    auto packet = [](uint32_t lengthWord, uint32_t status, std::vector<uint32_t> tail, size_t extra) {
        Bytes b(8 + 4 * tail.size() + extra, 0xAB);
        PutBE32(b.data(), lengthWord);
        PutBE32(b.data() + 4, status);
        for (size_t i = 0; i < tail.size(); ++i) PutBE32(b.data() + 8 + 4 * i, tail[i]);
        return b;
    };
    // The expected status and count matter only when ok is true; for a refused packet the fields
    // of the result are not looked at.
    struct Case {
        const char *name;
        Bytes bytes;
        bool ok;
        uint32_t status, count;
    };
    // A valid packet has a length word equal to its full size. The count word is needed for the
    // record status 1001 only: 8 bytes are complete with status 1000 but refused with 1001. The
    // count must fit the bytes that follow, so 3 records, 216 bytes, are refused when 144 are
    // present, and a count of 0xFFFFFFFF must not pass through an overflowing product.
    const std::vector<Case> cases = {
        {"two records", packet(12 + 144, 1001, {2}, 144), true, 1001, 2},
        {"no records", packet(12, 1001, {0}, 0), true, 1001, 0},
        {"final status", packet(8, 1000, {}, 0), true, 1000, 0},
        {"length word too long", packet(14, 1000, {}, 5), false, 0, 0},
        {"length word too short", packet(8, 1000, {}, 4), false, 0, 0},
        {"count over the records", packet(12 + 144, 1001, {3}, 144), false, 0, 0},
        {"count word missing", packet(8, 1001, {}, 0), false, 0, 0},
        {"huge count", packet(12 + 72, 1001, {0xFFFFFFFF}, 72), false, 0, 0},
        {"shorter than the status", Bytes({0, 0, 0, 4}), false, 0, 0},
    };
    for (const Case &c : cases) {
        LongCfgPacket p;
        EXPECT_EQ(LongCfgParsePacket(c.bytes.data(), (uint32_t)c.bytes.size(), 1001, 72, &p), c.ok) << c.name;
        if (!c.ok) continue;
        EXPECT_EQ(p.status, c.status) << c.name;
        EXPECT_EQ(p.count, c.count) << c.name;
        if (c.status == 1001) {
            // The records are not copied: the pointer leads into the caller's packet, behind the
            // 12 bytes of length, status and count, so the packet must outlive the parsed result.
            EXPECT_EQ(p.records, c.bytes.data() + 12) << c.name;
        }
    }
    LongCfgPacket p;
    EXPECT_FALSE(LongCfgParsePacket(nullptr, 0, 1001, 72, &p));
}

// ---- records -------------------------------------------------------------------------------

// A stream-information record as the device sends it: size 72, a 32-byte
// identifier, a 32-bit value at 36; the bytes after 40 are not part of it.
Bytes DeviceStreamInfo(const char *id, uint32_t value) {
    Bytes r(72, 0x5A);
    PutBE32(r.data(), 72);
    memset(r.data() + 4, 0, 32);
    memcpy(r.data() + 4, id, strlen(id));
    PutBE32(r.data() + 36, value);
    return r;
}
// What the application gets: host-order size and value, the identifier, zeros after.
Bytes AppStreamInfo(const char *id, uint32_t value) {
    Bytes r(72, 0);
    const uint32_t size = 72;
    memcpy(r.data(), &size, 4);
    memcpy(r.data() + 4, id, strlen(id));
    memcpy(r.data() + 36, &value, 4);
    return r;
}

// A GPS record of the device: 4 bytes as they are, two 16-bit and four
// 32-bit values, 8 bytes, the date-time (six words), 12 bytes.
Bytes DeviceGps(uint32_t n) {
    Bytes r(68, 0);
    memcpy(r.data(), "GPS1", 4);
    r[4] = 0x01; r[5] = (uint8_t)n;
    r[6] = 0x03; r[7] = 0x04;
    for (int i = 0; i < 4; ++i) PutBE32(r.data() + 8 + 4 * i, 0x10000000u * (i + 1) + n);
    memcpy(r.data() + 24, "lat-lon!", 8);
    const uint32_t when[6] = {2026, 12, 17, 14, 30, n};
    for (int i = 0; i < 6; ++i) PutBE32(r.data() + 32 + 4 * i, when[i]);
    memcpy(r.data() + 56, "plate-AB1234", 12);
    return r;
}
// The same record after conversion, built from host values instead of by swapping the device's
// bytes. For n = 2 the device's 01 02 at offset 4 becomes the host value 0x0102, while the three
// byte fields are the same in both.
Bytes AppGps(uint32_t n) {
    Bytes r(68, 0);
    memcpy(r.data(), "GPS1", 4);
    const uint16_t a = (uint16_t)(0x0100 | n), b = 0x0304;
    memcpy(r.data() + 4, &a, 2);
    memcpy(r.data() + 6, &b, 2);
    for (int i = 0; i < 4; ++i) {
        const uint32_t v = 0x10000000u * (i + 1) + n;
        memcpy(r.data() + 8 + 4 * i, &v, 4);
    }
    memcpy(r.data() + 24, "lat-lon!", 8);
    const uint32_t when[6] = {2026, 12, 17, 14, 30, n};
    memcpy(r.data() + 32, when, 24);
    memcpy(r.data() + 56, "plate-AB1234", 12);
    return r;
}

// What a remote-configuration or GPS callback received, in order.
struct Delivery {
    int64_t handle;  // -1 for the remote-configuration callback
    uint32_t type;
    uint64_t value;  // the buffer argument itself for statuses and events
    Bytes record;
};
// Collects deliveries for the test thread while callbacks run on other threads; the mutex guards
// calls. The log is handed over as the raw user pointer, so it has to outlive the session that
// reports to it.
struct CallLog {
    std::mutex lock;
    std::condition_variable changed;
    std::vector<Delivery> calls;

    void Add(Delivery d) {
        std::lock_guard<std::mutex> guard(lock);
        calls.push_back(std::move(d));
        changed.notify_all();
    }
    // For type 2 the buffer points to length bytes, copied here so that the log does not depend on
    // the buffer after the callback. For other types the pointer value is itself the status or
    // event number and must not be dereferenced; the record is then only sized, which keeps the
    // reported length for the test to check.
    static void CALLBACK OnRemote(DWORD type, void *buffer, DWORD length, void *user) {
        Delivery d{-1, type, 0, {}};
        if (type == 2) d.record.assign((uint8_t *)buffer, (uint8_t *)buffer + length);
        else d.value = (uint64_t)(uintptr_t)buffer, d.record.resize(length);
        static_cast<CallLog *>(user)->Add(d);
    }
    // A GPS event comes without a buffer. Its length argument is kept in value and the record
    // stays empty, so an empty record marks an event here.
    static void CALLBACK OnGps(LONG handle, DWORD type, void *buffer, DWORD length, void *user) {
        Delivery d{handle, type, 0, {}};
        if (buffer) d.record.assign((uint8_t *)buffer, (uint8_t *)buffer + length);
        else d.value = length;
        static_cast<CallLog *>(user)->Add(d);
    }
    bool WaitFor(size_t count) {
        std::unique_lock<std::mutex> l(lock);
        // The predicate is checked before sleeping, so calls made before the wait began count too.
        // More calls than asked for also satisfy it; tests that need an exact number compare the
        // size after stopping the session.
        return changed.wait_for(l, std::chrono::milliseconds(kGuardMs), [&] { return calls.size() >= count; });
    }
    // Returns a copy made under the lock, so a test can go through it while callbacks may still
    // add entries.
    std::vector<Delivery> Calls() {
        std::lock_guard<std::mutex> guard(lock);
        return calls;
    }
};

class LongCfgListTest : public logintest::LoginTest {
protected:
    // Starts a new simulated device with its own list of runs, so run 0 is the first start after
    // this call. The handlers are installed before the login, and a failed login is reported here
    // but its negative id still goes back to the caller.
    LONG StartListDevice(const LongCfgConfig &config) {
        StartDevice(devsim::LoginConfig());
        m_device = devsim::LongCfgDevice::Create(config);
        m_device->Install(*m_sim, {devsim::kCmdStreamInfoList, devsim::kCmdVehicleGps, 0x116202, 0x116015});
        const LONG u = NET_VIG_Login_V30("127.0.0.1", Port(), "admin", "12345", nullptr);
        EXPECT_GE(u, 0) << LastError();
        return u;
    }
    // GetNext until it reports something other than 1001.
    LONG NextNotWaiting(LONG h, Bytes *record) {
        record->assign(72, 0);
        for (int i = 0; i < 2000; ++i) {
            const LONG s = NET_VIG_RemoteConfigGetNext(h, record->data(), 72);
            if (s != 1001) return s;
        }
        return 1001;
    }
    std::shared_ptr<devsim::LongCfgDevice> m_device;
};

TEST_F(LongCfgListTest, StreamInformationListReachesTheCallbackRecordByRecord) {
    LongCfgConfig config;
    // The record after the final status 1000 is the point of this list: the application must see
    // three records and one status, not a fifth call.
    config.packets = {LongCfgRecordPacket(1001, {DeviceStreamInfo("front-door", 1), DeviceStreamInfo("yard", 2)}),
                      LongCfgRecordPacket(1001, {DeviceStreamInfo("garage", 0x01020304)}),
                      LongCfgRecordPacket(1000, {}, false), LongCfgRecordPacket(1001, {DeviceStreamInfo("late", 9)})};
    const LONG u = StartListDevice(config);
    CallLog log;
    char ignored[8] = "ignored";
    const LONG h = NET_VIG_StartRemoteConfig(u, 6023, ignored, sizeof(ignored), &CallLog::OnRemote, &log);
    ASSERT_GE(h, 0) << LastError();
    EXPECT_EQ(LastError(), 0);
    ASSERT_TRUE(log.WaitFor(4));
    // Waits until the late packet has been sent as well. Without this the session could be stopped
    // before it went out, and the check for silence after the final status would prove nothing.
    ASSERT_TRUE(m_device->WaitForSent(0, 4, kGuardMs));
    EXPECT_TRUE(NET_VIG_StopRemoteConfig(h));
    const std::vector<Delivery> calls = log.Calls();
    ASSERT_EQ(calls.size(), 4u) << "nothing after the final status";
    EXPECT_EQ(calls[0].type, 2u);
    EXPECT_EQ(calls[0].record, AppStreamInfo("front-door", 1));
    EXPECT_EQ(calls[1].record, AppStreamInfo("yard", 2));
    EXPECT_EQ(calls[2].record, AppStreamInfo("garage", 0x01020304));
    EXPECT_EQ(calls[3].type, 0u);
    EXPECT_EQ(calls[3].value, 1000u);
    // For a status this is the length argument of the callback: the size of a 32-bit word.
    EXPECT_EQ(calls[3].record.size(), 4u);
    const std::vector<devsim::LongCfgRun> runs = m_device->Runs();
    EXPECT_EQ(runs[0].command, devsim::kCmdStreamInfoList);
    EXPECT_TRUE(runs[0].content.empty()) << "the list request has no content";
    EXPECT_TRUE(NET_VIG_Logout_V30(u));
}

// In these cases the records of the good packets arrive first and then one single failure status,
// 1002. A packet with a wrong count is dropped whole: its two readable records are not delivered,
// so that case still expects one record.
TEST_F(LongCfgListTest, ListEndsWithFailureOnBadPacketsSilenceOrClose) {
    struct Case {
        const char *name;
        std::vector<Bytes> packets;
        bool closeAfter;
        size_t records;
        uint32_t recvTimeOutMs;  // the library's receive time-out
    };
    Bytes counted = LongCfgRecordPacket(1001, {DeviceStreamInfo("one", 1), DeviceStreamInfo("two", 2)});
    PutBE32(counted.data() + 8, 3);  // three records counted, two present
    Bytes half = LongCfgRecordPacket(1001, {DeviceStreamInfo("b", 2)});
    // The length word was set for the whole packet, so the receiver goes on waiting for a second
    // half that never comes.
    half.resize(half.size() / 2);
    // One receive time-out (1000 ms scaled over the link's 5000 ms) ends a silent device.
    const std::vector<Case> cases = {
        {"count over the records", {LongCfgRecordPacket(1001, {DeviceStreamInfo("a", 1)}), counted}, false, 1, 1000},
        {"device failure status", {LongCfgRecordPacket(1002, {}, false)}, false, 0, 1000},
        {"never a final status", {LongCfgRecordPacket(1001, {DeviceStreamInfo("a", 1)})}, false, 1, 1000},
        {"device closes", {LongCfgRecordPacket(1001, {DeviceStreamInfo("a", 1)})}, true, 1, 1000},
        // Six time-outs would be allowed; the link's receive thread ends at the first.
        {"device stalls inside a packet", {LongCfgRecordPacket(1001, {DeviceStreamInfo("a", 1)}), half}, false, 1,
         5000},
    };
    const LongPeriodScale scale(10);  // the link's receive time-out of 5 s becomes 500 ms
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        LongCfgConfig config;
        config.packets = c.packets;
        config.closeAfter = c.closeAfter;
        const LONG u = StartListDevice(config);
        // The time-out belongs to the global control and not to this session, so it is set after
        // the login and put back to 5000 before the next device is started.
        GetGlobalCtrl()->SetRecvTimeOut(c.recvTimeOutMs);
        CallLog log;
        const LONG h = NET_VIG_StartRemoteConfig(u, 6023, nullptr, 0, &CallLog::OnRemote, &log);
        ASSERT_GE(h, 0) << LastError();
        ASSERT_TRUE(log.WaitFor(c.records + 1));
        // The status may arrive before the device has sent its last packet, so both are awaited
        // before the stop.
        ASSERT_TRUE(m_device->WaitForSent(0, c.packets.size(), kGuardMs));
        EXPECT_TRUE(NET_VIG_StopRemoteConfig(h));
        const std::vector<Delivery> calls = log.Calls();
        ASSERT_EQ(calls.size(), c.records + 1);
        for (size_t i = 0; i < c.records; ++i) EXPECT_EQ(calls[i].type, 2u);
        EXPECT_EQ(calls.back().type, 0u);
        EXPECT_EQ(calls.back().value, 1002u);
        EXPECT_TRUE(NET_VIG_Logout_V30(u));
        m_sim->Stop();
        GetGlobalCtrl()->SetRecvTimeOut(5000);
    }
}

// The stepped device sends a packet only on Step, which makes the empty ring at the start certain.
// GetNext and GetState use the same numbers differently: from GetNext 1000 means a record was
// returned, 1001 wait and 1002 the end; from GetState 0 means running, 1000 complete and 1002
// failed.
TEST_F(LongCfgListTest, GetNextReadsQueuedRecordsThenReportsTheEnd) {
    LongCfgConfig config;
    config.stepped = true;
    config.packets = {LongCfgRecordPacket(1001, {DeviceStreamInfo("a", 1), DeviceStreamInfo("b", 2),
                                                 DeviceStreamInfo("c", 3)}),
                      LongCfgRecordPacket(1000, {}, false)};
    const LONG u = StartListDevice(config);
    // Without a callback the records are kept in the ring for GetNext.
    const LONG h = NET_VIG_StartRemoteConfig(u, 6023, nullptr, 0, nullptr, nullptr);
    ASSERT_GE(h, 0) << LastError();
    // Nothing queued: 1001, and the device is asked for more.
    Bytes record(72, 0);
    EXPECT_EQ(NET_VIG_RemoteConfigGetNext(h, record.data(), 72), 1001);
    EXPECT_EQ(LastError(), 0);
    EXPECT_TRUE(m_device->WaitForWord(0, 0x2000, kGuardMs));
    m_device->Step();
    for (uint32_t i = 1; i <= 3; ++i) {
        EXPECT_EQ(NextNotWaiting(h, &record), 1000);
        EXPECT_EQ(record, AppStreamInfo(std::string(1, (char)('a' + i - 1)).c_str(), i));
    }
    LONG state = -1;
    EXPECT_TRUE(NET_VIG_RemoteConfigGetState(h, &state));
    // The three records have been read but no final status has come, so an empty ring alone must
    // not count as the end.
    EXPECT_EQ(state, 0);
    m_device->Step();
    // Complete: 1002 from now on, and the device is told.
    EXPECT_EQ(NextNotWaiting(h, &record), 1002);
    // The end is lasting: further calls give 1002 again and do not return to 1001.
    EXPECT_EQ(NET_VIG_RemoteConfigGetNext(h, record.data(), 72), 1002);
    EXPECT_EQ(NET_VIG_RemoteConfigGetNext(h, record.data(), 72), 1002);
    EXPECT_TRUE(m_device->WaitForWord(0, 0x2001, kGuardMs));
    EXPECT_TRUE(NET_VIG_RemoteConfigGetState(h, &state));
    EXPECT_EQ(state, 1000);
    EXPECT_TRUE(NET_VIG_CloseLongCfgHandle(h));
    EXPECT_TRUE(NET_VIG_Logout_V30(u));
}

// A failed link must not cost the application the records that arrived before it. GetNext hands
// out both queued records and only then turns to 1003, for a closed link and for one that runs
// into the time-out alike. GetState reports the same failure as 1002.
TEST_F(LongCfgListTest, GetNextAfterALinkFailureReportsTheQueuedRecordsThen1003) {
    for (bool closeAfter : {true, false}) {
        SCOPED_TRACE(closeAfter ? "device closes" : "device silent");
        LongCfgConfig config;
        config.closeAfter = closeAfter;
        config.packets = {LongCfgRecordPacket(1001, {DeviceStreamInfo("a", 1), DeviceStreamInfo("b", 2)})};
        const LONG u = StartListDevice(config);
        GetGlobalCtrl()->SetRecvTimeOut(1000);
        const LONG h = NET_VIG_StartRemoteConfig(u, 6023, nullptr, 0, nullptr, nullptr);
        ASSERT_GE(h, 0) << LastError();
        Bytes record;
        EXPECT_EQ(NextNotWaiting(h, &record), 1000);
        EXPECT_EQ(record, AppStreamInfo("a", 1));
        EXPECT_EQ(NextNotWaiting(h, &record), 1000);
        EXPECT_EQ(record, AppStreamInfo("b", 2));
        EXPECT_EQ(NextNotWaiting(h, &record), 1003);
        // The record already has its 72 bytes from NextNotWaiting, so the buffer is valid for this
        // direct call.
        EXPECT_EQ(NET_VIG_RemoteConfigGetNext(h, record.data(), 72), 1003);
        LONG state = -1;
        EXPECT_TRUE(NET_VIG_RemoteConfigGetState(h, &state));
        EXPECT_EQ(state, 1002);
        EXPECT_TRUE(NET_VIG_StopRemoteConfig(h));
        EXPECT_TRUE(NET_VIG_Logout_V30(u));
        m_sim->Stop();
        GetGlobalCtrl()->SetRecvTimeOut(5000);
    }
}

TEST_F(LongCfgListTest, AFullRingHoldsTheReceiverUntilTheApplicationReads) {
    // 16000 records of 72 bytes are more than the 1 MiB ring holds.
    constexpr uint32_t kPackets = 16, kPerPacket = 1000;
    LongCfgConfig config;
    for (uint32_t p = 0; p < kPackets; ++p) {
        std::vector<Bytes> records;
        // The value counts through the packets: record 5 of packet 2 carries 2005. The reading
        // loop below can therefore check that nothing was lost, doubled or reordered while the
        // receiver was held.
        for (uint32_t i = 0; i < kPerPacket; ++i) records.push_back(DeviceStreamInfo("cam", p * kPerPacket + i));
        config.packets.push_back(LongCfgRecordPacket(1001, records));
    }
    config.packets.push_back(LongCfgRecordPacket(1000, {}, false));
    const LONG u = StartListDevice(config);
    const LONG h = NET_VIG_StartRemoteConfig(u, 6023, nullptr, 0, nullptr, nullptr);
    ASSERT_GE(h, 0) << LastError();
    // Nothing may be read before the ring has filled up, because a quick reader could keep it from
    // ever being full. At 14563 records the receiver is held inside the fifteenth packet, with 563
    // of its 1000 records queued.
    ASSERT_TRUE(GetLongCfgEngine()->WaitForFullRingForTest(h, kGuardMs));
    Bytes record;
    for (uint32_t i = 0; i < kPackets * kPerPacket; ++i) {
        ASSERT_EQ(NextNotWaiting(h, &record), 1000) << i;
        ASSERT_EQ(HostWord(record.data() + 36), i);
    }
    EXPECT_EQ(NextNotWaiting(h, &record), 1002);
    EXPECT_TRUE(NET_VIG_StopRemoteConfig(h));
    EXPECT_TRUE(NET_VIG_Logout_V30(u));
}

// Nobody reads here, so the receiver is held at the full ring when the stop comes. The stop has to
// release it and end the session; otherwise it would wait for room that never appears. A final
// status is not needed in the list.
TEST_F(LongCfgListTest, StopWhileTheRingIsFullDoesNotHang) {
    LongCfgConfig config;
    std::vector<Bytes> records(1000, DeviceStreamInfo("cam", 7));
    for (int p = 0; p < 16; ++p) config.packets.push_back(LongCfgRecordPacket(1001, records));
    const LONG u = StartListDevice(config);
    const LONG h = NET_VIG_StartRemoteConfig(u, 6023, nullptr, 0, nullptr, nullptr);
    ASSERT_GE(h, 0) << LastError();
    ASSERT_TRUE(GetLongCfgEngine()->WaitForFullRingForTest(h, kGuardMs));
    EXPECT_TRUE(NET_VIG_StopRemoteConfig(h));
    EXPECT_EQ(CLongCfgEngine::GetSessionCount(), 0);
    EXPECT_TRUE(NET_VIG_Logout_V30(u));
}

// ---- vehicle GPS ---------------------------------------------------------------------------

Bytes GpsCondition(uint32_t mode, const uint32_t start[6], const uint32_t stop[6]) {
    Bytes c(132, 0);
    memcpy(c.data(), &mode, 4);
    memcpy(c.data() + 4, start, 24);
    if (stop) memcpy(c.data() + 28, stop, 24);
    for (size_t i = 56; i < 132; ++i) c[i] = (uint8_t)i;
    const uint32_t word52 = 0x0A0B0C0D;
    if (mode == 0) memcpy(c.data() + 52, &word52, 4);
    return c;
}

TEST_F(LongCfgListTest, VehicleGpsRecordsAndEventsReachTheGpsCallback) {
    LongCfgConfig config;
    // Status 20 carries records, 25 is reported as event type 0 and 70 ends the stream as type 2.
    // The record behind 70 must not arrive, so five deliveries are expected from five packets: two
    // records from the first and none from the last.
    config.packets = {LongCfgRecordPacket(20, {DeviceGps(1), DeviceGps(2)}), LongCfgRecordPacket(25, {}, false),
                      LongCfgRecordPacket(20, {DeviceGps(3)}), LongCfgRecordPacket(70, {}, false),
                      LongCfgRecordPacket(20, {DeviceGps(4)})};
    const LONG u = StartListDevice(config);
    const uint32_t start[6] = {2026, 12, 1, 0, 0, 0}, stop[6] = {2026, 12, 17, 23, 59, 59};
    const Bytes condition = GpsCondition(0, start, stop);
    // The copy is compared after the call, since the condition must be converted for sending in a
    // buffer of the library's own and not in the caller's memory.
    const Bytes before = condition;
    CallLog log;
    const LONG h = NET_VIG_GetVehicleGpsInfo(u, condition.data(), &CallLog::OnGps, &log);
    ASSERT_GE(h, 0) << LastError();
    EXPECT_EQ(LastError(), 0);
    ASSERT_TRUE(log.WaitFor(5));
    // As for the stream list, the last packet has to be on its way before the stop, or the missing
    // fourth record would mean nothing.
    ASSERT_TRUE(m_device->WaitForSent(0, 5, kGuardMs));
    EXPECT_TRUE(NET_VIG_StopRemoteConfig(h));
    EXPECT_EQ(condition, before);
    const std::vector<Delivery> calls = log.Calls();
    ASSERT_EQ(calls.size(), 5u);
    for (const Delivery &d : calls) EXPECT_EQ(d.handle, h);
    EXPECT_EQ(calls[0].type, 1u);
    EXPECT_EQ(calls[0].record, AppGps(1));
    EXPECT_EQ(calls[1].record, AppGps(2));
    EXPECT_EQ(calls[2].type, 0u);
    EXPECT_TRUE(calls[2].record.empty());
    EXPECT_EQ(calls[3].record, AppGps(3));
    EXPECT_EQ(calls[4].type, 2u);
    EXPECT_TRUE(calls[4].record.empty());
    // The request: every word big-endian, the tail as it was.
    const Bytes content = m_device->Runs()[0].content;
    ASSERT_EQ(content.size(), 132u);
    // Built word by word from the host values. The swapped part ends at 56; the bytes after it
    // keep their order.
    Bytes expected(132, 0);
    PutBE32(expected.data(), 0);
    for (int i = 0; i < 6; ++i) PutBE32(expected.data() + 4 + 4 * i, start[i]);
    for (int i = 0; i < 6; ++i) PutBE32(expected.data() + 28 + 4 * i, stop[i]);
    PutBE32(expected.data() + 52, 0x0A0B0C0D);
    for (size_t i = 56; i < 132; ++i) expected[i] = (uint8_t)i;
    EXPECT_EQ(content, expected);
    EXPECT_TRUE(NET_VIG_Logout_V30(u));
}

// The same GPS stream through the general start is reported in the other callback's form: records
// come as type 2, and type 0 carries 0 for status 25, 2 for the end and 3 for a failure.
TEST_F(LongCfgListTest, VehicleGpsThroughStartRemoteConfigAndItsFailures) {
    struct Case {
        const char *name;
        std::vector<Bytes> packets;
        std::vector<std::pair<uint32_t, uint64_t>> expected;  // (type, status or event), records as type 2
    };
    Bytes badLength = LongCfgRecordPacket(20, {DeviceGps(1)});
    // The count word at offset 8 now promises more than the packet holds, so not even the one
    // record present is delivered.
    PutBE32(badLength.data() + 8, 2);  // two counted, one present
    const std::vector<Case> cases = {
        {"records then the end", {LongCfgRecordPacket(20, {DeviceGps(5)}), LongCfgRecordPacket(70, {}, false)},
         {{2, 0}, {0, 2}}},
        {"count over the records", {LongCfgRecordPacket(25, {}, false), badLength}, {{0, 0}, {0, 3}}},
        {"never a final status", {LongCfgRecordPacket(20, {DeviceGps(5)})}, {{2, 0}, {0, 3}}},
    };
    const uint32_t when[6] = {2026, 2, 28, 12, 0, 0};
    Bytes condition = GpsCondition(1, when, nullptr);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        LongCfgConfig config;
        config.packets = c.packets;
        const LONG u = StartListDevice(config);
        GetGlobalCtrl()->SetRecvTimeOut(1000);
        CallLog log;
        const LONG h = NET_VIG_StartRemoteConfig(u, 8016, condition.data(), 132, &CallLog::OnRemote, &log);
        ASSERT_GE(h, 0) << LastError();
        ASSERT_TRUE(log.WaitFor(c.expected.size()));
        ASSERT_TRUE(m_device->WaitForSent(0, c.packets.size(), kGuardMs));
        EXPECT_TRUE(NET_VIG_StopRemoteConfig(h));
        const std::vector<Delivery> calls = log.Calls();
        ASSERT_EQ(calls.size(), c.expected.size());
        for (size_t i = 0; i < calls.size(); ++i) {
            EXPECT_EQ(calls[i].type, c.expected[i].first) << i;
            if (calls[i].type == 2) {
                EXPECT_EQ(calls[i].record, AppGps(5));
            } else {
                EXPECT_EQ(calls[i].value, c.expected[i].second) << i;
            }
        }
        // Mode 1: the mode and the time big-endian, the rest as it was.
        const Bytes content = m_device->Runs()[0].content;
        ASSERT_EQ(content.size(), 132u);
        EXPECT_EQ(content[3], 1);
        // The year starts at offset 4 and its big-endian low byte is at 7; a word sent in
        // little-endian order would have 0xEA at 4.
        EXPECT_EQ(content[7], 0xEA);  // 2026 = 0x7EA
        EXPECT_EQ(0, memcmp(content.data() + 28, condition.data() + 28, 104));
        EXPECT_TRUE(NET_VIG_Logout_V30(u));
        m_sim->Stop();
        GetGlobalCtrl()->SetRecvTimeOut(5000);
    }
}

TEST_F(LongCfgListTest, VehicleGpsWithoutACallbackDeliversNothing) {
    LongCfgConfig config;
    config.packets = {LongCfgRecordPacket(20, {DeviceGps(1)}), LongCfgRecordPacket(70, {}, false)};
    const LONG u = StartListDevice(config);
    const uint32_t when[6] = {2026, 2, 28, 12, 0, 0};
    Bytes condition = GpsCondition(1, when, nullptr);
    const LONG h = NET_VIG_StartRemoteConfig(u, 8016, condition.data(), 132, nullptr, nullptr);
    ASSERT_GE(h, 0) << LastError();
    // Without a callback there is no delivery to wait for, so the test follows the device's side
    // instead. The state remains 0 although the end status was sent, and the link is closed after
    // the stop.
    ASSERT_TRUE(m_device->WaitForSent(0, 2, kGuardMs));
    LONG state = -1;
    EXPECT_TRUE(NET_VIG_RemoteConfigGetState(h, &state));
    EXPECT_EQ(state, 0);
    EXPECT_TRUE(NET_VIG_StopRemoteConfig(h));
    EXPECT_TRUE(m_device->WaitForClientClose(0, kGuardMs));
    EXPECT_TRUE(NET_VIG_Logout_V30(u));
}

// ---- requests of the start by command, and bad input ---------------------------------------

TEST_F(LongCfgListTest, StartRemoteConfigSendsEachCommandsRequest) {
    LongCfgConfig config;
    config.packets = {LongCfgRecordPacket(500, {}, false)};
    const LONG u = StartListDevice(config);
    // Access camera: W0 the word at A40 big-endian, W4 size 72, W8 the text at A4, W40 the byte at A36.
    uint8_t camera[68];
    // The fill shows up in the request if bytes outside the used fields are copied. The text is
    // followed by a zero and then by 0xEE up to offset 36, so the expected zeros after "cam-north"
    // also prove that copying stops at the terminator.
    memset(camera, 0xEE, sizeof(camera));
    memcpy(camera + 4, "cam-north\0", 10);
    camera[36] = 7;
    const uint32_t a40 = 0x01020304;
    memcpy(camera + 40, &a40, 4);
    CallLog log;
    LONG h = NET_VIG_StartRemoteConfig(u, 6202, camera, 68, &CallLog::OnRemote, &log);
    ASSERT_GE(h, 0) << LastError();
    ASSERT_TRUE(log.WaitFor(1));
    EXPECT_TRUE(NET_VIG_StopRemoteConfig(h));
    Bytes expected(72, 0);
    PutBE32(expected.data(), a40);
    PutBE32(expected.data() + 4, 72);
    memcpy(expected.data() + 8, "cam-north", 9);
    expected[40] = 7;
    EXPECT_EQ(m_device->Runs()[0].content, expected);
    // The general start translates device statuses for these commands: the callback gets 1 and not
    // the 500 that was sent.
    EXPECT_EQ(log.Calls()[0].value, 1u) << "status 500: state 1";
    // Pull disk: the array big-endian.
    const uint32_t array = 0x0A0B0C0D;
    h = NET_VIG_StartRemoteConfig(u, 6203, (void *)&array, 4, &CallLog::OnRemote, &log);
    ASSERT_GE(h, 0) << LastError();
    // This is the second start on the same device, hence run 1. The log still holds the delivery
    // of the first start, so the wait is on the device.
    ASSERT_TRUE(m_device->WaitForSent(1, 1, kGuardMs));
    EXPECT_TRUE(NET_VIG_StopRemoteConfig(h));
    EXPECT_EQ(m_device->Runs()[1].content, Bytes({0x0A, 0x0B, 0x0C, 0x0D}));
    EXPECT_EQ(m_device->Runs()[1].command, 0x116015u);
    EXPECT_TRUE(NET_VIG_Logout_V30(u));
}

// Refused calls return -1 and set an error: 17 for bad arguments, 47 for an unknown user and 12
// for a handle that is in range but has no session, such as 3. Handle 512 is already out of range
// and gives 17.
TEST_F(LongCfgListTest, BadInputIsRefusedAndStartsNothing) {
    LongCfgConfig config;
    const LONG u = StartListDevice(config);
    uint8_t input[132] = {};
    CallLog log;
    const uint32_t start[6] = {2026, 12, 17, 0, 0, 0}, earlier[6] = {2026, 12, 16, 0, 0, 0};
    const uint32_t bad[6] = {2026, 2, 30, 0, 0, 0};
    Bytes backwards = GpsCondition(0, start, earlier);
    Bytes mode2 = GpsCondition(2, start, start);
    Bytes badDay = GpsCondition(1, bad, nullptr);
    uint8_t record[72];
    // The calls are wrapped in functions so that they run one by one in the loop, with the error
    // cleared before each. They capture the buffers above by reference.
    struct Call {
        const char *name;
        std::function<LONG()> run;
        SdkErrorCode error;
    };
    const std::vector<Call> calls = {
        {"6202 with 67 bytes", [&] { return NET_VIG_StartRemoteConfig(u, 6202, input, 67, &CallLog::OnRemote, &log); },
         17},
        {"6202 without input", [&] { return NET_VIG_StartRemoteConfig(u, 6202, nullptr, 68, &CallLog::OnRemote, &log); },
         17},
        {"unknown command 7000", [&] { return NET_VIG_StartRemoteConfig(u, 7000, input, 4, &CallLog::OnRemote, &log); },
         17},
        {"8016 mode 2", [&] { return NET_VIG_StartRemoteConfig(u, 8016, mode2.data(), 132, &CallLog::OnRemote, &log); },
         17},
        {"unknown user", [&] { return NET_VIG_StartRemoteConfig(u + 1, 6023, nullptr, 0, nullptr, nullptr); }, 47},
        {"GPS end before start", [&] { return NET_VIG_GetVehicleGpsInfo(u, backwards.data(), &CallLog::OnGps, &log); },
         17},
        {"GPS mode 2", [&] { return NET_VIG_GetVehicleGpsInfo(u, mode2.data(), &CallLog::OnGps, &log); }, 17},
        {"GPS 30 February", [&] { return NET_VIG_GetVehicleGpsInfo(u, badDay.data(), &CallLog::OnGps, &log); }, 17},
        {"GPS no condition", [&] { return NET_VIG_GetVehicleGpsInfo(u, nullptr, &CallLog::OnGps, &log); }, 17},
        {"GPS no callback", [&] { return NET_VIG_GetVehicleGpsInfo(u, backwards.data(), nullptr, &log); }, 17},
        {"next without buffer", [&] { return NET_VIG_RemoteConfigGetNext(0, nullptr, 72); }, 17},
        {"next handle 512", [&] { return NET_VIG_RemoteConfigGetNext(512, record, 72); }, 17},
        {"next empty slot", [&] { return NET_VIG_RemoteConfigGetNext(3, record, 72); }, 12},
    };
    // Handles are checked against a running engine.
    ASSERT_EQ(GetLongCfgEngine()->Init(), 0);
    for (const Call &c : calls) {
        // Clears the error of the previous call, so the code compared below can only come from
        // this one.
        GetGlobalCtrl()->SetLastError(0);
        EXPECT_EQ(c.run(), -1) << c.name;
        EXPECT_EQ(LastError(), c.error) << c.name;
    }
    GetLongCfgEngine()->Fini();
    EXPECT_EQ(CLongCfgEngine::GetSessionCount(), 0);
    // The refusals must happen before anything reaches the device or the callback.
    EXPECT_TRUE(m_device->Runs().empty());
    EXPECT_TRUE(log.Calls().empty());
    EXPECT_TRUE(NET_VIG_Logout_V30(u));
}

// ---- push-mode devices ----------------------------------------------------------------------

struct PushRequests {
    static std::mutex lock;
    static std::vector<std::pair<uint32_t, Bytes>> seen;
    static int32_t result;
    static int32_t Send(int32_t, uint32_t command, const void *body, uint32_t length) {
        std::lock_guard<std::mutex> guard(lock);
        // The body is copied and recorded before the result is returned, so a request that is made
        // to fail is recorded as well.
        seen.push_back({command, Bytes((const uint8_t *)body, (const uint8_t *)body + length)});
        return result;
    }
};
std::mutex PushRequests::lock;
std::vector<std::pair<uint32_t, Bytes>> PushRequests::seen;
int32_t PushRequests::result = 0;

// A connected TCP pair on the loopback: [0] for the library, [1] plays the device.
bool SocketPair(int fds[2]) {
    const int listener = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof(a);
    if (bind(listener, (sockaddr *)&a, sizeof(a)) != 0 || listen(listener, 1) != 0 ||
        getsockname(listener, (sockaddr *)&a, &len) != 0) {
        close(listener);
        return false;
    }
    fds[1] = socket(AF_INET, SOCK_STREAM, 0);
    if (connect(fds[1], (sockaddr *)&a, sizeof(a)) != 0) {
        close(listener);
        return false;
    }
    fds[0] = accept(listener, nullptr, nullptr);
    close(listener);
    return fds[0] >= 0;
}

class LongCfgPushTest : public logintest::LoginTest {
protected:
    // The user is added directly with pushLogin set, so no device has to log in. The hook is in
    // place before the user exists, and TearDown removes it first and the user next, before the
    // base class shuts down.
    void SetUp() override {
        logintest::LoginTest::SetUp();
        PushRequests::seen.clear();
        PushRequests::result = 0;
        CLongCfgEngine::SetPushRequestForTest(&PushRequests::Send);
        USER_LOGIN_RECORD record;
        memset(&record, 0, sizeof(record));
        QPR_MakeAddrByString(QPR_AF_INET, "127.0.0.1", 1, &record.devAddress);
        record.summary.pushLogin = 1;
        ASSERT_EQ(GetUserCtrl()->AddUser(&record, &m_user), 0);
    }
    void TearDown() override {
        CLongCfgEngine::SetPushRequestForTest(nullptr);
        GetUserCtrl()->DelUser(m_user);
        logintest::LoginTest::TearDown();
    }
    int32_t m_user = -1;
};

TEST_F(LongCfgPushTest, RequestCarriesTheSessionIndexAndTheDeviceLinkDeliversTheList) {
    CallLog log;
    const LONG h = NET_VIG_StartRemoteConfig(m_user, 6023, nullptr, 0, &CallLog::OnRemote, &log);
    ASSERT_GE(h, 0) << LastError();
    ASSERT_EQ(PushRequests::seen.size(), 1u);
    EXPECT_EQ(PushRequests::seen[0].first, 0x11601Eu);
    // The session index goes out as two bytes, high byte first, followed by two zeros: handle 258
    // would be 01 02 00 00. The device names its session by this index when it connects back.
    EXPECT_EQ(PushRequests::seen[0].second, Bytes({(uint8_t)(h >> 8), (uint8_t)h, 0, 0}));
    // The device connects back: another user's link is refused and ends nothing else.
    CLongCfgEngine *engine = GetLongCfgEngine();
    int fds[2];
    ASSERT_TRUE(SocketPair(fds));
    // A link from the wrong user also ends the session it names, so a second start is needed
    // below. The refused socket stays with the caller, which closes it here.
    EXPECT_EQ(engine->PassiveStart(m_user + 1, (uint16_t)h, fds[0]), -1);
    LONG state = 0;
    EXPECT_FALSE(NET_VIG_RemoteConfigGetState(h, &state)) << "the refused session is gone";
    EXPECT_EQ(LastError(), 12);
    close(fds[0]);
    close(fds[1]);

    const LONG h2 = NET_VIG_StartRemoteConfig(m_user, 6023, nullptr, 0, &CallLog::OnRemote, &log);
    ASSERT_GE(h2, 0) << LastError();
    ASSERT_TRUE(SocketPair(fds));
    // Once accepted, the socket belongs to the library; the test closes only its own end, fds[1].
    ASSERT_EQ(GetLongCfgEngine()->PassiveStart(m_user, (uint16_t)h2, fds[0]), 0) << LastError();
    const Bytes list = LongCfgRecordPacket(1001, {DeviceStreamInfo("pushed", 4)});
    const Bytes end = LongCfgRecordPacket(1000, {}, false);
    // From here the test plays the device, writing to its end of the pair the same packets the
    // simulated device would send.
    ASSERT_EQ(send(fds[1], list.data(), list.size(), MSG_NOSIGNAL), (ssize_t)list.size());
    ASSERT_EQ(send(fds[1], end.data(), end.size(), MSG_NOSIGNAL), (ssize_t)end.size());
    ASSERT_TRUE(log.WaitFor(2));
    const std::vector<Delivery> calls = log.Calls();
    EXPECT_EQ(calls[0].record, AppStreamInfo("pushed", 4));
    EXPECT_EQ(calls[1].value, 1000u);
    // A second device link for the same session is refused and ends it.
    int more[2];
    ASSERT_TRUE(SocketPair(more));
    // The session already has its link. Naming it again ends it without a call to stop, so the
    // session count is 0 afterwards.
    EXPECT_EQ(engine->PassiveStart(m_user, (uint16_t)h2, more[0]), -1);
    close(more[0]);
    close(more[1]);
    EXPECT_EQ(CLongCfgEngine::GetSessionCount(), 0);
    close(fds[1]);
}

TEST_F(LongCfgPushTest, GpsRequestEndsWithTheIndexAndAFailedRequestStartsNothing) {
    const uint32_t when[6] = {2026, 2, 28, 12, 0, 0};
    Bytes condition = GpsCondition(1, when, nullptr);
    CallLog log;
    const LONG h = NET_VIG_GetVehicleGpsInfo(m_user, condition.data(), &CallLog::OnGps, &log);
    ASSERT_GE(h, 0) << LastError();
    ASSERT_EQ(PushRequests::seen.size(), 1u);
    EXPECT_EQ(PushRequests::seen[0].first, 0x1118A5u);
    const Bytes body = PushRequests::seen[0].second;
    // The 132 bytes of the converted condition are followed by the 4 bytes that carry the session
    // index.
    ASSERT_EQ(body.size(), 136u);
    EXPECT_EQ(body[3], 1) << "the converted condition first";
    EXPECT_EQ(Bytes(body.end() - 4, body.end()), Bytes({(uint8_t)(h >> 8), (uint8_t)h, 0, 0}));
    EXPECT_TRUE(NET_VIG_StopRemoteConfig(h));
    // The state requests never go the push way; a refused push request fails the start.
    PushRequests::result = -1;
    EXPECT_EQ(NET_VIG_StartRemoteConfig(m_user, 6023, nullptr, 0, &CallLog::OnRemote, &log), -1);
    EXPECT_EQ(CLongCfgEngine::GetSessionCount(), 0);
    EXPECT_TRUE(log.Calls().empty());
}

}  // namespace
