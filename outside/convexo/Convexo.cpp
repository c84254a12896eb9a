// Pass-through stream conversion: the output is the input unchanged, headed
// by the stream header the conversion was created from. See Convexo.h.
#include "Convexo.h"

#include <stdio.h>
#include <string.h>

#include <mutex>
#include <new>

#define CONVX_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

// States move one way: CONVX_Start needs Created, CONVX_InputData and CONVX_Stop need Started. A
// stopped conversion cannot be started again; a new one has to be created.
enum class State { Created, Started, Stopped };

// One conversion. Its lock keeps a callback change or a stop from overlapping
// an input call on another thread.
struct Conversion {
    std::mutex lock;
    State state = State::Created;
    uint8_t header[CONVX_STREAM_HEADER_LEN] = {};
    uint32_t targetFormat = 0;
    CONVX_OUTPUT_CALLBACK callback = nullptr;
    void *user = nullptr;
    // Set by a CONVX_Start with a target until CONVX_Stop. While it is set, output goes to the
    // file and the callback is not called.
    FILE *file = nullptr;
    // Serves the callback path, where the header goes out once, ahead of the first block. A file
    // gets its header in CONVX_Start.
    bool headerSent = false;
};

Conversion *FromHandle(void *handle) { return static_cast<Conversion *>(handle); }

// A zero length succeeds without touching fwrite, so data may then be null. A short write counts
// as a failure.
bool WriteAll(FILE *file, const uint8_t *data, uint32_t length) {
    return length == 0 || fwrite(data, 1, length, file) == length;
}

}  // namespace

CONVX_EXPORT int32_t CONVX_Create(void **handle, const CONVX_CREATE_PARAM *param) {
    if (!handle || !param || !param->pHeader || param->dwHeaderLen != CONVX_STREAM_HEADER_LEN) return CONVX_E_PARAM;
    Conversion *conversion = new (std::nothrow) Conversion();
    if (!conversion) return CONVX_E_MEMORY;
    memcpy(conversion->header, param->pHeader, CONVX_STREAM_HEADER_LEN);
    conversion->targetFormat = param->dwTargetFormat;
    *handle = conversion;
    return CONVX_OK;
}

CONVX_EXPORT int32_t CONVX_Start(void *handle, int32_t mode, const char *target) {
    Conversion *conversion = FromHandle(handle);
    if (!conversion || mode != 0) return CONVX_E_PARAM;
    std::lock_guard<std::mutex> guard(conversion->lock);
    if (conversion->state != State::Created) return CONVX_E_STATE;
    if (target) {
        FILE *file = fopen(target, "wb");
        if (!file) return CONVX_E_FILE;
        // The flush brings out a write error here instead of leaving it in the stdio buffer. After
        // a failure the state is still Created, so the caller can start again with another target.
        if (!WriteAll(file, conversion->header, CONVX_STREAM_HEADER_LEN) || fflush(file) != 0) {
            fclose(file);
            return CONVX_E_FILE;
        }
        conversion->file = file;
    }
    conversion->state = State::Started;
    return CONVX_OK;
}

CONVX_EXPORT int32_t CONVX_RegisterOutputDataCallBack(void *handle, CONVX_OUTPUT_CALLBACK callback, void *user) {
    Conversion *conversion = FromHandle(handle);
    if (!conversion) return CONVX_E_PARAM;
    std::lock_guard<std::mutex> guard(conversion->lock);
    conversion->callback = callback;
    conversion->user = user;
    return CONVX_OK;
}

CONVX_EXPORT int32_t CONVX_InputData(void *handle, int32_t kind, const uint8_t *data, uint32_t length) {
    Conversion *conversion = FromHandle(handle);
    if (!conversion || kind != CONVX_INPUT_STREAM || (!data && length > 0)) return CONVX_E_PARAM;
    std::lock_guard<std::mutex> guard(conversion->lock);
    if (conversion->state != State::Started) return CONVX_E_STATE;
    if (conversion->file) return WriteAll(conversion->file, data, length) ? CONVX_OK : CONVX_E_FILE;
    // With neither file nor callback the input is dropped and counts as success. headerSent stays
    // false, so a callback registered later still gets the header first.
    if (!conversion->callback) return CONVX_OK;
    if (!conversion->headerSent) {
        CONVX_OUTPUT_DATA header{conversion->header, CONVX_STREAM_HEADER_LEN, CONVX_DATA_HEADER};
        // Runs with the lock held, and std::mutex is not recursive: the callback must not call a
        // function that locks this same conversion.
        conversion->callback(&header, conversion->user);
        conversion->headerSent = true;
    }
    if (length > 0) {
        CONVX_OUTPUT_DATA block{data, length, CONVX_DATA_STREAM};
        conversion->callback(&block, conversion->user);
    }
    return CONVX_OK;
}

CONVX_EXPORT int32_t CONVX_Stop(void *handle) {
    Conversion *conversion = FromHandle(handle);
    if (!conversion) return CONVX_E_PARAM;
    std::lock_guard<std::mutex> guard(conversion->lock);
    if (conversion->state != State::Started) return CONVX_E_STATE;
    int32_t result = CONVX_OK;
    if (conversion->file) {
        // fclose writes out what stdio still holds, so its failure can mean lost output. The
        // conversion becomes Stopped either way.
        if (fclose(conversion->file) != 0) result = CONVX_E_FILE;
        conversion->file = nullptr;
    }
    conversion->state = State::Stopped;
    return result;
}

CONVX_EXPORT int32_t CONVX_Release(void *handle) {
    Conversion *conversion = FromHandle(handle);
    if (!conversion) return CONVX_E_PARAM;
    // Closes the file when CONVX_Stop was not called before. The handle is invalid from here on.
    if (conversion->file) fclose(conversion->file);
    delete conversion;
    return CONVX_OK;
}
