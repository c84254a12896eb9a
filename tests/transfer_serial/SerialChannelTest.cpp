// Transparent serial channels against the simulated device: packets of at
// most 1016 data bytes with the caller's channel, the three callback forms,
// ignored and malformed device packets, relinking with and without the
// reconnect setting, and the argument and handle errors.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <vector>

#include "Brevant.h"
#include "DevSimSerial.h"
#include "LoginTestUtil.h"
#include "common/LongPeriodScale.h"
#include "module/transfer/NetSerialEngine.h"

namespace {

using Bytes = std::vector<uint8_t>;
using logintest::LastError;

constexpr uint32_t kGuardMs = 20000;

// Fills a buffer from a linear congruential generator, so the same size and seed give the same
// bytes on each run and a received copy can be compared exactly. With seed 0 the state starts at 7
// and the first byte is 108.
Bytes Pattern(size_t n, uint32_t seed) {
    Bytes b(n);
    uint32_t x = seed * 2654435761u + 7;
    // Unsigned arithmetic wraps modulo 2^32, which the generator relies on; a signed state would
    // overflow.
    for (size_t i = 0; i < n; ++i) {
        x = x * 1103515245u + 12345u;
        // Takes bits 16 to 23 of the state, because the low bits of such a generator repeat after
        // short periods.
        b[i] = (uint8_t)(x >> 16);
    }
    return b;
}

// Shifts instead of copying memory, so the result is in network order on any host: BE32(20) is 00
// 00 00 14.
Bytes BE32(uint32_t v) { return {(uint8_t)(v >> 24), (uint8_t)(v >> 16), (uint8_t)(v >> 8), (uint8_t)v}; }

// `count` times `length`, then `tail`.
std::vector<uint32_t> Many(size_t count, uint32_t length, std::vector<uint32_t> tail) {
    std::vector<uint32_t> out(count, length);
    out.insert(out.end(), tail.begin(), tail.end());
    return out;
}

// Joins the parts in order. A part written as {2} becomes a vector with the one byte 2, not two
// zero bytes, since list initialisation prefers the element list; the expected mark bytes below
// depend on that.
Bytes Cat(std::initializer_list<Bytes> parts) {
    Bytes out;
    for (const Bytes &p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
}

// What the application's callbacks received, in order.
struct Delivery {
    // The -1 defaults mean "not given by this callback form". Each callback fills just the fields
    // it has, so a test can also check that the other fields stayed untouched.
    LONG handle = -1;
    LONG port = -1;   // algorithm-debug form
    LONG value = -1;  // alarm-host form
    LONG kind = -1;   // alarm-host form
    Bytes bytes;
};

// Collects deliveries from the callbacks for the test thread. Its address is the user pointer of a
// channel, so it has to stay alive until that channel is stopped.
class Sink {
public:
    void Add(Delivery d) {
        std::lock_guard<std::mutex> guard(m_lock);
        m_items.push_back(std::move(d));
        m_changed.notify_all();
    }
    // Returns at once if enough deliveries are already stored, and false after the guard time. It
    // is satisfied by count or more, so a test that needs an exact number checks the size of
    // Items() afterwards.
    bool WaitFor(size_t count) {
        std::unique_lock<std::mutex> lock(m_lock);
        return m_changed.wait_for(lock, std::chrono::milliseconds(kGuardMs), [&] { return m_items.size() >= count; });
    }
    // Returns a copy made under the lock, so the caller can walk it while callbacks go on adding.
    std::vector<Delivery> Items() {
        std::lock_guard<std::mutex> guard(m_lock);
        return m_items;
    }

private:
    std::mutex m_lock;
    std::condition_variable m_changed;
    std::vector<Delivery> m_items;
};

// Copies the bytes before returning, so the stored delivery does not depend on the library's
// buffer afterwards. Port, value and kind stay -1 in this form.
void CALLBACK OnSerial(LONG handle, char *buffer, DWORD length, void *user) {
    Delivery d;
    d.handle = handle;
    d.bytes.assign(buffer, buffer + length);
    static_cast<Sink *>(user)->Add(std::move(d));
}

void CALLBACK OnAlgoDebug(LONG handle, LONG port, char *buffer, DWORD length, void *user) {
    Delivery d;
    d.handle = handle;
    d.port = port;
    d.bytes.assign(buffer, buffer + length);
    static_cast<Sink *>(user)->Add(std::move(d));
}

// Value and kind exist only in this form. In the tests below value is the channel number given to
// the send, and kind tells data (0) from an event (1).
void CALLBACK OnAlarmHost(LONG handle, LONG value, LONG kind, char *buffer, DWORD length, void *user) {
    Delivery d;
    d.handle = handle;
    d.value = value;
    d.kind = kind;
    d.bytes.assign(buffer, buffer + length);
    static_cast<Sink *>(user)->Add(std::move(d));
}

// The exceptions of the serial channels, in order.
std::mutex g_exceptionLock;
// Signalled under g_exceptionLock for each exception stored; WaitForException sleeps on it.
std::condition_variable g_exceptionChanged;
// Pairs of exception type and channel handle. The list is global because the callback is
// registered with a null user pointer and so has no test object to write to.
std::vector<std::pair<DWORD, LONG>> g_exceptions;

// Keeps the three exception types these tests look at and drops the rest, so that other exceptions
// of the login do not get into the list.
void CALLBACK OnException(DWORD type, LONG, LONG handle, void *) {
    if (type != 0x8004 && type != 0x8007 && type != 0x8008) return;
    std::lock_guard<std::mutex> guard(g_exceptionLock);
    g_exceptions.emplace_back(type, handle);
    g_exceptionChanged.notify_all();
}

// Searches the whole list, not just the newest entry, so the order of arrival does not matter and
// an exception that came before the call counts too. For the same reason an entry left from an
// earlier case would satisfy it at once.
bool WaitForException(DWORD type) {
    std::unique_lock<std::mutex> lock(g_exceptionLock);
    return g_exceptionChanged.wait_for(lock, std::chrono::milliseconds(kGuardMs), [&] {
        for (const auto &e : g_exceptions)
            if (e.first == type) return true;
        return false;
    });
}

// Copies the types out under the lock, for checks that some type did not occur.
std::vector<DWORD> ExceptionTypes() {
    std::lock_guard<std::mutex> guard(g_exceptionLock);
    std::vector<DWORD> out;
    for (const auto &e : g_exceptions) out.push_back(e.first);
    return out;
}

class SerialChannelTest : public logintest::LoginTest {
protected:
    // Empties the exception list before the callback is registered, so that a test does not see
    // what an earlier one left there.
    void SetUp() override {
        logintest::LoginTest::SetUp();
        {
            std::lock_guard<std::mutex> guard(g_exceptionLock);
            g_exceptions.clear();
        }
        ASSERT_TRUE(NET_VIG_SetExceptionCallBack_V30(0, nullptr, &OnException, nullptr));
    }
    // Logs out while the device still runs, then stops the device. A test that has logged out
    // itself sets m_user to -1, which keeps this from logging out the same handle again.
    void TearDown() override {
        if (m_user >= 0) NET_VIG_Logout_V30(m_user);
        if (m_sim) m_sim->Stop();
        logintest::LoginTest::TearDown();
    }

    // Starts a device, installs the serial behaviour on it and logs in. Each call makes a new
    // SerialDevice, so its starts and packets count from zero again, and overwrites m_user; a loop
    // has to log out before calling it again.
    LONG StartSerialDevice(const devsim::SerialConfig &config) {
        StartDevice(devsim::LoginConfig());
        m_serial = devsim::SerialDevice::Create(config);
        m_serial->Install(*m_sim);
        m_user = NET_VIG_Login_V30("127.0.0.1", Port(), "admin", "12345", nullptr);
        // EXPECT and not ASSERT, because a fatal assertion can only be used in a function that
        // returns void.
        EXPECT_GE(m_user, 0) << LastError();
        return m_user;
    }

    // Held apart from m_sim, so the recorded starts and packets can still be read after the
    // simulated device has stopped.
    std::shared_ptr<devsim::SerialDevice> m_serial;
    // Handle of the login that TearDown still has to end; -1 when there is none.
    LONG m_user = -1;
};

// ---- sending ------------------------------------------------------------------------------

TEST_F(SerialChannelTest, SendLeavesInPacketsOfAtMost1016BytesWithTheChannel) {
    struct Case {
        size_t size;
        std::vector<uint32_t> dataLengths;
    };
    // The cases run on one channel, so the packet totals add up to 3, 4, 6, 7, 7 and 106 after
    // each in turn. 2500 splits into 1016 + 1016 + 468, and 100000 into 98 * 1016 = 99568 plus
    // 432.
    const std::vector<Case> cases = {
        {2500, {1016, 1016, 468}},
        {1016, {1016}},
        {1017, {1016, 1}},
        {1, {1}},
        {0, {}},
        {100000, Many(98, 1016, {432})},
    };
    devsim::SerialConfig config;
    const LONG u = StartSerialDevice(config);
    Sink sink;
    const LONG h = NET_VIG_SerialStart(u, 2, &OnSerial, &sink);
    ASSERT_GE(h, 0) << LastError();
    ASSERT_EQ(m_serial->Starts().size(), 1u);
    // One start, with the command of the serial form and the port number 2 as passed in.
    EXPECT_EQ(m_serial->Starts()[0], std::make_pair(devsim::kCmdSerialPort, 2u));
    size_t packets = 0;
    for (size_t i = 0; i < cases.size(); ++i) {
        const Case &c = cases[i];
        SCOPED_TRACE(c.size);
        // Channel and seed both change with the case, so a packet left over from one case cannot
        // pass for a packet of the next.
        const LONG channel = (LONG)(7 + i);
        Bytes data = Pattern(c.size, (uint32_t)i);
        char none = 0;
        // An empty vector may have a null data pointer, and a null buffer is refused as a bad
        // argument; the address of a spare byte keeps the zero-length case a valid call.
        char *buffer = data.empty() ? &none : reinterpret_cast<char *>(data.data());
        ASSERT_TRUE(NET_VIG_SerialSend(h, channel, buffer, (DWORD)data.size())) << LastError();
        // Every packet is echoed; the last echo arrives after the device took the last packet.
        packets += c.dataLengths.size();
        ASSERT_TRUE(m_serial->WaitForPackets(packets, kGuardMs));
        ASSERT_TRUE(sink.WaitFor(packets));
        const auto all = m_serial->Packets();
        // For the empty case the wait above is met by the earlier packets, so this equality is
        // what shows that no packet was sent for it.
        ASSERT_EQ(all.size(), packets);
        Bytes joined;
        for (size_t k = 0; k < c.dataLengths.size(); ++k) {
            // Picks the packets of this case from the end of the list. For 1017 bytes the total is
            // 6 and the case has 2 packets, so k runs over entries 4 and 5.
            const devsim::SerialPacket &p = all[packets - c.dataLengths.size() + k];
            // The length on the wire counts 8 bytes besides the data, so a full packet has 1016 +
            // 8 = 1024 and the last one of the 2500-byte case 476.
            EXPECT_EQ(p.length, c.dataLengths[k] + 8);
            EXPECT_EQ(p.channel, (uint32_t)channel);
            joined.insert(joined.end(), p.data.begin(), p.data.end());
        }
        // Lengths alone would not notice swapped or repeated pieces, so the joined data is
        // compared with the buffer that was sent.
        EXPECT_EQ(joined, data);
    }
    // The echoes came back in order from the RS-485 port (the device's mark byte 2).
    const auto echoes = sink.Items();
    ASSERT_EQ(echoes.size(), packets);
    const auto sent = m_serial->Packets();
    for (size_t k = 0; k < echoes.size(); ++k) {
        EXPECT_EQ(echoes[k].handle, h);
        // An echo is one mark byte followed by the data of the packet in the same place, which
        // checks both the order and that packets are not merged on the way back.
        EXPECT_EQ(echoes[k].bytes, Cat({{2}, sent[k].data}));
    }
    EXPECT_EQ(m_serial->BadPackets(), 0u);
    EXPECT_TRUE(NET_VIG_SerialStop(h));
}

TEST_F(SerialChannelTest, EachFormReachesItsOwnCallback) {
    struct Case {
        const char *name;
        uint32_t command;
        uint32_t echoStatus;
        LONG port;
        LONG expectPort, expectValue, expectKind;
        Bytes prefix;  // what the device puts before the echoed bytes
    };
    // The send uses channel 44 in each case while the ports differ, so the expected numbers tell
    // where a value came from: the algorithm-debug callback gets the port of the start (5), the
    // alarm-host callback gets 44. Echo status 20 gives kind 0 and status 57 gives kind 1. In the
    // serial form the device marks port 1 with a byte 1 and port 9 with a byte 0.
    const std::vector<Case> cases = {
        {"serial RS-232", devsim::kCmdSerialPort, 20, 1, -1, -1, -1, {1}},
        {"serial other port", devsim::kCmdSerialPort, 20, 9, -1, -1, -1, {0}},
        {"algorithm debug", devsim::kCmdSerialAlgoDebug, 20, 5, 5, -1, -1, {}},
        {"alarm host data", devsim::kCmdSerialAlarmHost, 20, 3, -1, 44, 0, {}},
        {"alarm host event", devsim::kCmdSerialAlarmHost, 57, 3, -1, 44, 1, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        devsim::SerialConfig config;
        config.echoStatus = c.echoStatus;
        const LONG u = StartSerialDevice(config);
        Sink sink;
        LONG h = -1;
        if (c.command == devsim::kCmdSerialPort) h = NET_VIG_SerialStart(u, c.port, &OnSerial, &sink);
        if (c.command == devsim::kCmdSerialAlgoDebug) h = NET_VIG_AlgoDebugStart(u, c.port, &OnAlgoDebug, &sink);
        if (c.command == devsim::kCmdSerialAlarmHost)
            h = NET_VIG_AlarmHostSerialStart(u, c.port, &OnAlarmHost, &sink);
        ASSERT_GE(h, 0) << LastError();
        ASSERT_EQ(m_serial->Starts().size(), 1u);
        // The three forms differ in the start command, while the port travels as given.
        EXPECT_EQ(m_serial->Starts()[0], std::make_pair(c.command, (uint32_t)c.port));
        Bytes data = Pattern(30, 3);
        char *buffer = reinterpret_cast<char *>(data.data());
        BOOL sent = FALSE;
        if (c.command == devsim::kCmdSerialPort) sent = NET_VIG_SerialSend(h, 44, buffer, (DWORD)data.size());
        if (c.command == devsim::kCmdSerialAlgoDebug) sent = NET_VIG_AlgoDebugSend(h, 44, buffer, (DWORD)data.size());
        if (c.command == devsim::kCmdSerialAlarmHost)
            sent = NET_VIG_AlarmHostSerialSend(h, 44, buffer, (DWORD)data.size());
        EXPECT_TRUE(sent) << LastError();
        ASSERT_TRUE(m_serial->WaitForPackets(1, kGuardMs));
        ASSERT_TRUE(sink.WaitFor(1));
        const Delivery d = sink.Items()[0];
        EXPECT_EQ(d.handle, h);
        EXPECT_EQ(d.port, c.expectPort);
        EXPECT_EQ(d.value, c.expectValue);
        EXPECT_EQ(d.kind, c.expectKind);
        EXPECT_EQ(d.bytes, Cat({c.prefix, data}));
        // Each form is stopped with its own call, before the Sink of this round is destroyed.
        if (c.command == devsim::kCmdSerialAlarmHost) EXPECT_TRUE(NET_VIG_AlarmHostSerialStop(h));
        else if (c.command == devsim::kCmdSerialAlgoDebug) EXPECT_TRUE(NET_VIG_AlgoDebugStop(h));
        else EXPECT_TRUE(NET_VIG_SerialStop(h));
        EXPECT_TRUE(NET_VIG_Logout_V30(u));
        // Tells TearDown that this login is gone; the next round logs in to a new device.
        m_user = -1;
        m_sim->Stop();
    }
}

// Keep-alives, statuses the form does not use and data packets shorter than
// their head never reach the application; the echo behind them does.
TEST_F(SerialChannelTest, OnlyWholeDataPacketsReachTheCallback) {
    struct Case {
        const char *name;
        bool alarmHost;
        std::vector<Bytes> greeting;
    };
    // In each greeting just the last packet may be delivered, as the byte 0xAA. The serial form
    // ignores status 57, and two bytes are too few for a status word. The alarm-host form needs a
    // 4-byte value after the status: status 20 alone and 57 with three bytes are too short, and 21
    // is not a status it uses. Its valid packet carries the value 6.
    const std::vector<Case> cases = {
        {"serial", false,
         {BE32(2), Cat({BE32(57), Bytes{1, 2, 3}}), BE32(99), Bytes{0, 0}, Cat({BE32(20), Bytes{0xAA}})}},
        {"alarm host", true,
         {BE32(2), BE32(20), Cat({BE32(57), Bytes{1, 2, 3}}), Cat({BE32(21), Bytes(8, 1)}),
          Cat({BE32(20), BE32(6), Bytes{0xAA}})}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        devsim::SerialConfig config;
        config.greeting = c.greeting;
        const LONG u = StartSerialDevice(config);
        Sink sink;
        const LONG h = c.alarmHost ? NET_VIG_AlarmHostSerialStart(u, 1, &OnAlarmHost, &sink)
                                   : NET_VIG_SerialStart(u, 1, &OnSerial, &sink);
        ASSERT_GE(h, 0) << LastError();
        Bytes data = Pattern(5, 9);
        // The same send call is used for both forms here; the alarm-host handle takes it too, and
        // channel 3 comes back as the value of the echo.
        ASSERT_TRUE(NET_VIG_SerialSend(h, 3, reinterpret_cast<char *>(data.data()), (DWORD)data.size()));
        ASSERT_TRUE(sink.WaitFor(2));
        ASSERT_TRUE(m_serial->WaitForPackets(1, kGuardMs));
        // Device and channel are both stopped before the list is read. The greeting comes ahead of
        // the echo, so a packet delivered by mistake would change the count or the first entry.
        m_sim->Stop();
        ASSERT_TRUE(NET_VIG_SerialStop(h));
        const auto items = sink.Items();
        ASSERT_EQ(items.size(), 2u);
        EXPECT_EQ(items[0].bytes, Bytes{0xAA});
        // Port 1 puts its mark byte 1 before a serial echo; the alarm-host form has no mark byte.
        EXPECT_EQ(items[1].bytes, c.alarmHost ? data : Cat({{1}, data}));
        if (c.alarmHost) {
            EXPECT_EQ(items[0].value, 6);
            EXPECT_EQ(items[1].value, 3);
        }
        EXPECT_TRUE(NET_VIG_Logout_V30(u));
        m_user = -1;
    }
}

// A device that stops reading: the sender gives up after its waits with no
// new error, and the send thread never touches the caller's bytes after that
// (the buffer is freed before the channel stops; the sanitizer watches it).
TEST_F(SerialChannelTest, ASendThatCannotFinishGivesUpAndLeavesTheBufferAlone) {
    devsim::SerialConfig config;
    // The device takes no packets at all, so the bytes pile up in the socket buffers until the
    // sender can get no further.
    config.stallAfter = 0;
    const LONG u = StartSerialDevice(config);
    const LONG h = NET_VIG_SerialStart(u, 1, nullptr, nullptr);
    ASSERT_GE(h, 0) << LastError();
    char none = 0;
    ASSERT_TRUE(NET_VIG_SerialSend(h, 1, &none, 0));  // nothing to send; the last error is 0
    {
        Bytes data = Pattern(16u << 20, 4);  // more than the socket buffers hold
        EXPECT_FALSE(NET_VIG_SerialSend(h, 1, reinterpret_cast<char *>(data.data()), (DWORD)data.size()));
        // Still the 0 left by the empty send before, which shows that giving up sets no error of
        // its own. Without that send an older error could be read here.
        EXPECT_EQ(LastError(), 0);
    }
    EXPECT_TRUE(NET_VIG_SerialStop(h));
}

// ---- relinking ----------------------------------------------------------------------------

TEST_F(SerialChannelTest, ABrokenLinkIsRelinkedWithTheSameStart) {
    ASSERT_TRUE(NET_VIG_SetReconnect(10, TRUE));
    devsim::SerialConfig config;
    // After the relink the device goes on with the same record, so starts and packets of both
    // links are found in one list.
    config.closeAfter = 1;  // the first link closes after one packet
    const LONG u = StartSerialDevice(config);
    Sink sink;
    const LONG h = NET_VIG_SerialStart(u, 2, &OnSerial, &sink);
    ASSERT_GE(h, 0) << LastError();
    Bytes first = Pattern(10, 1);
    ASSERT_TRUE(NET_VIG_SerialSend(h, 1, reinterpret_cast<char *>(first.data()), (DWORD)first.size()));
    // Exceptions reach the application on a pool of threads: both come, in either order.
    ASSERT_TRUE(WaitForException(0x8008));
    ASSERT_TRUE(WaitForException(0x8007));
    ASSERT_TRUE(m_serial->WaitForStarts(2, kGuardMs));
    const auto starts = m_serial->Starts();
    // The relink has to repeat both the command and the port of the first start.
    EXPECT_EQ(starts[1], starts[0]);
    EXPECT_EQ(starts[1], std::make_pair(devsim::kCmdSerialPort, 2u));
    const auto types = ExceptionTypes();
    // A link that comes back must not also be reported as closed for sending.
    EXPECT_EQ(std::count(types.begin(), types.end(), 0x8004u), 0);
    // The new link carries data both ways.
    Bytes second = Pattern(1500, 2);
    // The old handle is used again: the relink happens beneath it, and the application does not
    // start a new channel.
    ASSERT_TRUE(NET_VIG_SerialSend(h, 4, reinterpret_cast<char *>(second.data()), (DWORD)second.size()))
        << LastError();
    // Three in total: one packet from the first link, then 1500 bytes as 1016 + 484. The new data
    // is therefore in entries 1 and 2.
    ASSERT_TRUE(m_serial->WaitForPackets(3, kGuardMs));
    const auto packets = m_serial->Packets();
    EXPECT_EQ(Cat({packets[1].data, packets[2].data}), second);
    EXPECT_TRUE(NET_VIG_SerialStop(h));
}

// Without reconnecting, a link that breaks (closed by the device, a packet
// longer than any the link takes, or a device that stops inside a packet with
// the link open) ends the channel for sending: exception 0x8004, then error 8
// for every send until the application stops it.
TEST_F(SerialChannelTest, WithoutReconnectABrokenLinkClosesTheChannelForSending) {
    struct Case {
        const char *name;
        int32_t closeAfter;
        Bytes raw;
    };
    // The raw bytes hold their own length word, which counts itself. The second case announces
    // 0x7FFFFFF0 bytes, and the third sends 4 + 4 of its 20, so the receiver keeps waiting for the
    // other 12.
    const std::vector<Case> cases = {
        {"device closes", 0, {}},
        {"packet over the link's limit", -1, Cat({BE32(0x7FFFFFF0), BE32(20)})},
        // 20 bytes announced, 8 sent: six receive time-outs would be allowed,
        // but the link's receive thread ends at the first.
        {"device stalls inside a packet", -1, Cat({BE32(20), BE32(20)})},
    };
    const LongPeriodScale scale(10);  // the link's receive time-out of 5 s becomes 500 ms
    ASSERT_TRUE(NET_VIG_SetReconnect(10, FALSE));
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        {
            // The previous case left an 0x8004 in the list; without clearing it the wait below
            // would return before this channel has broken.
            std::lock_guard<std::mutex> guard(g_exceptionLock);
            g_exceptions.clear();
        }
        devsim::SerialConfig config;
        config.closeAfter = c.closeAfter;
        config.rawGreeting = c.raw;
        const LONG u = StartSerialDevice(config);
        Sink sink;
        const LONG h = NET_VIG_SerialStart(u, 1, &OnSerial, &sink);
        ASSERT_GE(h, 0) << LastError();
        ASSERT_TRUE(WaitForException(0x8004));
        char byte = 1;
        // Sent after the exception was seen, since before it the channel may still accept data.
        EXPECT_FALSE(NET_VIG_SerialSend(h, 1, &byte, 1));
        EXPECT_EQ(LastError(), 8);
        // Still the one start, so no relink was tried, and the incomplete or oversized packet did
        // not reach the callback either.
        EXPECT_EQ(m_serial->Starts().size(), 1u);
        EXPECT_TRUE(sink.Items().empty());
        EXPECT_TRUE(NET_VIG_SerialStop(h));
        EXPECT_TRUE(NET_VIG_Logout_V30(u));
        m_user = -1;
        m_sim->Stop();
    }
}

// A device that falls silent: after six receive time-outs in a row (the
// library's receive time-out over the link's, by default) the channel
// relinks, or, without reconnecting, closes for sending.
TEST_F(SerialChannelTest, ASilentDeviceLeadsToARelinkOrToTheChannelsEnd) {
    struct Case {
        const char *name;
        BOOL reconnect;
        DWORD expected;
        size_t starts;
    };
    // A static setting that applies beyond this test, so it is put back with 0 at the end. The
    // short time lets the run of time-outs pass quickly.
    CNetSerialSession::SetRecvTimeOutForTest(100);
    for (const Case &c : {Case{"reconnect on", TRUE, 0x8008, 2}, Case{"reconnect off", FALSE, 0x8004, 1}}) {
        SCOPED_TRACE(c.name);
        {
            std::lock_guard<std::mutex> guard(g_exceptionLock);
            g_exceptions.clear();
        }
        ASSERT_TRUE(NET_VIG_SetReconnect(10, c.reconnect));
        devsim::SerialConfig config;
        // With neither a greeting nor echoes configured the device sends no data, which is what
        // makes the receives time out.
        config.echo = false;
        const LONG u = StartSerialDevice(config);
        const LONG h = NET_VIG_SerialStart(u, 1, nullptr, nullptr);
        ASSERT_GE(h, 0) << LastError();
        EXPECT_TRUE(WaitForException(c.expected));
        // The second link is just as silent and could time out in turn, so the channel is stopped
        // as soon as the expected start is seen.
        EXPECT_TRUE(m_serial->WaitForStarts(c.starts, kGuardMs));
        EXPECT_TRUE(NET_VIG_SerialStop(h));
        EXPECT_TRUE(NET_VIG_Logout_V30(u));
        m_user = -1;
        m_sim->Stop();
        // The wait above accepts more starts than asked for; this exact count is taken once
        // channel and device are stopped.
        EXPECT_EQ(m_serial->Starts().size(), c.starts);
    }
    CNetSerialSession::SetRecvTimeOutForTest(0);
}

// ---- errors -------------------------------------------------------------------------------

TEST_F(SerialChannelTest, BadArgumentsAndHandlesAreRefused) {
    devsim::SerialConfig config;
    const LONG u = StartSerialDevice(config);
    // Neither number belongs to a login. The empty start list below shows that the call is refused
    // before the device is asked.
    EXPECT_EQ(NET_VIG_SerialStart(u + 1, 1, &OnSerial, nullptr), -1);
    EXPECT_EQ(NET_VIG_SerialStart(-1, 1, &OnSerial, nullptr), -1);
    EXPECT_TRUE(m_serial->Starts().empty());
    // A channel without a callback is allowed; it can still be used for sending.
    const LONG h = NET_VIG_SerialStart(u, 1, nullptr, nullptr);
    ASSERT_GE(h, 0) << LastError();
    char byte = 0;
    struct Case {
        const char *name;
        LONG handle;
        char *buffer;
        SdkErrorCode error;
    };
    // Handles run from 0 to 511. Outside that range, or with a null buffer, the error is 17; a
    // handle in range without a session gives 12. One channel is open, so its neighbour is empty,
    // and the modulo turns 511 + 1 back to 0.
    for (const Case &c : {Case{"null buffer", h, nullptr, 17}, Case{"handle out of range", 512, &byte, 17},
                          Case{"negative handle", -1, &byte, 17}, Case{"empty slot", (h + 1) % 512, &byte, 12}}) {
        SCOPED_TRACE(c.name);
        EXPECT_FALSE(NET_VIG_SerialSend(c.handle, 1, c.buffer, 1));
        EXPECT_EQ(LastError(), c.error);
    }
    // A device-opened link for another user, or for a session whose link is open, ends the session.
    CNetSerialEngine *engine = GetNetSerialEngine();
    EXPECT_EQ(engine->SerialStart3G(u + 1, h, 5), -1);
    // The channel worked until the call above with the wrong user; error 12 shows that its slot is
    // now empty.
    EXPECT_FALSE(NET_VIG_SerialSend(h, 1, &byte, 1));
    EXPECT_EQ(LastError(), 12);
    const LONG h2 = NET_VIG_SerialStart(u, 1, nullptr, nullptr);
    ASSERT_GE(h2, 0) << LastError();
    // This time the user is right, but the link of the session is already open, and the session
    // ends just the same.
    EXPECT_EQ(engine->SerialStart3G(u, h2, 5), -1);
    EXPECT_FALSE(NET_VIG_SerialStop(h2));
    EXPECT_EQ(LastError(), 12);
    EXPECT_EQ(CNetSerialEngine::GetSessionCount(), 0);
}

// The engine before its first Init, then initialised without sessions.
TEST(SerialEngine, RefusesStartsAndHandlesWithoutSessions) {
    CNetSerialEngine *engine = GetNetSerialEngine();
    NetSerialStartRecord record;
    record.command = NET_SERIAL_CMD_SERIAL;
    char byte = 0;
    // A value that is neither -1 nor what a failed start should leave, so the check after the loop
    // shows that the failed start wrote -1.
    int32_t handle = 7;
    struct Case {
        const char *name;
        std::function<int32_t()> call;
        SdkErrorCode error;
    };
    // These calls have to come before Init. Handle 3 is in range, yet with no sessions set up each
    // of them ends with error 12. The lambdas capture the locals by reference and run while those
    // are alive.
    const std::vector<Case> idle = {
        {"send idle", [&] { return engine->SendData(3, 1, &byte, 1); }, 12},
        {"start idle", [&] { return engine->StartSerial(&record, &handle); }, 12},
        {"stop idle", [&] { return engine->DestroySession(3); }, 12},
    };
    for (const Case &c : idle) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.call(), -1);
        EXPECT_EQ(LastError(), c.error);
    }
    EXPECT_EQ(handle, -1);
    ASSERT_EQ(engine->Init(), 0);
    // After Init the arguments are told apart: -1 and 512 are out of range and give 17, 511 is the
    // last valid index and gives 12 because it is empty. A missing record or handle pointer gives
    // 17.
    const std::vector<Case> ready = {
        {"send -1", [&] { return engine->SendData(-1, 1, &byte, 1); }, 17},
        {"send 512", [&] { return engine->SendData(512, 1, &byte, 1); }, 17},
        {"send 511", [&] { return engine->SendData(511, 1, &byte, 1); }, 12},
        {"start without record", [&] { return engine->StartSerial(nullptr, &handle); }, 17},
        {"start without handle", [&] { return engine->StartSerial(&record, nullptr); }, 17},
    };
    for (const Case &c : ready) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.call(), -1);
        EXPECT_EQ(LastError(), c.error);
    }
}

