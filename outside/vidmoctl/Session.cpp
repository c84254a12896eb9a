/*
 * Plays one video file or one pushed stream, turning packets into YV12 pictures for the port's
 * callbacks and the renderer. Control calls change flags under mutex_ and notify wake_; Run takes
 * the requests up in a fixed order and calls SeekFrame, Advance or Display with the lock released.
 * SeekFrame and Advance both get frames from DecodeNext and pass them to Show. Stream bytes go
 * from Input through ring_ to the demuxer, which is opened when the stream first plays or steps.
 * The demuxer and decoders have no lock, so the opening functions finish with them before Start
 * launches the thread.
 */
#include "Session.h"

#include "Mp4Index.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <system_error>

namespace vidmo {

Session::Session(Port &port) : port_(port), portNumber_(port.number) {}

// The play thread holds a shared_ptr to the session, so this runs when that thread has let go of
// it or never started. A std::thread destroyed while still joinable terminates the process, hence
// the Shutdown first.
Session::~Session() {
    if (thread_.joinable()) Shutdown();
    Cleanup();
}

// Runs on the caller's thread. Failure at any step drops the only shared_ptr, and the destructor
// then closes whatever was opened so far.
std::shared_ptr<Session> Session::OpenFile(Port &port, const char *path, int *error) {
    if (!path || !*path) {
        *error = VIDMO_ERR_PARA_OVER;
        return nullptr;
    }
    std::shared_ptr<Session> s(new Session(port));
    s->path_ = path;
    s->packet_.reset(av_packet_alloc());
    s->frame_.reset(av_frame_alloc());
    if (!s->packet_ || !s->frame_) {
        *error = VIDMO_ERR_ALLOC_MEMORY;
        return nullptr;
    }
    // A file without readable video is either an MP4 cut short before its index was complete (no
    // file header: its frames cannot be found) or no video at all.
    const auto refused = [path](int rc) {
        return rc == VIDMO_ERR_CHECK_FILE && Mp4LacksIndex(path) ? VIDMO_ERR_FILE_HEADER : rc;
    };
    // Each step needs the one before it: the index is built from the open demuxer and the decoder
    // takes its parameters from the video stream. The first error skips the rest and is the one
    // reported.
    int rc = s->demux_.OpenFile(path);
    if (rc == VIDMO_ERR_NONE) rc = BuildIndex(s->demux_, &s->index_);
    if (rc == VIDMO_ERR_NONE) rc = s->video_.Open(s->demux_.Video()->codecpar);
    if (rc != VIDMO_ERR_NONE) {
        *error = refused(rc);
        return nullptr;
    }
    // the file counts as playable once its first picture decodes
    if (!s->DecodeNext(s->frame_.get())) {
        *error = refused(VIDMO_ERR_CHECK_FILE);
        return nullptr;
    }
    s->width_ = s->frame_->width;
    s->height_ = s->frame_->height;
    s->fec_.PictureSize(s->frame_->width, s->frame_->height);
    av_frame_unref(s->frame_.get());
    if (const AVStream *audio = s->demux_.Audio()) {
        s->audioRate_ = audio->codecpar->sample_rate;
        // The sound device is opened with one or two channels: a 5.1 track with 6 channels gives
        // 2, and a count of 0 gives 1.
        s->audioChannels_ = std::min(std::max(audio->codecpar->ch_layout.nb_channels, 1), 2);
    }
    const FrameIndex::Entry &first = s->index_.frames[0];
    // The trial decode above has consumed packets from the start of the file. Going back to the
    // first entry and flushing the decoder lets playback begin with frame 0; flushed_ is cleared
    // because a very short file may already have been drained.
    s->demux_.SeekTo(first.pts, first.pos);
    s->video_.Flush();
    s->flushed_ = false;
    s->nextOrdinal_ = 0;
    if (const AVDictionaryEntry *e = av_dict_get(s->demux_.Format()->metadata, "creation_time", nullptr, 0)) {
        struct tm t {};
        // All six numbers must parse; anything after the seconds, such as a fraction or a zone
        // letter, is ignored and the time is taken as UTC. Years before 2000 leave the file
        // without an absolute time.
        if (std::sscanf(e->value, "%d-%d-%dT%d:%d:%d", &t.tm_year, &t.tm_mon, &t.tm_mday, &t.tm_hour, &t.tm_min,
                        &t.tm_sec) == 6 &&
            t.tm_year >= 2000) {
            // struct tm counts years from 1900 and months from 0, so 2024-03 becomes 124 and 2.
            t.tm_year -= 1900;
            t.tm_mon -= 1;
            s->creationTime_ = timegm(&t);
            s->hasCreationTime_ = true;
        }
    }
    rc = s->Start();
    if (rc != VIDMO_ERR_NONE) {
        *error = rc;
        return nullptr;
    }
    return s;
}

// Checks the header and sets up the buffers but does not touch the demuxer: no data has arrived
// yet, so EnsureStreamOpen does that later on the play thread.
std::shared_ptr<Session> Session::OpenStream(Port &port, const BYTE *header, DWORD size, DWORD bufferSize, bool ex,
                                             int *error) {
    if (!header || size != VIDMO_STREAM_HEADER_SIZE || bufferSize < VIDMO_MIN_SOURCE_BUFFER ||
        bufferSize > VIDMO_MAX_SOURCE_BUFFER) {
        *error = VIDMO_ERR_PARA_OVER;
        return nullptr;
    }
    VIDMO_STREAM_HEADER h;
    // Copied rather than cast, because the caller's bytes need not be aligned for the struct.
    std::memcpy(&h, header, sizeof h);
    int rc = VIDMO_ERR_NONE;
    // Magic and header size come first, so a version error is reported only for a block that is
    // otherwise recognised as a stream header.
    if (h.dwMagic != VIDMO_STREAM_MAGIC || h.wHeaderSize != VIDMO_STREAM_HEADER_SIZE)
        rc = VIDMO_ERR_FILE_HEADER;
    else if (h.wVersion != VIDMO_STREAM_VERSION)
        rc = VIDMO_ERR_VERSION;
    else if ((h.wSystemFormat != VIDMO_SYSTEM_RAW_H264 && h.wSystemFormat != VIDMO_SYSTEM_MPEG_PS &&
              h.wSystemFormat != VIDMO_SYSTEM_RTP_H264 && h.wSystemFormat != VIDMO_SYSTEM_RTP_MPEG_PS) ||
             h.wVideoCodec != VIDMO_VIDEO_H264)
        rc = VIDMO_ERR_FILE_HEADER;
    else if (h.wAudioCodec == VIDMO_AUDIO_PCM16) {
        // Later code relies on these limits: InputAudio takes a remainder by 2 * channels, which
        // must not be zero, and SoundOn opens the device with this rate and channel count.
        if (h.wAudioChannels < 1 || h.wAudioChannels > 2 || h.dwAudioSampleRate < 8000 ||
            h.dwAudioSampleRate > 192000 || h.wAudioBitsPerSample != 16)
            rc = VIDMO_ERR_FILE_HEADER;
    } else if (h.wAudioCodec != VIDMO_AUDIO_NONE)
        rc = VIDMO_ERR_FILE_HEADER;
    if (rc != VIDMO_ERR_NONE) {
        *error = rc;
        return nullptr;
    }
    std::shared_ptr<Session> s(new Session(port));
    s->stream_ = true;
    s->streamEx_ = ex;
    s->header_ = h;
    s->rtp_ = h.wSystemFormat == VIDMO_SYSTEM_RTP_H264 || h.wSystemFormat == VIDMO_SYSTEM_RTP_MPEG_PS;
    if (s->rtp_) {
        s->rtpUnpack_.SetPayload(h.wSystemFormat == VIDMO_SYSTEM_RTP_H264 ? RtpDepacketizer::Payload::H264
                                                                         : RtpDepacketizer::Payload::MpegPs);
        s->rtpBytes_.reserve(2048);
    }
    s->rewind_ = false;
    s->packet_.reset(av_packet_alloc());
    s->frame_.reset(av_frame_alloc());
    if (!s->packet_ || !s->frame_ || !s->ring_.Init(bufferSize)) {
        *error = VIDMO_ERR_ALLOC_MEMORY;
        return nullptr;
    }
    {
        // The mode is read once under the port's lock; a change on the port after this does not
        // reach the open session.
        std::lock_guard<std::mutex> lock(port.mutex);
        s->streamMode_ = port.streamMode;
    }
    // The header gives thousandths of a frame per second: 29970 becomes 29.97, and 0 falls back to
    // 25. EnsureStreamOpen may replace the value once the stream itself is known.
    s->streamFps_ = h.dwFrameRateMilli ? h.dwFrameRateMilli / 1000.0 : 25.0;
    if (h.wWidth && h.wHeight) s->fec_.PictureSize(h.wWidth, h.wHeight);
    rc = s->Start();
    if (rc != VIDMO_ERR_NONE) {
        *error = rc;
        return nullptr;
    }
    return s;
}

// A renderer that is absent or fails to initialise is no error here: render_ stays null, decoding
// and callbacks still work, and Play refuses a window. The session must already be owned by a
// shared_ptr, as shared_from_this requires.
int Session::Start() {
    if (RendererUsable()) {
        render_ = Renderer();
        glm_ = render_->CreateHandle();
        if (!glm_ || render_->Init(glm_, 1, GLM_RENDERER_GPU) != 1) {
            if (glm_) render_->DestroyHandle(glm_);
            glm_ = nullptr;
            render_ = nullptr;
        } else {
            render_->SetCallBack(glm_, 0, nullptr, &Session::DrawAdapter, this);
        }
    }
    try {
        // The captured pointer keeps the session alive until Run has returned, even when the port
        // has dropped its own reference.
        thread_ = std::thread([self = shared_from_this()] { self->Run(); });
    } catch (const std::system_error &) {
        return VIDMO_ERR_CREATE_OBJ;
    }
    return VIDMO_ERR_NONE;
}

// closing_ goes first because DecodeNext and the callback sites test it without a lock. quit_ is
// set under mutex_ so the change cannot slip in between Run's test and its sleep, which would lose
// the wake-up. Closing the ring is for a play thread that is busy reading a stream and not waiting
// on wake_.
void Session::Shutdown() {
    closing_ = true;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        quit_ = true;
    }
    wake_.notify_all();
    ring_.Close();
    if (thread_.joinable()) {
        // A thread cannot join itself; std::thread::join reports that as a deadlock error. The
        // pointer captured in Start keeps the members valid while the detached thread unwinds.
        if (thread_.get_id() == std::this_thread::get_id())
            thread_.detach();  // called from one of our callbacks: the thread ends when it returns
        else
            thread_.join();
    }
}

