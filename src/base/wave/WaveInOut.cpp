/*
 * Captures and plays audio in fixed-size blocks, with one worker thread per open object on top of
 * a blocking WaveStream. The capture thread reads into a ring of buffers and hands each full block
 * to the user's callback. For playback, the caller copies a block into the next ring buffer and
 * marks it queued; the playback thread writes it to the stream and frees the buffer. A close sets
 * the stop state, interrupts the stream and joins the thread before releasing what the thread
 * uses.
 */
#include "base/wave/WaveInOut.h"

#include <errno.h>
#include <string.h>

#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <new>
#include <thread>
#include <vector>

#include "base/common/SessionLifetime.h"
#include "base/globalcontrol/GlobalCtrl.h"
#include "base/sdklog/SdkLog.h"
#include "base/wave/WaveStream.h"

namespace {

constexpr int32_t kDeviceError = 30;
constexpr uint32_t kRingMilliseconds = 240;

int32_t Fail(int32_t code) {
    SetSdkLastError(code);
    return -1;
}

// Number of blocks that hold about 240 ms, rounded down but at least 1. At 16000 bytes per second
// and 640-byte blocks it is 25 * 240 / 1000 = 6. blockSize must not be 0, which both Open methods
// check first.
int32_t BufferCount(const WAVEFORMATEX *format, uint32_t blockSize) {
    uint32_t count = format->nAvgBytesPerSec / blockSize * kRingMilliseconds / 1000;
    return count == 0 ? 1 : (int32_t)count;
}

WaveStreamFormat StreamFormat(const WAVEFORMATEX *format) {
    return WaveStreamFormat{format->nSamplesPerSec, format->nChannels, format->wBitsPerSample};
}

}  // namespace

// ---- capture ---------------------------------------------------------------------

class WaveIn {
public:
    // An object whose Open failed is not started, so Close is skipped and cannot replace the error
    // that Open reported.
    ~WaveIn() {
        if (m_started.load()) Close();
    }

    int32_t Open(const WAVEFORMATEX *format, uint32_t blockSize, WaveInDataCallBack callback, void *user) {
        if (m_stream) return Fail(NET_VIG_ORDER_ERROR);
        if (!format || !callback || blockSize == 0) return Fail(NET_VIG_PARAMETER_ERROR);
        m_callback = callback;
        m_user = user;
        m_blockSize = blockSize;
        m_bufferCount = BufferCount(format, blockSize);

        int32_t error = 0;
        m_stream = OpenWaveStream(WaveDirection::Capture, StreamFormat(format), blockSize,
                                  blockSize * (uint32_t)m_bufferCount, &error);
        if (!m_stream) {
            SDK_DEBUG("waveInOpen failed[syserr: %d]!", error);
            return Fail(kDeviceError);
        }
        m_buffers = std::unique_ptr<char[]>(new (std::nothrow) char[(size_t)blockSize * m_bufferCount]);
        if (!m_buffers) {
            SDK_ERROR("Alloc WaveIn resource error[syserr: %d]!", ENOMEM);
            m_stream.reset();
            return Fail(NET_VIG_ALLOC_RESOURCE_ERROR);
        }
        m_queued = m_bufferCount;
        // Must be set before the thread starts, because the capture loop tests it at once and
        // would end on false.
        m_started.store(true);
        try {
            m_thread = std::thread(&WaveIn::Capture, this);
        } catch (...) {
            SDK_DEBUG("waveInStart failed syserr: %d", EAGAIN);
            m_started.store(false);
            m_buffers.reset();
            m_queued = 0;
            m_stream.reset();
            return Fail(kDeviceError);
        }
        return 0;
    }

    int32_t Close() {
        if (!m_started.load()) {
            SetSdkLastError(NET_VIG_ORDER_ERROR);
            return -1;
        }
        // The flag is cleared before the interrupt, so a block that completes meanwhile is dropped
        // instead of delivered. The stream and the buffers may go only after the join, since the
        // thread uses both. The capture thread itself must not come here, as it cannot join
        // itself.
        m_started.store(false);
        m_stream->Interrupt();
        if (m_thread.joinable()) m_thread.join();
        m_stream.reset();
        m_buffers.reset();
        m_queued = 0;
        return 0;
    }

    int32_t Queued() const { return m_queued; }

    bool OnCaptureThread() const { return m_thread.get_id() == std::this_thread::get_id(); }

