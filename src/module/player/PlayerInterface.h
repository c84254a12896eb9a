// One decoding player: the abstract interface over the play-control library
// (soft-decode players) and the decode-card library (hard-decode players),
// and the only functions that make and end players.
//
// Result convention of every operation: 0 on success, -1 on failure with the
// reason in the calling thread's last error, -2 when this kind of player does
// not offer the operation (no error set). Operations whose comment names a
// result return that instead. The virtual slot order is part of the interface.
//
// A player has no lock of its own: its owner serialises the calls on it, and
// stops it and closes its stream before destroying it.
#ifndef PLAYER_INTERFACE_H
#define PLAYER_INTERFACE_H

#include <stdint.h>

#include "PlatformTypes.h"

struct VIDMO_FRAME_INFO;

// End of a file or stream: (user value).
typedef void (*PlayerFileEndCallBack)(void *user);
// Each decoded picture or block of sound: (buffer, size, frame information of
// the library, user value).
typedef void (*PlayerDecCallBack)(char *buffer, int32_t size, VIDMO_FRAME_INFO *frameInfo, void *user);
// Each displayed picture: (buffer, size, width, height, time stamp, picture
// type, user value).
typedef void (*PlayerDisplayCallBack)(char *buffer, int32_t size, int32_t width, int32_t height, int32_t stamp,
                                      int32_t type, void *user);
// Drawing over the shown picture: (play port, drawing context, user value).
typedef void (*PlayerDrawFun)(LONG port, HDC hDC, void *user);

