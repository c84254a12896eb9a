// The extended IP channel record (10660 bytes) as the stream-source record
// (50792 bytes) and back, for devices that answer the stream-source command
// with the extended record. Only 32 devices and channels are carried; the
// counts come from the login's device summary.
#include <string.h>

#include "base/usercontrol/UserCtrl.h"
#include "module/config/ConvertBaseFamily.h"

namespace cfg {

namespace {

constexpr uint32_t kExSize = 10660;
constexpr uint32_t kSourceSize = 50792;
constexpr uint32_t kFirstIpChannel = 33;

void StoreHost32(uint8_t *p, uint32_t v) { memcpy(p, &v, 4); }

// Bytes 49 and 76 of the login's 80-byte device summary (0 and 0 when the
// user is not logged in).
void SummaryCounts(int32_t userId, uint32_t *count2, uint32_t *count3) {
    *count2 = *count3 = 0;
    USER_LOGIN_RECORD record;
    memset(&record, 0, sizeof(record));
    UserCtrl *users = GetUserCtrl();
    if (users && users->GetLoginRecord(userId, &record) == 0) {
        uint8_t summary[USER_DEVICE_INFO_LEN];
        memcpy(summary, &record.summary, sizeof(summary));
        *count2 = summary[49];
        *count3 = summary[76];
    }
    // The record holds the login's credentials.
    explicit_bzero(&record, sizeof(record));
}

}  // namespace

int32_t ConvertIpcCfgExToStreamSource(uint8_t *ex, size_t exLen, uint8_t *source, size_t sourceLen,
                                      int32_t direction, int32_t userId) {
    if (!ex || !source || exLen < kExSize || sourceLen < kSourceSize) return kErrParameter;
    if (direction == kDirGet) {
        memset(source, 0, kSourceSize);
        uint32_t count2, count3;
        SummaryCounts(userId, &count2, &count3);
        StoreHost32(source, kSourceSize);
        StoreHost32(source + 4, 1);
        StoreHost32(source + 8, count2);
        StoreHost32(source + 12, count3);
        StoreHost32(source + 16, kFirstIpChannel);
        memcpy(source + 20, ex + 9476, 32);   // channel enable flags 0-31
        memcpy(source + 84, ex + 4, 32 * 296);  // IP-device entries 0-31
        for (uint32_t k = 0; k < 32; ++k) {
            uint8_t *entry = source + 19028 + 496 * k;
            entry[0] = 0;  // form 0: one IP-channel entry
            memcpy(entry + 4, ex + 9508 + 36 * k, 36);
        }
        return 0;
    }
    memset(ex, 0, kExSize);
    StoreHost32(ex, kExSize);
    memcpy(ex + 9476, source + 20, 32);
    memcpy(ex + 4, source + 84, 32 * 296);
    for (uint32_t k = 0; k < 32; ++k) {
        const uint8_t *entry = source + 19028 + 496 * k;
        if (entry[0] == 0) memcpy(ex + 9508 + 36 * k, entry + 4, 36);
    }
    return 0;
}

}  // namespace cfg
