/*
 * Vidmoctl: play control for H.264 recordings and streams (libvidmoctl.so).
 *
 * Decodes local files and pushed streams, shows them in windows of the window
 * layer (VvWindow.h) through the renderer libglimra.so, which it loads at run
 * time (first beside itself, then by the standard search), corrects fisheye
 * pictures into PTZ and panorama views, plays sound through ALSA and captures
 * pictures as BMP or JPEG.
 *
 * Ports
 *   Every operation works on a port 0 .. VIDMO_MAX_PORTS-1 taken with
 *   Vidmo_GetPort and given back with Vidmo_FreePort. A port holds at most one
 *   open file or stream at a time. Settings made on a port (callbacks, volume,
 *   stream open mode, display buffer count) stay with it until it is freed.
 *
 * Results and errors
 *   Functions returning BOOL give TRUE (1) on success and FALSE (0) on
 *   failure. Every failure records a VIDMO_ERR_ code on its port, read with
 *   Vidmo_GetLastError(port); functions without a port record it for the
 *   calling thread, read with Vidmo_GetLastError(VIDMO_NO_PORT). A success
 *   leaves the code at VIDMO_ERR_NONE. Value queries (times, frame counts)
 *   give (DWORD)-1 on failure unless stated otherwise. The network library
 *   reports a failure as error 500 + code.
 *
 * Files (Vidmo_OpenFile)
 *   MP4 (H.264 video, optional AAC/MP2/PCM sound) and raw H.264 Annex B
 *   elementary streams (.264; 25 frames per second unless the stream's own
 *   timing says otherwise). The file is checked and its frame index built
 *   inside Vidmo_OpenFile. Frames are numbered 0 .. total-1 in display order;
 *   a frame's time is its presentation time from the first frame. A file
 *   that cannot be played fails with VIDMO_ERR_OPEN_FILE when it is missing
 *   or empty, VIDMO_ERR_FILE_HEADER when it is an MP4 without its index (a
 *   recording cut short before its moov box was written), and
 *   VIDMO_ERR_CHECK_FILE when it holds no H.264 video.
 *
 * Streams (Vidmo_OpenStream / Vidmo_OpenStreamEx)
 *   A stream is opened with the 40-byte VIDMO_STREAM_HEADER below, then fed
 *   with Vidmo_InputData into a ring buffer of the size given at open. A call
 *   that does not fit into the free space is refused whole (FALSE,
 *   VIDMO_ERR_BUF_OVER): the feeder retries later (back-pressure). A call with
 *   length 0 is the end marker: once the buffered data are decoded, the
 *   end-of-file callback runs; more data are refused (VIDMO_ERR_ORDER) until
 *   Vidmo_ResetSourceBuffer. Payloads: raw H.264 Annex B or MPEG-2 program
 *   stream (MPEG-PS) carrying H.264 and optional MP2/AAC sound.
 *   Stream open mode (Vidmo_SetStreamOpenMode, before opening): 0 real time
 *   (each frame is shown as soon as it is decoded), 1 file-like (frames are
 *   paced by their timestamps, the frame rate of the header when none).
 *
 * Threads and callbacks
 *   Vidmo_Play starts one play thread per port, which reads, decodes, paces
 *   and displays. Every callback of a port runs on that thread and may call
 *   back into the library, including Vidmo_Stop, Vidmo_CloseFile,
 *   Vidmo_CloseStream and Vidmo_FreePort on its own port. No callback of a
 *   port runs any more once Vidmo_CloseFile, Vidmo_CloseStream or
 *   Vidmo_FreePort has returned. Callbacks must not block on another thread
 *   that is waiting inside one of those three calls for the same port.
 *
 * Playback state
 *   After opening: stopped at frame 0. Vidmo_Play plays at normal speed from
 *   the current frame (from frame 0 after Vidmo_Stop); Vidmo_Pause(1) holds
 *   the current frame, Vidmo_Pause(0) goes on. Vidmo_Fast / Vidmo_Slow double /
 *   halve the speed (1/16x to 16x); Vidmo_Play brings it back to 1x.
 *   Vidmo_OneByOne / Vidmo_OneByOneBack show the next / previous frame and
 *   hold there. At the end of a file the end-of-file callback runs once and
 *   the last frame stays shown; seeking (for example Vidmo_SetPlayPos(0.0)
 *   from inside the callback) plays on from the new position.
 *
 * Sound
 *   ALSA playback device from the environment variable VIDMO_SOUND_DEVICE
 *   ("default" when unset). One port at a time holds the exclusive sound
 *   (Vidmo_PlaySound); any number of ports may share sound
 *   (Vidmo_PlaySoundShare). A device that cannot be opened makes the call fail
 *   with VIDMO_ERR_CREATE_SOUND. Volume 0 .. 0xFFFF scales the samples.
 *
 * Display and fisheye correction
 *   Port 0 of the renderer shows the whole picture in the window given to
 *   Vidmo_Play. After Vidmo_FEC_Enable, Vidmo_FEC_GetPort creates correction
 *   sub-ports (1 .. 31), each shown in its own window (Vidmo_FEC_SetWnd).
 *   Positions and circle bounds are fractions of the picture (0,0 top left,
 *   1,1 bottom right). A PTZ position names the picture point shown at the
 *   centre of the PTZ view. The correction type and placing give the view:
 *
 *     placing \ correction  0x100 PTZ          0x200 180-degree     0x300 360-degree
 *     1 wall                PTZ, pan and tilt  (refused)            wall panorama (rows stretched)
 *     2 floor               PTZ, centre up     halves, centre up    panorama, centre at top
 *     3 ceiling             PTZ, edge up       halves, edge up      panorama, circle edge at top
 *
 *   Zoom is a value 0.00001 .. 1 (1 the narrowest view, 0.00001 the widest;
 *   others are refused). Every view shows the room as a person at the camera
 *   sees it: panoramas run left to right the way that person turns to the
 *   right, whether the camera looks down (ceiling) or up (floor). The
 *   wide-scan offset turns a floor or ceiling panorama by that many radians;
 *   a larger offset moves the picture to the right (the view turns left).
 *   A PTZ position whose view would leave the
 *   fisheye circle at its edges is refused (the renderer's edge test), as is
 *   a position outside the circle.
 */
