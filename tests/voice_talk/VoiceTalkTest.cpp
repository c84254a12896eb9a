// Voice talks against the simulated voice device in every coding: data-only
// talks hand the device's frames over unchanged and send the application's
// frames in 4-byte-headed packets; local-audio talks play the device's frames
// into the loopback sound device and send what they capture; broken links,
// silent devices, relinks, stops from inside the data callback, bad input.
#include <gtest/gtest.h>

#include <math.h>
#include <string.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <vector>

#include "Brevant.h"
#include "DevSimVoice.h"
#include "LoginTestUtil.h"
#include "base/codec/VoiceCodecFrame.h"
#include "base/globalcontrol/GlobalCtrl.h"
#include "base/wave/WaveStream.h"
#include "common/LongPeriodScale.h"
#include "common/SdkLogCapture.h"

namespace {

using Bytes = std::vector<uint8_t>;
using logintest::LastError;

// An upper bound for the waits, not a delay: they return as soon as their condition holds, so the
// full time is spent just when something is missing.
constexpr uint32_t kGuardMs = 30000;

// Repeatable bytes from a linear congruential generator. They are taken from bits 16 to 23,
// because the lowest bits of such a generator repeat after very few steps. The same seed gives the
// same bytes, so tests can rebuild what was sent.
Bytes Pattern(size_t n, uint32_t seed) {
    Bytes b(n);
    uint32_t x = seed * 2654435761u + 7;
    for (size_t i = 0; i < n; ++i) {
        x = x * 1103515245u + 12345u;
        b[i] = (uint8_t)(x >> 16);
    }
    return b;
}

// One call of the data callback. The bytes are copied, so a piece stays valid after the callback
// has returned.
struct Piece {
    LONG handle;
    Bytes bytes;
    BYTE flag;
};

// Collects what the callback delivers while the test thread waits for it; m_lock guards the list.
// Set stopInside before the talk starts, and read stopResult after WaitFor has succeeded: neither
// has a lock of its own, and the callback writes stopResult before it adds the piece.
class Sink {
public:
    void Add(Piece p) {
        std::lock_guard<std::mutex> guard(m_lock);
        m_items.push_back(std::move(p));
        m_changed.notify_all();
    }
    // The condition looks at the total so far, so pieces that came before the call count as well.
    // False means that the time ran out.
    bool WaitFor(size_t count) {
        std::unique_lock<std::mutex> lock(m_lock);
        return m_changed.wait_for(lock, std::chrono::milliseconds(kGuardMs), [&] { return m_items.size() >= count; });
    }
    // Returns a copy, so the caller can walk the list while further pieces arrive.
    std::vector<Piece> Items() {
        std::lock_guard<std::mutex> guard(m_lock);
        return m_items;
    }
    // Stop the talk from inside the callback at the first piece from the device.
    bool stopInside = false;
    BOOL stopResult = FALSE;

private:
    std::mutex m_lock;
    std::condition_variable m_changed;
    std::vector<Piece> m_items;
};

void CALLBACK OnVoice(LONG handle, char *data, DWORD length, BYTE flag, void *user) {
    Sink *sink = static_cast<Sink *>(user);
    // The stop comes before Add, so once the test sees the piece, the stop has already returned.
    // Flag 1 marks data from the device.
    if (sink->stopInside && flag == 1) sink->stopResult = NET_VIG_StopVoiceCom(handle);
    sink->Add({handle, Bytes(data, data + length), flag});
}

// Global, because the exception callback is registered once per test with a null user pointer.
std::mutex g_exceptionLock;
std::condition_variable g_exceptionChanged;
std::vector<std::pair<DWORD, LONG>> g_exceptions;

void CALLBACK OnException(DWORD type, LONG, LONG handle, void *) {
    // Other exception types are dropped, so what is waited for below is of this one type.
    if (type != 0x8001) return;
    std::lock_guard<std::mutex> guard(g_exceptionLock);
    g_exceptions.emplace_back(type, handle);
    g_exceptionChanged.notify_all();
}

// Searches the whole list, so an exception posted before the call is found too. Handles can be
// used again, which is why SetUp empties the list: an entry from an earlier test could otherwise
// match.
bool WaitForTalkException(LONG handle) {
    std::unique_lock<std::mutex> lock(g_exceptionLock);
    return g_exceptionChanged.wait_for(lock, std::chrono::milliseconds(kGuardMs), [&] {
        for (const auto &e : g_exceptions)
            if (e.second == handle) return true;
        return false;
    });
}

// Share of a signal's energy at `hz` (Goertzel over the whole block), 0..1.
double ToneShare(const int16_t *pcm, size_t samples, double hz, double rate) {
    const double w = 2.0 * M_PI * hz / rate;
    const double coeff = 2.0 * cos(w);
    double s1 = 0, s2 = 0, energy = 0;
    for (size_t i = 0; i < samples; ++i) {
        const double s = pcm[i] + coeff * s1 - s2;
        s2 = s1;
        s1 = s;
        energy += (double)pcm[i] * pcm[i];
    }
    const double power = s1 * s1 + s2 * s2 - coeff * s1 * s2;
    // Near silence counts as no tone, which also avoids dividing by zero. For 160 samples the
    // limit is an RMS level of about 79.
    if (energy < 1e6) return 0;
    // A pure sine of amplitude A over N samples has power (A x N / 2)^2 and energy N x A^2 / 2, so
    // the quotient is 1 whatever its level.
    return 2.0 * power / ((double)samples * energy);
}

// pcmBytes and frame describe the same stretch of sound, before and after coding.
struct Coding {
    uint8_t type;
    uint32_t rate;
    uint32_t pcmBytes;
    uint32_t frame;
};
// Type 0 turns 640 samples, 40 ms at 16 kHz, into 80 bytes. Types 1 and 2 use one byte for each of
// 160 samples. Type 6 packs 320 samples into 80 bytes, 2 bits each.
const Coding kCodings[] = {{0, 16000, 1280, 80}, {1, 8000, 320, 160}, {2, 8000, 320, 160}, {6, 8000, 640, 80}};

// Encoder and decoder of one coding, for the device side of the tests.
class TestCodec {
public:
    // Types 1 and 2 need no instance and leave the handles at -1. For type 6 the handle is kept
    // for the release and the state pointer for coding.
    explicit TestCodec(const Coding &c) : m_c(c) {
        if (c.type == 0) {
            m_enc = InitG722Encoder();
            m_dec = InitG722Decoder(16000);
        } else if (c.type == 6) {
            m_enc = InitG726Encoder(&m_encState);
            m_dec = InitG726Decoder(&m_decState);
        }
    }
    // The destructor gives up the handles, so a TestCodec must not be copied: both copies would
    // release the same instances.
    ~TestCodec() {
        if (m_c.type == 0) {
            ReleaseG722Encoder(m_enc);
            ReleaseG722Decoder(m_dec);
        } else if (m_c.type == 6) {
            ReleaseG726Encoder(m_enc);
            ReleaseG726Decoder(m_dec);
        }
    }
    // pcm must hold a full frame of pcmBytes / 2 samples. Frames have to be passed in stream
    // order, because type 6 carries its state from one call to the next.
    Bytes Encode(const std::vector<int16_t> &pcm) {
        Bytes out(m_c.frame);
        if (m_c.type == 0) {
            EXPECT_TRUE(EncodeG722Frame(m_enc, pcm.data(), out.data()));
        } else if (m_c.type == 6) {
            G726EncProcessParam p;
            memset(&p, 0, sizeof(p));
            p.input = pcm.data();
            p.output = out.data();
            // Set for the first frame alone; setting it again would restart the coder in the
            // middle of the stream.
            p.firstFrame = m_encFirst ? 1 : 0;
            m_encFirst = false;
            EXPECT_TRUE(EncodeG726Frame(m_encState, &p));
        } else {
            // The G.711 calls take 1 for coding type 2 and 0 for type 1.
            EXPECT_TRUE(EncodeG711Frame(m_c.type == 2 ? 1 : 0, 160, pcm.data(), out.data()));
        }
        return out;
    }
    // Encoding and decoding keep separate first-frame flags, so one object can do both without one
    // direction restarting the other.
    std::vector<int16_t> Decode(const uint8_t *frame) {
        std::vector<int16_t> pcm(m_c.pcmBytes / 2);
        if (m_c.type == 0) {
            EXPECT_TRUE(DecodeG722Frame(m_dec, frame, pcm.data()));
        } else if (m_c.type == 6) {
            G726DecProcessParam p;
            memset(&p, 0, sizeof(p));
            p.input = frame;
            p.output = pcm.data();
            p.inputLength = 80;
            p.firstFrame = m_decFirst ? 1 : 0;
            m_decFirst = false;
            EXPECT_TRUE(DecodeG726Frame(m_decState, &p));
        } else {
            EXPECT_TRUE(DecodeG711Frame(m_c.type == 2 ? 1 : 0, frame, pcm.data()));
        }
        return pcm;
    }

private:
    Coding m_c;
    intptr_t m_enc = -1, m_dec = -1;
    void *m_encState = nullptr, *m_decState = nullptr;
    bool m_encFirst = true, m_decFirst = true;
};

// Block k of a stream is made with offset k x samples, which keeps the sine continuous from block
// to block.
std::vector<int16_t> Tone(uint32_t samples, uint32_t offset, double hz, double rate) {
    std::vector<int16_t> pcm(samples);
    for (uint32_t i = 0; i < samples; ++i) pcm[i] = (int16_t)(8000.0 * sin(2.0 * M_PI * hz * (i + offset) / rate));
    return pcm;
}

// Builds the packet a device should receive for one coded frame: four bytes 0, 0, 0, 1 and then
// the frame unchanged.
Bytes Framed(const Bytes &frame) {
    Bytes out = {0, 0, 0, 1};
    out.insert(out.end(), frame.begin(), frame.end());
    return out;
}

// The log's lines at level 2: what is written at level 3 stays out.
class DebugLog {
public:
    // The old level is saved before it is changed and put back by the destructor, so later tests
    // log as before. Create the object before the talk starts, or its early lines may be missed.
    DebugLog() : m_level(GetSdkLogLevel()) { SetSdkLogLevel(SDK_LOG_DEBUG); }
    ~DebugLog() { SetSdkLogLevel(m_level); }
    // The prefix is part of the match, so the same text written at another level is not found.
    bool Has(const std::string &text) { return m_capture.Contains("[DBG] " + text); }

private:
    int32_t m_level;
    SdkLogCapture m_capture;
};

// Holds one simulated device and one login at a time. A test may call StartVoiceDevice repeatedly;
// each call first ends the previous device, so the login from the call before must no longer be
// used.
class VoiceTalkTest : public logintest::LoginTest {
protected:
    void SetUp() override {
        logintest::LoginTest::SetUp();
        // Local-audio talks open the device named here, so it has to be set before a test starts
        // one.
        SetWaveDeviceName(kWaveNullDevice);
        {
            std::lock_guard<std::mutex> guard(g_exceptionLock);
            g_exceptions.clear();
        }
        ASSERT_TRUE(NET_VIG_SetExceptionCallBack_V30(0, nullptr, &OnException, nullptr));
    }
    void TearDown() override {
        // The logout comes before the base class tears down, while the simulated device is still
        // running.
        EndDevice();
        logintest::LoginTest::TearDown();
    }
    // The default version is one above 0x0300209B, so a versioned start takes the newer command
    // unless a test asks otherwise. A failed login is reported but still returned, as a negative
    // value.
    LONG StartVoiceDevice(const devsim::VoiceConfig &config, uint32_t deviceVersion = 0x0300209C) {
        EndDevice();
        devsim::LoginConfig login;
        login.deviceVersion = deviceVersion;
        StartDevice(login);
        m_voice = devsim::VoiceDevice::Create(config);
        m_voice->Install(*m_sim);
        m_user = NET_VIG_Login_V30("127.0.0.1", Port(), "admin", "12345", nullptr);
        EXPECT_GE(m_user, 0) << LastError();
        return m_user;
    }
    void EndDevice() {
        // Logs out before the simulator stops. m_user is then reset, so a second call, as from
        // TearDown after StartVoiceDevice, does not log out again.
        if (m_user >= 0) NET_VIG_Logout_V30(m_user);
        m_user = -1;
        if (m_sim) m_sim->Stop();
    }

