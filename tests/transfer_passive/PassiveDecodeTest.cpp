// Passive decoding against the simulated decoder: streams and a file pushed
// over the control link and over the UDP data link arrive intact in pieces
// of at most 10240 bytes, announced or sent at once; the decoder's status
// records (also split across receives); pause, silence, a closed link and
// relinking with and without the reconnect setting; the stop command; the
// argument, size and handle errors.
#include <gtest/gtest.h>

#include <stdio.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "Brevant.h"
#include "DevSimPassiveDecode.h"
#include "LoginTestUtil.h"
#include "base/globalcontrol/GlobalCtrl.h"
#include "module/matrix/PassiveDecodeEngine.h"

namespace {

using Bytes = std::vector<uint8_t>;
using logintest::LastError;

// Upper bound in milliseconds for the waits below. They return as soon as their condition holds,
// so a generous limit costs time only when a test is failing.
constexpr uint32_t kGuardMs = 20000;

// Makes repeatable test bytes from a seed with a linear congruential generator, relying on
// uint32_t wrap-around. The multiplier on the seed moves neighbouring seeds such as 0, 1 and 2 far
// apart, so the blocks of one test differ and a swapped or repeated block shows up. A length of 0
// gives an empty vector.
Bytes Pattern(size_t n, uint32_t seed) {
    Bytes b(n);
    uint32_t x = seed * 2654435761u + 7;
    for (size_t i = 0; i < n; ++i) {
        x = x * 1103515245u + 12345u;
        // Takes bits 16 to 23, because the low bits of a generator modulo a power of two repeat
        // after very short periods.
        b[i] = (uint8_t)(x >> 16);
    }
    return b;
}

// The caller's parameter record.
Bytes Param(uint16_t transport, uint16_t port, const char *address, uint8_t streamType) {
    // Zero filling ends the address text and clears the fields not set here. The address field
    // runs from byte 4 to byte 147, so the text must stay under 144 bytes, or it would lose its
    // terminator or run into the stream type at 148. Transport and port are copied in host byte
    // order.
    Bytes r(kPassiveDecodeParamSize, 0);
    memcpy(r.data(), &transport, 2);
    memcpy(r.data() + 2, &port, 2);
    memcpy(r.data() + 4, address, strlen(address));
    r[148] = streamType;
    return r;
}

// Piece sizes of a block: 10240 each, the rest last.
std::vector<uint32_t> Pieces(size_t length) {
    // For 25000 this yields 10240, 10240, 4520. A length of 0 yields no piece at all, so an empty
    // block adds nothing to the expected datagrams.
    std::vector<uint32_t> out;
    for (size_t left = length; left > 0;) {
        const size_t piece = std::min<size_t>(left, 10240);
        out.push_back((uint32_t)piece);
        left -= piece;
    }
    return out;
}

// Guards g_exceptions, which the callback fills while a test waits for an entry.
std::mutex g_exceptionLock;
std::condition_variable g_exceptionChanged;
std::vector<std::pair<DWORD, LONG>> g_exceptions;

// Records the one exception type these tests wait for and drops the others, so an unrelated
// exception with the same handle value cannot satisfy WaitForException.
void CALLBACK OnException(DWORD type, LONG, LONG handle, void *) {
    if (type != 0x8012) return;
    std::lock_guard<std::mutex> guard(g_exceptionLock);
    g_exceptions.emplace_back(type, handle);
    g_exceptionChanged.notify_all();
}

// Waits until an exception for this handle is on record. The list is searched before blocking, so
// one that arrived before the call counts too. Entries are not consumed: a test that reuses
// handles must clear the list first, or an old entry would match at once.
bool WaitForException(LONG handle) {
    std::unique_lock<std::mutex> lock(g_exceptionLock);
    return g_exceptionChanged.wait_for(lock, std::chrono::milliseconds(kGuardMs), [&] {
        for (const auto &e : g_exceptions)
            if (e.second == handle) return true;
        return false;
    });
}

// Fixture that brings up the engine and the exception callback, and lets a test start one
// simulated decoder at a time with a logged-in user. Tests that loop over cases pair StartDecoder
// with EndDevice, so that each case has a fresh device and login.
class PassiveDecodeTest : public logintest::LoginTest {
protected:
    void SetUp() override {
        logintest::LoginTest::SetUp();
        {
            std::lock_guard<std::mutex> guard(g_exceptionLock);
            // The list is global and outlives a test, so entries of an earlier test are removed
            // before the callback is registered.
            g_exceptions.clear();
        }
        ASSERT_TRUE(NET_VIG_SetExceptionCallBack_V30(0, nullptr, &OnException, nullptr));
        ASSERT_EQ(m_engine->Init(), 0);
    }
    // Logs out and stops the device before the engine is shut down. The two time-outs are static
    // and would carry over into the next test, so both overrides are put back to 0 here, even when
    // a test left early on a failed assertion.
    void TearDown() override {
        EndDevice();
        m_engine->Fini();
        CPassiveDecodeSession::SetRecvTimeOutForTest(0);
        CPassiveDecodeSession::SetSendWaitForTest(0);
        logintest::LoginTest::TearDown();
    }