#ifndef VIDMOCTL_H
#define VIDMOCTL_H

#include "PlatformTypes.h"

#if defined(VIDMOCTL_BUILD)
#define VIDMOCTL_API VV_EXPORT
#else
#define VIDMOCTL_API
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* ---- limits, versions, capability bits ------------------------------------------------------------ */

#define VIDMO_MAX_PORTS 512
/* Port argument of Vidmo_GetLastError for errors of functions without a port. */
#define VIDMO_NO_PORT (-1)
/* Vidmo_GetSdkVersion: major << 24 | minor << 16 | build. */
#define VIDMO_SDK_VERSION 0x01000001u

/* Vidmo_GetCaps bits. */
#define VIDMO_CAP_H264_DECODE 0x01 /* H.264 decoder present */
#define VIDMO_CAP_DISPLAY     0x02 /* renderer loaded and a GPU device can be made */
#define VIDMO_CAP_FISHEYE     0x04 /* fisheye correction available (same condition) */

/* ---- error codes (Vidmo_GetLastError) --------------------------------------------------------------- */

#define VIDMO_ERR_NONE             0  /* no error */
#define VIDMO_ERR_PARA_OVER        1  /* an argument is invalid (null, out of range, wrong size) */
#define VIDMO_ERR_ORDER            2  /* call out of order (nothing open, already open, port not taken) */
#define VIDMO_ERR_TIMER            3  /* clock could not be made */
#define VIDMO_ERR_DEC_VIDEO        4  /* video data could not be decoded */
#define VIDMO_ERR_DEC_AUDIO        5  /* audio data could not be decoded */
#define VIDMO_ERR_ALLOC_MEMORY     6  /* out of memory */
#define VIDMO_ERR_OPEN_FILE        7  /* the file cannot be opened or read (missing, empty, not a file) */
#define VIDMO_ERR_CREATE_OBJ       8  /* a thread could not be started */
#define VIDMO_ERR_CREATE_DDRAW     9  /* no renderer: libglimra.so missing or no GPU device */
#define VIDMO_ERR_CREATE_OFFSCREEN 10 /* the renderer refused a frame or view */
#define VIDMO_ERR_BUF_OVER         11 /* the stream buffer has no room for the data */
#define VIDMO_ERR_CREATE_SOUND     12 /* the sound device cannot be opened */
#define VIDMO_ERR_SET_VOLUME       13 /* volume could not be set */
#define VIDMO_ERR_SUPPORT_FILE_ONLY   14 /* only for files */
#define VIDMO_ERR_SUPPORT_STREAM_ONLY 15 /* only for streams */
#define VIDMO_ERR_SYS_NOT_SUPPORT  16 /* not supported by this library or this source */
#define VIDMO_ERR_FILE_HEADER      17 /* stream header invalid (magic, version, format); an MP4 file
                                         * without its index (no complete moov box: cut short) */
