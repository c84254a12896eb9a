// The framed-receive loops of the command links over a byte stream of any
// content: length-prefixed packets (a big-endian 32-bit total that counts
// the packet, prefix included) as the asynchronous links collect them in
// their packet buffer and as a receive thread reads them one by one. Both
// must hand on exactly the packets a reading of the whole stream finds, in
// order, and stop where that reading meets a length out of range or the
// stream's end.
//
// Input: byte 0 chooses the receive sizes (low 4 bits: 1 up to 2^n bytes,
// 0 as much as there is room for), whether the receive thread is woken
// before its first packet (bit 4) and whether its reads end in a time-out
// rather than a closed connection (bit 5); byte 1 the packet buffer's
// receive area (8 to 1028 bytes; its large buffer is 2 to 9 times that) and
// the receive thread's buffer; bytes 2-5 seed the receive sizes; the rest is
// the stream.
#include <string.h>

#include <memory>
#include <vector>

#include "FuzzCheck.h"
#include "base/protocol/CommandProtocol.h"
#include "base/protocol/FramedPacketBuffer.h"
#include "base/protocol/FramedPacketRead.h"
#include "base/protocol/ICommandInterface.h"

namespace {

FUZZ_REFERENCE uint32_t Be32(const uint8_t *p) {
    return (uint32_t)p[0] << 24 | (uint32_t)p[1] << 16 | (uint32_t)p[2] << 8 | p[3];
}

// The whole stream read at once with totals above 4 and at most `most`:
// the packets' offsets, and where the reading stopped: at a length out of
// range (`bad`) or before an incomplete packet or length word.
struct Reading {
    std::vector<size_t> packets;
    size_t stop = 0;
    bool bad = false;
};

FUZZ_REFERENCE Reading ReadWhole(const uint8_t *d, size_t n, uint32_t most) {
    Reading r;
    size_t at = 0;
    while (n - at >= 4) {
        const uint32_t total = Be32(d + at);
        if (total <= 4 || total > most) {
            r.bad = true;
            break;
        }
        if (total > n - at) break;
        r.packets.push_back(at);
        at += total;
    }
    r.stop = at;
    return r;
}

struct Sink {
    const uint8_t *stream;
    const Reading *reading;
    size_t next = 0;
};

void OnPacket(void *user, uint8_t *packet, uint32_t total) {
    Sink *sink = static_cast<Sink *>(user);
    FUZZ_CHECK(sink->next < sink->reading->packets.size());
    const uint8_t *want = sink->stream + sink->reading->packets[sink->next++];
    FUZZ_CHECK(total == Be32(want) && memcmp(packet, want, total) == 0);
}

uint32_t NextSize(uint32_t *seed, size_t limit) {
    *seed ^= *seed << 13;
    *seed ^= *seed >> 17;
    *seed ^= *seed << 5;
    return limit ? 1 + (uint32_t)(*seed % limit) : 0xFFFFFFFFu;
}

// The asynchronous links: receives into the room the buffer offers, complete
// packets handed on from the buffer, room made for the next packet.
void CheckBuffer(const uint8_t *stream, size_t n, uint32_t areaSize, uint32_t largeSize, size_t limit,
                 uint32_t seed) {
    std::unique_ptr<uint8_t[]> area(new uint8_t[areaSize]);
    CFramedPacketBuffer packets(area.get(), areaSize, largeSize);
    const Reading reading = ReadWhole(stream, n, largeSize);
    Sink sink;
    sink.stream = stream;
    sink.reading = &reading;
    packets.Restart();
    size_t fed = 0;
    while (fed < n) {
        // Every receive is offered room: a receive of no bytes would read as a closed connection.
        FUZZ_CHECK(packets.RoomSize() > 0 && packets.Room() + packets.RoomSize() == packets.Buffer() + packets.Size());
        size_t take = NextSize(&seed, limit);
        if (take > packets.RoomSize()) take = packets.RoomSize();
        if (take > n - fed) take = n - fed;
        memcpy(packets.Room(), stream + fed, take);
        fed += take;
        const bool ok = packets.Received((uint32_t)take, &OnPacket, &sink);
        // What is not handed on is the stream's bytes from the next packet on.
        const size_t unparsedAt = fed - packets.UnparsedLength();
        FUZZ_CHECK(memcmp(packets.Unparsed(), stream + unparsedAt, packets.UnparsedLength()) == 0);
        if (!ok) {
            FUZZ_CHECK(reading.bad && unparsedAt == reading.stop && sink.next == reading.packets.size());
            return;
        }
        FUZZ_CHECK(packets.UnparsedLength() < 4 || packets.UnparsedLength() < Be32(packets.Unparsed()));
        const CFramedPacketBuffer::Preparation p = packets.Prepare();
        FUZZ_CHECK(p != CFramedPacketBuffer::NO_MEMORY);
        FUZZ_CHECK(memcmp(packets.Unparsed(), stream + unparsedAt, packets.UnparsedLength()) == 0);
        // The packet begun fits behind its start.
        if (packets.UnparsedLength() >= 4)
            FUZZ_CHECK(packets.Unparsed() + Be32(packets.Unparsed()) <= packets.Buffer() + packets.Size());
        FUZZ_CHECK(packets.Switched() == (packets.Size() == largeSize && largeSize != areaSize));
    }
    FUZZ_CHECK(sink.next == reading.packets.size());
    FUZZ_CHECK(!reading.bad || n - reading.stop < 4);
    packets.Free();
    FUZZ_CHECK(!packets.Switched() && packets.Buffer() == area.get() && packets.UnparsedLength() == 0);
}

// The receive thread's reads: exactly the bytes asked for, else what is left
// and the status that ends the stream; a wake-up before the first packet.
struct Stream {
    const uint8_t *data;
    size_t size;
    size_t at = 0;
    bool wake = false;
    int32_t endStatus = COMMAND_RECV_CLOSED;
};

int32_t ReadStream(void *user, uint8_t *dest, uint32_t wanted, uint32_t *got, bool first) {
    Stream *s = static_cast<Stream *>(user);
    if (first && s->wake) {
        s->wake = false;
        return -3;
    }
    const size_t take = wanted < s->size - s->at ? wanted : s->size - s->at;
    memcpy(dest, s->data + s->at, take);
    s->at += take;
    *got = (uint32_t)take;
    return take == wanted ? 0 : s->endStatus;
}

void CheckThreadReads(const uint8_t *stream, size_t n, uint32_t bufSize, bool wake, bool timeOut) {
    const Reading reading = ReadWhole(stream, n, kFramedPacketMaxTotal);
    std::unique_ptr<uint8_t[]> buf(new uint8_t[bufSize]);
    Stream s;
    s.data = stream;
    s.size = n;
    s.wake = wake;
    s.endStatus = timeOut ? COMMAND_RECV_TIMEOUT : COMMAND_RECV_CLOSED;
    size_t next = 0;
    for (;;) {
        const size_t startedAt = s.at;
        std::unique_ptr<uint8_t[]> own;
        const FramedReadResult r = ReadFramedPacket(&ReadStream, &s, buf.get(), bufSize, &own);
        if (r.outcome == FRAMED_READ_WOKEN) {
            FUZZ_CHECK(s.at == startedAt && r.count == 0);
            continue;
        }
        FUZZ_CHECK(r.count == s.at - startedAt && memcmp(r.packet, stream + startedAt, r.count) == 0);
        if (r.outcome == FRAMED_READ_PACKET) {
            FUZZ_CHECK(next < reading.packets.size() && reading.packets[next++] == startedAt);
            FUZZ_CHECK(r.count == r.total && r.packet == (r.total > bufSize ? own.get() : buf.get()));
            continue;
        }
        FUZZ_CHECK(next == reading.packets.size() && startedAt == reading.stop);
        switch (r.outcome) {
            case FRAMED_READ_BAD_TOTAL:
                FUZZ_CHECK(reading.bad && r.count == 4);
                break;
            case FRAMED_READ_PREFIX_FAILED:
                FUZZ_CHECK(!reading.bad && n - startedAt < 4 && r.status == s.endStatus);
                break;
            case FRAMED_READ_BODY_FAILED:
                FUZZ_CHECK(!reading.bad && r.total > n - startedAt && r.status == s.endStatus);
                break;
            default:
                FUZZ_CHECK(false);
        }
        return;
    }
}

}  // namespace

int FramedPacketsFuzzOne(const uint8_t *data, size_t size) {
    if (size < 6) return 0;
    const uint8_t mode = data[0];
    const uint32_t areaSize = 8 + 4 * (uint32_t)data[1];
    const uint32_t largeSize = areaSize * (2 + data[1] % 8);
    const uint32_t seed = ((uint32_t)data[2] | (uint32_t)data[3] << 8 | (uint32_t)data[4] << 16 | (uint32_t)data[5] << 24) | 1;
    const uint32_t bits = mode & 0x0F;
    const size_t limit = bits == 0 ? 0 : (size_t)1 << bits;
    // The stream in a buffer of its own size.
    std::unique_ptr<uint8_t[]> stream(new uint8_t[size - 6 ? size - 6 : 1]);
    memcpy(stream.get(), data + 6, size - 6);
    CheckBuffer(stream.get(), size - 6, areaSize, largeSize, limit, seed);
    CheckThreadReads(stream.get(), size - 6, areaSize, mode & 0x10, mode & 0x20);
    return 0;
}
