// Binder of the stream-conversion library (libconvexo.so): a process-wide,
// reference-counted load with the library's entry points looked up once per
// load, and per-conversion wrappers that check the load, call the library,
// log and translate failures. The live view is its user.
#ifndef STREAM_CONVERT_STD_TO_VEY_H
#define STREAM_CONVERT_STD_TO_VEY_H

#include <stdint.h>

#include "Convexo.h"

// Receives each converted record with the user value of SetOutputCallBack.
typedef void (*StreamConvertOutputCallBack)(CONVX_OUTPUT_DATA *output, void *user);

class CStreamConvert {
public:
    CStreamConvert();
    // Does not stop a running conversion: callers stop it first.
    ~CStreamConvert();
    CStreamConvert(const CStreamConvert &) = delete;
    CStreamConvert &operator=(const CStreamConvert &) = delete;

    // Takes one reference on the library, loading it on the first; false with
    // error 85 when it cannot be loaded.
    static bool LoadConvertLib();
    // Gives one reference back; the last frees the library. Always true.
    static bool UnloadConvertLib();

    void SetOutputCallBack(StreamConvertOutputCallBack callback, void *user);
    // Creates and starts a conversion from the 40-byte stream header. With
    // writeToTarget set the library writes to the file `target` itself;
    // otherwise the output reaches the output callback. A running conversion
    // is stopped first. 0 or -1.
    int32_t GreateHead(const char *target, const uint8_t *header, uint32_t targetFormat, int32_t writeToTarget);
    // Feeds one block to the running conversion. 0 or -1.
    int32_t Convert(const uint8_t *data, uint32_t length);
    // Stops the running conversion (if any) and releases it. 0 or -1.
    int32_t CONVX_Stop();
    // Releases a stopped or never started conversion. 0 or -1.
    int32_t CONVX_Release();

    // Internal views for the tests.
    static int32_t GetInitCount();
    int32_t GetRegistryIndex() const { return m_iCallbackIndex; }
    bool HasConversion() const { return m_hConvert != nullptr; }

private:
    static void OutputDataCallBack(CONVX_OUTPUT_DATA *output, void *user);
    int32_t RegisterToRegistry();
    void UnregisterFromRegistry();

    void *m_hConvert = nullptr;
    StreamConvertOutputCallBack m_fnOutput = nullptr;
    void *m_pUser = nullptr;
    int32_t m_iCallbackIndex = -1;
};

#endif  // STREAM_CONVERT_STD_TO_VEY_H
