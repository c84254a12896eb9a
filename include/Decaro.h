/*
 * Decaro: the decode-card library (libdecaro.so).
 *
 * The library built here is an EMULATOR: no decode-card hardware exists on
 * this platform. It offers a fixed number of decode channels
 * (DECARO_EMU_CHANNELS), decodes each channel's stream or file with the
 * play-control library libvidmoctl.so (loaded at run time, first from beside
 * this library), and shows the pictures of every playing channel in its own
 * region of the display window given to HW_InitDirectDraw (a window of the
 * window layer, VvWindow.h). Its serial numbers and its DSP state (reset
 * counts, dead-lock message) are the emulator's own; the emulated DSP never
 * locks up, so the dead-lock message is kept but never sent.
 *
 * Results: every function returns DECARO_OK (0) on success and one of the
 * DECARO_ERR_ codes below on failure, except HW_InputData (bytes accepted,
 * 0 on failure) and HW_ReleaseDecDevice / HW_ChannelClose (nothing).
 *
 * Channels: HW_InitDecDevice opens the card and reports the channel count;
 * HW_ChannelOpen(index) gives a channel handle (never equal to the index);
 * every per-channel function takes that handle. A channel holds at most one
 * open stream or file.
 *
 * Display record (HW_SetDisplayPara): seven 32-bit values: two card words
 * (ignored by the emulator), the display region x, y, width, height in
 * pixels of the display window's client area, and one reserved value (0).
 * A region of width or height 0 means the whole client area.
 *
 * Stream open modes (HW_SetStreamOpenMode): DECARO_STREAM_FILE (0) paces the
 * pictures by their time stamps, DECARO_STREAM_REALTIME (3) shows each as
 * soon as it is decoded (the default).
 */
#ifndef DECARO_H
#define DECARO_H

#include "PlatformTypes.h"

#if defined(DECARO_BUILD)
#define DECARO_API VV_EXPORT
#else
#define DECARO_API
#endif