#define VIDMO_ERR_VERSION          18 /* stream header version not supported */
#define VIDMO_ERR_INIT_DECODER     19 /* the decoder cannot be set up */
#define VIDMO_ERR_CHECK_FILE       20 /* the file holds no H.264 video (unknown, damaged or not video) */
#define VIDMO_ERR_INIT_TIMER       21 /* reserved */
#define VIDMO_ERR_BLT              22 /* presenting into the window failed */
#define VIDMO_ERR_UPDATE           23 /* a fisheye update was refused (position, zoom or circle) */
#define VIDMO_ERR_OPEN_FILE_MULTI  24 /* reserved */
#define VIDMO_ERR_OPEN_FILE_VIDEO  25 /* reserved */
#define VIDMO_ERR_JPEG_COMPRESS    26 /* JPEG could not be written */
#define VIDMO_ERR_EXTRACT_NOT_SUPPORT 27 /* reserved */
#define VIDMO_ERR_EXTRACT_DATA     28 /* no picture to capture yet */

/* ---- stream header ---------------------------------------------------------------------------------- */

/*
 * The 40-byte header that opens a stream. All fields little-endian.
 *   offset size field
 *    0     4    dwMagic           VIDMO_STREAM_MAGIC ("VMSH" in file order)
 *    4     2    wVersion          VIDMO_STREAM_VERSION (1)
 *    6     2    wHeaderSize       40
 *    8     2    wSystemFormat     VIDMO_SYSTEM_RAW_H264, VIDMO_SYSTEM_MPEG_PS, VIDMO_SYSTEM_RTP_H264
 *                                 or VIDMO_SYSTEM_RTP_MPEG_PS
 *   10     2    wVideoCodec       VIDMO_VIDEO_H264
 *   12     2    wWidth            picture width hint, 0 when unknown
 *   14     2    wHeight           picture height hint, 0 when unknown
 *   16     4    dwFrameRateMilli  frames per second times 1000; 0 means 25 fps
 *   20     2    wAudioCodec       sound given with Vidmo_InputAudioData: VIDMO_AUDIO_NONE or
 *                                 VIDMO_AUDIO_PCM16 (MPEG-PS streams carry their own sound)
 *   22     2    wAudioChannels    1 or 2 (PCM16)
 *   24     4    dwAudioSampleRate Hz (PCM16)
 *   28     2    wAudioBitsPerSample 16 (PCM16)
 *   30    10    byReserved        zero
 */
#define VIDMO_STREAM_HEADER_SIZE 40
#define VIDMO_STREAM_MAGIC 0x48534D56u /* bytes 'V' 'M' 'S' 'H' */
#define VIDMO_STREAM_VERSION 1
#define VIDMO_SYSTEM_RAW_H264 1
#define VIDMO_SYSTEM_MPEG_PS 2
/* RTP streams (as an RTSP session delivers them): every Vidmo_InputData block is one
 * whole RTP packet (12-byte header, CSRCs, extension, padding as RTP defines them),
 * carrying H.264 in the usual RTP payload format (single NAL units, STAP-A, FU-A),
 * or an MPEG-PS byte stream cut into packets. */
#define VIDMO_SYSTEM_RTP_H264 3
#define VIDMO_SYSTEM_RTP_MPEG_PS 4
#define VIDMO_VIDEO_H264 1
#define VIDMO_AUDIO_NONE 0
#define VIDMO_AUDIO_PCM16 1
/* Stream buffer size limits of Vidmo_OpenStream. */
#define VIDMO_MIN_SOURCE_BUFFER (64 * 1024)
#define VIDMO_MAX_SOURCE_BUFFER (256 * 1024 * 1024)