    std::shared_ptr<devsim::VoiceDevice> m_voice;
    LONG m_user = -1;
};

// ---- data only ------------------------------------------------------------------------------

TEST_F(VoiceTalkTest, DataOnlyHandsDeviceFramesOverUnchangedAndSendsHeadedPackets) {
    struct Case {
        uint8_t type;        // the device's coding
        uint8_t expectType;  // the coding the library reports
        std::vector<size_t> blocks;
        std::vector<size_t> pieces;  // what the callback receives
        size_t frame;
    };
    const std::vector<Case> cases = {
        {0, 0, {80, 160}, {80, 160}, 80},
        {1, 1, {400}, {160, 160}, 160},  // a tail shorter than a frame is not handed over
        {2, 2, {160, 160}, {160, 160}, 160},
        {6, 6, {80}, {80}, 80},
        {5, 0, {80}, {80}, 80},  // an unknown coding is spoken as G.722.1
    };
    for (size_t i = 0; i < cases.size(); ++i) {
        const Case &c = cases[i];
        SCOPED_TRACE(i);
        devsim::VoiceConfig config;
        config.audioType = c.type;
        // The seed differs for every block of every case, so blocks that are swapped or repeated
        // do not pass for the right ones.
        for (size_t k = 0; k < c.blocks.size(); ++k) config.blocks.push_back(Pattern(c.blocks[k], (uint32_t)(i * 10 + k)));
        const LONG u = StartVoiceDevice(config);
        // A value that is no coding, so the query must really write its answer.
        BYTE type = 0xEE;
        ASSERT_TRUE(NET_VIG_GetCurrentAudioCompress(u, &type)) << LastError();
        EXPECT_EQ(type, c.expectType);

        Sink sink;
        // Odd cases use the versioned start on voice channel 2.
        const bool v30 = i % 2 == 1;
        const LONG h = v30 ? NET_VIG_StartVoiceCom_MR_V30(u, 2, &OnVoice, &sink) : NET_VIG_StartVoiceCom_MR(u, &OnVoice, &sink);
        ASSERT_GE(h, 0) << LastError();
        ASSERT_EQ(m_voice->Starts().size(), 1u);
        // Channels count from 1 in the call and from 0 in the command, so channel 2 arrives as 1.
        EXPECT_EQ(m_voice->Starts()[0].second, v30 ? 1u : 0u);
        // The simulated device's version (0x0300209C) takes the newer command and its 8-byte head.
        EXPECT_EQ(m_voice->Starts()[0].first, v30 ? devsim::kCmdVoiceTalkV30 : devsim::kCmdVoiceTalk);

        ASSERT_TRUE(sink.WaitFor(c.pieces.size()));
        Bytes sent;
        for (const Bytes &b : config.blocks) sent.insert(sent.end(), b.begin(), b.end());
        // at walks through the bytes sent. In the 400-byte block it reaches 320 after two frames
        // and then skips 80, because no callback ever brings the tail.
        size_t at = 0;
        const auto items = sink.Items();
        ASSERT_EQ(items.size(), c.pieces.size());
        for (size_t k = 0; k < c.pieces.size(); ++k) {
            EXPECT_EQ(items[k].handle, h);
            EXPECT_EQ(items[k].flag, 1);
            EXPECT_EQ(items[k].bytes, Bytes(sent.begin() + at, sent.begin() + at + c.pieces[k]));
            at += c.pieces[k];
            if (c.type == 1 && at % 400 == 320) at += 80;  // the dropped tail
        }

        Bytes frame = Pattern(c.frame, 99);
        ASSERT_TRUE(NET_VIG_VoiceComSendData(h, reinterpret_cast<char *>(frame.data()), (DWORD)frame.size()))
            << LastError();
        ASSERT_TRUE(m_voice->WaitForPackets(1, kGuardMs));
        EXPECT_EQ(m_voice->Packets()[0].bytes, Framed(frame));

        // A data-only talk has no playback.
        EXPECT_FALSE(NET_VIG_SetVoiceComClientVolume(h, 100));
        EXPECT_EQ(NET_VIG_GetLastError(), 12u);
        ASSERT_TRUE(NET_VIG_StopVoiceCom(h)) << LastError();
        // A stopped handle is empty, so stopping it again gives error 12, as for a slot that holds
        // no talk.
        EXPECT_FALSE(NET_VIG_StopVoiceCom(h));
        EXPECT_EQ(NET_VIG_GetLastError(), 12u);
    }
}

// The versioned starts choose the command by the device version: above
// 0x0300209B the newer command, whose blocks carry an 8-byte head; up to it
// the older one with a 4-byte head. The plain starts always take the older.
TEST_F(VoiceTalkTest, DeviceVersionChoosesTheStartCommand) {
    struct Case {
        uint32_t version;
        bool v30;
        uint32_t command;
    };
    // The first two rows stand on either side of the border: 0x0300209B itself still takes the
    // older command. The third shows that the plain start ignores the version.
    const Case cases[] = {
        {0x0300209B, true, devsim::kCmdVoiceTalk},
        {0x0300209C, true, devsim::kCmdVoiceTalkV30},
        {0x0300209C, false, devsim::kCmdVoiceTalk},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::to_string(c.version) + (c.v30 ? " versioned start" : " plain start"));
        devsim::VoiceConfig config;
        config.audioType = 2;
        config.blocks.push_back(Pattern(160, c.version & 0xFF));
        const LONG u = StartVoiceDevice(config, c.version);
        Sink sink;
        const LONG h = c.v30 ? NET_VIG_StartVoiceCom_MR_V30(u, 1, &OnVoice, &sink) : NET_VIG_StartVoiceCom_MR(u, &OnVoice, &sink);
        ASSERT_GE(h, 0) << LastError();
        ASSERT_EQ(m_voice->Starts().size(), 1u);
        EXPECT_EQ(m_voice->Starts()[0].first, c.command);
        // The block's head is taken off as the command has it: the audio arrives whole.
        ASSERT_TRUE(sink.WaitFor(1));
        // The two heads differ by 4 bytes. Taking off the wrong length would shift the audio or
        // leave part of the head in it, and the bytes would not match.
        EXPECT_EQ(sink.Items()[0].bytes, config.blocks[0]);
        EXPECT_TRUE(NET_VIG_StopVoiceCom(h));
    }
}