    // Installs the decoder in the simulator before logging in, so it is in place before a session
    // can be created. Returns the login handle, which is also kept in m_user for EndDevice.
    LONG StartDecoder(const devsim::PassiveDecodeConfig &config) {
        StartDevice(devsim::LoginConfig());
        m_decoder = devsim::PassiveDecoder::Create(config);
        m_decoder->Install(*m_sim);
        m_user = LoginAdmin();
        return m_user;
    }
    // Logs out while the device still runs, then stops it, and releases the decoder last. It runs
    // at the end of a loop case and again from TearDown; setting m_user to -1 keeps the second
    // call from logging out twice.
    void EndDevice() {
        if (m_user >= 0) NET_VIG_Logout_V30(m_user);
        m_user = -1;
        if (m_sim) m_sim->Stop();
        m_decoder.reset();
    }
    // Waits until the decoder's last status reads `status`.
    bool WaitForState(int32_t handle, int32_t status) {
        // Polls the state once a millisecond. A status replaced between two polls can be missed,
        // so callers wait for the last status of a batch. Waiting for -1 would prove little, since
        // GetState also returns -1 on errors.
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(kGuardMs);
        while (m_engine->GetState(handle) != status) {
            if (std::chrono::steady_clock::now() > end) return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return true;
    }
    size_t StartCount() const { return m_decoder->Starts().size(); }

    CPassiveDecodeEngine *m_engine = GetPassiveDecodeEngine();
    std::shared_ptr<devsim::PassiveDecoder> m_decoder;
    // -1 means there is no login to undo. A test that logs out by itself must set this back to -1.
    LONG m_user = -1;
};

// ---- wire ----------------------------------------------------------------------------------

TEST(PassiveDecodeWire, ParameterAndStartBody) {
    uint8_t wire[kPassiveDecodeWireParamSize];
    BuildPassiveDecodeWireParam(Param(1, 0x1F90, "192.168.1.20", 2).data(), wire);
    Bytes expected(36, 0);
    // The wire form is big-endian: port 0x1F90, held in host order in the caller's record, goes
    // out as 1F 90. Byte 29 stays 0 here; it is the mark that the relink test finds set at offset
    // 4 + 29 of the start body.
    expected[0] = 0x00, expected[1] = 0x01;     // transport
    expected[2] = 0x1F, expected[3] = 0x90;     // port
    expected[4] = 20, expected[5] = 1, expected[6] = 168, expected[7] = 192;  // octets last first
    expected[28] = 2;                           // stream type
    expected[30] = 1;
    EXPECT_EQ(Bytes(wire, wire + 36), expected);
    // An address that is not IPv4 text leaves the address zero; the text is read within its field.
    Bytes bad = Param(0, 0, "not an address", 1);
    // Fills the address field, bytes 4 to 147, leaving no terminator inside it. The stream type
    // right behind it at byte 148 must still come through as 1.
    memset(bad.data() + 4, 'x', 144);
    BuildPassiveDecodeWireParam(bad.data(), wire);
    EXPECT_EQ(Bytes(wire + 4, wire + 8), Bytes(4, 0));
    EXPECT_EQ(wire[28], 1);
}

// A plain TEST without the fixture, so it does not call Init and the engine is expected to refuse
// with error 12.
TEST(PassiveDecodeIdle, EveryOperationNeedsTheEngine) {
    CPassiveDecodeEngine *engine = GetPassiveDecodeEngine();
    const Bytes param = Param(0, 0, "10.1.2.3", 1);
    // Starts at a value other than -1, so the check below proves that the failing call wrote the
    // handle.
    int32_t h = 3;
    char data[4] = {};
    EXPECT_EQ(engine->CreateSession(0, 1, param.data(), &h), -1);
    EXPECT_EQ(LastError(), 12);
    EXPECT_EQ(h, -1);
    EXPECT_EQ(engine->SendData(0, data, 4), -1);
    EXPECT_EQ(LastError(), 12);
    EXPECT_EQ(engine->GetState(0), -1);
    EXPECT_EQ(LastError(), 12);
    EXPECT_EQ(engine->DestroySession(0), -1);
    EXPECT_EQ(LastError(), 12);
}

// ---- data ----------------------------------------------------------------------------------

TEST_F(PassiveDecodeTest, StreamsAndAFileArriveIntactOverBothLinks) {
    // One combination of link and start mode. As the table shows, data is sent at once only when
    // the decoder answers the start with 1 and the stream type is 1; with start value 0 or stream
    // type 2, blocks are announced first.
    struct Case {
        const char *name;
        uint16_t transport;
        uint32_t startValue;
        uint8_t streamType;
        bool announced;
    };
    const std::vector<Case> cases = {
        {"control link, sent at once", 0, 1, 1, false},
        {"control link, announced", 0, 0, 1, true},
        {"control link, stream type 2 is announced", 0, 1, 2, true},
        {"UDP, sent at once", 1, 1, 1, false},
        {"UDP, announced", 1, 0, 2, true},
    };
    // Sizes around the 10240-byte piece: exactly one piece, one byte more, a single byte, and
    // nothing. 524287 is the largest block accepted and makes 51 full pieces and a last one of
    // 2047.
    const std::vector<size_t> blocks = {25000, 10240, 10241, 1, 524287, 0, 70000};
    // A file of 300000 bytes, pushed in blocks of 65536 read from it.
    char path[] = "/tmp/passive-decode-XXXXXX";
    // mkstemp replaces the XXXXXX in place, which is why path is a writable array.
    const int fd = mkstemp(path);
    ASSERT_GE(fd, 0);
    const Bytes file = Pattern(300000, 99);
    ASSERT_EQ(write(fd, file.data(), file.size()), (ssize_t)file.size());
    close(fd);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        devsim::PassiveDecodeConfig config;
        config.startValue = c.startValue;
        const LONG u = StartDecoder(config);
        // The sink must be open before the parameter record is built, because its port number goes
        // into that record.
        const uint16_t udpPort = c.transport == 1 ? m_decoder->OpenUdpSink() : 0;
        if (c.transport == 1) {
            ASSERT_NE(udpPort, 0);
        }
        const Bytes param = Param(c.transport, udpPort, "10.1.2.3", c.streamType);
        int32_t h = -1;
        ASSERT_EQ(m_engine->CreateSession(u, 5, param.data(), &h), 0) << LastError();
        ASSERT_EQ(StartCount(), 1u);
        const Bytes body = m_decoder->Starts()[0];
        // Four bytes of channel, low byte first, followed by the 36-byte wire parameter.
        ASSERT_EQ(body.size(), 40u);
        EXPECT_EQ(body[0], 5);
        EXPECT_EQ(Bytes(body.begin() + 1, body.begin() + 4), Bytes(3, 0));
        uint8_t wire[36];
        BuildPassiveDecodeWireParam(param.data(), wire);
        EXPECT_EQ(Bytes(body.begin() + 4, body.end()), Bytes(wire, wire + 36));

        // What the device should have seen so far: the bytes, the block lengths and the datagram
        // sizes.
        Bytes all;
        std::vector<uint32_t> lengths, datagrams;
        auto push = [&](const uint8_t *data, size_t length) {
            // The data() of an empty vector may be null, and a null buffer could be refused for
            // itself, so the empty block is sent with a valid pointer and length 0.
            ASSERT_EQ(m_engine->SendData(h, length ? data : file.data(), (uint32_t)length), 0) << LastError();
            all.insert(all.end(), data, data + length);
            // The empty block is listed too: in the announced cases an announcement of length 0 is
            // expected for it.
            lengths.push_back((uint32_t)length);
            for (uint32_t p : Pieces(length)) datagrams.push_back(p);
            // Each block is taken whole before the next goes (UDP loses nothing on loopback then).
            if (c.transport == 1) {
                ASSERT_TRUE(m_decoder->WaitForUdpData(all.size(), kGuardMs));
            }
        };
        for (size_t i = 0; i < blocks.size(); ++i) {
            const Bytes data = Pattern(blocks[i], (uint32_t)i);
            push(data.data(), data.size());
        }
        FILE *in = fopen(path, "rb");
        ASSERT_TRUE(in);
        // The 300000-byte file arrives as four blocks of 65536 and one of 37856, each well under
        // the block limit.
        Bytes chunk(65536);
        size_t n;
        while ((n = fread(chunk.data(), 1, chunk.size(), in)) > 0) push(chunk.data(), n);
        fclose(in);

        if (c.transport == 0) {
            ASSERT_TRUE(m_decoder->WaitForControlData(all.size(), kGuardMs));
            EXPECT_TRUE(m_decoder->ControlData() == all);
            EXPECT_TRUE(m_decoder->UdpData().empty());
        } else {
            // Over UDP the piece sizes can be checked as well as the bytes, since a datagram keeps
            // its boundaries. Over the control link only the joined bytes are compared.
            EXPECT_TRUE(m_decoder->UdpData() == all);
            EXPECT_EQ(m_decoder->UdpDatagrams(), datagrams);
            EXPECT_TRUE(m_decoder->ControlData().empty());
        }
        if (c.announced) {
            ASSERT_TRUE(m_decoder->WaitForAnnouncements(lengths.size(), kGuardMs));
            EXPECT_EQ(m_decoder->Announcements(), lengths);
        } else {
            EXPECT_TRUE(m_decoder->Announcements().empty());
        }
        EXPECT_EQ(m_decoder->BadAnnouncements(), 0u);
        // In the announced cases the decoder's requests for data leave 1 as the last status.
        // Without announcements no status has arrived, and the state still reads -1.
        EXPECT_EQ(m_engine->GetState(h), c.announced ? 1 : -1);
        ASSERT_EQ(m_engine->DestroySession(h), 0);
        // One stop command with the channel.
        const auto stops = Sent(devsim::kCmdPassiveDecodeStop);
        ASSERT_EQ(stops.size(), 1u);
        EXPECT_EQ(stops[0].content, Bytes({5, 0, 0, 0}));
        ASSERT_EQ(m_engine->Init(), 0);  // the destroy gave back the session's use
        EndDevice();
    }
    unlink(path);
}

TEST_F(PassiveDecodeTest, BlocksOverTheLimitAndBadArgumentsAreRefused) {
    const LONG u = StartDecoder(devsim::PassiveDecodeConfig());
    const Bytes param = Param(0, 0, "10.1.2.3", 1);
    int32_t h = 7;
    EXPECT_EQ(m_engine->CreateSession(u, 1, nullptr, &h), -1);
    EXPECT_EQ(LastError(), 17);
    EXPECT_EQ(h, -1);
    EXPECT_EQ(m_engine->CreateSession(u, 1, param.data(), nullptr), -1);
    EXPECT_EQ(LastError(), 17);
    ASSERT_EQ(m_engine->CreateSession(u, 1, param.data(), &h), 0) << LastError();
    // The buffer holds 524288 bytes, the first length that is refused; the good send further down
    // uses all but its last byte.
    const Bytes big = Pattern(kPassiveDecodeMaxBlock, 1);
    struct Case {
        const char *name;
        int32_t handle;
        const void *buffer;
        uint32_t length;
        int32_t result, error;
    };
    // Valid handles run from 0 to 511. A handle outside that range gives error 17, like a bad
    // buffer or length, while one in range without a session gives 12. The modulo keeps the
    // neighbouring slot in range when h is 511.
    const std::vector<Case> cases = {
        {"512 KiB", h, big.data(), 524288, -1, 17},
        {"null buffer", h, nullptr, 4, -1, 17},
        {"handle -1", -1, big.data(), 4, -1, 17},
        {"handle 512", 512, big.data(), 4, -1, 17},
        {"empty slot", (h + 1) % 512, big.data(), 4, -1, 12},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(m_engine->SendData(c.handle, c.buffer, c.length), c.result);
        EXPECT_EQ(LastError(), c.error);
    }
    EXPECT_EQ(m_engine->GetState(512), -1);
    EXPECT_EQ(LastError(), 17);
    EXPECT_EQ(m_engine->GetState((h + 1) % 512), -1);
    EXPECT_EQ(LastError(), 12);
    // Checked before the good send, to show that the refused calls put no data on the link.
    EXPECT_TRUE(m_decoder->ControlData().empty());
    // One byte below the limit goes whole.
    ASSERT_EQ(m_engine->SendData(h, big.data(), 524287), 0) << LastError();
    ASSERT_TRUE(m_decoder->WaitForControlData(524287, kGuardMs));
    EXPECT_TRUE(m_decoder->ControlData() == Bytes(big.begin(), big.end() - 1));
    ASSERT_EQ(m_engine->DestroySession(h), 0);
    // The handle is still in range but its slot is now empty, hence 12 and not 17.
    EXPECT_EQ(m_engine->DestroySession(h), -1);
    EXPECT_EQ(LastError(), 12);
    ASSERT_EQ(m_engine->Init(), 0);
}

// ---- decoder statuses ----------------------------------------------------------------------

TEST_F(PassiveDecodeTest, StatusRecordsPauseResumeAndSplitRecords) {
    const LONG u = StartDecoder(devsim::PassiveDecodeConfig());  // announced data
    const Bytes param = Param(0, 0, "10.1.2.3", 1);
    int32_t h = -1;
    ASSERT_EQ(m_engine->CreateSession(u, 2, param.data(), &h), 0) << LastError();
    ASSERT_TRUE(m_decoder->WaitForStarts(1, kGuardMs));
    // No status record has come yet.
    EXPECT_EQ(m_engine->GetState(h), -1);
    // Heartbeat, pause and normal in one buffer: the last status counts, the pause holds.
    ASSERT_TRUE(m_decoder->PushStatuses({5, 2, 1}));
    // The 1 is the last record of the buffer, so once it reads back, the pause before it has been
    // handled as well.
    ASSERT_TRUE(WaitForState(h, 1));
    const Bytes data = Pattern(3000, 4);
    // A "normal" status does not lift a pause, so the send is refused with 24. Status 3, pushed
    // below, is what resumes.
    EXPECT_EQ(m_engine->SendData(h, data.data(), 3000), -1);
    EXPECT_EQ(LastError(), 24);
    // The "normal" record sent nothing by itself.
    EXPECT_TRUE(m_decoder->ControlData().empty());
    EXPECT_TRUE(m_decoder->Announcements().empty());
    // Resume, split across two receives; then an unknown status and a decoder error, also split.
    ASSERT_TRUE(m_decoder->PushRaw({0, 0, 0, 3, 0, 0}));
    // A record is 16 bytes, with the status big-endian in the first four. These ten zeros complete
    // the resume record, whose first six bytes went out before. A whole record with status 99
    // follows, then the first two bytes of the next record.
    Bytes rest(10, 0);
    rest.insert(rest.end(), {0, 0, 0, 99});
    rest.resize(rest.size() + 12, 0);
    rest.insert(rest.end(), {0, 0});
    ASSERT_TRUE(m_decoder->PushRaw(rest));
    // Seeing 99 shows that this buffer has been read before the remainder is pushed, so the next
    // record really arrives in two parts.
    ASSERT_TRUE(WaitForState(h, 99));
    // The remaining 14 bytes: joined with the 0, 0 already sent they give status 4. Read as the
    // start of a new record they would give another value.
    Bytes last = {0, 4};
    last.resize(16 - 2, 0);
    ASSERT_TRUE(m_decoder->PushRaw(last));
    ASSERT_TRUE(WaitForState(h, 4));
    // Sending works again: one announcement, then exactly this block.
    ASSERT_EQ(m_engine->SendData(h, data.data(), 3000), 0) << LastError();
    ASSERT_TRUE(m_decoder->WaitForControlData(3000, kGuardMs));
    // A single entry also proves that the send refused during the pause announced nothing.
    EXPECT_EQ(m_decoder->Announcements(), std::vector<uint32_t>({3000}));
    EXPECT_TRUE(m_decoder->ControlData() == data);
    // A long run of records in one buffer.
    std::vector<uint32_t> many(6000, 5);
    many.back() = 77;
    ASSERT_TRUE(m_decoder->PushStatuses(many));
    ASSERT_TRUE(WaitForState(h, 77));
    ASSERT_EQ(m_engine->DestroySession(h), 0);
    ASSERT_EQ(m_engine->Init(), 0);
}

// ---- failures ------------------------------------------------------------------------------

TEST_F(PassiveDecodeTest, ADecoderThatNeverAsksForDataFailsTheSend) {
    devsim::PassiveDecodeConfig config;
    config.silent = true;
    const LONG u = StartDecoder(config);
    // Shortens the wait for the decoder's request to 300 ms, so the expected failure comes
    // quickly. TearDown restores the setting.
    CPassiveDecodeSession::SetSendWaitForTest(300);
    const Bytes param = Param(0, 0, "10.1.2.3", 1);
    int32_t h = -1;
    ASSERT_EQ(m_engine->CreateSession(u, 2, param.data(), &h), 0) << LastError();
    const Bytes data = Pattern(5000, 4);
    EXPECT_EQ(m_engine->SendData(h, data.data(), 5000), -1);
    // The announcement did go out; the send failed for want of an answer to it.
    ASSERT_TRUE(m_decoder->WaitForAnnouncements(1, kGuardMs));
    // A late "normal" sends nothing of the withdrawn block.
    ASSERT_TRUE(m_decoder->PushStatuses({1}));
    ASSERT_TRUE(WaitForState(h, 1));
    ASSERT_EQ(m_engine->DestroySession(h), 0);
    // Looked at after the destroy, when the session can no longer send anything late.
    EXPECT_TRUE(m_decoder->ControlData().empty());
    ASSERT_EQ(m_engine->Init(), 0);
}

TEST_F(PassiveDecodeTest, StartRefusalsAndRelogin) {
    // One answer of the device to the start command: its status, the number of relogins it asks
    // for first, and whether a session should result.
    struct Case {
        const char *name;
        uint32_t status;
        uint32_t relogins;
        bool ok;
    };
    const std::vector<Case> cases = {
        {"accepted after a relogin", 1, 1, true},
        {"no permission", 5, 0, false},
        {"decoder busy", 25, 0, false},
        {"other refusal", 23, 0, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        devsim::PassiveDecodeConfig config;
        config.startStatus = c.status;
        config.relogins = c.relogins;
        const LONG u = StartDecoder(config);
        const Bytes param = Param(0, 0, "10.1.2.3", 1);
        int32_t h = -1;
        const int32_t result = m_engine->CreateSession(u, 2, param.data(), &h);
        EXPECT_EQ(result, c.ok ? 0 : -1);
        // The start that led to a relogin is not counted, nor is a refused one, so an accepted
        // session shows exactly one.
        EXPECT_EQ(StartCount(), c.ok ? 1u : 0u);
        if (c.ok) {
            ASSERT_EQ(m_engine->DestroySession(h), 0);
            ASSERT_EQ(m_engine->Init(), 0);
        } else {
            EXPECT_EQ(h, -1);
            // A session that did not start must not send a stop command.
            EXPECT_TRUE(Sent(devsim::kCmdPassiveDecodeStop).empty());
        }
        EndDevice();
    }
}

TEST_F(PassiveDecodeTest, SilenceAndClosedLinksRelinkOrEndTheSession) {
    // One way of losing the link, and whether the session should then relink or end with an
    // exception.
    struct Case {
        const char *name;
        bool close;  // the device closes the first link (else it falls silent)
        bool reconnect;
        uint16_t transport;
        bool stall = false;  // the device falls silent inside a status record
    };
    const std::vector<Case> cases = {
        {"closed link, reconnect", true, true, 0},
        {"closed link, UDP, reconnect", true, true, 1},
        {"silence, reconnect", false, true, 0},
        // The half record of the old link is not joined to the records of the new one.
        {"silence inside a status record, reconnect", false, true, 0, true},
        {"closed link, no reconnect", true, false, 0},
        {"silence, no reconnect", false, false, 1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Only the first link falls silent: it waits 100 ms for the device.
        CPassiveDecodeSession::SetRecvTimeOutForTest(100);
        {
            // Handles are reused from case to case.
            std::lock_guard<std::mutex> guard(g_exceptionLock);
            g_exceptions.clear();
        }
        devsim::PassiveDecodeConfig config;
        config.startValue = 1;
        // Without this the device leaves the link open, and the 100 ms receive time-out set above
        // is what ends it.
        if (c.close) config.closeAfter = 0;
        const LONG u = StartDecoder(config);
        ASSERT_TRUE(NET_VIG_SetReconnect(10, c.reconnect));
        const uint16_t udpPort = c.transport == 1 ? m_decoder->OpenUdpSink() : 0;
        const Bytes param = Param(c.transport, udpPort, "10.1.2.3", 1);
        int32_t h = -1;
        ASSERT_EQ(m_engine->CreateSession(u, 3, param.data(), &h), 0) << LastError();
        // The relinked link keeps the library's receive time-out, so that it cannot fall silent between the
        // device's reports while the test sends its data over it, however loaded the machine.
        CPassiveDecodeSession::SetRecvTimeOutForTest(0);
        if (c.stall) {
            // If these 8 bytes were kept, the first 8 bytes of the next record would complete them
            // to a record with status 4. The status 5 pushed after the relink would then be lost,
            // which the wait for 5 below detects.
            ASSERT_TRUE(m_decoder->PushRaw({0, 0, 0, 4, 0, 0, 0, 0}));  // 8 of a record's 16 bytes
        }
        if (c.reconnect) {
            // The relink starts again with the relink mark set, and the decoder is told "resumed".
            ASSERT_TRUE(m_decoder->WaitForStarts(2, kGuardMs));
            ASSERT_TRUE(WaitForState(h, 3));
            const auto starts = m_decoder->Starts();
            // Offset 4 skips the channel in front of the wire parameter. Apart from this mark the
            // second start must repeat the first byte for byte.
            EXPECT_EQ(starts[0][4 + 29], 0);
            EXPECT_EQ(starts[1][4 + 29], 1);
            Bytes expected = starts[0];
            expected[4 + 29] = 1;
            EXPECT_EQ(starts[1], expected);
            // Data go on over the new link, while the device reports so that it does not fall silent.
            ASSERT_TRUE(m_decoder->PushStatuses({5}));
            if (c.stall) {
                EXPECT_TRUE(WaitForState(h, 5));
            }
            const Bytes data = Pattern(30000, 8);
            ASSERT_EQ(m_engine->SendData(h, data.data(), 30000), 0) << LastError();
            if (c.transport == 0) {
                ASSERT_TRUE(m_decoder->WaitForControlData(30000, kGuardMs));
                EXPECT_TRUE(m_decoder->ControlData() == data);
            } else {
                ASSERT_TRUE(m_decoder->WaitForUdpData(30000, kGuardMs));
                EXPECT_TRUE(m_decoder->UdpData() == data);
            }
        } else {
            // Without reconnect the loss is reported through the exception callback with the
            // session's handle, and no second start is sent.
            ASSERT_TRUE(WaitForException(h));
            EXPECT_EQ(StartCount(), 1u);
            const Bytes data = Pattern(100, 8);
            EXPECT_EQ(m_engine->SendData(h, data.data(), 100), -1);
        }
        // A session ended by a lost link still holds its handle, so the caller has to destroy it
        // in both branches.
        ASSERT_EQ(m_engine->DestroySession(h), 0);
        ASSERT_EQ(m_engine->Init(), 0);
        EndDevice();
    }
}

// Logging out removes the user's sessions without a DestroySession: the handle then reads as an
// empty slot, error 12, and Init succeeds again as it does after a destroy.
TEST_F(PassiveDecodeTest, LogoutEndsTheSession) {
    const LONG u = StartDecoder(devsim::PassiveDecodeConfig());
    const Bytes param = Param(0, 0, "10.1.2.3", 1);
    int32_t h = -1;
    ASSERT_EQ(m_engine->CreateSession(u, 2, param.data(), &h), 0) << LastError();
    ASSERT_TRUE(NET_VIG_Logout_V30(u));
    // The login is already gone, so EndDevice must not log out again.
    m_user = -1;
    EXPECT_EQ(m_engine->GetState(h), -1);
    EXPECT_EQ(LastError(), 12);
    ASSERT_EQ(m_engine->Init(), 0);
}

}  // namespace
