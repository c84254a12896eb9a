// Video-wall and screen-controller records: screen windows, window lists,
// input and network signals, wall settings, plans, attached devices, the
// batches of the configuration exports and the records that the wall's own
// exports convert; and the converter step that picks one by conversion id.
#ifndef CONVERT_VIDEO_WALL_H
#define CONVERT_VIDEO_WALL_H

#include <stddef.h>
#include <stdint.h>

#include <string>

#include "module/config/RecordEngine.h"

namespace cfg {

extern const RecordKind kScreenWinInfoKind;         // ConvertScreenWinInfo, 44 / 44
extern const RecordKind kWallWinListKind;           // ConvertWallWinList, 9912 / 9912
extern const RecordKind kWallWinListAllKind;        // ConvertWallWinListAll, 158600, device to application
extern const RecordKind kWordToNetKind;             // ConvertWordToNet, 4 / 4
extern const RecordKind kInputSignalInfoKind;       // ConvertInputSignalInfo, 344 / 584
extern const RecordKind kInputSignalListKind;       // ConvertInputSignalList, 77064 / 130824
extern const RecordKind kWallCfg88Kind;             // ConvertWallCfg88
extern const RecordKind kWallCfg176Kind;            // ConvertWallCfg176, 176 / 296
extern const RecordKind kWallCfg568Kind;            // ConvertWallCfg568
extern const RecordKind kWallCfg72Kind;             // ConvertWallCfg72
extern const RecordKind kPlanInfoKind;              // ConvertPlanInfo, 1608
extern const RecordKind kWallCfg140Kind;            // ConvertWallCfg140
extern const RecordKind kWallCfg64Kind;             // one record of ConvertWallCfg64Batch
extern const RecordKind kWallDevKind;               // one record of ConvertWallDevBatch, 276 / 996
extern const RecordKind kWallCfg88BatchKind;        // one record of ConvertWallCfg88Batch
extern const RecordKind kWallCfg36Kind;             // ConvertWallCfg36
extern const RecordKind kNetSignalInfoKind;         // ConvertNetSignalInfo, 352 / 592
extern const RecordKind kScreenInputStatusKind;     // ConvertScreenInputStatusNetToHost, 80
extern const RecordKind kScreenCtrlKind;            // ConvertScreenCtrlHostToNet, 80
extern const RecordKind kDevListKind;               // ConvertDevListNetToHost, 1748 / 2468
extern const RecordKind kAddNetSignalResultKind;    // ConvertAddNetSignalResult, 104

// How a conversion id's converter treats its records.
enum class WallForm : uint8_t {
    Single,    // one record in the call's direction
    ToApp,     // one record, device to application whatever the direction
    ToDev,     // one record, application to device whatever the direction
    Batch,     // n records side by side, stopping at the first refused one
    FirstOnly, // the first record of a batch only
    Nothing,   // converts nothing and succeeds
};

struct VideoWallRow {
    uint32_t id;
    const char *converter;
    const RecordKind *kind;
    WallForm form;
};
const VideoWallRow *VideoWallRows(size_t *count);
const VideoWallRow *FindVideoWallRow(uint32_t id);

// The converter step: 0; -1 with the last error set when the conversion
// failed (none for a direction the record does not convert); -2 for a
// conversion id that is not the video wall's. `itemCount` is the batch's
// item count (0 on single requests, taken as 1).
int32_t ConvertVideoWallCfgParam(uint32_t id, uint32_t itemCount, uint8_t *wire, uint32_t wireLen, uint8_t *api,
                                 uint32_t apiLen, int32_t direction);

// Every kind of the family, for the validation and the device-input fuzzing.
const RecordKind *const *VideoWallKinds(size_t *count);
bool ValidateVideoWallKinds(std::string *why);

}  // namespace cfg

#endif  // CONVERT_VIDEO_WALL_H