TEST_F(VoiceTalkTest, BadInputGivesItsError) {
    devsim::VoiceConfig config;
    config.audioType = 1;
    const LONG u = StartVoiceDevice(config);
    Sink sink;
    // A working talk, so that each refusal below comes from the argument under test.
    const LONG h = NET_VIG_StartVoiceCom_MR(u, &OnVoice, &sink);
    ASSERT_GE(h, 0) << LastError();
    char buffer[1040] = {};
    struct Case {
        const char *name;
        LONG handle;
        char *data;
        DWORD length;
        DWORD error;
    };
    // 1040 is 13 x 80, so it passes the multiple rule and only its size can be refused. Valid
    // handles end at 511, which makes 512 an argument error, 17. The neighbour of h is in range
    // but has no talk, so it gives 12; the modulo keeps it in range if h is 511.
    const std::vector<Case> cases = {
        {"not a multiple of 80", h, buffer, 100, 17},
        {"over the packet buffer", h, buffer, 1040, 17},
        {"null buffer", h, nullptr, 160, 17},
        {"handle outside", 512, buffer, 160, 17},
        {"empty slot", (h + 1) % 512, buffer, 160, 12},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_FALSE(NET_VIG_VoiceComSendData(c.handle, c.data, c.length));
        EXPECT_EQ(NET_VIG_GetLastError(), c.error);
    }
    EXPECT_FALSE(NET_VIG_StopVoiceCom(-1));
    EXPECT_EQ(NET_VIG_GetLastError(), 17u);
    // A refused coding query is answered as G.722.1.
    EXPECT_TRUE(NET_VIG_StopVoiceCom(h));
    devsim::VoiceConfig refusing;
    refusing.answerQuery = false;
    const LONG u2 = StartVoiceDevice(refusing);
    BYTE type = 0xEE;
    ASSERT_TRUE(NET_VIG_GetCurrentAudioCompress(u2, &type));
    EXPECT_EQ(type, 0);
    EXPECT_FALSE(NET_VIG_GetCurrentAudioCompress(u2, nullptr));
    EXPECT_EQ(NET_VIG_GetLastError(), 17u);
}

