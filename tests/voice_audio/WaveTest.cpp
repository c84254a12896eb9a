// Capture and playback on the paced null device of our own (with its
// loopback) and on ALSA's null device; a missing device fails with error 30.
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <vector>

#include "base/globalcontrol/GlobalCtrl.h"
#include "base/wave/WaveInOut.h"
#include "base/wave/WaveStream.h"

namespace {

using Clock = std::chrono::steady_clock;
// Runs capture and playback against devices that need no sound hardware. The fixture selects the
// null device by name before each test and restores the default afterwards. Captured blocks reach
// a Sink through its callback, which records them under a mutex and wakes the waiting test. The
// tests free a stream before its Sink goes out of scope, since the callback writes into it.
// Failures are checked by return value and by the last error that LastError reads.
int32_t LastError() {
    SdkErrorCode code = 0;
    GetGlobalCtrl()->GetLastError(&code);
    return code;
}

constexpr auto kGuard = std::chrono::seconds(20);  // failure guard only

// One 16-bit channel takes two bytes per sample, so 8000 Hz means 16000 bytes a second and a block
// of 320 bytes lasts 20 ms.
WAVEFORMATEX Pcm16(uint32_t rate) {
    WAVEFORMATEX f{};
    f.wFormatTag = 1;
    f.nChannels = 1;
    f.nSamplesPerSec = rate;
    f.nAvgBytesPerSec = rate * 2;
    f.nBlockAlign = 2;
    f.wBitsPerSample = 16;
    return f;
}

// Collects capture callbacks; waits for a number of them or for a sample
// value.
struct Sink {
    std::mutex mutex;
    std::condition_variable changed;
    std::vector<uint32_t> sizes;
    std::vector<Clock::time_point> times;
    // 0 means no value is looked for, so silence never counts as a match. It has to be set before
    // the capture is opened, because the callback reads it.
    int16_t wanted = 0;
    bool seen = false;