// Called at the end of Run and again from the destructor, so it must stand being run twice: glm_
// is nulled after it is destroyed and sound_ is simply empty the second time.
void Session::Cleanup() {
    {
        std::lock_guard<std::mutex> lock(soundMutex_);
        sound_.reset();
    }
    if (glm_) {
        render_->DestroyHandle(glm_);
        glm_ = nullptr;
    }
    demux_.Close();
    video_.Close();
    audio_.Close();
}

// mutex_ must be held. Play mode counts only while ended_ is false; otherwise the thread would
// spin at the end of the file instead of sleeping until a seek, step, refresh, reopen or quit.
bool Session::Wake() const {
    return quit_ || seek_.has_value() || step_ != 0 || refresh_ || (streamReopen_ && ended_) ||
           (mode_ == Mode::Playing && !ended_);
}

// Each pass handles one request and then looks again, in the order quit, reopen, seek, step,
// refresh, play. The lock is released around the work because Advance and Display take mutex_
// themselves, and because callbacks may call control methods that need it.
void Session::Run() {
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
        wake_.wait(lock, [this] { return Wake(); });
        if (quit_) break;
        // A reset after the end starts the stream afresh. Closing both demuxer and decoder makes
        // the next EnsureStreamOpen build them again from the new data.
        if (streamReopen_ && ended_) {
            streamReopen_ = false;
            ended_ = false;
            lock.unlock();
            demux_.Close();
            video_.Close();
            audio_.Close();
            flushed_ = false;
            lock.lock();
            continue;
        }
        if (seek_) {
            const int target = *seek_;
            // The request is cleared before the slow seek, so a newer one that arrives during
            // decoding stays pending and is served next.
            seek_.reset();
            ended_ = false;
            lock.unlock();
            SeekFrame(target);
            lock.lock();
            // Media time has jumped, so the old clock anchor no longer fits. After a jump from
            // second 1 to second 60 it would place the next frame 59 seconds ahead.
            needAnchor_ = true;
            continue;
        }
        if (step_ != 0) {
            const int direction = step_ > 0 ? 1 : -1;
            // step_ moves one towards zero per pass, for example -2, -1, 0, so a quit or a seek
            // can cut in between single steps.
            step_ -= direction;
            lock.unlock();
            // Forward is a plain decode of the next frame. Backward has to seek, since video
            // decodes only forwards from a key frame; at frame 0 it does nothing.
            if (direction > 0)
                Advance(false);
            else if (current_ > 0)
                SeekFrame(current_ - 1);
            lock.lock();
            continue;
        }
        if (refresh_) {
            refresh_ = false;
            lock.unlock();
            // DrawAdapter reads its callback from this copy, so it is renewed even though no new
            // frame is decoded.
            cbSnap_ = port_.Callbacks();
            Display();
            lock.lock();
            continue;
        }
        if (mode_ == Mode::Playing && !ended_) {
            if (reverse_) {
                const int cur = current_;
                // Reverse play has reached the start, or nothing was shown yet: it pauses there,
                // which also stops Wake from firing again.
                if (cur <= 0) {
                    mode_ = Mode::Paused;
                    continue;
                }
                // Time between two pictures in microseconds: 25 fps gives 40000, that is 40 ms.
                const auto interval = std::chrono::microseconds(int64_t(1e6 / index_.fps));
                wake_.wait_until(lock, Clock::now() + interval, [this] {
                    return quit_ || seek_ || step_ || refresh_ || mode_ != Mode::Playing || !reverse_;
                });
                if (quit_) break;
                if (mode_ != Mode::Playing || !reverse_) continue;
                lock.unlock();
                SeekFrame(cur - 1);
                lock.lock();
                continue;
            }
            lock.unlock();
            Advance(true);
            lock.lock();
        }
    }
    lock.unlock();
    // Done here and not left to the destructor, so the decoders, the renderer handle and the sound
    // device go as soon as play ends, even if someone still holds the session.
    Cleanup();
}

