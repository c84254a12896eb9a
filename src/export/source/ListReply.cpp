/*
 * Turns a received list reply into the caller's records in one pass: it reads the count, holds
 * both buffers against it, then has cfg::ConvertRecord convert entry after entry, stopping at the
 * first failure.
 */
#include "export/source/ListReply.h"

#include "module/config/ConfigBaseFun.h"

namespace cfgcmd {

ListWalk ConvertListReply(const cfg::RecordKind &kind, uint32_t head, const uint8_t *reply, uint32_t returned,
                          uint32_t bufferLen, uint8_t *target, size_t targetLen, bool *counted, uint32_t *count,
                          int32_t *converterResult) {
    *counted = false;
    *count = 0;
    *converterResult = 0;
    // A return here leaves *counted false, because no count has been read yet.
    if (head < 4 || returned < head || returned > bufferLen) return ListWalk::Short;
    const uint32_t n = CfgLoadBE32(reply + head - 4);
    *counted = true;
    *count = n;
    // The products are 64-bit because the count comes from the device: 0x10000000 entries of 16
    // bytes would wrap to 0 in 32 bits and pass the size checks.
    const uint64_t appBytes = (uint64_t)n * kind.appSize;
    const uint64_t devBytes = (uint64_t)n * kind.devSize;
    if (appBytes > targetLen || devBytes > bufferLen - head) return ListWalk::NoRoom;
    // Entries the device announced but did not send.
    if (head + devBytes > returned) return ListWalk::Short;
    for (uint32_t i = 0; i < n; ++i) {
        const int32_t r = cfg::ConvertRecord(kind, const_cast<uint8_t *>(reply) + head + (size_t)i * kind.devSize,
                                             kind.devSize, target + (size_t)i * kind.appSize, kind.appSize,
                                             cfg::kDirGet);
        if (r != 0) {
            *converterResult = r;
            return ListWalk::Converter;
        }
    }
    return ListWalk::Done;
}

}  // namespace cfgcmd
