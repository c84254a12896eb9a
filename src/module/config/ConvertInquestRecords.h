// Records of the interrogation-room recorder: CD burning scheme and state,
// file entries and file lists (deleting, burning), picture-in-picture
// layout, stream key block, system information, and the six-word date-time
// that other records share. Each converter takes (wire record, API record,
// direction), 1 device to API and 0 API to device; the target record is
// zero-filled first (the date-time writes all its words), so bytes that a
// record does not carry read zero. Each returns 0, or -1 with error 17 for
// a null record.
#ifndef CONVERT_INQUEST_RECORDS_H
#define CONVERT_INQUEST_RECORDS_H

#include <stdint.h>

#include "module/config/RecordEngine.h"

namespace cfg {

// Wire / API sizes in the comments.
extern const RecordKind kInquestCDRWSchemeKind;  // 368
extern const RecordKind kInquestFileInfoKind;    // 40
extern const RecordKind kInquestFileListKind;    // 812
extern const RecordKind kInquestCDWStateKind;    // 124
extern const RecordKind kInquestPIPStatusKind;   // 28
extern const RecordKind kDateTimeKind;           // 24
extern const RecordKind kInquestSecretKeyKind;   // 80
extern const RecordKind kInquestSystemInfoKind;  // 320

// The size word at 0 is written on both sides (368), never checked.
int32_t ConvertInquestCDRWScheme(void *wire, void *api, int32_t direction);
int32_t ConvertInquestFileInfo(void *wire, void *api, int32_t direction);
// All twenty entries, whatever the count in the first word.
int32_t ConvertInquestFileList(void *wire, void *api, int32_t direction);
int32_t ConvertInquestCDWState(void *wire, void *api, int32_t direction);
int32_t ConvertInquestPIPStatus(void *wire, void *api, int32_t direction);
// Year, month, day, hour, minute, second.
int32_t ConvertDateTime(void *wire, void *api, int32_t direction);
// The 16-byte stream key at the start of an 80-byte block, in either direction.
int32_t ConvertInquestSecretKey(void *wire, void *api, int32_t direction);
int32_t ConvertInquestSystemInfo(void *wire, void *api, int32_t direction);

}  // namespace cfg

#endif  // CONVERT_INQUEST_RECORDS_H