#ifdef __cplusplus
extern "C" {
#endif

#define DECARO_EMU_CHANNELS 4
/* Bytes HW_GetDeviceSerialNo writes (text, zero-padded). */
#define DECARO_SERIAL_LEN 16

#define DECARO_STREAM_FILE 0
#define DECARO_STREAM_REALTIME 3

#define DECARO_OK 0
#define DECARO_ERR_NOT_OPEN 0x80000001      /* card not open */
#define DECARO_ERR_HANDLE 0x80000002        /* unknown or closed channel handle */
#define DECARO_ERR_PARAM 0x80000003         /* bad argument */
#define DECARO_ERR_ORDER 0x80000004         /* called in the wrong state */
#define DECARO_ERR_DECODER 0x80000005       /* the play-control library cannot be loaded or refused */
#define DECARO_ERR_NOT_SUPPORTED 0x80000006 /* not offered by the emulator */
#define DECARO_ERR_NO_PICTURE 0x80000007    /* no picture decoded yet */

typedef struct DECARO_DISPLAY_PARA {
    int32_t nCardWord[2];
    int32_t nRegion[4]; /* x, y, width, height */
    int32_t nReserved;
} DECARO_DISPLAY_PARA;

/* Drawing over a channel's picture before it is shown: (channel index, drawing context, user). */
typedef void (*DECARO_DRAW_CALLBACK)(LONG nChannel, HDC hDC, void *pUser);

/* ---- card ------------------------------------------------------------------------------------------ */
DECARO_API int32_t HW_InitDecDevice(int32_t *pChannelCount);
DECARO_API int32_t HW_ReleaseDecDevice(void);
/* First value: the display window (HWND of the window layer); second: colour key (kept). */
DECARO_API int32_t HW_InitDirectDraw(uintptr_t displayWindow, uint32_t colourKey);
DECARO_API int32_t HW_ReleaseDirectDraw(void);
DECARO_API int32_t HW_ChannelOpen(int32_t nChannel, int32_t *pHandle);
DECARO_API int32_t HW_ChannelClose(int32_t hChannel);
/* Shows the last picture of every playing channel again / the same after the window was lost /
 * paints every channel's region black. */
DECARO_API int32_t HW_RefreshSurface(void);
DECARO_API int32_t HW_RestoreSurface(void);
DECARO_API int32_t HW_ClearSurface(void);
/* Resets the channel's emulated DSP: a channel still open is closed first. */
DECARO_API int32_t HW_ResetDsp(int32_t nChannel);
DECARO_API int32_t HW_SetDspDeadlockMsg(uintptr_t window, uint32_t message);
/* Writes DECARO_SERIAL_LEN bytes. */
DECARO_API int32_t HW_GetDeviceSerialNo(int32_t hChannel, uint8_t *pSerial);

/* ---- streams and files ----------------------------------------------------------------------------- */
/* Header: the play-control library's 40-byte stream header. */
DECARO_API int32_t HW_OpenStream(int32_t hChannel, const uint8_t *pHeader, uint32_t nLength);
DECARO_API int32_t HW_CloseStream(int32_t hChannel);
DECARO_API int32_t HW_OpenStreamEx(int32_t hChannel, const uint8_t *pHeader, uint32_t nLength);
DECARO_API int32_t HW_CloseStreamEx(int32_t hChannel);
/* The number of bytes accepted (possibly fewer than given when the channel's buffer is nearly full);
 * 0 on failure. */
DECARO_API int32_t HW_InputData(int32_t hChannel, const uint8_t *pBuffer, uint32_t nLength);
DECARO_API int32_t HW_InputVideoData(int32_t hChannel, const uint8_t *pBuffer, uint32_t nLength);
DECARO_API int32_t HW_InputAudioData(int32_t hChannel, const uint8_t *pBuffer, uint32_t nLength);
DECARO_API int32_t HW_OpenFile(int32_t hChannel, const char *sFileName);
DECARO_API int32_t HW_CloseFile(int32_t hChannel);
DECARO_API int32_t HW_SetStreamOpenMode(int32_t hChannel, uint32_t nMode);

/* ---- play ------------------------------------------------------------------------------------------ */
DECARO_API int32_t HW_SetDisplayPara(int32_t hChannel, const DECARO_DISPLAY_PARA *pPara);
DECARO_API int32_t HW_Play(int32_t hChannel);
DECARO_API int32_t HW_Stop(int32_t hChannel);
DECARO_API int32_t HW_Pause(int32_t hChannel, uint32_t nPause);
/* Percent 0 .. 100 of a file. */
DECARO_API int32_t HW_SetPlayPos(int32_t hChannel, uint32_t nPercent);
DECARO_API int32_t HW_GetPlayPos(int32_t hChannel, uint32_t *pPercent);
DECARO_API int32_t HW_GetFileTotalFrames(int32_t hChannel, int32_t *pFrames);
/* Seconds. */
DECARO_API int32_t HW_GetFileTime(int32_t hChannel, int32_t *pSeconds);
DECARO_API int32_t HW_GetCurrentFrameTime(int32_t hChannel, int32_t *pSeconds);
DECARO_API int32_t HW_GetPlayedFrames(int32_t hChannel, int32_t *pFrames);
/* Speed steps are not emulated: DECARO_ERR_NOT_SUPPORTED. */
DECARO_API int32_t HW_GetSpeed(int32_t hChannel, int32_t *pSpeed);
DECARO_API int32_t HW_SetSpeed(int32_t hChannel, int32_t nSpeed);

/* ---- sound ----------------------------------------------------------------------------------------- */
DECARO_API int32_t HW_PlaySound(int32_t hChannel);
DECARO_API int32_t HW_StopSound(int32_t hChannel);
DECARO_API int32_t HW_SetVolume(int32_t hChannel, uint16_t nVolume);
/* Routes the channel's sound to an output (kept); the output must be 1 and the last value hChannel >> 1. */
DECARO_API int32_t SetDecoderAudioOutput(int32_t hChannel, int32_t nOutput, int32_t nPair);
/* Mixes the channel's sound into the shared output (1) or takes it out (0). */
DECARO_API int32_t HW_SetAudioPreview(int32_t hChannel, int32_t bEnable);

/* ---- pictures -------------------------------------------------------------------------------------- */
DECARO_API int32_t HW_GetPictureSize(int32_t hChannel, int32_t *pWidth, int32_t *pHeight);
/* The last picture as YV12 (width * height * 3 / 2 bytes); DECARO_ERR_PARAM when the buffer is smaller. */
DECARO_API int32_t HW_GetYV12Image(int32_t hChannel, uint8_t *pBuffer, uint32_t nSize);
/* Writes a YV12 picture as a 24-bit BMP file; the last value is a channel handle (unused, 0). */
DECARO_API int32_t HW_ConvertToBmpFile(char *pBuffer, int32_t nSize, int32_t nWidth, int32_t nHeight,
                                       const char *sFileName, int32_t hChannel);
/* JPEG capture is not emulated: DECARO_ERR_NOT_SUPPORTED. */
DECARO_API int32_t GetJpegImage(int32_t hChannel, uint8_t *pBuffer, uint32_t nSize, uint32_t *pWritten);
DECARO_API int32_t HW_RegisterDrawFun(int32_t hChannel, DECARO_DRAW_CALLBACK pfnDraw, void *pUser);
DECARO_API int32_t HW_StopRegisterDrawFun(int32_t hChannel);

#ifdef __cplusplus
}
#endif

#endif /* DECARO_H */
