// Conversions between an older application record and the newer one that
// answers for it on devices that only know the older command: both records
// are host-order application records. Direction 1 fills the newer record from
// the older one, 0 the other way. Results are 0, or an error code (17 for a
// record whose leading size word is wrong, 6 where a record says so); the
// interpreter functions here set no last error, their callers do.
#ifndef CONVERT_FALLBACK_RECORDS_H
#define CONVERT_FALLBACK_RECORDS_H

#include <stddef.h>
#include <stdint.h>

#include "module/config/RecordEngine.h"

namespace cfg {

// Older / newer sizes in the comments.
extern const RecordKind kAlarmInCfgToV30Kind;       // 272 / 1020
extern const RecordKind kBaseCfgCmd116ToV30Kind;    // 152 / 280
extern const RecordKind kBaseCfgCmd130ToV30Kind;    // 212 / 420
extern const RecordKind kPicCfgToExKind;            // 868 / 892
extern const RecordKind kUserCfgToExKind;           // 5252 / 5444
extern const RecordKind kBaseCfgCmd250ToV30Kind;    // 344 / 564
extern const RecordKind kBaseCfgCmd120ToV30Kind;    // 24 / 288
extern const RecordKind kBaseCfgCmd122ToV30Kind;    // 36 / 1372

// The compression record (28) as the extended one (36); toward the older
// record both stream types (u32 12 and 28) must be below 14, else 17.
int32_t ConvertCompressionCfgToEx(uint8_t *older, uint8_t *ex, int32_t direction);
// The compression record (28) or the extended one (36) together with the
// event compression record (28) as the stream compression record (116).
// The event record's size word is not checked; direction 0 writes both
// older records whole (size words included).
int32_t ConvertCompressionCfgToStream(uint8_t *older, uint8_t *event, uint8_t *stream, int32_t direction);
int32_t ConvertCompressionCfgExToStream(uint8_t *ex, uint8_t *event, uint8_t *stream, int32_t direction);

// The old network record (376) and the remote storage list (1156): the
// storage address and path of the first entry. No size checks and no zero
// fill; direction 1 writes the storage list's size word.
int32_t ConvertNetCfgToBaseCfgCmd230(uint8_t *net, uint8_t *storage, int32_t direction);

// The stream compression record of 1040/1041 (116) as the three-item batch
// record of 3216/3217 (348). A wrong size word (116) gives 6.
int32_t ConvertCfgRecord3216Compat(uint8_t *older, uint8_t *items, int32_t direction);

// The text-entry set of 1010/1011 (1900) and the older text record of
// 222/223 (692). Direction 0 leaves the older record's mode byte (212) as it
// is. Always 0.
int32_t ConvertCfgRecord1010Compat(uint8_t *older, uint8_t *entries, int32_t direction);

// The text-entry set of 1010/1011 and the device's network record
// (264 bytes, device commands 0x20100 / 0x20101) in `work`: direction 1 reads
// the record and, when it holds an address, marks the set as answered by
// the device; direction 0 reads it, stores the set's address and sends it
// back. 0, or -1 when the device refused the read or (direction 0) the
// write; the last error is the command's (6 for a record of another length).
int32_t ConvertCfgRecord1010ByDevice(uint8_t *work, uint8_t *entries, int32_t direction, int32_t userId);

// The device record of 100/101 (132) as the one of 1100/1101 (180). The
// size words are checked (17) and written with each record's own size.
int32_t ConvertCfgRecord1100Compat(uint8_t *older, uint8_t *newer, int32_t direction);

}  // namespace cfg

#endif  // CONVERT_FALLBACK_RECORDS_H
