// Length-prefixed packets received into one buffer, as the asynchronous
// links read them: each packet starts with a big-endian 32-bit total that
// counts the packet itself (prefix included). Receives go straight behind
// the bytes not yet handed on, complete packets are handed on in order from
// the buffer, and the unparsed rest moves to the front only when the packet
// it starts would not fit behind it. A packet larger than the receive area
// switches the buffer once to a large one, kept until Free.
#ifndef FRAMED_PACKET_BUFFER_H
#define FRAMED_PACKET_BUFFER_H

#include <stdint.h>

class CFramedPacketBuffer {
public:
    typedef void (*PacketFn)(void *user, uint8_t *packet, uint32_t total);

    // `area` (of `areaSize` bytes) is the owner's receive area; `largeSize`
    // is the size of the large buffer and the largest total taken.
    CFramedPacketBuffer(uint8_t *area, uint32_t areaSize, uint32_t largeSize);
    ~CFramedPacketBuffer();
    CFramedPacketBuffer(const CFramedPacketBuffer &) = delete;
    CFramedPacketBuffer &operator=(const CFramedPacketBuffer &) = delete;

    // Forgets the bytes not handed on (the buffer in use stays).
    void Restart() { m_start = m_end = 0; }
    // Gives back the large buffer and returns to the receive area, empty.
    void Free();

    // Where the next receive goes and how many bytes it may take.
    uint8_t *Room() const { return m_buf + m_end; }
    uint32_t RoomSize() const { return m_size - m_end; }
    // The whole buffer in use (the first receive goes there).
    uint8_t *Buffer() const { return m_buf; }
    uint32_t Size() const { return m_size; }

    // Takes `bytes` received at Room() and hands every complete packet to
    // `fn`. False, at a total of 4 or less or above the large size: the
    // bytes from that packet on stay unparsed (Unparsed) and no boundary
    // can be found after it.
    bool Received(uint32_t bytes, PacketFn fn, void *user);
    // Makes room for the rest of the packet the unparsed bytes start (or for
    // its length word), moving them to the front of the buffer (MOVED) or
    // into the large buffer; NO_MEMORY when the large buffer cannot be had.
    enum Preparation { PREPARED, MOVED, NO_MEMORY };
    Preparation Prepare();

    uint8_t *Unparsed() const { return m_buf + m_start; }
    uint32_t UnparsedLength() const { return m_end - m_start; }
    bool Switched() const { return m_large != nullptr; }

private:
    uint8_t *m_area;
    uint32_t m_areaSize;
    uint32_t m_largeSize;
    uint8_t *m_buf;
    uint32_t m_size;
    uint32_t m_start = 0;
    uint32_t m_end = 0;
    uint8_t *m_large = nullptr;
};

#endif  // FRAMED_PACKET_BUFFER_H