// On false Advance marks the stream as ended. A failure has no caller to return to on the play
// thread, so its code is left in port_.lastError; closing is not a failure and leaves none.
bool Session::EnsureStreamOpen() {
    if (demux_.IsOpen() && video_.IsOpen()) return true;
    // The ring of an RTP stream holds the depacketised bytes: raw H.264 or MPEG-PS.
    int format = header_.wSystemFormat;
    if (format == VIDMO_SYSTEM_RTP_H264) format = VIDMO_SYSTEM_RAW_H264;
    else if (format == VIDMO_SYSTEM_RTP_MPEG_PS) format = VIDMO_SYSTEM_MPEG_PS;
    const int rc = demux_.OpenStream(&ring_, format);
    if (rc == -1) return false;  // closing
    if (rc == VIDMO_ERR_NONE) {
        const int vrc = video_.Open(demux_.Video()->codecpar);
        if (vrc == VIDMO_ERR_NONE) {
            streamFps_ = StreamFps(demux_.Video(), streamFps_);
            // Time and frame number start from zero again for each opening, so a stream reopened
            // after a reset does not continue the old count.
            streamFirstPts_ = AV_NOPTS_VALUE;
            nextOrdinal_ = 0;
            flushed_ = false;
            return true;
        }
        port_.lastError = uint32_t(vrc);
    } else {
        port_.lastError = uint32_t(rc);
    }
    // Also reached when only the decoder failed: the demuxer must not stay open on its own,
    // because the next attempt opens both from the start.
    demux_.Close();
    return false;
}

