/*
 * Reads one packet through the caller's read function, the four prefix bytes first and then the
 * rest, and reports in one result how far it came and which buffer holds the bytes.
 */
#include "base/protocol/FramedPacketRead.h"

#include <string.h>

#include <new>

#include "base/protocol/CommandProtocol.h"

FramedReadResult ReadFramedPacket(FramedReadFn read, void *user, uint8_t *buf, uint32_t size,
                                  std::unique_ptr<uint8_t[]> *own) {
    FramedReadResult r = {FRAMED_READ_PACKET, 0, buf, 0, 0};
    uint32_t got = 0;
    // This is the read that passes true, so a negative result means woken here and nowhere else;
    // count, total and status are then still 0.
    int32_t rc = read(user, buf, kLengthPrefixLen, &got, true);
    if (rc < 0) {
        r.outcome = FRAMED_READ_WOKEN;
        return r;
    }
    if (rc != 0) {
        r.outcome = FRAMED_READ_PREFIX_FAILED;
        r.status = rc;
        r.count = got;
        return r;
    }
    r.total = (uint32_t)buf[0] << 24 | (uint32_t)buf[1] << 16 | (uint32_t)buf[2] << 8 | buf[3];
    r.count = kLengthPrefixLen;
    if (CheckFramedPacketTotal(r.total) != FRAMED_PACKET_OK) {
        r.outcome = FRAMED_READ_BAD_TOTAL;
        return r;
    }
    if (r.total > size) {
        own->reset(new (std::nothrow) uint8_t[r.total]);
        if (!*own) {
            r.outcome = FRAMED_READ_NO_MEMORY;
            return r;
        }
        // The prefix is already gone from the stream, so without this copy the packet would lack
        // its first four bytes.
        memcpy(own->get(), buf, kLengthPrefixLen);
        r.packet = own->get();
    }
    got = 0;
    rc = read(user, r.packet + kLengthPrefixLen, r.total - kLengthPrefixLen, &got, false);
    if (rc != 0) {
        r.outcome = FRAMED_READ_BODY_FAILED;
        r.status = rc;
        r.count = kLengthPrefixLen + got;
        return r;
    }
    r.count = r.total;
    return r;
}
