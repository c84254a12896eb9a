// The soft-decode player: IPlayerInterface over the play-control library.
// Each player owns one play port from construction to destruction and passes
// it first to every play-control call. Made and ended only through
// CreateSoftDecodePlayer / DestroySoftDecodePlayer (PlayerInterface.h).
//
// A failed play-control call sets error 500 plus the library's code of the
// port (read through GetLastError, 0 when the library has no such function)
// and writes a debug line; a function the library lacks sets error 65.
#ifndef SOFT_DECODE_PLAYER_H
#define SOFT_DECODE_PLAYER_H

#include <atomic>
#include <stdint.h>

#include "base/common/MemoryPool.h"
#include "module/player/PlayerInterface.h"

// Ports the player accepts from the library (the size of the port table).
constexpr int32_t kSoftPlayerMaxPorts = 512;

class ISoftDecodePlayer final : public IPlayerInterface {
public:
    // Clears every field; the player has no port yet.
    ISoftDecodePlayer();
    // Clears the port-table entry, gives the port back and clears the
    // callbacks. Stops nothing: the owner stops and closes first.
    ~ISoftDecodePlayer() override;
    ISoftDecodePlayer(const ISoftDecodePlayer &) = delete;
    ISoftDecodePlayer &operator=(const ISoftDecodePlayer &) = delete;

    // The second half of construction: takes a play port and enters the
    // player in the port table. -1 with error 51 when no port can be had.
    int32_t TakePort();

    int32_t SetOverlayModeOn(uint32_t reserved, uint32_t colourKey) override;
    int32_t SetOverlayModeOff() override;
    int32_t OpenFile(const char *path) override;
    int32_t CloseFile() override;
    int32_t SetStreamOpenMode(uint32_t mode) override;
    int32_t OpenStream(const uint8_t *header, uint32_t length) override;
    int32_t CloseStream() override;
    int32_t SetSecretKey(int32_t keyType, const char *key, int32_t keyBits) override;
    int32_t OpenStreamEx(const uint8_t *header, uint32_t length) override;
    int32_t CloseStreamEx() override;
    int32_t Play(void *target) override;
    int32_t ReversePlay() override;
    int32_t Stop() override;
    int32_t InputData(const uint8_t *buffer, uint32_t length) override;
    int32_t InputAudioData(const uint8_t *buffer, uint32_t length) override;
    int32_t SetAudioPreview(int32_t) override { return -2; }
    int32_t GetSystemTime(void *timeRecord) override;
    int32_t SetPlayedTimeEx(uint32_t time) override;
    int32_t GetPictureSize(int32_t *width, int32_t *height) override;
    int32_t GetYV12Image(uint8_t *, uint32_t) override { return -2; }
    int32_t SetDisplayPara(void *) override { return -2; }
    int32_t RefreshPlay() override;
    int32_t SetDisplayBuf(uint32_t count) override;
    int32_t GetDisplayBuf(uint32_t *count) override;
    int32_t ThrowBFrameNum(uint32_t count) override;
    int32_t PlaySound() override;
    int32_t StopSound() override;
    int32_t PlaySoundShare() override;
    int32_t StopSoundShare() override;
    int32_t GetSoundMode() override;
    int32_t SetVolume(uint16_t volume) override;
    int32_t GetVolume(uint16_t *volume) override;
    int32_t CheckDiscontinuousFrameNum(int32_t on) override;
    uint32_t GetPlayedTime() override;
    uint32_t GetPlayedFrames() override;
    int32_t GetSpecialData() override;
    int32_t SetDecCallBack(PlayerDecCallBack callBack, void *user) override;
    int32_t SetDisplayCallBack(PlayerDisplayCallBack callBack, void *user) override;
    int32_t RigisterDrawFun(PlayerDrawFun callBack, void *user) override;
    uint32_t GetSourceBufferRemain() override;
    int32_t ResetSourceBuffer() override;
    int32_t ResetBuffer(uint32_t bufferType) override;
    int32_t Pause() override;
    int32_t Resume() override;
    int32_t Fast() override;
    int32_t Slow() override;
    int32_t OneByOne() override;
    float GetPlayPos() override;
    int32_t SetPlayPos(float position) override;
    uint32_t GetFileTime() override;
    uint32_t GetFileTotalFrames() override;
    int32_t OneByOneBack() override;
    int32_t SetFileEndCallback(PlayerFileEndCallBack callBack, void *user) override;
    int32_t ConvertToBmpFile(char *picture, int32_t size, int32_t width, int32_t height, int32_t type,
                             const char *path) override;
    int32_t ConvertToJpegFile(char *picture, int32_t size, int32_t width, int32_t height, int32_t type,
                              const char *path) override;
    int32_t GetPort(int32_t *port) override;
    int32_t GetChannelHandle(int32_t *) override { return -2; }
    uint32_t GetLastError() override;
    int32_t GetBMP(uint8_t *buffer, uint32_t size, uint32_t *written) override;
    int32_t GetJPEG(uint8_t *buffer, uint32_t size, uint32_t *written) override;
    uint32_t GetSdkVersion() override;

    // Entry points of the callback adapters (the library's threads).
    void DeliverFileEnd();
    void DeliverDecoded(char *buffer, int32_t size, VIDMO_FRAME_INFO *frameInfo);
    void DeliverDisplay(char *buffer, int32_t size, int32_t width, int32_t height, int32_t stamp, int32_t type);

private:
    template <typename Fn, typename OnFail, typename... Args>
    int32_t Call(Fn fn, OnFail onFail, Args... args);
    template <typename Fn, typename OnFail, typename... Args>
    int32_t CallWithoutPort(Fn fn, OnFail onFail, Args... args);
    int32_t Failed(uint32_t code);

    // Callbacks are read by the adapters on the library's threads: the user
    // value is stored before its callback and a callback is cleared first.
    template <typename Callback>
    struct Slot {
        std::atomic<Callback> callBack{nullptr};
        std::atomic<void *> user{nullptr};
        void Store(Callback newCallBack, void *newUser);
    };

    int32_t m_port = -1;
    Slot<PlayerFileEndCallBack> m_fileEnd;
    Slot<PlayerDecCallBack> m_decoded;
    Slot<PlayerDisplayCallBack> m_display;
    std::atomic<int32_t> m_soundShared{0};
};

// The pool the soft players live in: 32 blocks per chunk, at most 512.
CMemoryPool &SoftPlayerPool();
// The player that holds the port, or null (also for a port out of range).
ISoftDecodePlayer *SoftPlayerByPort(int32_t port);

#endif  // SOFT_DECODE_PLAYER_H