#pragma pack(push, 1)
typedef struct VIDMO_STREAM_HEADER {
    DWORD dwMagic;
    WORD wVersion;
    WORD wHeaderSize;
    WORD wSystemFormat;
    WORD wVideoCodec;
    WORD wWidth;
    WORD wHeight;
    DWORD dwFrameRateMilli;
    WORD wAudioCodec;
    WORD wAudioChannels;
    DWORD dwAudioSampleRate;
    WORD wAudioBitsPerSample;
    BYTE byReserved[10];
} VIDMO_STREAM_HEADER;
#pragma pack(pop)

/* Stream open modes. */
#define VIDMO_STREAM_REALTIME 0
#define VIDMO_STREAM_FILE 1

/* Buffer types of Vidmo_ResetBuffer: 1 clears the stream buffer; 2 to 4 name buffers this library
 * does not keep (accepted, nothing to clear); others are refused. */
#define VIDMO_BUF_VIDEO_SRC 1
#define VIDMO_BUF_AUDIO_SRC 2
#define VIDMO_BUF_VIDEO_RENDER 3
#define VIDMO_BUF_AUDIO_RENDER 4

/* Display buffer count of Vidmo_SetDisplayBuf (kept per port; frames go to the display as decoded). */
#define VIDMO_MIN_DISPLAY_BUF 1
#define VIDMO_MAX_DISPLAY_BUF 50

/* ---- pictures and callbacks ------------------------------------------------------------------------- */

/* Picture types: VIDMO_T_YV12 is planar 4:2:0 in the order Y, V, U (w*h*3/2 bytes);
 * VIDMO_T_AUDIO16 is interleaved signed 16-bit sound. */
#define VIDMO_T_YV12 3
#define VIDMO_T_AUDIO16 101

typedef struct VIDMO_FRAME_INFO {
    LONG nWidth;      /* pixels; for sound: channels */
    LONG nHeight;     /* pixels; for sound: bits per sample (16) */
    LONG nStamp;      /* milliseconds from the first frame */
    LONG nType;       /* VIDMO_T_YV12 or VIDMO_T_AUDIO16 */
    LONG nFrameRate;  /* frames per second (video); sample rate (sound) */
    DWORD dwFrameNum; /* frame number (video) */
} VIDMO_FRAME_INFO;

/* Time of a frame (Vidmo_GetSystemTime): absolute when the file carries a creation time. */
typedef struct VIDMO_SYSTEM_TIME {
    DWORD dwYear;
    DWORD dwMonth;
    DWORD dwDay;
    DWORD dwHour;
    DWORD dwMinute;
    DWORD dwSecond;
    DWORD dwMilliseconds;
} VIDMO_SYSTEM_TIME;

/* End of a file or stream, and frame index built: (port, user). */
typedef void(CALLBACK *VIDMO_FILE_CALLBACK)(LONG nPort, void *pUser);
/* Each decoded picture (YV12) and each decoded block of sound; the last two values are 0. */
typedef void(CALLBACK *VIDMO_DEC_CALLBACK)(LONG nPort, char *pBuf, LONG nSize, VIDMO_FRAME_INFO *pFrameInfo,
                                           LONG nReserved1, LONG nReserved2);
/* Each displayed picture (YV12): port, buffer, size, width, height, time stamp in ms, type, 0. */
typedef void(CALLBACK *VIDMO_DISPLAY_CALLBACK)(LONG nPort, char *pBuf, LONG nSize, LONG nWidth, LONG nHeight,
                                               LONG nStamp, LONG nType, LONG nReserved);
/* Drawing over the whole picture of port 0: (port, drawing context of the 800x640 back buffer, user). */
typedef void(CALLBACK *VIDMO_DRAW_CALLBACK)(LONG nPort, HDC hDC, void *pUser);
/* Drawing over a correction view: (user, sub-port, 0, drawing context, width 800, height 640). */
typedef void(CALLBACK *VIDMO_FEC_DRAW_CALLBACK)(void *pUser, LONG nSubPort, void *pReserved, HDC hDC,
                                                LONG nWidth, LONG nHeight);

/* ---- fisheye correction ----------------------------------------------------------------------------- */

#define VIDMO_FEC_PLACE_WALL 1
#define VIDMO_FEC_PLACE_FLOOR 2
#define VIDMO_FEC_PLACE_CEILING 3

#define VIDMO_FEC_CORRECT_PTZ 0x100
#define VIDMO_FEC_CORRECT_180 0x200
#define VIDMO_FEC_CORRECT_360 0x300