// ---- broken links -----------------------------------------------------------------------------

TEST_F(VoiceTalkTest, ClosedLinkPostsTheExceptionAndANewTalkRelinks) {
    devsim::VoiceConfig config;
    config.audioType = 6;
    config.closeAfter = 1;
    config.echo = true;
    const LONG u = StartVoiceDevice(config);
    DebugLog log;
    Sink sink;
    const LONG h = NET_VIG_StartVoiceCom_MR(u, &OnVoice, &sink);
    ASSERT_GE(h, 0) << LastError();
    Bytes frame = Pattern(80, 1);
    ASSERT_TRUE(NET_VIG_VoiceComSendData(h, reinterpret_cast<char *>(frame.data()), 80));
    ASSERT_TRUE(WaitForTalkException(h));
    // Checked after the exception has arrived, so the library must write the line before it posts
    // the exception.
    EXPECT_TRUE(log.Has("Voicetalk [" + std::to_string(h) + "] Recv audio data error!"));
    // A broken talk keeps its handle until the application stops it, so this call must still
    // succeed.
    ASSERT_TRUE(NET_VIG_StopVoiceCom(h)) << LastError();

    // A sink of its own, so that the echo cannot be mixed up with pieces from the first talk.
    Sink sink2;
    const LONG h2 = NET_VIG_StartVoiceCom_MR(u, &OnVoice, &sink2);
    ASSERT_GE(h2, 0) << LastError();
    ASSERT_TRUE(m_voice->WaitForStarts(2, kGuardMs));
    Bytes frame2 = Pattern(80, 2);
    ASSERT_TRUE(NET_VIG_VoiceComSendData(h2, reinterpret_cast<char *>(frame2.data()), 80));
    ASSERT_TRUE(m_voice->WaitForPackets(2, kGuardMs));
    // The device counts over both links: packet 0 belongs to the first talk and packet 1 to the
    // second.
    EXPECT_EQ(m_voice->Packets()[1].bytes, Framed(frame2));
    // The echo comes back on the new link.
    ASSERT_TRUE(sink2.WaitFor(1));
    EXPECT_EQ(sink2.Items()[0].bytes, frame2);
    EXPECT_TRUE(NET_VIG_StopVoiceCom(h2));
}

