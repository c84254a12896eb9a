/*
 * Converts the device-information record of a login into the summary form and fixes that form's
 * layout at compile time. BuildDeviceSummary moves bytes from their record positions to the
 * summary's own order. GetSdkLoginCount separately reads the number of logins from the user table.
 */
#include "base/usercontrol/UserCtrl.h"

#include <stddef.h>
#include <string.h>

static_assert(offsetof(USER_DEVICE_SUMMARY, byte48) == 48, "summary byte 48");
static_assert(offsetof(USER_DEVICE_SUMMARY, byte55) == 55, "summary byte 55");
static_assert(offsetof(USER_DEVICE_SUMMARY, byte58) == 58, "summary byte 58");
static_assert(offsetof(USER_DEVICE_SUMMARY, value62) == 62, "summary value at 62");
static_assert(offsetof(USER_DEVICE_SUMMARY, pushSocket) == 64, "summary push socket at 64");
static_assert(offsetof(USER_DEVICE_SUMMARY, pushLogin) == 69, "summary push flag at 69");
static_assert(offsetof(USER_DEVICE_SUMMARY, exceptionPosted) == 70, "summary exception flag at 70");
static_assert(offsetof(USER_DEVICE_SUMMARY, heartLinkIndex) == 72, "summary heart link at 72");
static_assert(offsetof(USER_DEVICE_SUMMARY, byte76) == 76, "summary byte 76");

// A null argument leaves the summary untouched. The push fields, exceptionPosted and
// heartLinkIndex are not written here, so they keep whatever the caller had in them.
void BuildDeviceSummary(const uint8_t deviceInfo[USER_DEVICE_INFO_LEN], USER_DEVICE_SUMMARY *summary) {
    if (!deviceInfo || !summary) return;
    const uint8_t *d = deviceInfo;
    memcpy(summary->serial, d, USER_SERIAL_LEN);
    // The two triples trade places: record bytes 51 to 53 land at 48 to 50, and 48 to 50 at 51 to
    // 53.
    summary->byte48 = d[51];
    summary->channelCount = d[52];
    summary->byte50 = d[53];
    summary->byte51 = d[48];
    summary->byte52 = d[49];
    summary->byte53 = d[50];
    summary->byte54 = d[54];
    summary->byte55 = d[59];
    summary->byte56 = d[60];
    summary->byte57 = d[64];
    summary->byte58 = d[65];
    memset(summary->zero59, 0, sizeof(summary->zero59));
    memcpy(&summary->value62, d + 62, sizeof(summary->value62));
    summary->byte76 = d[55];
    memset(summary->zero77, 0, sizeof(summary->zero77));
}

int32_t GetSdkLoginCount() {
    uint32_t count = 0;
    GetUserCtrl()->GetUserNum(&count);
    return (int32_t)count;
}