/* Update flags of VIDMO_FEC_PARAM.nUpdateType: which fields Vidmo_FEC_SetParam applies. */
#define VIDMO_FEC_UPDATE_CIRCLE 0x1
#define VIDMO_FEC_UPDATE_ZOOM 0x2
#define VIDMO_FEC_UPDATE_WIDESCAN 0x4
#define VIDMO_FEC_UPDATE_PTZ 0x8

/*
 * FEC parameter block, 104 bytes, one per sub-port.
 *   offset field
 *    0     nUpdateType      flags above; Vidmo_FEC_SetParam applies the named fields all or none
 *                           (other bits are refused); Vidmo_FEC_GetParam writes 0
 *    4     nPlaceType       placing of the sub-port (written by get; ignored by set)
 *    8     nCorrectType     correction type of the sub-port (written by get; ignored by set)
 *   12     fPTZX, fPTZY     picture point at the centre of a PTZ view (PTZ sub-ports only)
 *   20     fCircleLeft, fCircleRight, fCircleTop, fCircleBottom
 *                           the fisheye circle's bounding box in picture fractions, shared by
 *                           every sub-port of the port (left < right, top < bottom); default the
 *                           largest centred circle of the picture
 *   36     fZoom            0.00001 .. 1 (PTZ sub-ports only; 0.5 at creation)
 *   40     fWideScanOffset  panorama turn in radians (floor and ceiling panoramas only)
 *   44     nSubPort         the sub-port (written by get)
 *   48     byRes            reserved, written as zero by get
 */
typedef struct VIDMO_FEC_PARAM {
    DWORD nUpdateType;
    DWORD nPlaceType;
    DWORD nCorrectType;
    float fPTZX;
    float fPTZY;
    float fCircleLeft;
    float fCircleRight;
    float fCircleTop;
    float fCircleBottom;
    float fZoom;
    float fWideScanOffset;
    LONG nSubPort;
    BYTE byRes[56];
} VIDMO_FEC_PARAM;

/* ---- ports ------------------------------------------------------------------------------------------ */

/* Writes the lowest free port; FALSE (thread error VIDMO_ERR_ALLOC_MEMORY) when all are taken. */
VIDMOCTL_API BOOL WINAPI Vidmo_GetPort(LONG *pPort);
/* Closes what is open (as Vidmo_CloseFile / Vidmo_CloseStream) and frees the port. */
VIDMOCTL_API BOOL WINAPI Vidmo_FreePort(LONG nPort);
/* The last error code of the port (VIDMO_NO_PORT: of the calling thread's port-less calls);
 * VIDMO_ERR_PARA_OVER for a port out of range. */
VIDMOCTL_API DWORD WINAPI Vidmo_GetLastError(LONG nPort);
VIDMOCTL_API DWORD WINAPI Vidmo_GetSdkVersion(void);
VIDMOCTL_API LONG WINAPI Vidmo_GetCaps(void);

/* ---- files ------------------------------------------------------------------------------------------ */

VIDMOCTL_API BOOL WINAPI Vidmo_OpenFile(LONG nPort, const char *sFileName);
VIDMOCTL_API BOOL WINAPI Vidmo_CloseFile(LONG nPort);
/* Seconds, rounded down; files only. */
VIDMOCTL_API DWORD WINAPI Vidmo_GetFileTime(LONG nPort);
VIDMOCTL_API DWORD WINAPI Vidmo_GetFileTotalFrames(LONG nPort);
/* Called once the frame index is built (inside Vidmo_OpenFile, on its thread). */
VIDMOCTL_API BOOL WINAPI Vidmo_SetFileRefCallBack(LONG nPort, VIDMO_FILE_CALLBACK pfnCallBack, void *pUser);
/* Called on the play thread when the last frame of a file, or of a stream after its end marker, was shown. */
VIDMOCTL_API BOOL WINAPI Vidmo_SetFileEndCallback(LONG nPort, VIDMO_FILE_CALLBACK pfnCallBack, void *pUser);

/* ---- streams ---------------------------------------------------------------------------------------- */