TEST_F(VoiceTalkTest, StartRefusedAsUnknownLoginRelogsAndRelinks) {
    devsim::VoiceConfig config;
    config.audioType = 2;
    config.relogins = 1;
    const LONG u = StartVoiceDevice(config);
    // The data callback is optional; sending works without one.
    const LONG h = NET_VIG_StartVoiceCom_MR(u, nullptr, nullptr);
    ASSERT_GE(h, 0) << LastError();
    EXPECT_EQ(m_voice->Starts().size(), 1u);
    Bytes frame = Pattern(160, 5);
    ASSERT_TRUE(NET_VIG_VoiceComSendData(h, reinterpret_cast<char *>(frame.data()), 160));
    ASSERT_TRUE(m_voice->WaitForPackets(1, kGuardMs));
    EXPECT_EQ(m_voice->Packets()[0].bytes, Framed(frame));
    EXPECT_TRUE(NET_VIG_StopVoiceCom(h));
    // Any other refusal ends the start with its error.
    devsim::VoiceConfig refusing;
    refusing.startStatus = 23;
    const LONG u2 = StartVoiceDevice(refusing);
    // The start itself reports the refusal, so no handle is left to stop.
    EXPECT_EQ(NET_VIG_StartVoiceCom_MR(u2, nullptr, nullptr), -1);
    EXPECT_NE(NET_VIG_GetLastError(), 0u);
}