// Asks the decoder for a frame first and feeds it a packet only when it reports EAGAIN, since one
// packet may yield no frame or several. The caller unreferences the frame it gets.
bool Session::DecodeNext(AVFrame *frame) {
    for (;;) {
        if (closing_) return false;
        const int rc = video_.Receive(frame);
        if (rc == 0) return true;
        if (rc != AVERROR(EAGAIN)) return false;
        const int read = demux_.Read(packet_.get());
        // An interrupted read is no end of data, so the decoder is not drained.
        if (read == AVERROR_EXIT) return false;
        if (read < 0) {
            // The null packet makes the decoder give out the frames it still holds back for
            // reordering. flushed_ makes sure it is sent once; a second failed read then means the
            // end.
            if (flushed_) return false;
            video_.Send(nullptr);
            flushed_ = true;
            continue;
        }
        if (packet_->stream_index == demux_.VideoIndex()) {
            // The level is read for each packet, so a change on the port takes effect with the
            // next one.
            video_.SetSkip(port_.skipLevel);
            video_.Send(packet_.get());  // a damaged packet is skipped; the decoder conceals it
        } else if (packet_->stream_index == demux_.AudioIndex()) {
            // Sound is handled as its packets turn up between the video packets, so it advances
            // with the pictures.
            HandleAudio(packet_.get(), audible_);
        }
        // The same packet is reused for each read, so its data must be released first. Packets of
        // other streams are dropped here.
        av_packet_unref(packet_.get());
    }
}

// Without a sound device or a decode callback the packet is not decoded at all. soundMutex_ is
// held just for the look and for the write, not during the callback, which may therefore call
// SoundOn or SoundOff.
void Session::HandleAudio(AVPacket *packet, bool audible) {
    bool soundOn;
    {
        std::lock_guard<std::mutex> lock(soundMutex_);
        soundOn = sound_ != nullptr;
    }
    if (!soundOn && !cbSnap_.decoded) return;
    // The audio decoder is opened by the first packet that someone wants.
    if (!audio_.IsOpen() && (!demux_.Audio() || audio_.Open(demux_.Audio()->codecpar) != VIDMO_ERR_NONE)) return;
    // Samples carry the time of the picture shown last, not the packet's own timestamp.
    const int64_t stamp = currentMs_;
    audio_.Decode(packet, [&](const int16_t *samples, int frames, int channels, int rate) {
        if (cbSnap_.decoded && !closing_) {
            // The fields that hold width and height for a picture hold the channel count and the
            // bits per sample here. The size is in bytes: 1024 stereo frames are 4096.
            VIDMO_FRAME_INFO info{channels, 16, LONG(stamp), VIDMO_T_AUDIO16, rate, 0};
            cbSnap_.decoded(portNumber_, reinterpret_cast<char *>(const_cast<int16_t *>(samples)),
                            LONG(frames * channels * 2), &info, 0, 0);
        }
        if (audible) {
            std::lock_guard<std::mutex> lock(soundMutex_);
            // Tested again because SoundOff may have closed the device since the check at the top.
            if (sound_) sound_->Write(samples, frames, channels, rate, port_.volume);
        }
    });
}

// A timestamp found in the index gives the true number and also resets the count: a hit on frame 7
// leaves nextOrdinal_ at 8, so a following frame without a usable timestamp becomes 8. Streams and
// files without timestamps just count.
int Session::FrameNumberOf(const AVFrame *frame) {
    if (!stream_ && index_.hasPts) {
        int64_t pts = frame->best_effort_timestamp;
        if (pts == AV_NOPTS_VALUE) pts = frame->pts;
        const int n = index_.FrameOfPts(pts);
        if (n >= 0) {
            nextOrdinal_ = n + 1;
            return n;
        }
    }
    return nextOrdinal_++;
}

// Must follow FrameNumberOf for the same frame, because the count has moved on by one. Without
// timestamps, frame 3 at 25 fps gives 120 ms; with them, the first frame seen is time 0 and, in a
// 1/90000 time base, one 3600 units later is 40 ms.
int64_t Session::StreamTimeMs(const AVFrame *frame) {
    const int64_t pts = frame->best_effort_timestamp;
    if (!demux_.IsRaw() && pts != AV_NOPTS_VALUE) {
        if (streamFirstPts_ == AV_NOPTS_VALUE) streamFirstPts_ = pts;
        return av_rescale_q(pts - streamFirstPts_, demux_.Video()->time_base, AVRational{1, 1000});
    }
    return int64_t((nextOrdinal_ - 1) * 1000.0 / streamFps_ + 0.5);
}

// Decodes from the nearest key frame at or before the target and discards what lies between: for
// target 37 with a key frame at 25, frames 25 to 36 are decoded but not shown. The first frame at
// or past the target is shown under its own number.
void Session::SeekFrame(int target) {
    if (stream_ || index_.frames.empty()) return;
    target = std::max(0, std::min(target, int(index_.frames.size()) - 1));
    cbSnap_ = port_.Callbacks();
    {
        std::lock_guard<std::mutex> lock(soundMutex_);
        if (sound_) sound_->Drop();
    }
    const int key = index_.KeyAtOrBefore(target);
    demux_.SeekTo(index_.frames[key].pts, index_.frames[key].pos);
    video_.Flush();
    audio_.Flush();
    flushed_ = false;
    // Files without timestamps are numbered by counting, so the count has to start at the key
    // frame's number.
    nextOrdinal_ = key;
    // Sound met on the way to the target still goes to the decode callback but not to the device.
    audible_ = false;
    while (DecodeNext(frame_.get())) {
        const int n = FrameNumberOf(frame_.get());
        if (n >= target) {
            Show(frame_.get(), n, index_.TimeMs(n));
            av_frame_unref(frame_.get());
            return;
        }
        av_frame_unref(frame_.get());
    }
}