/* Mode VIDMO_STREAM_REALTIME or VIDMO_STREAM_FILE; before opening a stream. */
VIDMOCTL_API BOOL WINAPI Vidmo_SetStreamOpenMode(LONG nPort, DWORD nMode);
/* Header: VIDMO_STREAM_HEADER_SIZE bytes; buffer size VIDMO_MIN_SOURCE_BUFFER .. VIDMO_MAX_SOURCE_BUFFER. */
VIDMOCTL_API BOOL WINAPI Vidmo_OpenStream(LONG nPort, const BYTE *pFileHeadBuf, DWORD nSize, DWORD nBufPoolSize);
VIDMOCTL_API BOOL WINAPI Vidmo_CloseStream(LONG nPort);
/* As Vidmo_OpenStream; the video may also be given with Vidmo_InputVideoData. */
VIDMOCTL_API BOOL WINAPI Vidmo_OpenStreamEx(LONG nPort, const BYTE *pFileHeadBuf, DWORD nSize, DWORD nBufPoolSize);
VIDMOCTL_API BOOL WINAPI Vidmo_CloseStreamEx(LONG nPort);
/* Length 0 is the end marker. FALSE with VIDMO_ERR_BUF_OVER when the data do not fit now. */
VIDMOCTL_API BOOL WINAPI Vidmo_InputData(LONG nPort, const BYTE *pBuf, DWORD nSize);
/* Streams opened with Vidmo_OpenStreamEx: the same as Vidmo_InputData. */
VIDMOCTL_API BOOL WINAPI Vidmo_InputVideoData(LONG nPort, const BYTE *pBuf, DWORD nSize);
/* Sound given apart from the stream: PCM16 as the header describes it. */
VIDMOCTL_API BOOL WINAPI Vidmo_InputAudioData(LONG nPort, const BYTE *pBuf, DWORD nSize);
/* Bytes in the stream buffer not yet read by the decoder. */
VIDMOCTL_API DWORD WINAPI Vidmo_GetSourceBufferRemain(LONG nPort);
/* Drops the unread data and the end marker. */
VIDMOCTL_API BOOL WINAPI Vidmo_ResetSourceBuffer(LONG nPort);
VIDMOCTL_API BOOL WINAPI Vidmo_ResetBuffer(LONG nPort, DWORD nBufType);
/* Encrypted streams are not supported: always FALSE with VIDMO_ERR_SYS_NOT_SUPPORT. */
VIDMOCTL_API BOOL WINAPI Vidmo_SetSecretKey(LONG nPort, LONG lKeyType, const char *pSecretKey, LONG lKeyLen);

/* ---- play control ----------------------------------------------------------------------------------- */

/* Window: a window of the window layer, or null to decode without showing. */
VIDMOCTL_API BOOL WINAPI Vidmo_Play(LONG nPort, HWND hWnd);
/* Stops the play thread's playing and goes back to frame 0; the file or stream stays open. */
VIDMOCTL_API BOOL WINAPI Vidmo_Stop(LONG nPort);
VIDMOCTL_API BOOL WINAPI Vidmo_Pause(LONG nPort, DWORD nPause);
VIDMOCTL_API BOOL WINAPI Vidmo_Fast(LONG nPort);
VIDMOCTL_API BOOL WINAPI Vidmo_Slow(LONG nPort);
VIDMOCTL_API BOOL WINAPI Vidmo_OneByOne(LONG nPort);
/* Files only. */
VIDMOCTL_API BOOL WINAPI Vidmo_OneByOneBack(LONG nPort);
/* Plays a file backwards at normal speed, frame by frame; Vidmo_Play plays forwards again. */
VIDMOCTL_API BOOL WINAPI Vidmo_ReversePlay(LONG nPort);
/* Shows the current frame again (for example after the window was resized). */
VIDMOCTL_API BOOL WINAPI Vidmo_RefreshPlay(LONG nPort);
/* File position 0.0 .. 1.0 of the frame time over the file time. */
VIDMOCTL_API BOOL WINAPI Vidmo_SetPlayPos(LONG nPort, float fRelativePos);
/* -1.0 on failure. */
VIDMOCTL_API float WINAPI Vidmo_GetPlayPos(LONG nPort);
/* Seeks a file to the frame at that time (milliseconds). */
VIDMOCTL_API BOOL WINAPI Vidmo_SetPlayedTimeEx(LONG nPort, DWORD nTime);
/* Time of the current frame: seconds (rounded down) / milliseconds. Streams: time played. */
VIDMOCTL_API DWORD WINAPI Vidmo_GetPlayedTime(LONG nPort);
VIDMOCTL_API DWORD WINAPI Vidmo_GetPlayedTimeEx(LONG nPort);
/* Files: number of the current frame plus one (0 before the first frame). Streams: frames shown. */
VIDMOCTL_API DWORD WINAPI Vidmo_GetPlayedFrames(LONG nPort);
VIDMOCTL_API BOOL WINAPI Vidmo_GetPictureSize(LONG nPort, LONG *pWidth, LONG *pHeight);
/* The current frame's time packed as year-2000 << 26 | month << 22 | day << 17 | hour << 12 |
 * minute << 6 | second; 0 when the source carries no absolute time (VIDMO_ERR_SYS_NOT_SUPPORT). */