    // Closed from inside its own callback: the capture ends when the callback
    // returns, and its thread is joined, and the object freed, on another
    // thread (the capture loop still reads the object until it leaves).
    void CloseFromCaptureThread() {
        // With the flag cleared, the destructor run by the later delete does not call Close.
        m_started.store(false);
        m_stream->Interrupt();
        WaveIn *self = this;
        JoinOrHandOver(m_thread, [self] { delete self; });
    }

private:
    // Capture thread: the same buffers circulate; a block is handed over only
    // while the capture runs, never a partial one from the close.
    void Capture() {
        int32_t index = 0;
        while (m_started.load()) {
            char *block = m_buffers.get() + (size_t)index * m_blockSize;
            int32_t n = m_stream->Read(block, m_blockSize);
            // 0 means interrupted and a negative value a device error. Either ends the thread but
            // leaves m_started as it is, so after an error the owner still has to close.
            if (n <= 0) {
                if (n < 0) SDK_DEBUG("waveInAddBuffer error! syserr: %d", n);
                break;
            }
            if (!m_started.load()) break;
            // Runs on the capture thread, so a slow callback delays the next read. The buffer is
            // reused when the ring comes round: with 6 buffers, the sixth read after this one
            // overwrites it.
            m_callback(block, (uint32_t)n, m_user);
            index = (index + 1) % m_bufferCount;
        }
    }

    int32_t m_bufferCount = 0;
    uint32_t m_blockSize = 0;
    std::unique_ptr<char[]> m_buffers;
    std::atomic<bool> m_started{false};
    std::unique_ptr<WaveStream> m_stream;
    int32_t m_queued = 0;
    void *m_user = nullptr;
    WaveInDataCallBack m_callback = nullptr;
    std::thread m_thread;
};

// The thread starts inside Open, so the callback may run before the caller has received the
// returned pointer.
WaveIn *CreateWaveIn(const WAVEFORMATEX *format, uint32_t blockSize, WaveInDataCallBack callback, void *user) {
    WaveIn *w = new (std::nothrow) WaveIn();
    if (!w) {
        SetSdkLastError(NET_VIG_ALLOC_RESOURCE_ERROR);
        return nullptr;
    }
    if (w->Open(format, blockSize, callback, user) != 0) {
        delete w;
        return nullptr;
    }
    return w;
}

// When called from the capture callback this returns 0 at once and the object is freed later on
// another thread. In both cases the caller must not use the pointer after a 0.
int32_t FreeWaveIn(WaveIn *waveIn) {
    if (!waveIn) return Fail(NET_VIG_PARAMETER_ERROR);
    if (waveIn->OnCaptureThread()) {
        waveIn->CloseFromCaptureThread();
        return 0;
    }
    if (waveIn->Close() != 0) return -1;
    delete waveIn;
    return 0;
}

int32_t GetWaveInQueuedCount(const WaveIn *waveIn) { return waveIn ? waveIn->Queued() : 0; }

// ---- playback --------------------------------------------------------------------

class WaveOut {
public:
    ~WaveOut() {
        if (m_open) Close();
    }

    int32_t Open(const WAVEFORMATEX *format, uint32_t blockSize) {
        if (m_open) return Fail(NET_VIG_ORDER_ERROR);
        if (!format || blockSize == 0) return Fail(NET_VIG_PARAMETER_ERROR);
        m_blockSize = blockSize;
        m_bufferCount = BufferCount(format, blockSize);
        m_buffers = std::unique_ptr<char[]>(new (std::nothrow) char[(size_t)blockSize * m_bufferCount]());
        // The trailing parentheses clear the flags, so every buffer starts out free.
        m_queued = std::unique_ptr<bool[]>(new (std::nothrow) bool[m_bufferCount]());
        if (!m_buffers || !m_queued) {
            SDK_ERROR("Alloc waveout resource failed[syserr: %d]!", ENOMEM);
            m_buffers.reset();
            m_queued.reset();
            return Fail(NET_VIG_ALLOC_RESOURCE_ERROR);
        }
        m_bitsPerSample = format->wBitsPerSample;
        int32_t error = 0;
        m_stream = OpenWaveStream(WaveDirection::Playback, StreamFormat(format), blockSize,
                                  blockSize * (uint32_t)m_bufferCount, &error);
        if (!m_stream) {
            SDK_DEBUG("waveOutOpen failed! syserr: %d", error);
            m_buffers.reset();
            m_queued.reset();
            return Fail(kDeviceError);
        }
        m_stop = false;
        try {
            m_thread = std::thread(&WaveOut::Play, this);
        } catch (...) {
            SDK_DEBUG("waveOutOpen failed! syserr: %d", EAGAIN);
            m_stream.reset();
            m_buffers.reset();
            m_queued.reset();
            return Fail(kDeviceError);
        }
        m_open = true;
        return 0;
    }

    int32_t Close() {
        if (!m_open) return -1;
        m_open = false;
        {
            // Setting the flag under the mutex keeps the thread from missing the wake-up between
            // its test and its wait. The notify reaches a thread waiting for data, the interrupt
            // one that is inside a stream write. Blocks still queued are not played.
            std::lock_guard<std::mutex> lock(m_mutex);
            m_stop = true;
        }
        m_changed.notify_all();
        m_stream->Interrupt();
        if (m_thread.joinable()) m_thread.join();
        m_stream.reset();
        m_buffers.reset();
        m_queued.reset();
        // A new Open starts its playback thread at buffer 0, so the writer has to start there
        // again as well.
        m_writeCount = 0;
        return 0;
    }