// paced is true in normal play and false for a single step, which shows its frame at once, plays
// no sound and reports no file end. The next frame is decoded first and then held until it is due.
void Session::Advance(bool paced) {
    cbSnap_ = port_.Callbacks();
    bool realtime = false;
    double speed = 1;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // Two to the power of speed_: -2 gives a quarter speed and 4 gives sixteenfold.
        speed = std::ldexp(1.0, speed_);
        audible_ = paced && speed_ == 0 && !reverse_;
    }
    if (stream_) {
        realtime = streamMode_ == VIDMO_STREAM_REALTIME;
        if (!EnsureStreamOpen()) {
            std::lock_guard<std::mutex> lock(mutex_);
            // Ending here keeps Run from retrying in a tight loop; ResetSource can start the
            // stream again.
            if (!quit_) ended_ = true;
            return;
        }
    }
    if (!DecodeNext(frame_.get())) {
        if (closing_) return;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            // Set before the callback runs, so a Play called from the file end handler sees it and
            // starts again at frame 0.
            ended_ = true;
        }
        if (paced) FireFileEnd();
        return;
    }
    const int number = FrameNumberOf(frame_.get());
    const int64_t ms = stream_ ? StreamTimeMs(frame_.get()) : index_.TimeMs(number);
    if (paced && !realtime) {
        std::unique_lock<std::mutex> lock(mutex_);
        const Clock::time_point now = Clock::now();
        // Frames are timed against a fixed pair of clock time and media time, so small delays do
        // not add up. A new pair is needed after a seek, pause or speed change, and when
        // timestamps run backwards.
        if (needAnchor_ || !anchored_ || speed != anchorSpeed_ || ms < anchorMs_) {
            anchorClock_ = now;
            anchorMs_ = ms;
            anchorSpeed_ = speed;
            anchored_ = true;
            needAnchor_ = false;
        }
        // With the anchor at 1000 ms, a frame at 1200 ms and double speed, the frame is due 100 ms
        // after the anchor. A frame less than 500 ms late is shown without waiting, so play
        // catches up.
        auto due = anchorClock_ + std::chrono::microseconds(int64_t(double(ms - anchorMs_) * 1000.0 / speed));
        if (due < now - std::chrono::milliseconds(500)) {  // far behind: start counting from here
            anchorClock_ = now;
            anchorMs_ = ms;
            due = now;
        }
        // The wait releases mutex_, which lets control calls in. If one ends it early the frame is
        // still shown, as it has already left the decoder and skipping it would leave a gap before
        // the next step; only quit_ drops it.
        wake_.wait_until(lock, due, [this] {
            return quit_ || seek_ || step_ || refresh_ || mode_ != Mode::Playing || needAnchor_;
        });
        if (quit_) {
            av_frame_unref(frame_.get());
            return;
        }
    }
    Show(frame_.get(), number, ms);
    av_frame_unref(frame_.get());
}

// The order matters: the status values are set before any callback, so a handler that asks for the
// position gets this picture. The decode callback comes before drawing, the display callback after
// it. If conversion fails, nothing is updated.
void Session::Show(AVFrame *frame, int number, int64_t timeMs) {
    const int w = frame->width, h = frame->height;
    {
        // The lock is for CopyPicture on other threads. picture_ is written nowhere else, so this
        // thread may read it afterwards without the lock, and a callback may call CopyPicture.
        std::lock_guard<std::mutex> lock(pictureMutex_);
        if (!converter_.ToYv12(frame, &picture_)) return;
        pictureWidth_ = w;
        pictureHeight_ = h;
    }
    if (w != width_ || h != height_) {
        width_ = w;
        height_ = h;
        fec_.PictureSize(w, h);
    }
    current_ = number;
    currentMs_ = timeMs;
    ++shown_;
    char *data = reinterpret_cast<char *>(picture_.data());
    const LONG size = LONG(picture_.size());
    if (cbSnap_.decoded && !closing_) {
        const double fps = stream_ ? streamFps_ : index_.fps;
        VIDMO_FRAME_INFO info{w, h, LONG(timeMs), VIDMO_T_YV12, LONG(std::lround(fps)), DWORD(number)};
        cbSnap_.decoded(portNumber_, data, size, &info, 0, 0);
    }
    Display();
    if (cbSnap_.display && !closing_) cbSnap_.display(portNumber_, data, size, w, h, LONG(timeMs), VIDMO_T_YV12, 0);
}