VIDMOCTL_API DWORD WINAPI Vidmo_GetSpecialData(LONG nPort);
VIDMOCTL_API BOOL WINAPI Vidmo_GetSystemTime(LONG nPort, VIDMO_SYSTEM_TIME *pSystemTime);
VIDMOCTL_API BOOL WINAPI Vidmo_SetDisplayBuf(LONG nPort, DWORD nNum);
VIDMOCTL_API DWORD WINAPI Vidmo_GetDisplayBuf(LONG nPort);
/* 0 decodes every frame; any other number skips the frames no other frame refers to (B-frames). */
VIDMOCTL_API BOOL WINAPI Vidmo_ThrowBFrameNum(LONG nPort, DWORD nNum);
/* Decode frame type: 0 all frames, 1 key frames only. */
VIDMOCTL_API BOOL WINAPI Vidmo_SetDecodeFrameType(LONG nPort, DWORD nFrameType);
/* Kept for callers; the decoder conceals gaps in the frame numbers in either case. */
VIDMOCTL_API BOOL WINAPI Vidmo_CheckDiscontinuousFrameNum(LONG nPort, BOOL bCheck);
/* Sound follows the picture clock in either case; kept for callers. */
VIDMOCTL_API BOOL WINAPI Vidmo_SyncToAudio(LONG nPort, BOOL bSyncToAudio);
/* No overlay surfaces exist here; the mode and colour key are kept for callers. */
VIDMOCTL_API BOOL WINAPI Vidmo_SetOverlayMode(LONG nPort, BOOL bOverlay, DWORD colorKey);

/* ---- callbacks -------------------------------------------------------------------------------------- */

VIDMOCTL_API BOOL WINAPI Vidmo_SetDecCallBack(LONG nPort, VIDMO_DEC_CALLBACK pfnDecCallBack);
VIDMOCTL_API BOOL WINAPI Vidmo_SetDisplayCallBack(LONG nPort, VIDMO_DISPLAY_CALLBACK pfnDisplayCallBack);
/* Both spellings register the same draw callback of port 0's picture. */
VIDMOCTL_API BOOL WINAPI Vidmo_RigisterDrawFun(LONG nPort, VIDMO_DRAW_CALLBACK pfnDrawFun, void *pUser);
VIDMOCTL_API BOOL WINAPI Vidmo_RegisterDrawFun(LONG nPort, VIDMO_DRAW_CALLBACK pfnDrawFun, void *pUser);

/* ---- sound ------------------------------------------------------------------------------------------ */

VIDMOCTL_API BOOL WINAPI Vidmo_PlaySound(LONG nPort);
/* Ends the exclusive sound, whichever port holds it; TRUE also when none plays. */
VIDMOCTL_API BOOL WINAPI Vidmo_StopSound(void);
VIDMOCTL_API BOOL WINAPI Vidmo_PlaySoundShare(LONG nPort);
VIDMOCTL_API BOOL WINAPI Vidmo_StopSoundShare(LONG nPort);
/* 0 .. 0xFFFF (0xFFFF at start). */
VIDMOCTL_API BOOL WINAPI Vidmo_SetVolume(LONG nPort, WORD nVolume);
/* The port's volume; 0 with VIDMO_ERR_PARA_OVER for a port out of range. */
VIDMOCTL_API WORD WINAPI Vidmo_GetVolume(LONG nPort);

/* ---- display devices -------------------------------------------------------------------------------- */

