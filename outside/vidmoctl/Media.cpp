/*
 * Wraps FFmpeg for playback: Demuxer opens a file or a ring buffer and picks an H.264 stream and,
 * if there is one, an audio stream. For files, BuildIndex reads the packets once to list the
 * frames, then rewinds the demuxer. Packets go to VideoDecoder or AudioDecoder, and
 * PictureConverter turns decoded frames into YV12. Opening closes what was open before, so objects
 * can be reused. Open calls return VIDMO_ERR_ codes, or -1 for a closed ring, while reads return
 * FFmpeg codes.
 */
#include "Media.h"

#include "Vidmoctl.h"

#include <algorithm>
#include <cstring>
#include <sys/stat.h>

namespace vidmo {

// ---- Demuxer -------------------------------------------------------------------------------------------

Demuxer::~Demuxer() { Close(); }

// The format context goes first because it may still refer to the I/O context. FFmpeg leaves a
// caller's own I/O context alone, so it is freed here, and its buffer is taken from avio_->buffer
// because FFmpeg may have replaced the one first allocated. A second call finds null pointers and
// does nothing more.
void Demuxer::Close() {
    if (fmt_) avformat_close_input(&fmt_);
    if (avio_) {
        av_freep(&avio_->buffer);
        avio_context_free(&avio_);
    }
    videoIndex_ = audioIndex_ = -1;
    raw_ = false;
}

int Demuxer::FindStreams() {
    videoIndex_ = av_find_best_stream(fmt_, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
    // Only the stream that FFmpeg ranks best is looked at; if it is missing or not H.264, the
    // source is refused.
    if (videoIndex_ < 0 || fmt_->streams[videoIndex_]->codecpar->codec_id != AV_CODEC_ID_H264) {
        videoIndex_ = -1;
        return VIDMO_ERR_CHECK_FILE;
    }
    audioIndex_ = av_find_best_stream(fmt_, AVMEDIA_TYPE_AUDIO, -1, videoIndex_, nullptr, 0);
    // A source without audio is accepted. FFmpeg's various error codes become -1, the value that
    // stands for no stream.
    if (audioIndex_ < 0) audioIndex_ = -1;
    // Packets of unused streams are dropped inside the demuxer, so Read does not return them.
    for (unsigned i = 0; i < fmt_->nb_streams; ++i)
        if (int(i) != videoIndex_ && int(i) != audioIndex_) fmt_->streams[i]->discard = AVDISCARD_ALL;
    // A bare H.264 stream carries no timestamps. SeekTo and BuildIndex use this flag to work with
    // byte positions and frame numbers instead.
    raw_ = std::strcmp(fmt_->iformat->name, "h264") == 0;
    return VIDMO_ERR_NONE;
}

int Demuxer::OpenFile(const std::string &path) {
    Close();
    struct stat st {};
    // Directories, devices and empty files count as not openable, while content that FFmpeg cannot
    // parse gives VIDMO_ERR_CHECK_FILE below.
    if (path.empty() || stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_size == 0)
        return VIDMO_ERR_OPEN_FILE;
    if (avformat_open_input(&fmt_, path.c_str(), nullptr, nullptr) < 0) {
        fmt_ = nullptr;
        return VIDMO_ERR_CHECK_FILE;
    }
    if (avformat_find_stream_info(fmt_, nullptr) < 0) {
        Close();
        return VIDMO_ERR_CHECK_FILE;
    }
    const int rc = FindStreams();
    if (rc != VIDMO_ERR_NONE) Close();
    return rc;
}

// Called by FFmpeg when it needs more bytes. A negative count from the ring means it was closed,
// and 0 means the end of the data. The closing is also kept in ringClosed_, because FFmpeg may
// report a different error or even success to the outer call.
int Demuxer::ReadRing(void *opaque, uint8_t *buf, int size) {
    auto *self = static_cast<Demuxer *>(opaque);
    const long n = self->ring_->Read(buf, size_t(size));
    if (n < 0) {
        self->ringClosed_ = true;
        return AVERROR_EXIT;
    }
    return n == 0 ? AVERROR_EOF : int(n);
}

int Demuxer::OpenStream(RingBuffer *ring, int systemFormat) {
    Close();
    ring_ = ring;
    ringClosed_ = false;
    // A system format other than VIDMO_SYSTEM_MPEG_PS is read as bare H.264.
    const AVInputFormat *input = av_find_input_format(systemFormat == VIDMO_SYSTEM_MPEG_PS ? "mpeg" : "h264");
    const int bufSize = 32 * 1024;
    auto *buffer = static_cast<uint8_t *>(av_malloc(bufSize));
    fmt_ = avformat_alloc_context();
    // Tested together so that one branch can free whatever was allocated; av_free accepts null.
    // Until avio_alloc_context succeeds, the buffer belongs to this function.
    if (!input || !buffer || !fmt_) {
        av_free(buffer);
        if (fmt_) avformat_free_context(fmt_);
        fmt_ = nullptr;
        return VIDMO_ERR_ALLOC_MEMORY;
    }
    avio_ = avio_alloc_context(buffer, bufSize, 0, this, &Demuxer::ReadRing, nullptr, nullptr);
    if (!avio_) {
        av_free(buffer);
        avformat_free_context(fmt_);
        fmt_ = nullptr;
        return VIDMO_ERR_ALLOC_MEMORY;
    }
    // Must be set before avformat_open_input, which then reads through ReadRing instead of opening
    // a path.
    fmt_->pb = avio_;
    fmt_->flags |= AVFMT_FLAG_CUSTOM_IO;
    // These limits bound how much live data is consumed before opening finishes: 512 KiB, or
    // 500000 microseconds, which is half a second.
    fmt_->probesize = 512 * 1024;
    fmt_->max_analyze_duration = 500000;
    if (avformat_open_input(&fmt_, nullptr, input, nullptr) < 0) {
        fmt_ = nullptr;  // freed by avformat_open_input
        // A ring closed during opening gives -1, so the caller can tell a stop from bad data.
        const bool closed = ringClosed_;
        Close();
        return closed ? -1 : VIDMO_ERR_FILE_HEADER;
    }
    // The ring is tested even on success, because FFmpeg can accept the streams it found before
    // the reading broke off.
    if (avformat_find_stream_info(fmt_, nullptr) < 0 || ringClosed_) {
        const bool closed = ringClosed_;
        Close();
        return closed ? -1 : VIDMO_ERR_CHECK_FILE;
    }
    const int rc = FindStreams();
    if (rc != VIDMO_ERR_NONE) {
        const bool closed = ringClosed_;
        Close();
        return closed ? -1 : rc;
    }
    return VIDMO_ERR_NONE;
}

// On success the caller owns the packet's data and must unref it. A closed ring is reported as
// AVERROR_EXIT, so it is not taken for the normal end of the data.
int Demuxer::Read(AVPacket *packet) {
    if (!fmt_) return AVERROR_EOF;
    const int rc = av_read_frame(fmt_, packet);
    if (rc < 0 && ringClosed_) return AVERROR_EXIT;
    return rc;
}

// Bare H.264 uses pos and ignores pts; other sources do the reverse. FFmpeg gives -1 for an
// unknown position, which becomes the start of the file. The timestamp seek lands at or before
// pts, so frames up to the target may have to be decoded and dropped. Decoders keep old frames
// until they are flushed.
bool Demuxer::SeekTo(int64_t pts, int64_t pos) {
    if (!fmt_) return false;
    if (raw_) return av_seek_frame(fmt_, -1, std::max<int64_t>(pos, 0), AVSEEK_FLAG_BYTE) >= 0;
    return av_seek_frame(fmt_, videoIndex_, pts, AVSEEK_FLAG_BACKWARD) >= 0;
}

// ---- frame index ---------------------------------------------------------------------------------------

double StreamFps(const AVStream *stream, double fallback) {
    // The average rate is tried before the base rate. An unknown rate such as 0/0 is skipped
    // before the division, and values outside 1 to 240, such as 90000/1, are passed over.
    for (AVRational r : {stream->avg_frame_rate, stream->r_frame_rate}) {
        if (r.num > 0 && r.den > 0) {
            const double fps = av_q2d(r);
            if (fps >= 1 && fps <= 240) return fps;
        }
    }
    return fallback;
}

// Times count from the first frame. Without timestamps, frame 3 at 25 fps is at 120 ms; with a
// 1/90000 time base, a difference of 3600 is 40 ms. A frame number out of range gives 0.
int64_t FrameIndex::TimeMs(int frame) const {
    if (frame < 0 || frame >= int(frames.size())) return 0;
    if (!hasPts) return int64_t(frame * 1000.0 / fps + 0.5);
    return av_rescale_q(frames[frame].pts - frames[0].pts, timeBase, AVRational{1, 1000});
}

// The binary search needs times that do not fall, which the sorting in BuildIndex provides. An
// empty index gives -1, and a time before the start gives frame 0.
int FrameIndex::FrameAtTime(int64_t ms) const {
    int lo = 0, hi = int(frames.size()) - 1;
    if (hi < 0) return -1;
    while (lo < hi) {  // last frame with TimeMs <= ms
        // Rounds up so that lo moves when two frames are left: with lo 4 and hi 5, mid is 5.
        // Rounding down would give 4 again and loop forever.
        const int mid = (lo + hi + 1) / 2;
        if (TimeMs(mid) <= ms)
            lo = mid;
        else
            hi = mid - 1;
    }
    return lo;
}

// Decoding has to start at a key frame. A number past the end starts from the last frame, and 0 is
// returned when no key frame is found.
int FrameIndex::KeyAtOrBefore(int frame) const {
    for (int i = std::min(frame, int(frames.size()) - 1); i >= 0; --i)
        if (frames[i].key) return i;
    return 0;
}

// Needs an exact match; among equal timestamps the first entry is returned. Without timestamps the
// stored values are plain frame numbers, which cannot be compared with a stream's pts, so the
// answer is -1.
int FrameIndex::FrameOfPts(int64_t pts) const {
    if (!hasPts) return -1;
    auto it = std::lower_bound(frames.begin(), frames.end(), pts,
                               [](const Entry &e, int64_t v) { return e.pts < v; });
    if (it == frames.end() || it->pts != pts) return -1;
    return int(it - frames.begin());
}

// The demuxer must have been opened with success, as its video stream is used unchecked. Reads
// through to the end, then seeks back so that playback can start from the first frame.
int BuildIndex(Demuxer &demuxer, FrameIndex *index) {
    AVStream *video = demuxer.Video();
    index->frames.clear();
    index->timeBase = video->time_base;
    index->fps = StreamFps(video, 25.0);
    index->hasPts = !demuxer.IsRaw();
    PacketPtr packet(av_packet_alloc());
    if (!packet) return VIDMO_ERR_ALLOC_MEMORY;
    int64_t ordinal = 0;
    while (demuxer.Read(packet.get()) >= 0) {
        if (packet->stream_index == demuxer.VideoIndex()) {
            // Falls back from pts to dts and then to the running frame number, so that an entry
            // has something to sort by.
            int64_t pts = packet->pts != AV_NOPTS_VALUE ? packet->pts : packet->dts;
            if (!index->hasPts || pts == AV_NOPTS_VALUE) pts = ordinal;
            index->frames.push_back({pts, packet->pos, (packet->flags & AV_PKT_FLAG_KEY) != 0});
            ++ordinal;
        }
        av_packet_unref(packet.get());
    }
    if (index->frames.empty()) return VIDMO_ERR_CHECK_FILE;
    if (!index->hasPts) {
        for (size_t i = 0; i < index->frames.size(); ++i) index->frames[i].pts = int64_t(i);
    } else {
        // Packets come in decoding order, where a B-frame follows a later picture it refers to:
        // timestamps 0, 3, 1, 2 become 0, 1, 2, 3. FrameOfPts and FrameAtTime depend on this
        // order. Entries with equal timestamps stay in file order.
        std::stable_sort(index->frames.begin(), index->frames.end(),
                         [](const FrameIndex::Entry &a, const FrameIndex::Entry &b) { return a.pts < b.pts; });
    }
    // The file lasts until the end of its last frame.
    const int last = int(index->frames.size()) - 1;
    // With 100 frames at 25 fps and no timestamps, the last starts at 3960 ms and lasts 40, which
    // gives 4000.
    index->durationMs = index->TimeMs(last) + int64_t(1000.0 / index->fps + 0.5);
    const FrameIndex::Entry &first = index->frames[0];
    if (!demuxer.SeekTo(first.pts, first.pos)) return VIDMO_ERR_CHECK_FILE;
    return VIDMO_ERR_NONE;
}

// ---- video decoder ---------------------------------------------------------------------------------------

VideoDecoder::~VideoDecoder() { Close(); }

void VideoDecoder::Close() {
    avcodec_free_context(&ctx_);
    // -1 is none of the skip levels, so the first SetSkip after a new Open reaches the new
    // context.
    skip_ = -1;
}

// A failure after the context is allocated closes it again, so Send and Receive then act as if
// nothing were open.
int VideoDecoder::Open(const AVCodecParameters *par) {
    Close();
    const AVCodec *codec = avcodec_find_decoder(par->codec_id);
    if (!codec) return VIDMO_ERR_INIT_DECODER;
    ctx_ = avcodec_alloc_context3(codec);
    if (!ctx_) return VIDMO_ERR_ALLOC_MEMORY;
    if (avcodec_parameters_to_context(ctx_, par) < 0) {
        Close();
        return VIDMO_ERR_INIT_DECODER;
    }
    ctx_->thread_count = 4;
    // Frame threading holds pictures back, so one comes out some packets after its own went in,
    // and the last ones appear only when the decoder is drained.
    ctx_->thread_type = FF_THREAD_SLICE | FF_THREAD_FRAME;
    if (avcodec_open2(ctx_, codec, nullptr) < 0) {
        Close();
        return VIDMO_ERR_INIT_DECODER;
    }
    return VIDMO_ERR_NONE;
}

// A null packet starts draining. Without a context both calls return AVERROR_EOF, which ends a
// caller's receive loop.
int VideoDecoder::Send(const AVPacket *packet) { return ctx_ ? avcodec_send_packet(ctx_, packet) : AVERROR_EOF; }
int VideoDecoder::Receive(AVFrame *frame) { return ctx_ ? avcodec_receive_frame(ctx_, frame) : AVERROR_EOF; }
void VideoDecoder::Flush() {
    if (ctx_) avcodec_flush_buffers(ctx_);
}

// Level 2 decodes key frames only, level 1 leaves out frames that no other frame refers to, and
// other values decode everything. An unchanged level returns at once, so it may be called per
// packet.
void VideoDecoder::SetSkip(int level) {
    if (!ctx_ || level == skip_) return;
    skip_ = level;
    ctx_->skip_frame = level == 2 ? AVDISCARD_NONKEY : level == 1 ? AVDISCARD_NONREF : AVDISCARD_DEFAULT;
}

// ---- audio decoder ---------------------------------------------------------------------------------------

AudioDecoder::~AudioDecoder() { Close(); }

void AudioDecoder::Close() {
    avcodec_free_context(&ctx_);
    swr_free(&swr_);
    frame_.reset();
}

int AudioDecoder::Open(const AVCodecParameters *par) {
    Close();
    const AVCodec *codec = avcodec_find_decoder(par->codec_id);
    if (!codec) return VIDMO_ERR_DEC_AUDIO;
    ctx_ = avcodec_alloc_context3(codec);
    frame_.reset(av_frame_alloc());
    // Either allocation may have failed; Close frees the one that worked.
    if (!ctx_ || !frame_) {
        Close();
        return VIDMO_ERR_ALLOC_MEMORY;
    }
    if (avcodec_parameters_to_context(ctx_, par) < 0 || avcodec_open2(ctx_, codec, nullptr) < 0) {
        Close();
        return VIDMO_ERR_DEC_AUDIO;
    }
    return VIDMO_ERR_NONE;
}

void AudioDecoder::Flush() {
    if (ctx_) avcodec_flush_buffers(ctx_);
}

// One packet may give no sound or several blocks, and sink runs for each block that yields
// samples. The samples lie in out_, which the next block overwrites, so sink must use or copy them
// before it returns. A packet the decoder refuses is dropped.
void AudioDecoder::Decode(const AVPacket *packet, const Sink &sink) {
    if (!ctx_ || avcodec_send_packet(ctx_, packet) < 0) return;
    while (avcodec_receive_frame(ctx_, frame_.get()) == 0) {
        const int inChannels = frame_->ch_layout.nb_channels;
        // Set up from the first decoded frame, when the real sample format is known, and kept
        // until Close. Output is 16-bit with the input's sample rate; 1 channel stays 1, and 6 are
        // mixed down to 2.
        if (!swr_) {
            outChannels_ = std::min(std::max(inChannels, 1), 2);
            AVChannelLayout outLayout;
            av_channel_layout_default(&outLayout, outChannels_);
            if (swr_alloc_set_opts2(&swr_, &outLayout, AV_SAMPLE_FMT_S16, frame_->sample_rate, &frame_->ch_layout,
                                    AVSampleFormat(frame_->format), frame_->sample_rate, 0, nullptr) < 0 ||
                swr_init(swr_) < 0) {
                swr_free(&swr_);
                av_frame_unref(frame_.get());
                return;
            }
        }
        // An upper bound in samples per channel, hence the multiplication by the channel count
        // below. A negative error code becomes an empty buffer.
        const int maxOut = swr_get_out_samples(swr_, frame_->nb_samples);
        out_.resize(size_t(std::max(maxOut, 0)) * outChannels_);
        uint8_t *outPlanes[1] = {reinterpret_cast<uint8_t *>(out_.data())};
        const int got = swr_convert(swr_, outPlanes, maxOut, const_cast<const uint8_t **>(frame_->extended_data),
                                    frame_->nb_samples);
        // got also counts samples per channel, so the buffer holds got * outChannels_ values.
        if (got > 0) sink(out_.data(), got, outChannels_, frame_->sample_rate);
        av_frame_unref(frame_.get());
    }
}

// ---- picture conversion ----------------------------------------------------------------------------------

PictureConverter::~PictureConverter() { sws_freeContext(sws_); }

bool PictureConverter::ToYv12(const AVFrame *frame, std::vector<uint8_t> *out) {
    const int w = frame->width, h = frame->height;
    if (w < 2 || h < 2) return false;
    // Chroma sizes are rounded down: a 5x3 picture has 15 luma bytes and 2 for each chroma plane,
    // 19 in all.
    const int cw = w / 2, ch = h / 2;
    out->resize(size_t(w) * h + 2 * size_t(cw) * ch);
    uint8_t *dst = out->data();
    // V lies before U, which is what makes the result YV12 and not I420.
    uint8_t *v = dst + size_t(w) * h, *u = v + size_t(cw) * ch;
    const AVFrame *src = frame;
    // These two formats share the same plane layout, so their planes are copied as they are at the
    // end of the method.
    if (frame->format != AV_PIX_FMT_YUV420P && frame->format != AV_PIX_FMT_YUVJ420P) {
        if (w % 2 == 0 && h % 2 == 0) {
            // Other layouts of even size are converted straight into the picture:
            // the decoded frame is copied once, as 4:2:0 frames are below.
            sws_ = sws_getCachedContext(sws_, w, h, AVPixelFormat(frame->format), w, h, AV_PIX_FMT_YUV420P,
                                        SWS_BILINEAR, nullptr, nullptr, nullptr);
            if (!sws_) return false;
            // The scaler writes its planes in the order Y, U, V; passing u before v puts them in
            // their YV12 places.
            uint8_t *planes[4] = {dst, u, v, nullptr};
            const int strides[4] = {w, cw, cw, 0};
            return sws_scale(sws_, frame->data, frame->linesize, 0, h, planes, strides) > 0;
        }
        // Odd sizes: the scaler's 4:2:0 planes round the chroma size up, the
        // picture's down; convert aside and copy the picture's part.
        if (!scratch_) scratch_.reset(av_frame_alloc());
        if (!scratch_) return false;
        // The scratch frame is kept while the size stays the same. av_frame_unref resets its
        // fields, so format and size are set again before the new buffer is requested.
        if (scratch_->width != w || scratch_->height != h) {
            av_frame_unref(scratch_.get());
            scratch_->format = AV_PIX_FMT_YUV420P;
            scratch_->width = w;
            scratch_->height = h;
            if (av_frame_get_buffer(scratch_.get(), 0) < 0) return false;
        }
        sws_ = sws_getCachedContext(sws_, w, h, AVPixelFormat(frame->format), w, h, AV_PIX_FMT_YUV420P,
                                    SWS_BILINEAR, nullptr, nullptr, nullptr);
        if (!sws_) return false;
        sws_scale(sws_, frame->data, frame->linesize, 0, h, scratch_->data, scratch_->linesize);
        src = scratch_.get();
    }
    // Copied row by row because a decoded row may be followed by padding, so linesize can be
    // larger than the width, while the output rows are packed.
    for (int y = 0; y < h; ++y) std::memcpy(dst + size_t(y) * w, src->data[0] + size_t(y) * src->linesize[0], w);
    for (int y = 0; y < ch; ++y) {
        std::memcpy(v + size_t(y) * cw, src->data[2] + size_t(y) * src->linesize[2], cw);
        std::memcpy(u + size_t(y) * cw, src->data[1] + size_t(y) * src->linesize[1], cw);
    }
    return true;
}

}  // namespace vidmo
