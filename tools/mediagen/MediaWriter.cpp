/*
 * Draws a numbered test picture for each frame, encodes it once as H.264 and hands every encoded
 * packet to each requested container. WriteMedia drives the work: it opens the shared video
 * encoder, opens the outputs that copy its parameters, then alternates one picture with the
 * matching stretch of tone. Each Output owns its muxer and, where sound is wanted, its own audio
 * encoder. Both encoders must be flushed before the outputs are destroyed, because destroying an
 * Output writes the trailer and closes the file.
 */
#include "MediaWriter.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/opt.h>
}

#include <cmath>
#include <memory>
#include <vector>

namespace mediagen {
namespace {

// The FFmpeg free functions take the address of a pointer and null it; here that clears only the
// by-value parameter, which is enough since unique_ptr drops its own copy.
struct CodecCtxDeleter {
    void operator()(AVCodecContext *c) const { avcodec_free_context(&c); }
};
struct FrameDeleter {
    void operator()(AVFrame *f) const { av_frame_free(&f); }
};
struct PacketDeleter {
    void operator()(AVPacket *p) const { av_packet_free(&p); }
};
using CodecCtx = std::unique_ptr<AVCodecContext, CodecCtxDeleter>;
using Frame = std::unique_ptr<AVFrame, FrameDeleter>;
using Packet = std::unique_ptr<AVPacket, PacketDeleter>;

std::string AvError(int code) {
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(code, text, sizeof text);
    return text;
}

// One output file with its video stream and, optionally, its own audio encoder.
struct Output {
    AVFormatContext *fmt = nullptr;
    // Both streams belong to fmt and are freed with it, so they have no deleter of their own.
    AVStream *video = nullptr;
    AVStream *audioStream = nullptr;
    CodecCtx audio;
    // Also serves as the next frame's pts and as the phase of the tone, so it must keep its value
    // between FeedAudio calls.
    int64_t audioSamples = 0;  // samples sent to the audio encoder
    bool headerWritten = false;

