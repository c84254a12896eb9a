#include "RtpDepacketizer.h"

namespace vidmo {

namespace {

constexpr uint8_t kStartCode[4] = {0, 0, 0, 1};
constexpr uint8_t kNalStapA = 24;
constexpr uint8_t kNalFuA = 28;

void AppendNal(std::vector<uint8_t> *out, const uint8_t *nal, size_t length) {
    out->insert(out->end(), kStartCode, kStartCode + sizeof kStartCode);
    out->insert(out->end(), nal, nal + length);
}

}  // namespace

bool RtpDepacketizer::Unpack(const uint8_t *packet, size_t length, std::vector<uint8_t> *out, State *next) const {
    out->clear();
    *next = state_;
    if (!packet || length < 12 || (packet[0] >> 6) != 2) return false;
    size_t head = 12 + 4u * (packet[0] & 0x0F);
    if (head > length) return false;
    if (packet[0] & 0x10) {  // header extension: 4-byte head, then its length in 32-bit words
        if (head + 4 > length) return false;
        head += 4 + 4u * ((size_t(packet[head + 2]) << 8) | packet[head + 3]);
        if (head > length) return false;
    }
    size_t end = length;
    if (packet[0] & 0x20) {  // padding: the last byte counts the padding bytes
        const size_t padding = packet[length - 1];
        if (padding == 0 || padding > end - head) return false;
        end -= padding;
    }
    const uint16_t sequence = uint16_t((packet[2] << 8) | packet[3]);
    const bool gap = state_.haveSequence && sequence != state_.nextSequence;
    next->haveSequence = true;
    next->nextSequence = uint16_t(sequence + 1);
    const uint8_t *payload = packet + head;
    const size_t size = end - head;
    if (payload_ == Payload::MpegPs) {
        out->insert(out->end(), payload, payload + size);
        return true;
    }
    UnpackH264(payload, size, gap, out, next);
    return true;
}

void RtpDepacketizer::UnpackH264(const uint8_t *payload, size_t length, bool gap, std::vector<uint8_t> *out,
                                 State *next) const {
    // A lost packet inside a fragmented unit spoils the unit: wait for the next start.
    if (gap) next->inFragment = false;
    if (length == 0) return;
    const uint8_t type = payload[0] & 0x1F;
    if (type >= 1 && type <= 23) {
        next->inFragment = false;
        AppendNal(out, payload, length);
        return;
    }
    if (type == kNalStapA) {
        next->inFragment = false;
        size_t at = 1;
        while (at + 2 <= length) {
            const size_t size = (size_t(payload[at]) << 8) | payload[at + 1];
            at += 2;
            if (size == 0 || size > length - at) break;  // a unit that does not fit ends the packet
            AppendNal(out, payload + at, size);
            at += size;
        }
        return;
    }
    if (type == kNalFuA) {
        if (length < 2) return;
        const uint8_t fuHeader = payload[1];
        const bool start = (fuHeader & 0x80) != 0;
        const bool last = (fuHeader & 0x40) != 0;
        if (start) {
            const uint8_t nalHeader = uint8_t((payload[0] & 0xE0) | (fuHeader & 0x1F));
            out->insert(out->end(), kStartCode, kStartCode + sizeof kStartCode);
            out->push_back(nalHeader);
            next->inFragment = true;
        } else if (!next->inFragment) {
            return;  // the start of this unit was lost
        }
        out->insert(out->end(), payload + 2, payload + length);
        if (last) next->inFragment = false;
        return;
    }
    // Other aggregation and fragmentation forms are not sent by the devices: skipped.
}

}  // namespace vidmo
