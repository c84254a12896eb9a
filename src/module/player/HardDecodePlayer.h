// The hard-decode player: IPlayerInterface over one channel of the decode
// card. Every card call gets the handle of the player's channel first (read
// from the card's channel table). Made and ended only through
// CreateHardDecodePlayer / DestroyHardDecodePlayer (PlayerInterface.h).
//
// A function the decode-card library lacks gives error 67, a card call that
// fails error 68 (its result stays readable through GetLastError). No
// operation writes a log line except Play.
#ifndef HARD_DECODE_PLAYER_H
#define HARD_DECODE_PLAYER_H

#include <atomic>
#include <stdint.h>

#include "base/common/MemoryPool.h"
#include "module/player/PlayerInterface.h"

class IHardDecodePlayer final : public IPlayerInterface {
public:
    IHardDecodePlayer() = default;
    // Frees the channel. Stops nothing: the owner stops and closes first.
    ~IHardDecodePlayer() override;
    IHardDecodePlayer(const IHardDecodePlayer &) = delete;
    IHardDecodePlayer &operator=(const IHardDecodePlayer &) = delete;

    // The second half of construction: takes a card channel (negative: the
    // first free one). -1 with error 4 when there is none.
    int32_t TakeChannel(int32_t channelIndex);

    int32_t SetOverlayModeOn(uint32_t, uint32_t) override { return -2; }
    int32_t SetOverlayModeOff() override { return -2; }
    int32_t OpenFile(const char *path) override;
    int32_t CloseFile() override;
    int32_t SetStreamOpenMode(uint32_t mode) override;
    int32_t OpenStream(const uint8_t *header, uint32_t length) override;
    int32_t CloseStream() override;
    int32_t SetSecretKey(int32_t, const char *, int32_t) override { return -2; }
    int32_t OpenStreamEx(const uint8_t *header, uint32_t length) override;
    int32_t CloseStreamEx() override;
    // Points to six pointer-sized display values as the live-view session
    // holds them: four region values, then the two card words.
    int32_t Play(void *target) override;
    int32_t ReversePlay() override { return -2; }
    int32_t Stop() override;
    int32_t InputData(const uint8_t *buffer, uint32_t length) override;
    int32_t InputAudioData(const uint8_t *buffer, uint32_t length) override;
    int32_t SetAudioPreview(int32_t on) override;
    int32_t GetSystemTime(void *) override { return -2; }
    int32_t SetPlayedTimeEx(uint32_t) override { return -2; }
    int32_t GetPictureSize(int32_t *width, int32_t *height) override;
    int32_t GetYV12Image(uint8_t *buffer, uint32_t size) override;
    // Points to six pointer-sized display values in the card's order (card
    // words, then the region), handed to the card unchanged.
    int32_t SetDisplayPara(void *displayRecord) override;
    int32_t RefreshPlay() override { return -2; }
    int32_t SetDisplayBuf(uint32_t) override { return -2; }
    int32_t GetDisplayBuf(uint32_t *) override { return -2; }
    int32_t ThrowBFrameNum(uint32_t) override { return -2; }
    int32_t PlaySound() override;
    int32_t StopSound() override;
    int32_t PlaySoundShare() override { return -2; }
    int32_t StopSoundShare() override { return -2; }
    int32_t GetSoundMode() override { return m_sound.load() ? 1 : 0; }
    int32_t SetVolume(uint16_t volume) override;
    int32_t GetVolume(uint16_t *) override { return -2; }
    int32_t CheckDiscontinuousFrameNum(int32_t) override { return -2; }
    uint32_t GetPlayedTime() override;
    uint32_t GetPlayedFrames() override;
    int32_t GetSpecialData() override;
    int32_t SetDecCallBack(PlayerDecCallBack, void *) override { return -2; }
    int32_t SetDisplayCallBack(PlayerDisplayCallBack, void *) override { return -2; }
    int32_t RigisterDrawFun(PlayerDrawFun callBack, void *user) override;
    uint32_t GetSourceBufferRemain() override { return 0; }
    int32_t ResetSourceBuffer() override { return -2; }
    int32_t ResetBuffer(uint32_t) override { return -2; }
    int32_t Pause() override;
    int32_t Resume() override;
    int32_t Fast() override { return -2; }
    int32_t Slow() override { return -2; }
    int32_t OneByOne() override { return -2; }
    float GetPlayPos() override;
    int32_t SetPlayPos(float position) override;
    uint32_t GetFileTime() override;
    uint32_t GetFileTotalFrames() override;
    int32_t OneByOneBack() override { return -2; }
    int32_t SetFileEndCallback(PlayerFileEndCallBack, void *) override { return -2; }
    int32_t ConvertToBmpFile(char *picture, int32_t size, int32_t width, int32_t height, int32_t type,
                             const char *path) override;
    int32_t ConvertToJpegFile(char *, int32_t, int32_t, int32_t, int32_t, const char *) override { return -2; }
    int32_t GetPort(int32_t *port) override;
    int32_t GetChannelHandle(int32_t *handle) override;
    uint32_t GetLastError() override;
    int32_t GetBMP(uint8_t *, uint32_t, uint32_t *) override { return -2; }
    int32_t GetJPEG(uint8_t *, uint32_t, uint32_t *) override { return -2; }
    uint32_t GetSdkVersion() override { return 0; }

    // The card channel index (-1 while none).
    int32_t ChannelIndex() const { return m_channel; }

private:
    int32_t Handle() const;
    template <typename Fn, typename... Args>
    int32_t Call(Fn fn, Args... args);
    // A value query: the value written, or failed when the call fails.
    template <typename T, typename Fn>
    T Query(Fn fn, T failed);

    int32_t m_channel = -1;
    std::atomic<int32_t> m_sound{0};
};

// The pool the hard players live in: 64 blocks per chunk, at most 64.
CMemoryPool &HardPlayerPool();

#endif  // HARD_DECODE_PLAYER_H