// mirror_ records what the renderer was last told, so a call goes out only for a value that
// differs. Without this, unchanged settings would be sent again for each picture.
void Session::ApplyRenderState(const FecSnapshot &snap) {
    const Circle &c = snap.circle;
    // mirrorCircle_ starts at -9 on all sides, so any other circle is sent the first time.
    if (c.left != mirrorCircle_.left || c.right != mirrorCircle_.right || c.top != mirrorCircle_.top ||
        c.bottom != mirrorCircle_.bottom) {
        render_->UpDateCircyeParam(glm_, c.left, c.right, c.top, c.bottom);
        mirrorCircle_ = c;
    }
    static const SubPortState kUnused{};
    // Port 0 is the main view and has no entry to maintain here; sub ports start at 1.
    for (LONG i = 1; i < kMaxSubPorts; ++i) {
        const SubPortState &s = snap.enabled ? snap.subs[i] : kUnused;
        MirrorPort &m = mirror_[i];
        // The kind is given only when a sub port is added, so a new kind means deleting and adding
        // again. Resetting the mirror entry causes the settings to be sent afresh to the new port.
        if (m.exists && (!s.used || s.kind != m.kind)) {
            render_->DelSubPort(glm_, i);  // clears the window it showed last
            m = MirrorPort{};
        }
        if (!s.used) continue;
        if (!m.exists) {
            // A port that could not be added stays marked as missing and is tried again at the
            // next Display.
            if (!render_->AddSubPort(glm_, i, s.kind)) continue;
            m.exists = true;
            m.kind = s.kind;
        }
        if (IsPtzKind(s.kind)) {
            // A position was accepted with the zoom of that moment, and a later zoom
            // change is not checked against it (as in the renderer): the renderer
            // takes the position with that zoom first, then the current zoom.
            float ax, ay;
            if (PtzArgument(s.kind, c, s.ptzX, s.ptzY, &ax, &ay) && (ax != m.ax || ay != m.ay)) {
                // For a new port with aimZoom 2 and zoom 4 the renderer gets zoom 2, the position,
                // then zoom 4. If only the zoom changes later, the position is not sent again.
                if (s.aimZoom != m.zoom) {
                    render_->UpDateRangeParam(glm_, i, s.aimZoom);
                    m.zoom = s.aimZoom;
                }
                render_->UpDatePTZPosition(glm_, i, ax, ay);
                m.ax = ax;
                m.ay = ay;
            }
            if (s.zoom != m.zoom) {
                render_->UpDateRangeParam(glm_, i, s.zoom);
                m.zoom = s.zoom;
            }
        }
        if (IsTurnablePanorama(s.kind) && s.wideScan != m.wide) {
            render_->UpDateWideScanAngle(glm_, i, RendererWideScanAngle(s.kind, s.wideScan));
            m.wide = s.wideScan;
        }
        if (s.callback != m.callback || s.user != m.user) {
            render_->SetCallBack(glm_, i, nullptr, reinterpret_cast<GLM_DRAW_CALLBACK>(s.callback), s.user);
            m.callback = s.callback;
            m.user = s.user;
        }
        if (s.window != m.window) {
            if (m.window) {
                const GLM_AREA clear{0, 0, 0, 255};  // clears the port's last window
                render_->SetDisplayRect(glm_, i, &clear, nullptr);
            }
            m.window = s.window;
        }
    }
}

// Settings are passed on even when there is no picture or window yet. The picture is handed over
// once and then drawn for each port that has a window; with no window at all the transfer is
// skipped.
void Session::Display() {
    if (!glm_) return;
    const FecSnapshot snap = fec_.Snapshot();
    ApplyRenderState(snap);
    HWND window;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // Copied so that mutex_ is free during drawing, when the draw callback may call control
        // methods.
        window = window_;
    }
    if (picture_.empty()) return;
    bool any = window != nullptr;
    for (LONG i = 1; i < kMaxSubPorts && !any; ++i) any = mirror_[i].exists && mirror_[i].window;
    if (!any) return;
    if (!render_->UpdateFrameData(glm_, picture_.data(), DWORD(pictureWidth_), DWORD(pictureHeight_))) return;
    if (window && !closing_) ShowPort(0, window, 0);
    // closing_ is tested again for each port, since the session may be shut down from a draw
    // callback in between.
    for (LONG i = 1; i < kMaxSubPorts; ++i)
        if (mirror_[i].exists && mirror_[i].window && !closing_) ShowPort(i, mirror_[i].window, mirror_[i].kind);
}

void Session::ShowPort(LONG port, HWND window, int32_t kind) {
    // The transform belongs to the handle: each port is drawn with its own.
    const int32_t transform = ViewTransformFor(kind);
    // transform_ remembers the last value set, so ports that share a transform cause no further
    // calls.
    if (transform != transform_) {
        render_->SetTransform(glm_, transform);
        transform_ = transform;
    }
    render_->Display(glm_, port, window, nullptr, nullptr);
}

// user is the session pointer registered in Start. cbSnap_ is read without a lock, so this has to
// run on the play thread, inside a Display call.
void CALLBACK Session::DrawAdapter(void *user, LONG, void *, HDC dc, LONG, LONG) {
    auto *self = static_cast<Session *>(user);
    if (self->cbSnap_.draw && !self->closing_) self->cbSnap_.draw(self->portNumber_, dc, self->cbSnap_.drawUser);
}

void Session::FireFileEnd() {
    if (closing_) return;
    const PortCallbacks cb = port_.Callbacks();
    if (cb.fileEnd) cb.fileEnd(portNumber_, cb.fileEndUser);
}

// ---- control ---------------------------------------------------------------------------------------------

int Session::Play(HWND window) {
    if (window && !render_) return VIDMO_ERR_CREATE_DDRAW;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        window_ = window;
        speed_ = 0;
        reverse_ = false;
        needAnchor_ = true;
        if (!stream_ && (rewind_ || ended_)) {
            seek_ = 0;
            step_ = 0;
            rewind_ = false;
            ended_ = false;
        }
        mode_ = Mode::Playing;
    }
    wake_.notify_all();
    return VIDMO_ERR_NONE;
}

// The rewind of a file is only noted here and carried out by the next Play or Step, so the last
// picture and position remain. mutex_ is released before soundMutex_ is taken; the two are not
// held together.
int Session::Stop() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        mode_ = Mode::Stopped;
        speed_ = 0;
        reverse_ = false;
        if (!stream_) {
            rewind_ = true;
            seek_.reset();
            step_ = 0;
        }
    }
    wake_.notify_all();
    std::lock_guard<std::mutex> lock(soundMutex_);
    if (sound_) sound_->Drop();
    return VIDMO_ERR_NONE;
}

