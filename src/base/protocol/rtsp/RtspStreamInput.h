// What an RTSP link reads from the stream-transport library, apart from the
// link: the stream header in a session description's hexadecimal text, the
// SSRC filter of multicast sessions, and the reassembly of interleaved
// frames. No locks, no log, no threads: the link serialises the calls and
// logs and pauses on the events the reassembly reports.
#ifndef RTSP_STREAM_INPUT_H
#define RTSP_STREAM_INPUT_H

#include <stdint.h>

// Reads the stream header from the hexadecimal text of a session
// description: two digits per byte, upper- or lower-case; any other character
// counts as 0; a text shorter than 80 digits leaves the rest 0. False for a
// missing or empty text.
bool ConvertStrToStreamHeader(const char *text, uint8_t header[40]);

// The SSRCs a multicast session announced: the first announcement switches
// the filter on and sets the first accepted value, every later one replaces
// the second.
class CRtspSsrcFilter {
public:
    // `text`: the SSRC as hexadecimal text (read as far as it is hexadecimal).
    void Announce(const char *text);
    // Whether a packet passes: always while the filter is off or for a
    // session that is not multicast; else when its SSRC (bytes 8-11,
    // big-endian) is an accepted value. A shorter packet does not pass then.
    bool Accepts(bool multicast, const uint8_t *packet, uint32_t length) const;
    bool Enabled() const { return m_on; }
    uint32_t Accepted(int which) const { return m_ssrc[which ? 1 : 0]; }

private:
    bool m_on = false;
    uint32_t m_ssrc[2] = {0, 0};
};

// Interleaved frames: 0x03, 0x00, a 16-bit little-endian total length that
// counts the whole frame and holds its 16-byte head, and the bytes 0x55 0x66
// 0x77 0x88 at 12-15. Each frame is handed on without its first 4 bytes.
// Packets are appended to one 512 KiB buffer; bytes that do not start a
// frame are skipped up to the next head, and when none follows the last 15
// bytes are kept for the next packet.
class CRtspFrameAssembler {
public:
    enum : uint32_t { kBufferSize = 524288, kHeadSize = 16 };
    enum Event {
        EVENT_RESYNC,   // bytes were skipped up to the next head
        EVENT_NO_HEAD,  // no head in what is buffered: the last 15 bytes are kept
    };
    typedef void (*FrameFn)(void *user, uint8_t *data, uint32_t length);
    // `position`: where the reading was when the event happened, `buffered`:
    // the bytes in the buffer then.
    typedef void (*EventFn)(void *user, Event event, uint32_t position, uint32_t buffered);

    CRtspFrameAssembler() = default;
    ~CRtspFrameAssembler();
    CRtspFrameAssembler(const CRtspFrameAssembler &) = delete;
    CRtspFrameAssembler &operator=(const CRtspFrameAssembler &) = delete;

    // Allocates the buffer once (and empties it); false when it cannot be.
    bool Init();
    bool HasBuffer() const { return m_buffer != nullptr; }
    // Appends the packet and hands on every complete frame. False, with
    // nothing appended, when there is no buffer or the packet does not fit
    // beside the buffered bytes (its length reaches the free room).
    bool Push(const uint8_t *packet, uint32_t length, FrameFn onFrame, EventFn onEvent, void *user);
    uint32_t Buffered() const { return m_fill; }
    // Forgets what is buffered (the buffer stays).
    void Reset() { m_fill = 0; }
    const uint8_t *Buffer() const { return m_buffer; }

    static bool IsHead(const uint8_t *p);

private:
    uint8_t *m_buffer = nullptr;
    uint32_t m_fill = 0;
};

#endif  // RTSP_STREAM_INPUT_H
