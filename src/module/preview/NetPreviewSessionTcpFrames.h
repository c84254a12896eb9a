// Frame reassembly of device-initiated TCP standard streams: the stream comes
// in frames of a 16-byte head {3, 0, length L (little-endian, head included),
// 8 payload bytes, 55 66 77 88} followed by the rest of the payload; the
// payload handed on is bytes 4..L-1 of the frame.
//
// One buffer of 512 KB, allocated once. Bytes that do not start a valid head
// are skipped until one is found (a head whose length cannot hold itself or
// exceeds the buffer is not valid). A frame is handed on as soon as all of its
// bytes are buffered, so nothing complete is held back when the stream stops.
#ifndef NET_PREVIEW_SESSION_TCP_FRAMES_H
#define NET_PREVIEW_SESSION_TCP_FRAMES_H

#include <stddef.h>
#include <stdint.h>

#include <memory>

class CNetPreviewTcpFrames {
public:
    enum : uint32_t { kBufferSize = 512 * 1024, kHeadSize = 16 };
    typedef void (*FrameFn)(void *user, uint8_t *payload, uint32_t length);

    // False when the buffer cannot be allocated.
    bool Init();
    bool HasBuffer() const { return m_buffer != nullptr; }
    // Appends the block and hands every complete frame to `fn`.
    void Push(const uint8_t *data, uint32_t length, FrameFn fn, void *user);
    uint32_t Buffered() const { return m_length; }
    void Reset() { m_length = 0; }

    static bool IsHead(const uint8_t *p);

private:
    void Drain(FrameFn fn, void *user);

    std::unique_ptr<uint8_t[]> m_buffer;
    uint32_t m_length = 0;
};

#endif  // NET_PREVIEW_SESSION_TCP_FRAMES_H
