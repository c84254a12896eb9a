// The decoder's status records on a passive-decode control link: 16 bytes
// each, a big-endian 32-bit status at 0 and the rest not read. The link is a
// stream link, so one receive may hold several records and a record may be
// split between receives: a fragment waits for its rest.
#ifndef PASSIVE_DECODE_STATUS_H
#define PASSIVE_DECODE_STATUS_H

#include <stdint.h>

class CPassiveDecodeStatusRecords {
public:
    static constexpr uint32_t kRecordSize = 16;
    typedef void (*StatusFn)(void *user, int32_t status);

    // Hands the status of every record completed by the received bytes to
    // `fn`, in order; keeps what is left of an incomplete record.
    void Push(const uint8_t *data, uint32_t length, StatusFn fn, void *user);
    // Bytes of an incomplete record waiting for their rest.
    uint32_t Carried() const { return m_carryLength; }
    void Reset() { m_carryLength = 0; }

private:
    uint8_t m_carry[kRecordSize] = {};
    uint32_t m_carryLength = 0;
};

#endif  // PASSIVE_DECODE_STATUS_H
