// What a device answers to the login, read without any link or table: the
// reply content that becomes the device-information record, and the base64
// challenge of a device that asks for digests. Kept apart from the login's
// exchanges so that it can be checked on its own.
#include <string.h>

#include "base/codec/Base64.h"
#include "base/protocol/CommandProtocol.h"
#include "base/usercontrol/UserCtrl.h"
#include "base/usercontrol/UserLogon.h"

namespace {

// Bytes of the reply content that are read; the rest is ignored.
constexpr uint32_t kLogonReplyRead = 92;

uint16_t LoadBE16(const uint8_t *p) { return (uint16_t)(p[0] << 8 | p[1]); }

}  // namespace

void ParseLogonReply(const uint8_t *content, uint32_t length, uint8_t deviceInfo[LOGON_DEVICE_INFO_LEN],
                     uint32_t *devUserId, uint32_t *devProtocol) {
    uint8_t b[kLogonReplyRead] = {0};
    const uint32_t n = content ? (length < kLogonReplyRead ? length : kLogonReplyRead) : 0;
    if (n) memcpy(b, content, n);
    uint8_t *d = deviceInfo;
    memset(d, 0, LOGON_DEVICE_INFO_LEN);

    *devUserId = LoadBE32(b);
    memcpy(d, b + 4, USER_SERIAL_LEN);
    d[48] = b[55];
    d[49] = b[56];
    d[50] = b[57];
    d[51] = b[52];
    d[52] = b[53];
    d[53] = b[54];
    uint16_t value62 = b[52];

    if (n < 59) {
        d[54] = 1;
        *devProtocol = 0x0F0F;
    } else {
        const uint8_t mainByte = b[58];
        uint8_t subByte = 0;
        if (n <= 60) {
            subByte = b[59];
            d[54] = 1;
        } else if (n == 80) {
            subByte = b[59];
            d[60] = b[62];
            d[59] = b[63];
            if (b[52] == 0) value62 = LoadBE16(b + 64);
            d[54] = b[66];
        } else {
            d[54] = b[59];
            d[55] = b[60];
            subByte = b[61];
            d[56] = b[62];
            d[59] = b[63];
            d[60] = b[64];
            if (b[52] == 0) value62 = LoadBE16(b + 66);
            d[64] = b[68];
            d[65] = b[69];
        }
        const uint8_t mainValue = mainByte < 16 ? 15 : mainByte;
        const uint8_t subValue = subByte == 0 ? mainValue : subByte;
        d[57] = mainByte == 0xF0 ? 1 : 0;
        d[58] = subValue == 0xF0 ? 1 : 0;
        *devProtocol = (uint32_t)mainValue << 8 | subValue;
    }
    memcpy(d + 62, &value62, sizeof(value62));
}

bool DecodeLogonChallenge(const uint8_t *content, uint32_t length, char challenge[LOGON_CHALLENGE_LEN]) {
    memset(challenge, 0, LOGON_CHALLENGE_LEN);
    if (!content) return false;
    const uint32_t textLength = (uint32_t)strnlen((const char *)content, length);
    if (textLength == 0) return false;
    return Base64Decode((const char *)content, textLength, (uint8_t *)challenge, LOGON_CHALLENGE_LEN) >= 0;
}