class IPlayerInterface {
public:
    virtual ~IPlayerInterface() = default;                                                 // 0
    virtual int32_t SetOverlayModeOn(uint32_t reserved, uint32_t colourKey) = 0;          // 1
    virtual int32_t SetOverlayModeOff() = 0;                                               // 2
    virtual int32_t OpenFile(const char *path) = 0;                                        // 3
    virtual int32_t CloseFile() = 0;                                                       // 4
    // Live view passes 0, playback 1.
    virtual int32_t SetStreamOpenMode(uint32_t mode) = 0;                                  // 5
    virtual int32_t OpenStream(const uint8_t *header, uint32_t length) = 0;                // 6
    virtual int32_t CloseStream() = 0;                                                     // 7
    virtual int32_t SetSecretKey(int32_t keyType, const char *key, int32_t keyBits) = 0;  // 8
    virtual int32_t OpenStreamEx(const uint8_t *header, uint32_t length) = 0;              // 9
    virtual int32_t CloseStreamEx() = 0;                                                   // 10
    // Soft: points to a window handle; hard: six 32-bit display values.
    virtual int32_t Play(void *target) = 0;                                                // 11
    virtual int32_t ReversePlay() = 0;                                                     // 12
    virtual int32_t Stop() = 0;                                                            // 13
    // Soft: 0 or -1; hard: the number of bytes the card accepted, or -1.
    virtual int32_t InputData(const uint8_t *buffer, uint32_t length) = 0;                 // 14
    virtual int32_t InputAudioData(const uint8_t *buffer, uint32_t length) = 0;            // 15
    virtual int32_t SetAudioPreview(int32_t on) = 0;                                       // 16
    virtual int32_t GetSystemTime(void *timeRecord) = 0;                                   // 17
    virtual int32_t SetPlayedTimeEx(uint32_t time) = 0;                                    // 18
    virtual int32_t GetPictureSize(int32_t *width, int32_t *height) = 0;                   // 19
    virtual int32_t GetYV12Image(uint8_t *buffer, uint32_t size) = 0;                      // 20
    virtual int32_t SetDisplayPara(void *displayRecord) = 0;                               // 21
    virtual int32_t RefreshPlay() = 0;                                                     // 22
    virtual int32_t SetDisplayBuf(uint32_t count) = 0;                                     // 23
    virtual int32_t GetDisplayBuf(uint32_t *count) = 0;                                    // 24
    virtual int32_t ThrowBFrameNum(uint32_t count) = 0;                                    // 25
    virtual int32_t PlaySound() = 0;                                                       // 26
    virtual int32_t StopSound() = 0;                                                       // 27
    virtual int32_t PlaySoundShare() = 0;                                                  // 28
    virtual int32_t StopSoundShare() = 0;                                                  // 29
    // 0 no sound, 1 exclusive sound on, 2 this player shares sound.
    virtual int32_t GetSoundMode() = 0;                                                    // 30
    virtual int32_t SetVolume(uint16_t volume) = 0;                                        // 31
    virtual int32_t GetVolume(uint16_t *volume) = 0;                                       // 32
    virtual int32_t CheckDiscontinuousFrameNum(int32_t on) = 0;                            // 33
    // The played time; 0 on failure.
    virtual uint32_t GetPlayedTime() = 0;                                                  // 34
    // The played frame count; 0 on failure.
    virtual uint32_t GetPlayedFrames() = 0;                                                // 35
    // The current frame's packed time word; -1 on failure.
    virtual int32_t GetSpecialData() = 0;                                                  // 36
    virtual int32_t SetDecCallBack(PlayerDecCallBack callBack, void *user) = 0;            // 37
    virtual int32_t SetDisplayCallBack(PlayerDisplayCallBack callBack, void *user) = 0;    // 38
    virtual int32_t RigisterDrawFun(PlayerDrawFun callBack, void *user) = 0;               // 39
    // Bytes left in the source buffer; 0 on failure.
    virtual uint32_t GetSourceBufferRemain() = 0;                                          // 40
    virtual int32_t ResetSourceBuffer() = 0;                                               // 41
    virtual int32_t ResetBuffer(uint32_t bufferType) = 0;                                  // 42
    virtual int32_t Pause() = 0;                                                           // 43
    virtual int32_t Resume() = 0;                                                          // 44
    virtual int32_t Fast() = 0;                                                            // 45
    virtual int32_t Slow() = 0;                                                            // 46
    virtual int32_t OneByOne() = 0;                                                        // 47
    // 0.0 to 1.0; 0.0 on failure.
    virtual float GetPlayPos() = 0;                                                        // 48
    virtual int32_t SetPlayPos(float position) = 0;                                        // 49
    // The file's total time; 0 on failure.
    virtual uint32_t GetFileTime() = 0;                                                    // 50
    // The file's total frame count; 0 on failure.
    virtual uint32_t GetFileTotalFrames() = 0;                                             // 51
    virtual int32_t OneByOneBack() = 0;                                                    // 52
    virtual int32_t SetFileEndCallback(PlayerFileEndCallBack callBack, void *user) = 0;    // 53
    virtual int32_t ConvertToBmpFile(char *picture, int32_t size, int32_t width, int32_t height, int32_t type,
                                     const char *path) = 0;                                // 54
    virtual int32_t ConvertToJpegFile(char *picture, int32_t size, int32_t width, int32_t height, int32_t type,
                                      const char *path) = 0;                               // 55
    // Always 0; writes the play port (soft) or the card channel index (hard).
    virtual int32_t GetPort(int32_t *port) = 0;                                            // 56
    virtual int32_t GetChannelHandle(int32_t *handle) = 0;                                 // 57
    // The outside library's own last error code.
    virtual uint32_t GetLastError() = 0;                                                   // 58
    virtual int32_t GetBMP(uint8_t *buffer, uint32_t size, uint32_t *written) = 0;         // 59
    virtual int32_t GetJPEG(uint8_t *buffer, uint32_t size, uint32_t *written) = 0;        // 60
    // The outside library's version word.
    virtual uint32_t GetSdkVersion() = 0;                                                  // 61
};

// A new soft-decode player holding one play-control library reference and
// one play port, or null (library missing, 512 players exist, no port).
IPlayerInterface *CreateSoftDecodePlayer();
// 0; -1 with error 17 for null or a player of the other kind (nothing freed).
int32_t DestroySoftDecodePlayer(IPlayerInterface *player);
// A new hard-decode player on the card channel (negative: any free channel),
// or null.
IPlayerInterface *CreateHardDecodePlayer(int32_t channel);
// 0; -1 with error 17 for null or a player of the other kind.
int32_t DestroyHardDecodePlayer(IPlayerInterface *player);

#endif  // PLAYER_INTERFACE_H