    // Also cleans up an output that was only partly opened. The order matters: the trailer needs
    // the open file, and closing it needs fmt. A trailer may only follow a header that was written
    // successfully.
    ~Output() {
        if (fmt) {
            if (headerWritten) av_write_trailer(fmt);
            if (!(fmt->oformat->flags & AVFMT_NOFILE)) avio_closep(&fmt->pb);
            avformat_free_context(fmt);
        }
    }
};

// BT.601 limited range, as the renderer converts back.
void RgbToYuv420(const std::vector<Rgb> &rgb, int size, AVFrame *frame) {
    for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x) {
            const Rgb &p = rgb[size_t(y) * size + x];
            const double r = p.r / 255.0, g = p.g / 255.0, b = p.b / 255.0;
            // The weights add up to 219, so black gives 16 and white gives 16 + 219 = 235.
            frame->data[0][y * frame->linesize[0] + x] = uint8_t(std::lround(16 + 65.481 * r + 128.553 * g + 24.966 * b));
        }
    for (int y = 0; y < size / 2; ++y)
        for (int x = 0; x < size / 2; ++x) {
            double r = 0, g = 0, b = 0;
            for (int k = 0; k < 4; ++k) {
                // k walks the 2 x 2 pixels that share one chroma sample: k / 2 is the row, k % 2
                // the column. Dividing by 1020 = 4 * 255 averages and normalises in one step. Four
                // pure red pixels give r = 1, hence U = 90 and V = 240.
                const Rgb &p = rgb[size_t(2 * y + k / 2) * size + 2 * x + k % 2];
                r += p.r / 1020.0;
                g += p.g / 1020.0;
                b += p.b / 1020.0;
            }
            frame->data[1][y * frame->linesize[1] + x] = uint8_t(std::lround(128 - 37.797 * r - 74.203 * g + 112.0 * b));
            frame->data[2][y * frame->linesize[2] + x] = uint8_t(std::lround(128 + 112.0 * r - 93.786 * g - 18.214 * b));
        }
}

CodecCtx OpenVideoEncoder(const MediaSpec &spec, std::string *error) {
    const AVCodec *codec = avcodec_find_encoder_by_name("libx264");
    if (!codec) codec = avcodec_find_encoder(AV_CODEC_ID_H264);
    if (!codec) {
        *error = "no H.264 encoder";
        return nullptr;
    }
    CodecCtx ctx(avcodec_alloc_context3(codec));
    ctx->width = spec.size;
    ctx->height = spec.size;
    // One tick is one frame, so the pts of a picture is simply its index.
    ctx->time_base = AVRational{1, spec.fps};
    ctx->framerate = AVRational{spec.fps, 1};
    ctx->pix_fmt = AV_PIX_FMT_YUV420P;
    ctx->gop_size = spec.gop;
    // Without B-frames packets leave the encoder in display order.
    ctx->max_b_frames = 0;
    av_opt_set(ctx->priv_data, "preset", "ultrafast", 0);
    av_opt_set(ctx->priv_data, "crf", "18", 0);
    // key frames only at the fixed distance, so that seek tests know where they are
    av_opt_set(ctx->priv_data, "x264-params", "scenecut=0:repeat-headers=1", 0);
    const int rc = avcodec_open2(ctx.get(), codec, nullptr);
    if (rc < 0) {
        *error = "cannot open the H.264 encoder: " + AvError(rc);
        return nullptr;
    }
    return ctx;
}

CodecCtx OpenAudioEncoder(AVCodecID id, AVSampleFormat format, int bitRate, std::string *error) {
    const AVCodec *codec = avcodec_find_encoder(id);
    if (!codec) {
        *error = "no audio encoder";
        return nullptr;
    }
    CodecCtx ctx(avcodec_alloc_context3(codec));
    ctx->sample_rate = 48000;
    ctx->sample_fmt = format;
    ctx->bit_rate = bitRate;
    // One tick is one sample, which lets audioSamples be used directly as pts.
    ctx->time_base = AVRational{1, 48000};
    av_channel_layout_default(&ctx->ch_layout, 1);
    const int rc = avcodec_open2(ctx.get(), codec, nullptr);
    if (rc < 0) {
        *error = "cannot open the audio encoder: " + AvError(rc);
        return nullptr;
    }
    return ctx;
}

// Streams and metadata have to be complete before the header is written. On failure the caller
// destroys the Output, which releases whatever was already opened.
bool OpenOutput(Output &out, const char *format, const std::string &path, const AVCodecContext *video,
                AVCodecID audioCodec, AVSampleFormat audioFormat, std::string *error) {
    int rc = avformat_alloc_output_context2(&out.fmt, nullptr, format, path.c_str());
    if (rc < 0 || !out.fmt) {
        *error = "cannot make the " + std::string(format) + " muxer";
        return false;
    }
    out.video = avformat_new_stream(out.fmt, nullptr);
    avcodec_parameters_from_context(out.video->codecpar, video);
    out.video->time_base = video->time_base;
    out.video->avg_frame_rate = video->framerate;
    if (audioCodec != AV_CODEC_ID_NONE) {
        out.audio = OpenAudioEncoder(audioCodec, audioFormat, audioCodec == AV_CODEC_ID_AAC ? 64000 : 128000, error);
        if (!out.audio) return false;
        out.audioStream = avformat_new_stream(out.fmt, nullptr);
        avcodec_parameters_from_context(out.audioStream->codecpar, out.audio.get());
        out.audioStream->time_base = out.audio->time_base;
    }
    if (std::string(format) == "mp4") av_dict_set(&out.fmt->metadata, "creation_time", kCreationTime, 0);
    if (!(out.fmt->oformat->flags & AVFMT_NOFILE)) {
        rc = avio_open(&out.fmt->pb, path.c_str(), AVIO_FLAG_WRITE);
        if (rc < 0) {
            *error = "cannot write " + path + ": " + AvError(rc);
            return false;
        }
    }
    // The muxer may replace the time bases requested above, so packets are later rescaled to
    // whatever each stream holds after this call.
    rc = avformat_write_header(out.fmt, nullptr);
    if (rc < 0) {
        *error = "cannot write the header of " + path + ": " + AvError(rc);
        return false;
    }
    out.headerWritten = true;
    return true;
}

bool Write(Output &out, AVPacket *packet, AVStream *stream, AVRational from, std::string *error) {
    // The same video packet goes to several outputs with different time bases, so the timestamps
    // are changed on a clone. At 25 fps, frame 25 becomes 90000 in a stream that counts in 1/90000
    // s.
    Packet copy(av_packet_clone(packet));
    av_packet_rescale_ts(copy.get(), from, stream->time_base);
    copy->stream_index = stream->index;
    const int rc = av_interleaved_write_frame(out.fmt, copy.get());
    if (rc < 0) {
        *error = "cannot write a packet: " + AvError(rc);
        return false;
    }
    return true;
}

// Encodes the tone up to the given time (seconds) into the output's audio stream.
bool FeedAudio(Output &out, double untilSeconds, bool flush, std::string *error) {
    AVCodecContext *ctx = out.audio.get();
    if (!ctx) return true;
    Frame frame(av_frame_alloc());
    Packet packet(av_packet_alloc());
    // A frame_size of 0 means the encoder accepts any number of samples per frame.
    const int frameSize = ctx->frame_size > 0 ? ctx->frame_size : 1152;
    auto drain = [&]() {
        while (avcodec_receive_packet(ctx, packet.get()) == 0) {
            const bool ok = Write(out, packet.get(), out.audioStream, ctx->time_base, error);
            av_packet_unref(packet.get());
            if (!ok) return false;
        }
        return true;
    };
    // Only whole frames are sent, so the tone may run past the target and the next call then sends
    // less. With 1024-sample frames and a target of 0.04 s (1920 samples), two frames are sent and
    // the count stops at 2048.
    while (double(out.audioSamples) / ctx->sample_rate < untilSeconds) {
        frame->nb_samples = frameSize;
        frame->format = ctx->sample_fmt;
        frame->sample_rate = ctx->sample_rate;
        av_channel_layout_copy(&frame->ch_layout, &ctx->ch_layout);
        if (av_frame_get_buffer(frame.get(), 0) < 0) {
            *error = "out of memory";
            return false;
        }
        for (int i = 0; i < frameSize; ++i) {
            // The phase comes from the running sample count, so the sine continues without a jump
            // from frame to frame.
            const double s = 0.5 * std::sin(2 * M_PI * 440.0 * double(out.audioSamples + i) / ctx->sample_rate);
            // With a single channel, planar and interleaved layouts both keep all samples in
            // data[0].
            if (ctx->sample_fmt == AV_SAMPLE_FMT_FLTP)
                reinterpret_cast<float *>(frame->data[0])[i] = float(s);
            else
                reinterpret_cast<int16_t *>(frame->data[0])[i] = int16_t(s * 32767);
        }
        frame->pts = out.audioSamples;
        out.audioSamples += frameSize;
        if (avcodec_send_frame(ctx, frame.get()) < 0) {
            *error = "audio encoding failed";
            return false;
        }
        // This also resets the format fields and drops the buffer, which is why the loop sets them
        // up afresh for each frame.
        av_frame_unref(frame.get());
        if (!drain()) return false;
    }
    if (flush) {
        // A null frame starts draining, after which the encoder takes no more input; flush may
        // therefore be requested only in the last call.
        avcodec_send_frame(ctx, nullptr);
        if (!drain()) return false;
    }
    return true;
}

}  // namespace