int Session::Pause(bool pause) {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (mode_ == Mode::Stopped) return VIDMO_ERR_ORDER;
        mode_ = pause ? Mode::Paused : Mode::Playing;
        // Paused time must not count as elapsed: after a 300 ms pause the old anchor would let 300
        // ms of frames through without any wait.
        needAnchor_ = true;
    }
    wake_.notify_all();
    if (pause) {
        std::lock_guard<std::mutex> lock(soundMutex_);
        if (sound_) sound_->Drop();
    }
    return VIDMO_ERR_NONE;
}

// delta is relative to the current speed. A result outside -4 to 4 is refused and leaves the speed
// as it was.
int Session::ChangeSpeed(int delta) {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        const int next = speed_ + delta;
        if (next < -4 || next > 4) return VIDMO_ERR_PARA_OVER;
        speed_ = next;
        needAnchor_ = true;
    }
    wake_.notify_all();
    return VIDMO_ERR_NONE;
}

int Session::Step(int direction) {
    if (direction < 0 && stream_) return VIDMO_ERR_SUPPORT_FILE_ONLY;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        reverse_ = false;
        mode_ = Mode::Paused;
        if (!stream_ && rewind_) {
            if (direction < 0) return VIDMO_ERR_ORDER;
            seek_ = 0;  // the first step from a stopped file shows frame 0
            rewind_ = false;
            ended_ = false;
        } else if (direction < 0) {
            // Steps are counted from where the pending requests will lead: at frame 5 with two
            // steps back waiting, one more gives 5 - 2 - 1 = 2 and is accepted. At frame 1 with
            // one waiting it gives -1 and is refused.
            const int target = (seek_ ? *seek_ : current_.load()) + step_ - 1;
            if (target < 0) return VIDMO_ERR_ORDER;
            step_ -= 1;
        } else {
            step_ += 1;
        }
    }
    wake_.notify_all();
    return VIDMO_ERR_NONE;
}

// Starts from the current frame, also after Stop or the end of the file, because rewind_ and
// ended_ are cleared. Run then goes back one frame at a time.
int Session::Reverse() {
    if (stream_) return VIDMO_ERR_SUPPORT_FILE_ONLY;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        reverse_ = true;
        speed_ = 0;
        rewind_ = false;
        ended_ = false;
        mode_ = Mode::Playing;
    }
    wake_.notify_all();
    return VIDMO_ERR_NONE;
}

int Session::Refresh() {
    if (shown_ == 0) return VIDMO_ERR_ORDER;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        refresh_ = true;
    }
    wake_.notify_all();
    return VIDMO_ERR_NONE;
}

int Session::SeekPosition(float position) {
    if (stream_) return VIDMO_ERR_SUPPORT_FILE_ONLY;
    // Written as a negation so that NaN, for which both comparisons are false, is refused too.
    if (!(position >= 0.0f && position <= 1.0f)) return VIDMO_ERR_PARA_OVER;
    return SeekTime(DWORD(std::llround(double(position) * double(index_.durationMs))));
}

// The end time itself is accepted. Waiting steps are dropped because they referred to the old
// place, and clearing rewind_ lets a later Play go on from here. Run serves the seek in any mode,
// so a stopped file shows the new picture as well.
int Session::SeekTime(DWORD ms) {
    if (stream_) return VIDMO_ERR_SUPPORT_FILE_ONLY;
    if (int64_t(ms) > index_.durationMs) return VIDMO_ERR_PARA_OVER;
    const int target = index_.FrameAtTime(int64_t(ms));
    {
        std::lock_guard<std::mutex> lock(mutex_);
        seek_ = target;
        step_ = 0;
        rewind_ = false;
    }
    wake_.notify_all();
    return VIDMO_ERR_NONE;
}

// ---- status ----------------------------------------------------------------------------------------------

DWORD Session::FileTimeSeconds() const { return DWORD(index_.durationMs / 1000); }
// index_ is filled before the play thread starts and not changed afterwards, so it is read without
// a lock.
DWORD Session::TotalFrames() const { return DWORD(index_.frames.size()); }

float Session::Position() const {
    if (current_ < 0 || index_.durationMs <= 0) return 0.0f;
    return float(std::min(1.0, double(currentMs_) / double(index_.durationMs)));
}

DWORD Session::PlayedTimeMs() const { return current_ < 0 ? 0 : DWORD(currentMs_); }
// For a file this is the position, which goes down after a seek back and is 0 before the first
// picture, as current_ starts at -1. For a stream it is the number of pictures shown.
DWORD Session::PlayedFrames() const { return stream_ ? shown_.load() : DWORD(current_ + 1); }

bool Session::PictureSize(LONG *width, LONG *height) const {
    if (width_ <= 0 || height_ <= 0) return false;
    *width = width_;
    *height = height_;
    return true;
}

// Adds the position to the creation time: at 61500 ms the result is 61 seconds later with 500 in
// milliseconds.
bool Session::AbsoluteTime(struct tm *out, int *milliseconds) const {
    if (stream_ || !hasCreationTime_) return false;
    const int64_t ms = current_ < 0 ? 0 : currentMs_.load();
    const time_t t = time_t(creationTime_ + ms / 1000);
    if (!gmtime_r(&t, out)) return false;
    *milliseconds = int(ms % 1000);
    return true;
}

// ---- streams ---------------------------------------------------------------------------------------------

