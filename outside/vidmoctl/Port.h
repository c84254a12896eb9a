// The table of play ports: what a caller set on a port (callbacks, settings),
// its last error and its open file or stream (Session).
#pragma once

#include "Vidmoctl.h"

#include <atomic>
#include <memory>
#include <mutex>

namespace vidmo {

class Session;

struct PortCallbacks {
    VIDMO_FILE_CALLBACK fileEnd = nullptr;
    void *fileEndUser = nullptr;
    VIDMO_FILE_CALLBACK fileRef = nullptr;
    void *fileRefUser = nullptr;
    VIDMO_DEC_CALLBACK decoded = nullptr;
    VIDMO_DISPLAY_CALLBACK display = nullptr;
    VIDMO_DRAW_CALLBACK draw = nullptr;
    void *drawUser = nullptr;
};

struct Port {
    LONG number = 0;
    std::mutex mutex;  // guards everything below except the atomics; never held across a join
    bool taken = false;
    PortCallbacks callbacks;
    DWORD streamMode = VIDMO_STREAM_REALTIME;
    DWORD displayBuffers = 15;
    BOOL overlay = FALSE;
    DWORD colorKey = 0;
    BOOL checkDiscontinuous = FALSE;
    BOOL syncToAudio = FALSE;
    std::shared_ptr<Session> session;

    std::atomic<uint32_t> lastError{0};
    std::atomic<uint16_t> volume{0xFFFF};
    std::atomic<int> skipLevel{0};  // 0 all, 1 skip non-reference frames, 2 key frames only
    std::atomic<DWORD> throwB{0};
    std::atomic<DWORD> decodeType{0};

    PortCallbacks Callbacks() {
        std::lock_guard<std::mutex> lock(mutex);
        return callbacks;
    }
};

// Null for a number out of range.
Port *PortAt(LONG number);

}  // namespace vidmo