    // Static because the capture takes a plain function pointer; the Sink itself travels in the
    // user argument.
    static void Callback(char *buffer, uint32_t bytes, void *user) {
        Sink *s = static_cast<Sink *>(user);
        std::lock_guard<std::mutex> lock(s->mutex);
        s->sizes.push_back(bytes);
        s->times.push_back(Clock::now());
        for (uint32_t i = 0; i + 1 < bytes; i += 2) {
            int16_t v;
            // Copied rather than cast, as a char buffer need not be aligned for 16-bit reads.
            memcpy(&v, buffer + i, 2);
            if (s->wanted != 0 && v == s->wanted) s->seen = true;
        }
        s->changed.notify_all();
    }
    bool WaitBlocks(size_t n) {
        std::unique_lock<std::mutex> lock(mutex);
        // The condition is checked before the first wait, so blocks that came earlier count. After
        // the guard time the result is false.
        return changed.wait_for(lock, kGuard, [&] { return sizes.size() >= n; });
    }
    bool WaitValue() {
        std::unique_lock<std::mutex> lock(mutex);
        return changed.wait_for(lock, kGuard, [&] { return seen; });
    }
};

class Wave : public ::testing::Test {
protected:
    void SetUp() override { SetWaveDeviceName(kWaveNullDevice); }
    void TearDown() override {
        // Also undoes the hold of a test that stopped early, so the next one does not start with
        // playback blocked.
        HoldNullWavePlayback(false);
        SetWaveDeviceName("default");
    }
};

TEST_F(Wave, CaptureRingSizeAndBlockPace) {
    struct Case {
        uint32_t rate, block;
        int32_t buffers;
        int32_t blockMs;
    };
    // At two bytes per sample, 1280 bytes at 16000 Hz are 40 ms, as are 640 at 8000 Hz, and 320 at
    // 8000 Hz are 20 ms. The ring covers 240 ms each time: 6 * 40 or 12 * 20.
    for (Case c : {Case{16000, 1280, 6, 40}, Case{8000, 320, 12, 20}, Case{8000, 640, 6, 40}}) {
        SCOPED_TRACE(c.block);
        Sink sink;
        WAVEFORMATEX f = Pcm16(c.rate);
        // Taken before the open, so the measured span cannot come out too short.
        Clock::time_point opened = Clock::now();
        WaveIn *in = CreateWaveIn(&f, c.block, Sink::Callback, &sink);
        ASSERT_NE(in, nullptr);
        EXPECT_EQ(GetWaveInQueuedCount(in), c.buffers);
        ASSERT_TRUE(sink.WaitBlocks(4));
        EXPECT_EQ(FreeWaveIn(in), 0);
        std::lock_guard<std::mutex> lock(sink.mutex);
        for (uint32_t size : sink.sizes) EXPECT_EQ(size, c.block) << "whole blocks only, also at the close";
        // Blocks are paced by the device: the fourth arrives four block times
        // after the open at the earliest.
        auto span = std::chrono::duration_cast<std::chrono::microseconds>(sink.times[3] - opened);
        // Only a lower limit is checked, 160000 microseconds for blocks of 40 ms, because a busy
        // machine can make blocks late but not early.
        EXPECT_GE(span.count(), 4 * c.blockMs * 1000);
    }
}

TEST_F(Wave, PlaybackRingDropsTheBlockThatFindsItsBufferQueued) {
    WAVEFORMATEX f = Pcm16(8000);
    // With the device held, no buffer comes back, so twelve writes fill the ring and the next one
    // meets a buffer still queued. It must fail at once and not wait.
    HoldNullWavePlayback(true);  // the device takes nothing for now
    WaveOut *out = CreateWaveOut(&f, 320);
    ASSERT_NE(out, nullptr);
    ASSERT_EQ(GetWaveOutBufferCount(out), 12);
    std::vector<char> block(320, 0);
    for (int i = 0; i < 12; ++i) EXPECT_EQ(WriteWaveOut(out, block.data(), 320), 0) << i;
    EXPECT_EQ(WriteWaveOut(out, block.data(), 320), -1) << "the 13th block is dropped";
    EXPECT_EQ(WriteWaveOut(out, nullptr, 320), -1);
    HoldNullWavePlayback(false);
    EXPECT_EQ(FreeWaveOut(out), 0);
}

TEST_F(Wave, VolumeScalesWhatIsPlayed) {
    WAVEFORMATEX f = Pcm16(8000);
    WaveOut *out = CreateWaveOut(&f, 320);
    ASSERT_NE(out, nullptr);
    EXPECT_EQ(SetWaveOutVolume(out, 0x12348000), 0);
    // The upper half 0x1234 is ignored, and 0x8000 is repeated in both halves.
    EXPECT_EQ(GetWaveOutVolume(out), 0x80008000u) << "low 16 bits to both channels";

    // The null device loops playback back into capture: 1000 at half volume
    // comes back as 500.
    Sink sink;
    sink.wanted = 500;
    // Capture is opened before the write, so that it is already running when the block is looped
    // back.
    WaveIn *in = CreateWaveIn(&f, 320, Sink::Callback, &sink);
    ASSERT_NE(in, nullptr);
    // 160 samples are 320 bytes, one full block. 0x8000 is half of 0x10000, so each 1000 turns
    // into exactly the 500 the sink looks for.
    std::vector<int16_t> block(160, 1000);
    ASSERT_EQ(WriteWaveOut(out, reinterpret_cast<const char *>(block.data()), 320), 0);
    EXPECT_TRUE(sink.WaitValue());
    EXPECT_EQ(FreeWaveIn(in), 0);
    EXPECT_EQ(FreeWaveOut(out), 0);
}

TEST_F(Wave, AlsaNullDeviceCapturesAndPlays) {
    SetWaveDeviceName("null");
    WAVEFORMATEX f = Pcm16(16000);
    Sink sink;
    WaveIn *in = CreateWaveIn(&f, 640, Sink::Callback, &sink);
    ASSERT_NE(in, nullptr) << "ALSA's null device";
    // 640 bytes at 16000 Hz last 20 ms, which again gives 12 buffers. Block times are not checked
    // on this device.
    EXPECT_EQ(GetWaveInQueuedCount(in), 12);
    ASSERT_TRUE(sink.WaitBlocks(3));
    EXPECT_EQ(FreeWaveIn(in), 0);
    {
        std::lock_guard<std::mutex> lock(sink.mutex);
        for (uint32_t size : sink.sizes) EXPECT_EQ(size, 640u);
    }
    WaveOut *out = CreateWaveOut(&f, 640);
    ASSERT_NE(out, nullptr);
    std::vector<char> block(640, 0);
    EXPECT_EQ(WriteWaveOut(out, block.data(), 640), 0);
    EXPECT_EQ(SetWaveOutVolume(out, 0xFFFF), 0);
    EXPECT_EQ(FreeWaveOut(out), 0);
}

TEST_F(Wave, MissingDeviceAndBadArguments) {
    SetWaveDeviceName("vv-no-such-sound-device");
    WAVEFORMATEX f = Pcm16(8000);
    Sink sink;
    // Cleared before each open, so the 30 below must come from that call.
    SetSdkLastError(0);
    EXPECT_EQ(CreateWaveIn(&f, 320, Sink::Callback, &sink), nullptr);
    EXPECT_EQ(LastError(), 30);
    SetSdkLastError(0);
    EXPECT_EQ(CreateWaveOut(&f, 320), nullptr);
    EXPECT_EQ(LastError(), 30);

    // Back to a device that opens, so the failures below stem from the arguments and give 17
    // instead of 30.
    SetWaveDeviceName(kWaveNullDevice);
    struct Case {
        const WAVEFORMATEX *format;
        WaveInDataCallBack callback;
    };
    for (Case c : {Case{nullptr, Sink::Callback}, Case{&f, nullptr}}) {
        SetSdkLastError(0);
        EXPECT_EQ(CreateWaveIn(c.format, 320, c.callback, &sink), nullptr);
        EXPECT_EQ(LastError(), 17);
    }
    EXPECT_EQ(CreateWaveOut(nullptr, 320), nullptr);
    EXPECT_EQ(LastError(), 17);
    EXPECT_EQ(FreeWaveIn(nullptr), -1);
    EXPECT_EQ(LastError(), 17);
    EXPECT_EQ(FreeWaveOut(nullptr), -1);
    EXPECT_EQ(WriteWaveOut(nullptr, "x", 1), -1);
    EXPECT_EQ(SetWaveOutVolume(nullptr, 1), -1);
    EXPECT_EQ(LastError(), 17);
}

}  // namespace