int Session::Input(const BYTE *data, DWORD size) {
    if (!stream_) return VIDMO_ERR_SUPPORT_STREAM_ONLY;
    if (size == 0) return ring_.MarkEnd() == RingBuffer::WriteResult::Ok ? VIDMO_ERR_NONE : VIDMO_ERR_ORDER;
    if (!data) return VIDMO_ERR_PARA_OVER;
    if (rtp_) return InputRtp(data, size);
    switch (ring_.Write(data, size)) {
    case RingBuffer::WriteResult::Ok: return VIDMO_ERR_NONE;
    case RingBuffer::WriteResult::Full: return VIDMO_ERR_BUF_OVER;
    case RingBuffer::WriteResult::TooLarge: return VIDMO_ERR_PARA_OVER;
    default: return VIDMO_ERR_ORDER;
    }
}

int Session::InputRtp(const BYTE *packet, DWORD size) {
    // The unpacker's state and rtpBytes_ are shared by all callers, and packets must enter the
    // ring in the order they were unpacked.
    std::lock_guard<std::mutex> lock(rtpMutex_);
    RtpDepacketizer::State next;
    if (!rtpUnpack_.Unpack(packet, size, &rtpBytes_, &next)) return VIDMO_ERR_PARA_OVER;
    // The packet's state counts only once its bytes are in: a refused packet is offered again.
    RingBuffer::WriteResult result = RingBuffer::WriteResult::Ok;
    // A packet may yield no bytes; it then skips the ring but its state is still committed.
    if (!rtpBytes_.empty()) result = ring_.Write(rtpBytes_.data(), rtpBytes_.size());
    switch (result) {
    case RingBuffer::WriteResult::Ok: rtpUnpack_.Commit(next); return VIDMO_ERR_NONE;
    case RingBuffer::WriteResult::Full: return VIDMO_ERR_BUF_OVER;
    case RingBuffer::WriteResult::TooLarge: return VIDMO_ERR_PARA_OVER;
    default: return VIDMO_ERR_ORDER;
    }
}

// These samples bypass the ring and the play thread and go straight to the device. With sound off
// they are accepted and dropped.
int Session::InputAudio(const BYTE *data, DWORD size) {
    if (!stream_) return VIDMO_ERR_SUPPORT_STREAM_ONLY;
    if (header_.wAudioCodec != VIDMO_AUDIO_PCM16) return VIDMO_ERR_SYS_NOT_SUPPORT;
    // One sample for each channel, 4 bytes in stereo: 4096 bytes are 1024 frames, and a block of 6
    // bytes is refused as it would split one.
    const DWORD frameBytes = 2u * header_.wAudioChannels;
    if (!data || size == 0 || size % frameBytes) return VIDMO_ERR_PARA_OVER;
    std::lock_guard<std::mutex> lock(soundMutex_);
    if (sound_) {
        // Copied because the caller's bytes need not be aligned for 16-bit access.
        std::vector<int16_t> samples(size / 2);
        std::memcpy(samples.data(), data, size);
        sound_->Write(samples.data(), int(size / frameBytes), header_.wAudioChannels, int(header_.dwAudioSampleRate),
                      port_.volume);
    }
    return VIDMO_ERR_NONE;
}

DWORD Session::SourceRemain() const { return DWORD(ring_.Remain()); }

int Session::ResetSource() {
    if (!stream_) return VIDMO_ERR_SUPPORT_STREAM_ONLY;
    ring_.Reset();
    if (rtp_) {
        std::lock_guard<std::mutex> lock(rtpMutex_);
        rtpUnpack_.Reset();
    }
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // Only a stream that has ended needs its demuxer rebuilt; one still running goes on
        // reading from the emptied ring.
        if (ended_) streamReopen_ = true;
    }
    wake_.notify_all();
    return VIDMO_ERR_NONE;
}

// ---- sound -----------------------------------------------------------------------------------------------

int Session::SoundOn(bool exclusive) {
    std::lock_guard<std::mutex> lock(soundMutex_);
    if (!sound_) {
        int rate = 48000, channels = 2;
        // The device takes the format of the sound it will get: the stream header's for PCM, the
        // file's own where it has audio, otherwise 48000 Hz stereo.
        if (stream_ && header_.wAudioCodec == VIDMO_AUDIO_PCM16) {
            rate = int(header_.dwAudioSampleRate);
            channels = header_.wAudioChannels;
        } else if (!stream_ && audioRate_ > 0) {
            rate = audioRate_;
            channels = audioChannels_;
        }
        auto out = std::make_unique<SoundOut>();
        if (!out->Open(rate, channels)) return VIDMO_ERR_CREATE_SOUND;
        sound_ = std::move(out);
    }
    (exclusive ? soundExclusive_ : soundShared_) = true;
    return VIDMO_ERR_NONE;
}

void Session::SoundOff(bool exclusive) {
    std::lock_guard<std::mutex> lock(soundMutex_);
    (exclusive ? soundExclusive_ : soundShared_) = false;
    // The device closes when neither flag is left, so ending exclusive sound does not silence a
    // session that also has shared sound on.
    if (!soundExclusive_ && !soundShared_) sound_.reset();
}

// Gives the caller its own copy, which the next picture cannot overwrite. Returns false, with the
// outputs untouched, until a picture has been converted.
bool Session::CopyPicture(std::vector<uint8_t> *yv12, int *width, int *height) {
    std::lock_guard<std::mutex> lock(pictureMutex_);
    if (picture_.empty()) return false;
    *yv12 = picture_;
    *width = pictureWidth_;
    *height = pictureHeight_;
    return true;
}

}  // namespace vidmo