TEST_F(VoiceTalkTest, SilentDeviceEndsTheTalkWithTheException) {
    devsim::VoiceConfig config;
    config.audioType = 1;
    config.silence = true;
    const LONG u = StartVoiceDevice(config);
    // The shortest receive time: the talk ends at its first receive time-out of 5 s.
    GetGlobalCtrl()->SetRecvTimeOut(0);
    DebugLog log;
    Sink sink;
    const LONG h = NET_VIG_StartVoiceCom_MR(u, &OnVoice, &sink);
    ASSERT_GE(h, 0) << LastError();
    ASSERT_TRUE(WaitForTalkException(h));
    // The count of 1 shows that the first time-out was enough to end the talk.
    EXPECT_TRUE(log.Has("Voicetalk [" + std::to_string(h) + "] Recv audio data time out:1"));
    EXPECT_TRUE(sink.Items().empty());
    EXPECT_TRUE(NET_VIG_StopVoiceCom(h));
}

// The device stops inside a block and keeps the link open: the link's receive
// thread ends at its time-out, and the talk ends as on a broken link instead of
// waiting for further time-outs that no thread reports any more.
TEST_F(VoiceTalkTest, DeviceStalledInsideABlockEndsTheTalkWithTheException) {
    devsim::VoiceConfig config;
    config.audioType = 2;
    config.blocks = {Pattern(160, 3)};
    config.stallMidBlock = true;
    const LONG u = StartVoiceDevice(config);
    // Made after the login, so the login runs at normal speed. It needs a name: a temporary would
    // be destroyed at once and the scale would be gone before the talk starts.
    const LongPeriodScale scale(10);  // the link's receive time-out of 5 s becomes 500 ms
    DebugLog log;
    Sink sink;
    const LONG h = NET_VIG_StartVoiceCom_MR(u, &OnVoice, &sink);
    ASSERT_GE(h, 0) << LastError();
    ASSERT_TRUE(WaitForTalkException(h));
    // This line, not the time-out line of the silent device, tells that the talk ended as on a
    // broken link.
    EXPECT_TRUE(log.Has("Voicetalk [" + std::to_string(h) + "] Recv audio data error!"));
    ASSERT_EQ(sink.Items().size(), 1u) << "the block before the stall, not the half one";
    EXPECT_EQ(sink.Items()[0].bytes, config.blocks[0]);
    EXPECT_TRUE(NET_VIG_StopVoiceCom(h));
}