/* Loads the renderer; FALSE with VIDMO_ERR_CREATE_DDRAW when it cannot be loaded or has no GPU device. */
VIDMOCTL_API BOOL WINAPI Vidmo_InitDDrawDevice(void);
VIDMOCTL_API void WINAPI Vidmo_ReleaseDDrawDevice(void);
/* 1 when the renderer can be used, else 0. */
VIDMOCTL_API LONG WINAPI Vidmo_GetDDrawDeviceTotalNums(void);
/* Index below Vidmo_GetDDrawDeviceTotalNums. */
VIDMOCTL_API BOOL WINAPI Vidmo_SetDDrawDevice(LONG nPort, DWORD nDeviceNum);

/* ---- capture ---------------------------------------------------------------------------------------- */

/* Writes a VIDMO_T_YV12 picture (w*h*3/2 bytes) as a 24-bit BMP / JPEG file. */
VIDMOCTL_API BOOL WINAPI Vidmo_ConvertToBmpFile(char *pBuf, LONG nSize, LONG nWidth, LONG nHeight, LONG nType,
                                               const char *sFileName);
VIDMOCTL_API BOOL WINAPI Vidmo_ConvertToJpegFile(char *pBuf, LONG nSize, LONG nWidth, LONG nHeight, LONG nType,
                                                const char *sFileName);
/* The current picture as a BMP / JPEG file image in the caller's buffer; *pSize receives the bytes
 * written. FALSE with VIDMO_ERR_BUF_OVER when the buffer is too small (*pSize then says how much is
 * needed), VIDMO_ERR_EXTRACT_DATA when no picture was decoded yet. */
VIDMOCTL_API BOOL WINAPI Vidmo_GetBMP(LONG nPort, BYTE *pBitmap, DWORD nBufSize, DWORD *pBmpSize);
VIDMOCTL_API BOOL WINAPI Vidmo_GetJPEG(LONG nPort, BYTE *pJpeg, DWORD nBufSize, DWORD *pJpegSize);

/* ---- fisheye correction ----------------------------------------------------------------------------- */

/* Needs an open file or stream and the renderer. */
VIDMOCTL_API BOOL WINAPI Vidmo_FEC_Enable(LONG nPort);
/* Deletes every sub-port. */
VIDMOCTL_API BOOL WINAPI Vidmo_FEC_Disable(LONG nPort);
/* Creates a sub-port of the placing and correction type; writes its number (1 .. 31). */
VIDMOCTL_API BOOL WINAPI Vidmo_FEC_GetPort(LONG nPort, LONG *pSubPort, DWORD nPlaceType, DWORD nCorrectType);
VIDMOCTL_API BOOL WINAPI Vidmo_FEC_DelPort(LONG nPort, LONG nSubPort);
VIDMOCTL_API BOOL WINAPI Vidmo_FEC_SetParam(LONG nPort, LONG nSubPort, VIDMO_FEC_PARAM *pPara);
VIDMOCTL_API BOOL WINAPI Vidmo_FEC_GetParam(LONG nPort, LONG nSubPort, VIDMO_FEC_PARAM *pPara);
/* Shows the sub-port in the window from the next frame on; null hides it (its last window is cleared). */
VIDMOCTL_API BOOL WINAPI Vidmo_FEC_SetWnd(LONG nPort, LONG nSubPort, HWND hWnd);
VIDMOCTL_API BOOL WINAPI Vidmo_FEC_SetCallBack(LONG nPort, LONG nSubPort, VIDMO_FEC_DRAW_CALLBACK pfnCallBack,
                                               void *pUser);
/*
 * Cruise: the PTZ position one step on (nothing is applied). Floor and ceiling: the position turns
 * about the circle's centre by fStep radians at the same distance. Wall: the view pans sideways by
 * fStep radians of pan angle and turns back at the side where the view would leave the circle.
 * The placing argument must match the sub-port's.
 */
VIDMOCTL_API BOOL WINAPI Vidmo_FEC_Scan(LONG nPort, LONG nSubPort, float fStep, float *pX, float *pY,
                                        DWORD nPlaceType);
/*
 * Drag: given the PTZ position at the start of the drag and the start and current points of the
 * drag (fractions of the view), the PTZ position that keeps the picture point grabbed at the start
 * point under the current point (nothing is applied).
 */
VIDMOCTL_API BOOL WINAPI Vidmo_FEC_PTZ2Window(LONG nPort, LONG nSubPort, float fPTZX, float fPTZY, float fStartX,
                                              float fStartY, float fCurX, float fCurY, float *pX, float *pY);

#ifdef __cplusplus
}
#endif

#endif /* VIDMOCTL_H */