TEST_F(SerialChannelTest, StartAnswersDecideTheStart) {
    struct Case {
        const char *name;
        uint32_t status;
        uint32_t relogins;
        bool started;
    };
    // With status 1 and one relogin the start is expected to succeed after logging in again;
    // status 23 is a plain refusal that has to leave no session behind.
    for (const Case &c : {Case{"after a relogin", 1, 1, true}, Case{"refused", 23, 0, false}}) {
        SCOPED_TRACE(c.name);
        devsim::SerialConfig config;
        config.startStatus = c.status;
        config.relogins = c.relogins;
        const LONG u = StartSerialDevice(config);
        const LONG h = NET_VIG_SerialStart(u, 1, nullptr, nullptr);
        EXPECT_EQ(h >= 0, c.started) << LastError();
        // The device lists a start once it is accepted: one after the relogin, none after the
        // refusal.
        EXPECT_EQ(m_serial->Starts().size(), c.started ? 1u : 0u);
        if (c.started) {
            char byte = 5;
            EXPECT_TRUE(NET_VIG_SerialSend(h, 1, &byte, 1));
            EXPECT_TRUE(m_serial->WaitForPackets(1, kGuardMs));
        }
        EXPECT_EQ(CNetSerialEngine::GetSessionCount(), c.started ? 1 : 0);
        EXPECT_TRUE(NET_VIG_Logout_V30(u));  // the logout ends the login's channels
        EXPECT_EQ(CNetSerialEngine::GetSessionCount(), 0);
        m_user = -1;
        m_sim->Stop();
    }
}

}  // namespace