bool WriteMedia(const MediaSpec &spec, std::string *error) {
    // The frame stamp has 10 bits, hence at most 1023 frames. A multiple of 16 also keeps the size
    // even, as the halved chroma planes need.
    if (spec.size < 64 || spec.size % 16 || spec.fps < 1 || spec.frames < 1 || spec.frames > 1023) {
        *error = "size must be a multiple of 16 from 64, frames 1 to 1023";
        return false;
    }
    CodecCtx video = OpenVideoEncoder(spec, error);
    if (!video) return false;

    // Output has a destructor and a unique_ptr member, so it can be neither copied nor moved; the
    // vector holds pointers instead.
    std::vector<std::unique_ptr<Output>> outputs;
    auto add = [&](const char *format, const char *ext, AVCodecID audio, AVSampleFormat audioFormat) {
        auto out = std::make_unique<Output>();
        if (!OpenOutput(*out, format, spec.basePath + ext, video.get(), spec.audio ? audio : AV_CODEC_ID_NONE,
                        audioFormat, error))
            return false;
        outputs.push_back(std::move(out));
        return true;
    };
    if (spec.mp4 && !add("mp4", ".mp4", AV_CODEC_ID_AAC, AV_SAMPLE_FMT_FLTP)) return false;
    // The raw stream has no place for sound, so it gets no audio encoder even when spec.audio is
    // set.
    if (spec.raw264 && !add("h264", ".264", AV_CODEC_ID_NONE, AV_SAMPLE_FMT_NONE)) return false;
    if (spec.ps && !add("mpeg", ".ps", AV_CODEC_ID_MP2, AV_SAMPLE_FMT_S16)) return false;

    // The scene is the same in every frame, so it is rendered once and only the stamp is drawn on
    // a fresh copy.
    const std::vector<Rgb> still = RenderFisheye(spec.mount, spec.size);
    std::vector<Rgb> picture;
    Frame frame(av_frame_alloc());
    frame->format = AV_PIX_FMT_YUV420P;
    frame->width = spec.size;
    frame->height = spec.size;
    if (av_frame_get_buffer(frame.get(), 0) < 0) {
        *error = "out of memory";
        return false;
    }
    Packet packet(av_packet_alloc());
    auto drain = [&]() {
        while (avcodec_receive_packet(video.get(), packet.get()) == 0) {
            for (auto &out : outputs)
                if (!Write(*out, packet.get(), out->video, video->time_base, error)) return false;
            av_packet_unref(packet.get());
        }
        return true;
    };
    for (int i = 0; i < spec.frames; ++i) {
        picture = still;
        StampFrameNumber(picture, spec.size, i);
        // The encoder may still hold a reference to the previous picture's buffer; this gives the
        // frame a new one in that case, so that pixels in use are not overwritten.
        if (av_frame_make_writable(frame.get()) < 0) {
            *error = "out of memory";
            return false;
        }
        RgbToYuv420(picture, spec.size, frame.get());
        frame->pts = i;
        if (avcodec_send_frame(video.get(), frame.get()) < 0) {
            *error = "video encoding failed";
            return false;
        }
        if (!drain()) return false;
        // Sound is brought up to the end of the picture just sent, so that the muxer can
        // interleave both streams without queuing much.
        for (auto &out : outputs)
            if (!FeedAudio(*out, double(i + 1) / spec.fps, false, error)) return false;
    }
    // Fetches the pictures the encoder still holds back. The audio flush below repeats the last
    // target time, so it adds no samples and only drains.
    avcodec_send_frame(video.get(), nullptr);
    if (!drain()) return false;
    for (auto &out : outputs)
        if (!FeedAudio(*out, double(spec.frames) / spec.fps, true, error)) return false;
    outputs.clear();  // trailers are written here
    return true;
}

}  // namespace mediagen
