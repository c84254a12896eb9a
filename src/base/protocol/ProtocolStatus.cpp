// Conversion of device reply statuses into the library's error codes.
#include <stddef.h>

#include "base/globalcontrol/GlobalCtrl.h"
#include "base/protocol/CommandProtocol.h"
#include "base/sdklog/SdkLog.h"

namespace {

// Maps a device reply status to an error code by exact table match first, then by ranges whose
// numbers carry over unchanged. The converter stores the outcome as the last error; its return
// value only tells whether the status was known.
struct StatusRow {
    uint32_t status;
    int32_t error;
};

// Statuses with an error code of their own.
constexpr StatusRow kStatusTable[] = {
    {1, 0},   {3, 1},   {4, 2},   {5, 13},  {6, 6},   {7, 4},   {8, 15},  {9, 16},  {10, 16}, {11, 20},
    {12, 19}, {13, 23}, {14, 11}, {15, 18}, {16, 22}, {17, 14}, {18, 5},  {22, 48}, {23, 49}, {30, 47},
    {31, 52}, {32, 28}, {33, 29}, {34, 55}, {35, 55}, {36, 56}, {37, 54}, {38, 57}, {39, 0},  {42, 90},
    {43, 59}, {44, 60}, {45, 61}, {46, 62}, {47, 63}, {48, 78}, {49, 79}, {50, 80}, {51, 81}, {52, 82},
    {53, 83}, {54, 86}, {57, 91}, {60, 92}, {61, 93}, {62, 94}, {63, 95}, {64, 87}, {67, 99}, {100, 0},
};

// Both ends are inclusive, so {951, 951} covers a single status.
struct StatusRange {
    uint32_t first;
    uint32_t last;
};

// Statuses that keep their own number as the error code.
constexpr StatusRange kIdentityRanges[] = {
    {150, 198}, {200, 399}, {800, 802}, {901, 912}, {951, 951},
};

}  // namespace

// A null error makes this a pure membership test; on false, *error is left untouched.
bool LookupCommandStatusError(uint32_t status, int32_t *error) {
    for (const StatusRow &row : kStatusTable) {
        if (row.status == status) {
            if (error) *error = row.error;
            return true;
        }
    }
    for (const StatusRange &range : kIdentityRanges) {
        if (status >= range.first && status <= range.last) {
            if (error) *error = (int32_t)status;
            return true;
        }
    }
    return false;
}

// A return of 0 does not mean the device succeeded: status 3 sets error 1 and still returns 0.
int32_t ConvertCommandStatusToErrorCode(uint32_t status) {
    int32_t error = 0;
    if (LookupCommandStatusError(status, &error)) {
        SetSdkLastError(error);
        return 0;
    }
    // An unknown status is stored unconverted: 2 is in neither table, so the last error becomes 2.
    SetSdkLastError((SdkErrorCode)status);
    SDK_DEBUG("ConvertCommandStatusToErrorCode: unknown status [%u]", status);
    return -1;
}