TEST_F(VoiceTalkTest, StopFromInsideTheDataCallbackEndsDeliveries) {
    devsim::VoiceConfig config;
    config.audioType = 2;
    // Many blocks, so that more data is due when the first callback stops the talk. With a single
    // block the check for later deliveries would prove nothing.
    for (uint32_t k = 0; k < 20; ++k) config.blocks.push_back(Pattern(160, k));
    const LONG u = StartVoiceDevice(config);
    Sink sink;
    sink.stopInside = true;
    const LONG h = NET_VIG_StartVoiceCom_MR(u, &OnVoice, &sink);
    ASSERT_GE(h, 0) << LastError();
    ASSERT_TRUE(sink.WaitFor(1));
    // The link is gone once the device sees it end; nothing was delivered after the stop.
    ASSERT_TRUE(m_voice->WaitForEndedLinks(1, kGuardMs));
    EXPECT_TRUE(sink.stopResult);
    EXPECT_EQ(sink.Items().size(), 1u);
    // The stop inside the callback already gave the handle up, so a second one from outside fails.
    EXPECT_FALSE(NET_VIG_StopVoiceCom(h));
}

TEST_F(VoiceTalkTest, LogoutEndsTheLoginsTalks) {
    devsim::VoiceConfig config;
    const LONG u = StartVoiceDevice(config);
    const LONG h = NET_VIG_StartVoiceCom_MR(u, nullptr, nullptr);
    ASSERT_GE(h, 0) << LastError();
    ASSERT_TRUE(NET_VIG_Logout_V30(u));
    // The login is gone, so EndDevice must not log it out again.
    m_user = -1;
    ASSERT_TRUE(m_voice->WaitForEndedLinks(1, kGuardMs));
    EXPECT_FALSE(NET_VIG_StopVoiceCom(h));
    EXPECT_EQ(NET_VIG_GetLastError(), 12u);
}