    // Never waits for room: a full ring gives -1. With 6 buffers the seventh write goes to index 0
    // again and succeeds only once that buffer has been played. The count and the copy are outside
    // the mutex, so only one thread may write at a time.
    int32_t Write(const char *pcm, uint32_t bytes) {
        if (!m_buffers || !pcm) return -1;
        int32_t index = (int32_t)(m_writeCount % (uint32_t)m_bufferCount);
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            if (m_queued[index]) {
                SDK_ERROR("no free block!");
                return -1;
            }
        }
        // The buffer is the writer's until it is marked queued.
        memcpy(m_buffers.get() + (size_t)index * m_blockSize, pcm, bytes < m_blockSize ? bytes : m_blockSize);
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_queued[index] = true;
        }
        m_changed.notify_one();
        ++m_writeCount;
        return 0;
    }

    int32_t SetVolume(uint32_t volume) {
        if (!m_open) return -1;
        // Copies the low 16 bits into both halves and ignores the high half: 0x8000 is stored as
        // 0x80008000.
        m_volume.store((volume & 0xFFFF) * 0x10001u);
        return 0;
    }

    uint32_t Volume() const { return m_volume.load(); }
    int32_t BufferCountValue() const { return m_bufferCount; }

private:
    // Playback thread: plays the queued buffers in ring order, then frees each.
    void Play() {
        int32_t index = 0;
        for (;;) {
            {
                std::unique_lock<std::mutex> lock(m_mutex);
                m_changed.wait(lock, [&] { return m_stop || m_queued[index]; });
                if (m_stop) return;
            }
            char *block = m_buffers.get() + (size_t)index * m_blockSize;
            // The volume is applied just before playing, so a change also affects blocks already
            // queued.
            ApplyVolume(block);
            int32_t n = m_stream->Write(block, m_blockSize);
            {
                std::lock_guard<std::mutex> lock(m_mutex);
                // Freed only after the stream write has returned, so the writer cannot overwrite a
                // block in use. A failed block is freed too, and playback goes on with the next
                // one.
                m_queued[index] = false;
            }
            if (n <= 0) {
                if (n < 0) SDK_DEBUG("waveOutWrite failed! syserr: %d", n);
                if (n == 0) return;  // interrupted by the close
            }
            index = (index + 1) % m_bufferCount;
        }
    }

    // Scales 16-bit samples by the left channel's volume (0xFFFF: unchanged).
    void ApplyVolume(char *block) {
        uint32_t level = m_volume.load() & 0xFFFF;
        if (level == 0xFFFF || m_bitsPerSample != 16) return;
        for (uint32_t i = 0; i + 1 < m_blockSize; i += 2) {
            int16_t s;
            memcpy(&s, block + i, 2);
            // At level 0x8000 a sample of 10000 becomes 10000 * 32768 / 65535 = 5000. The product
            // fits 32 bits, since level is at most 65534 here.
            s = (int16_t)((int32_t)s * (int32_t)level / 0xFFFF);
            memcpy(block + i, &s, 2);
        }
    }

    int32_t m_bufferCount = 1;
    uint32_t m_blockSize = 0;
    std::unique_ptr<char[]> m_buffers;
    std::unique_ptr<bool[]> m_queued;  // guarded by m_mutex
    bool m_open = false;
    std::unique_ptr<WaveStream> m_stream;
    uint32_t m_writeCount = 0;
    uint16_t m_bitsPerSample = 16;
    std::atomic<uint32_t> m_volume{0xFFFFFFFFu};
    std::mutex m_mutex;
    std::condition_variable m_changed;
    bool m_stop = false;  // guarded by m_mutex
    std::thread m_thread;
};

WaveOut *CreateWaveOut(const WAVEFORMATEX *format, uint32_t blockSize) {
    WaveOut *w = new (std::nothrow) WaveOut();
    if (!w) {
        SetSdkLastError(NET_VIG_ALLOC_RESOURCE_ERROR);
        return nullptr;
    }
    if (w->Open(format, blockSize) != 0) {
        delete w;
        return nullptr;
    }
    return w;
}

// No write may be running in another thread, because Close releases the buffers.
int32_t FreeWaveOut(WaveOut *waveOut) {
    if (!waveOut) return Fail(NET_VIG_PARAMETER_ERROR);
    if (waveOut->Close() != 0) return -1;
    delete waveOut;
    return 0;
}

int32_t WriteWaveOut(WaveOut *waveOut, const char *pcm, uint32_t bytes) {
    if (!waveOut) return Fail(NET_VIG_PARAMETER_ERROR);
    return waveOut->Write(pcm, bytes);
}

int32_t SetWaveOutVolume(WaveOut *waveOut, uint32_t volume) {
    if (!waveOut) return Fail(NET_VIG_PARAMETER_ERROR);
    return waveOut->SetVolume(volume);
}

// A null pointer gives 0, the same value as a muted output.
uint32_t GetWaveOutVolume(const WaveOut *waveOut) { return waveOut ? waveOut->Volume() : 0; }

int32_t GetWaveOutBufferCount(const WaveOut *waveOut) { return waveOut ? waveOut->BufferCountValue() : 0; }
