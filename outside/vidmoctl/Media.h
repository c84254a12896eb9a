// Reading H.264 files and streams: the demuxer (over a file or over the
// stream ring buffer), the frame index of a file, and the video and sound
// decoders.
#pragma once

#include "RingBuffer.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libswresample/swresample.h>
#include <libswscale/swscale.h>
}

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace vidmo {

struct AvPacketDeleter {
    void operator()(AVPacket *p) const { av_packet_free(&p); }
};
struct AvFrameDeleter {
    void operator()(AVFrame *f) const { av_frame_free(&f); }
};
using PacketPtr = std::unique_ptr<AVPacket, AvPacketDeleter>;
using FramePtr = std::unique_ptr<AVFrame, AvFrameDeleter>;

class Demuxer {
public:
    Demuxer() = default;
    ~Demuxer();
    Demuxer(const Demuxer &) = delete;
    Demuxer &operator=(const Demuxer &) = delete;

    // 0 or a VIDMO_ERR_ code.
    int OpenFile(const std::string &path);
    // Over the ring; blocks until the stream's start can be read. 0, a VIDMO_ERR_ code, or -1 when
    // the ring was closed meanwhile.
    int OpenStream(RingBuffer *ring, int systemFormat);
    void Close();
    bool IsOpen() const { return fmt_ != nullptr; }

    // av_read_frame; AVERROR_EXIT when the ring was closed.
    int Read(AVPacket *packet);
    // Positions the reader at a key frame (byte position for raw streams, time stamp otherwise).
    bool SeekTo(int64_t pts, int64_t pos);

    AVFormatContext *Format() const { return fmt_; }
    AVStream *Video() const { return videoIndex_ >= 0 ? fmt_->streams[videoIndex_] : nullptr; }
    AVStream *Audio() const { return audioIndex_ >= 0 ? fmt_->streams[audioIndex_] : nullptr; }
    int VideoIndex() const { return videoIndex_; }
    int AudioIndex() const { return audioIndex_; }
    // Raw Annex B input: no time stamps of its own.
    bool IsRaw() const { return raw_; }

private:
    int FindStreams();
    static int ReadRing(void *opaque, uint8_t *buf, int size);

    AVFormatContext *fmt_ = nullptr;
    AVIOContext *avio_ = nullptr;
    RingBuffer *ring_ = nullptr;
    bool ringClosed_ = false;
    int videoIndex_ = -1, audioIndex_ = -1;
    bool raw_ = false;
};

// The frames of a file in display order.
struct FrameIndex {
    struct Entry {
        int64_t pts;  // stream time base; the frame's ordinal for raw streams
        int64_t pos;  // byte position of its packet
        bool key;
    };
    std::vector<Entry> frames;
    bool hasPts = false;
    AVRational timeBase{1, 25};
    double fps = 25;
    int64_t durationMs = 0;

    int64_t TimeMs(int frame) const;
    // The last frame whose time is at or before ms.
    int FrameAtTime(int64_t ms) const;
    int KeyAtOrBefore(int frame) const;
    // Frame of a time stamp; -1 when unknown.
    int FrameOfPts(int64_t pts) const;
};

// Reads the whole file once; 0 or a VIDMO_ERR_ code. Leaves the reader at the start.
int BuildIndex(Demuxer &demuxer, FrameIndex *index);
double StreamFps(const AVStream *stream, double fallback);

class VideoDecoder {
public:
    ~VideoDecoder();
    int Open(const AVCodecParameters *par);  // 0 or a VIDMO_ERR_ code
    void Close();
    bool IsOpen() const { return ctx_ != nullptr; }
    int Send(const AVPacket *packet);        // null flushes
    int Receive(AVFrame *frame);             // 0, AVERROR(EAGAIN) or AVERROR_EOF
    void Flush();
    // 0 every frame; 1 frames nothing refers to are skipped; 2 key frames only.
    void SetSkip(int level);

private:
    AVCodecContext *ctx_ = nullptr;
    int skip_ = -1;
};

// Decodes sound into interleaved signed 16-bit samples (at most two channels).
class AudioDecoder {
public:
    using Sink = std::function<void(const int16_t *samples, int frames, int channels, int rate)>;
    ~AudioDecoder();
    int Open(const AVCodecParameters *par);
    void Close();
    bool IsOpen() const { return ctx_ != nullptr; }
    void Decode(const AVPacket *packet, const Sink &sink);
    void Flush();

private:
    AVCodecContext *ctx_ = nullptr;
    SwrContext *swr_ = nullptr;
    FramePtr frame_;
    std::vector<int16_t> out_;
    int outChannels_ = 0;
};

// Copies a decoded picture into one YV12 buffer (Y, then V, then U), converting other layouts.
class PictureConverter {
public:
    ~PictureConverter();
    bool ToYv12(const AVFrame *frame, std::vector<uint8_t> *out);

private:
    SwsContext *sws_ = nullptr;
    FramePtr scratch_;
};

}  // namespace vidmo