// ---- local audio ------------------------------------------------------------------------------

TEST_F(VoiceTalkTest, LocalAudioPlaysTheDeviceAndSendsTheCapturedTone) {
    for (const Coding &c : kCodings) {
        SCOPED_TRACE((int)c.type);
        const double hz = 1000.0;
        const uint32_t samples = c.pcmBytes / 2;
        TestCodec codec(c);
        devsim::VoiceConfig config;
        config.audioType = c.type;
        // 1.2 s of the tone: it plays into the loopback device and is captured again.
        const uint32_t frames = (uint32_t)(1.2 * c.rate / samples);
        // One encoder makes all the blocks in order, with the offset running on, so they form a
        // single stream. That is 1.2 x 16000 / 640 = 30 blocks for type 0 and 60 for types 1 and
        // 2.
        for (uint32_t k = 0; k < frames; ++k) config.blocks.push_back(codec.Encode(Tone(samples, k * samples, hz, c.rate)));
        const LONG u = StartVoiceDevice(config);
        Sink sink;
        const LONG h = NET_VIG_StartVoiceCom_V30(u, 1, FALSE, &OnVoice, &sink);
        ASSERT_GE(h, 0) << LastError();
        // One local-audio talk at a time; a data-only talk runs beside it.
        EXPECT_EQ(NET_VIG_StartVoiceCom(u, &OnVoice, &sink), -1);
        // The refused second start must leave the running talk alone; the checks below go on using
        // h.
        EXPECT_EQ(NET_VIG_GetLastError(), 69u);
        const LONG dataOnly = NET_VIG_StartVoiceCom_MR(u, nullptr, nullptr);
        EXPECT_GE(dataOnly, 0) << LastError();
        EXPECT_TRUE(NET_VIG_StopVoiceCom(dataOnly));
        EXPECT_TRUE(NET_VIG_SetVoiceComClientVolume(h, 0x8000)) << LastError();

        // A fresh decoder, because the captured packets are a new stream with a state of their
        // own. The loop decodes every packet from the first one on, since skipping some would put
        // a decoder with memory out of step.
        TestCodec check(c);
        bool heard = false;
        for (size_t n = 1; n <= 400 && !heard; ++n) {
            ASSERT_TRUE(m_voice->WaitForPackets(n, kGuardMs));
            const devsim::VoicePacket p = m_voice->Packets()[n - 1];
            ASSERT_EQ(p.bytes.size(), c.frame + 4);
            ASSERT_EQ(Bytes(p.bytes.begin(), p.bytes.begin() + 4), Bytes({0, 0, 0, 1}));
            const std::vector<int16_t> pcm = check.Decode(p.bytes.data() + 4);
            // 1000 Hz fits a whole number of times into a frame of each coding, such as 20 cycles
            // in 160 samples, so a clean tone scores close to 1. The limit of 0.6 leaves room for
            // coding noise, and frames captured before the tone score low and are passed over.
            heard = ToneShare(pcm.data(), pcm.size(), hz, c.rate) > 0.6;
        }
        EXPECT_TRUE(heard);
        // The device's frames reached the callback as frames from the device.
        ASSERT_TRUE(sink.WaitFor(1));
        bool fromDevice = false;
        // The sink may also hold pieces with another flag. Those with flag 1 must include the
        // first block exactly as the device sent it, still coded.
        for (const Piece &p : sink.Items())
            if (p.flag == 1) fromDevice = fromDevice || p.bytes == config.blocks[0];
        EXPECT_TRUE(fromDevice);
        // Has to succeed before the next coding starts, because a second local-audio talk would be
        // refused with 69.
        ASSERT_TRUE(NET_VIG_StopVoiceCom(h)) << LastError();
    }
}

}  // namespace
