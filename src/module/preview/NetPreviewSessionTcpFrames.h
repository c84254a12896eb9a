// Frame reassembly of device-initiated TCP standard streams: the stream comes
// in frames of a 16-byte head {3, 0, length L (little-endian, head included),
// 8 payload bytes, 55 66 77 88} followed by the rest of the payload; the
// payload handed on is bytes 4..L-1 of the frame.
//
// The framing is the one of RTSP links in their framed mode, so the reading is
// the same assembler's (one buffer of 512 KB allocated once, bytes that do not
// start a valid head skipped until one is found, a frame handed on as soon as
// all of its bytes are buffered). Unlike an RTSP link, which drops a packet
// that does not fit beside the buffered bytes, a device's block of any size is
// taken whole: it goes into the assembler in pieces, so no byte is dropped.
#ifndef NET_PREVIEW_SESSION_TCP_FRAMES_H
#define NET_PREVIEW_SESSION_TCP_FRAMES_H

#include <stddef.h>
#include <stdint.h>

#include "base/protocol/rtsp/RtspStreamInput.h"

class CNetPreviewTcpFrames {
public:
    enum : uint32_t { kBufferSize = CRtspFrameAssembler::kBufferSize, kHeadSize = CRtspFrameAssembler::kHeadSize };
    typedef void (*FrameFn)(void *user, uint8_t *payload, uint32_t length);

    // False when the buffer cannot be allocated.
    bool Init();
    bool HasBuffer() const { return m_frames.HasBuffer(); }
    // Appends the block and hands every complete frame to `fn`.
    void Push(const uint8_t *data, uint32_t length, FrameFn fn, void *user);
    uint32_t Buffered() const { return m_frames.Buffered(); }
    void Reset() { m_frames.Reset(); }

    static bool IsHead(const uint8_t *p) { return CRtspFrameAssembler::IsHead(p); }

private:
    CRtspFrameAssembler m_frames;
};

#endif  // NET_PREVIEW_SESSION_TCP_FRAMES_H
