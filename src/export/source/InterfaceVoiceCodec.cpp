// Exported frame functions of the voice codecs (G.711, the wideband G.722.1
// codec at 16 kHz, G.726 at 16 kbit/s): the export frame's checks around the
// codec frame interface.
#include <string.h>

#include "Brevant.h"
#include "base/codec/VoiceCodecFrame.h"
#include "export/ExportFrame.h"

namespace {

// Sets the last error to 0 and returns the handle.
LPARAM HandleSuccess(intptr_t handle) {
    // A failed init passes kNoCodecHandle through and leaves the last error as it stands, so the
    // reason for the failure is not overwritten with success.
    if (handle != kNoCodecHandle) SetSdkLastError(NET_VIG_NOERROR);
    return (LPARAM)handle;
}

}  // namespace

extern "C" {

BOOL NET_VIG_EncodeG711Frame(DWORD dwLawType, BYTE *pInBuffer, BYTE *pOutBuffer) {
    if (!ExportInitialised()) return FALSE;
    // The length argument is fixed at 160, so the caller passes no size and must supply buffers
    // for a whole frame.
    if (!EncodeG711Frame(dwLawType, 160, pInBuffer, pOutBuffer)) return FALSE;
    return ExportSuccess();
}

BOOL NET_VIG_DecodeG711Frame(DWORD dwLawType, BYTE *pInBuffer, BYTE *pOutBuffer) {
    if (!ExportInitialised()) return FALSE;
    if (!DecodeG711Frame(dwLawType, pInBuffer, pOutBuffer)) return FALSE;
    return ExportSuccess();
}

LPARAM NET_VIG_InitG722Decoder(LONG nBitrate) {
    if (!ExportInitialised()) return -1;
    return HandleSuccess(InitG722Decoder(nBitrate));
}

BOOL NET_VIG_DecodeG722Frame(LPARAM hDecoder, BYTE *pInBuffer, BYTE *pOutBuffer) {
    if (!ExportInitialised()) return FALSE;
    if (!DecodeG722Frame(hDecoder, pInBuffer, pOutBuffer)) return FALSE;
    return ExportSuccess();
}

void NET_VIG_ReleaseG722Decoder(LPARAM hDecoder) {
    if (!ExportInitialised()) return;
    ReleaseG722Decoder(hDecoder);
    // With no return value, the last error is the only result a caller can read, so it is set
    // after the release call.
    SetSdkLastError(NET_VIG_NOERROR);
}

// Unlike the decoder's init, this takes no bitrate; the caller has no choice of rate when
// encoding.
LPARAM NET_VIG_InitG722Encoder(void) {
    if (!ExportInitialised()) return -1;
    return HandleSuccess(InitG722Encoder());
}

BOOL NET_VIG_EncodeG722Frame(LPARAM hEncoder, BYTE *pInBuffer, BYTE *pOutBuffer) {
    if (!ExportInitialised()) return FALSE;
    if (!EncodeG722Frame(hEncoder, pInBuffer, pOutBuffer)) return FALSE;
    return ExportSuccess();
}

void NET_VIG_ReleaseG722Encoder(LPARAM hEncoder) {
    if (!ExportInitialised()) return;
    ReleaseG722Encoder(hEncoder);
    SetSdkLastError(NET_VIG_NOERROR);
}

LPARAM NET_VIG_InitG726Decoder(LPARAM *phG726DecHandle) {
    if (!ExportInitialised()) return -1;
    void *instance = nullptr;
    // Two values come back. The integer block becomes the return value, while instance goes out
    // through the caller's pointer. Decoding takes a void pointer, the type of instance, and the
    // release export passes its handle on as an integer, the type of block, so the two must not be
    // mixed up.
    intptr_t block = InitG726Decoder(&instance);
    // The caller's variable is written only on success, and a null pointer just skips the store.
    if (block != kNoCodecHandle && phG726DecHandle) *phG726DecHandle = (LPARAM)instance;
    return HandleSuccess(block);
}

BOOL NET_VIG_DecodeG726Frame(LPARAM hG726DecHandle, BYTE *pInBuffer, BYTE *pOutBuffer, BYTE byReset) {
    if (!ExportInitialised()) return FALSE;
    if (!pInBuffer || !pOutBuffer) return ExportFailure(NET_VIG_PARAMETER_ERROR);
    // The caller's PCM buffer may sit at any address: decode into an aligned
    // block and copy out.
    int16_t samples[kG726PcmBytes / 2];
    // The braces zero the whole record, so fields not assigned below reach the codec as 0.
    G726DecProcessParam param{};
    param.input = pInBuffer;
    param.output = samples;
    param.inputLength = kG726CodedBytes;
    param.firstFrame = byReset;
    if (!DecodeG726Frame(reinterpret_cast<void *>(hG726DecHandle), &param)) return FALSE;
    // Copying after the decode has succeeded means a failed frame leaves the caller's buffer
    // untouched.
    memcpy(pOutBuffer, samples, sizeof(samples));
    return ExportSuccess();
}

void NET_VIG_ReleaseG726Decoder(LPARAM hG726Decoder) {
    if (!ExportInitialised()) return;
    ReleaseG726Decoder(hG726Decoder);
    SetSdkLastError(NET_VIG_NOERROR);
}

LPARAM NET_VIG_InitG726Encoder(LPARAM *phG726EncHandle) {
    if (!ExportInitialised()) return -1;
    void *instance = nullptr;
    intptr_t block = InitG726Encoder(&instance);
    // As for the decoder, instance is stored only when init succeeded and the caller gave a
    // pointer for it.
    if (block != kNoCodecHandle && phG726EncHandle) *phG726EncHandle = (LPARAM)instance;
    return HandleSuccess(block);
}

BOOL NET_VIG_EncodeG726Frame(LPARAM hG726EncHandle, BYTE *pInBuffer, BYTE *pOutBuffer, BYTE byReset) {
    if (!ExportInitialised()) return FALSE;
    if (!pInBuffer || !pOutBuffer) return ExportFailure(NET_VIG_PARAMETER_ERROR);
    int16_t samples[kG726PcmBytes / 2];
    // The input is copied for the same alignment reason as in decoding, and always as a full
    // frame: pInBuffer must hold kG726PcmBytes. The coded output is plain bytes and goes straight
    // to the caller.
    memcpy(samples, pInBuffer, sizeof(samples));
    // The values are matched by position, so their order must follow the field order of
    // G726EncProcessParam.
    G726EncProcessParam param{samples, pOutBuffer, 0, byReset};
    if (!EncodeG726Frame(reinterpret_cast<void *>(hG726EncHandle), &param)) return FALSE;
    return ExportSuccess();
}

void NET_VIG_ReleaseG726Encoder(LPARAM hG726Encoder) {
    if (!ExportInitialised()) return;
    ReleaseG726Encoder(hG726Encoder);
    SetSdkLastError(NET_VIG_NOERROR);
}

}  // extern "C"
