// The alarm host's counted replies over device bytes of any length: the
// device-type and protocol lists and the report-mode list. The first byte
// picks the list (and, for the report modes, the caller's buffer in entries);
// the rest is the reply. A list is written only on success, every entry
// inside it, and its count consistent with the reply.
#include <string.h>

#include <vector>

#include "FuzzCheck.h"
#include "module/config/ConvertAlarmHostUsers.h"

int AlarmHostListsFuzzOne(const uint8_t *data, size_t size) {
    using namespace cfg;
    if (size < 1) return 0;
    const uint8_t pick = data[0];
    // The reply as the export receives it: exactly the bytes returned, in a buffer of their own.
    // An empty reply still gets a buffer of one byte, so that its pointer is a real one.
    const size_t returned = size - 1;
    std::vector<uint8_t> reply(returned > 0 ? returned : 1, 0);
    if (returned > 0) memcpy(reply.data(), data + 1, returned);
    if (pick < 0x80) {
        std::vector<uint8_t> list(kDeviceListSize, 0xEE);
        const RecordKind &item = (pick & 1) ? kDeviceProtoItemKind : kDeviceTypeItemKind;
        const int32_t r = ConvertDeviceList(item, reply.data(), returned, list.data(), list.size());
        if (r != 0) {
            FUZZ_CHECK(r == kErrDeviceSize);
            for (uint8_t b : list) FUZZ_CHECK(b == 0xEE);
            return 0;
        }
        uint32_t listSize, count;
        memcpy(&listSize, list.data(), 4);
        memcpy(&count, list.data() + 4, 4);
        FUZZ_CHECK(listSize == kDeviceListSize);
        FUZZ_CHECK(count <= kDeviceListMaxEntries && 4 + (size_t)count * kDeviceListEntryLen <= returned);
        for (size_t i = 8 + (size_t)count * kDeviceListEntryLen; i < list.size(); ++i) FUZZ_CHECK(list[i] == 0);
        return 0;
    }
    // The caller's buffer: (pick & 0x7F) entries, one byte more on odd picks.
    const size_t outLen = (size_t)(pick & 0x3F) * kReportModeLen + ((pick & 0x40) ? 1 : 0);
    std::vector<uint8_t> out(outLen + 1, 0xEE);
    const int32_t r = ConvertReportModeList(reply.data(), returned, out.data(), outLen);
    FUZZ_CHECK(out[outLen] == 0xEE);
    if (r != 0) {
        FUZZ_CHECK(r == kErrDeviceSize);
        for (uint8_t b : out) FUZZ_CHECK(b == 0xEE);
        return 0;
    }
    FUZZ_CHECK(returned >= kReportModeHeadLen && reply[0] * kReportModeLen == outLen);
    FUZZ_CHECK(kReportModeHeadLen + outLen <= returned);
    return 0;
}
