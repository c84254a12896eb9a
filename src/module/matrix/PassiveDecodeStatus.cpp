/*
 * Reassembles fixed 16-byte records from receive chunks of whatever size by filling one carry
 * buffer; whole records pass through it too.
 */
#include "module/matrix/PassiveDecodeStatus.h"

#include <string.h>

void CPassiveDecodeStatusRecords::Push(const uint8_t *data, uint32_t length, StatusFn fn, void *user) {
    while (length > 0) {
        // Example: 10 bytes carried and 30 received complete two records and leave 8.
        const uint32_t take = length < kRecordSize - m_carryLength ? length : kRecordSize - m_carryLength;
        memcpy(m_carry + m_carryLength, data, take);
        m_carryLength += take;
        data += take;
        length -= take;
        if (m_carryLength < kRecordSize) break;
        m_carryLength = 0;
        const uint32_t status = (uint32_t)m_carry[0] << 24 | (uint32_t)m_carry[1] << 16 | (uint32_t)m_carry[2] << 8 |
                                m_carry[3];
        fn(user, (int32_t)status);
    }
}
