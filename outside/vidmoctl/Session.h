// One open file or stream on a port, with its play thread. The thread reads,
// decodes, paces and displays; control calls from other threads only change
// the wanted state and wake it. Every callback of the port runs on this thread.
#pragma once

#include "FecState.h"
#include "Media.h"
#include "Port.h"
#include "RenderLib.h"
#include "RingBuffer.h"
#include "RtpDepacketizer.h"
#include "SoundOut.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace vidmo {

class Session : public std::enable_shared_from_this<Session> {
public:
    // Each returns the session or null with *error set.
    static std::shared_ptr<Session> OpenFile(Port &port, const char *path, int *error);
    static std::shared_ptr<Session> OpenStream(Port &port, const BYTE *header, DWORD size, DWORD bufferSize,
                                               bool ex, int *error);
    ~Session();

    // Ends the play thread; no callback runs after it returns (from the play thread itself the
    // thread ends as soon as the running callback returns).
    void Shutdown();

    bool IsStream() const { return stream_; }
    bool IsStreamEx() const { return streamEx_; }

    // Control; each returns 0 or a VIDMO_ERR_ code.
    int Play(HWND window);
    int Stop();
    int Pause(bool pause);
    int ChangeSpeed(int delta);
    int Step(int direction);
    int Reverse();
    int Refresh();
    int SeekPosition(float position);
    int SeekTime(DWORD ms);

    // Status.
    DWORD FileTimeSeconds() const;
    DWORD TotalFrames() const;
    float Position() const;
    DWORD PlayedTimeMs() const;
    DWORD PlayedFrames() const;
    bool PictureSize(LONG *width, LONG *height) const;
    // Absolute time of the current frame (UTC); false when the source has none.
    bool AbsoluteTime(struct tm *out, int *milliseconds) const;

    // Streams.
    int Input(const BYTE *data, DWORD size);
    int InputRtp(const BYTE *packet, DWORD size);
    int InputAudio(const BYTE *data, DWORD size);
    DWORD SourceRemain() const;
    int ResetSource();

    // Sound: exclusive or shared; the device opens at once.
    int SoundOn(bool exclusive);
    void SoundOff(bool exclusive);

    // The current picture as YV12.
    bool CopyPicture(std::vector<uint8_t> *yv12, int *width, int *height);

    FecState &Fec() { return fec_; }
    bool HasRenderer() const { return render_ != nullptr; }

private:
    enum class Mode { Stopped, Playing, Paused };
    using Clock = std::chrono::steady_clock;

    explicit Session(Port &port);
    int Start();
    void Run();
    bool Wake() const;  // lock held
    void Cleanup();
    bool EnsureStreamOpen();
    // Decodes the next frame; false at the end (or when closing).
    bool DecodeNext(AVFrame *frame);
    void HandleAudio(AVPacket *packet, bool audible);
    int FrameNumberOf(const AVFrame *frame);
    int64_t StreamTimeMs(const AVFrame *frame);
    void SeekFrame(int target);
    void Advance(bool paced);
    void Show(AVFrame *frame, int number, int64_t timeMs);
    void Display();
    void ApplyRenderState(const FecSnapshot &snap);
    void ShowPort(LONG port, HWND window, int32_t kind);
    void FireFileEnd();
    static void CALLBACK DrawAdapter(void *user, LONG port, void *value, HDC dc, LONG width, LONG height);

    Port &port_;
    const LONG portNumber_;
    bool stream_ = false, streamEx_ = false;

    // file
    std::string path_;
    FrameIndex index_;
    bool hasCreationTime_ = false;
    int audioRate_ = 0, audioChannels_ = 0;  // of the file's sound, when it has one
    int64_t creationTime_ = 0;  // seconds since 1970 UTC

    // stream
    VIDMO_STREAM_HEADER header_{};
    DWORD streamMode_ = VIDMO_STREAM_REALTIME;
    RingBuffer ring_;
    // RTP streams: each input block is one packet, depacketised into the ring.
    bool rtp_ = false;
    std::mutex rtpMutex_;
    RtpDepacketizer rtpUnpack_;
    std::vector<uint8_t> rtpBytes_;  // reused for every packet
    double streamFps_ = 25;
    int64_t streamFirstPts_ = AV_NOPTS_VALUE;
    bool streamReopen_ = false;  // guarded by mutex_

    // play thread only
    Demuxer demux_;
    VideoDecoder video_;
    AudioDecoder audio_;
    PictureConverter converter_;
    PacketPtr packet_;
    FramePtr frame_;
    bool flushed_ = false;
    bool audible_ = false;
    int nextOrdinal_ = 0;
    Clock::time_point anchorClock_;
    int64_t anchorMs_ = 0;
    double anchorSpeed_ = 1;
    bool anchored_ = false;
    PortCallbacks cbSnap_;
    struct MirrorPort {
        bool exists = false;
        int32_t kind = 0;
        float ax = -1, ay = -1, zoom = -1, wide = 0;
        VIDMO_FEC_DRAW_CALLBACK callback = nullptr;
        void *user = nullptr;
        HWND window = nullptr;
    };
    MirrorPort mirror_[kMaxSubPorts];
    Circle mirrorCircle_{-9, -9, -9, -9};
    int32_t transform_ = kTransformUnchanged;  // the renderer's, which starts unchanged

    // renderer
    const RenderApi *render_ = nullptr;
    void *glm_ = nullptr;
    FecState fec_;

    // control, guarded by mutex_
    mutable std::mutex mutex_;
    std::condition_variable wake_;
    Mode mode_ = Mode::Stopped;
    int speed_ = 0;  // -4 .. 4: 1/16x .. 16x
    bool reverse_ = false;
    std::optional<int> seek_;
    int step_ = 0;
    bool refresh_ = false;
    bool quit_ = false;
    bool ended_ = false;
    bool rewind_ = true;       // the next Play starts from frame 0
    bool needAnchor_ = true;
    HWND window_ = nullptr;
    std::atomic<bool> closing_{false};
    std::thread thread_;

    // status
    std::atomic<int> current_{-1};
    std::atomic<int64_t> currentMs_{0};
    std::atomic<uint32_t> shown_{0};
    std::atomic<int> width_{0}, height_{0};

    // the current picture
    mutable std::mutex pictureMutex_;
    std::vector<uint8_t> picture_;
    int pictureWidth_ = 0, pictureHeight_ = 0;

    // sound
    std::mutex soundMutex_;
    std::unique_ptr<SoundOut> sound_;
    bool soundExclusive_ = false, soundShared_ = false;
};

}  // namespace vidmo
